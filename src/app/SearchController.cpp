#include "app/SearchController.h"

#include "results/ResultsModel.h"
#include "search/SearchEngine.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Rows found on the search thread and not yet in the model: their lines one after another in text.
struct RowBatch {
    struct Row {
        std::uint64_t lineNumber;
        std::size_t length;
        std::size_t fileIndex;
    };
    std::string text;
    std::vector<Row> rows;

    void append(const gs::search::ResultRow& row) {
        rows.push_back({row.lineNumber, row.line.size(), row.fileIndex});
        text.append(row.line);
    }
    void moveInto(RowBatch& target) {
        if (target.rows.empty()) {
            std::swap(target, *this);
        } else {
            target.text.append(text);
            target.rows.insert(target.rows.end(), rows.begin(), rows.end());
        }
        text.clear();
        rows.clear();
    }
};

struct Failure {
    std::string path;
    std::string description;
};

} // namespace

// What a run shares between the window's thread and its search thread.
struct SearchController::Run {
    std::uint64_t generation = 0;
    gs::search::SearchOptions options;
    std::vector<std::string> files;
    std::atomic<bool> stop{false};
    std::atomic<bool> abort{false};
    std::thread thread;

    std::mutex mutex;
    std::condition_variable failureAnswered;
    RowBatch pending;                // guarded by mutex
    std::optional<std::size_t> file; // file being searched, guarded by mutex
    bool fileChanged = false;        // guarded by mutex
    std::optional<Failure> failure;  // waiting for the window, guarded by mutex

    // Window side only.
    std::size_t lastFileIndex = SIZE_MAX;
    std::uint32_t lastPathId = 0;
};

// Collects a run's rows on the search thread; called on the search thread.
class SearchController::RunSink final : public gs::search::SearchSink {
public:
    RunSink(SearchController& controller, std::shared_ptr<Run> run) : m_controller(controller), m_run(std::move(run)) {}

    void fileStarted(std::size_t index, std::size_t, std::string_view) override {
        flush();
        std::lock_guard lock(m_run->mutex);
        m_run->file = index;
        m_run->fileChanged = true;
    }
    void matched(const gs::search::ResultRow& row) override {
        m_staged.append(row);
        if (m_staged.rows.size() >= 256)
            flush();
    }
    void fileFailed(std::size_t, std::string_view path, const gs::FileError& error) override {
        flush();
        std::unique_lock lock(m_run->mutex);
        m_run->failure = Failure{std::string(path), error.description};
        QMetaObject::invokeMethod(
            &m_controller, [controller = &m_controller, run = m_run] { controller->onFailure(run); },
            Qt::QueuedConnection);
        // The run waits for the report to be read, as the window would if it searched itself.
        m_run->failureAnswered.wait(lock, [this] { return !m_run->failure || m_run->abort.load(); });
    }
    void fileFinished(std::size_t) override { flush(); }
    bool stopRequested() override { return m_run->stop.load(); }

    void flush() {
        if (m_staged.rows.empty())
            return;
        std::lock_guard lock(m_run->mutex);
        m_staged.moveInto(m_run->pending);
    }

private:
    SearchController& m_controller;
    std::shared_ptr<Run> m_run;
    RowBatch m_staged; // rows not yet handed over
};

SearchController::SearchController(ResultsModel& model, QObject* parent) : QObject(parent), m_model(model) {
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &SearchController::onTimer);
}

SearchController::~SearchController() {
    abortAll();
}

void SearchController::start(gs::search::SearchOptions options, std::vector<std::string> files) {
    if (m_current) {
        // The older run may still be finishing a file; its rows would belong to the old results.
        m_current->abort = true;
        m_current->failureAnswered.notify_all();
        m_current.reset();
    }
    auto run = std::make_shared<Run>();
    run->generation = m_nextGeneration++;
    run->options = std::move(options);
    run->files = std::move(files);
    m_current = run;
    m_runs.push_back(run);
    run->thread = std::thread([this, run, threads = m_threads] {
        gs::search::SearchEngine engine(run->options, gs::search::EngineConfig{threads, &run->abort});
        RunSink sink(*this, run);
        const gs::search::SearchSummary summary = engine.run(run->files, sink);
        sink.flush();
        QMetaObject::invokeMethod(
            this, [this, run, stopped = summary.stopped] { onRunEnded(run, stopped); }, Qt::QueuedConnection);
    });
    m_timer.start();
}

void SearchController::requestStop() {
    if (m_current)
        m_current->stop = true;
}

void SearchController::abortAll() {
    m_timer.stop();
    for (const auto& run : m_runs) {
        run->abort = true;
        { std::lock_guard lock(run->mutex); }
        run->failureAnswered.notify_all();
    }
    for (const auto& run : m_runs) {
        if (run->thread.joinable())
            run->thread.join();
    }
    m_runs.clear();
    m_current.reset();
}

void SearchController::drain(Run& run) {
    RowBatch batch;
    std::optional<std::size_t> file;
    {
        std::lock_guard lock(run.mutex);
        std::swap(batch, run.pending);
        if (run.fileChanged) {
            file = run.file;
            run.fileChanged = false;
        }
    }
    gs::results::ResultTable& table = m_model.table();
    std::size_t offset = 0;
    for (const auto& row : batch.rows) {
        if (row.fileIndex != run.lastFileIndex) {
            run.lastFileIndex = row.fileIndex;
            run.lastPathId = table.addPath(run.files[row.fileIndex]);
        }
        table.appendRow(run.lastPathId, row.lineNumber, std::string_view(batch.text).substr(offset, row.length));
        offset += row.length;
    }
    m_model.publish();
    if (file) {
        emit progressChanged(gs::search::progressPercent(*file + 1, run.files.size()),
                             QString::fromStdString(gs::search::progressText(run.files[*file])));
    }
}

void SearchController::onTimer() {
    if (m_current)
        drain(*m_current);
}

void SearchController::onFailure(const std::shared_ptr<Run>& run) {
    std::optional<Failure> failure;
    {
        std::lock_guard lock(run->mutex);
        failure = run->failure;
    }
    if (failure && run == m_current) {
        drain(*run);
        emit fileFailed(QString::fromStdString(failure->path), QString::fromStdString(failure->description));
    }
    {
        std::lock_guard lock(run->mutex);
        run->failure.reset();
    }
    run->failureAnswered.notify_all();
}

void SearchController::onRunEnded(const std::shared_ptr<Run>& run, bool stopped) {
    const bool current = run == m_current;
    if (current)
        drain(*run);
    forget(run);
    if (current) {
        m_current.reset();
        m_timer.stop();
        emit finished(stopped);
    }
}

void SearchController::forget(const std::shared_ptr<Run>& run) {
    if (run->thread.joinable())
        run->thread.join(); // it has posted its end and is returning
    std::erase(m_runs, run);
}
