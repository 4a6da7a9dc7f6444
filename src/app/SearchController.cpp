#include "app/SearchController.h"

#include "results/ResultsModel.h"
#include "search/SearchEngine.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Rows found on the search thread: their lines one after another in text.
struct RowBatch {
    struct Row {
        std::uint64_t lineNumber;
        std::size_t length;
        std::size_t fileIndex;
        std::uint32_t term;
    };
    std::string text;
    std::vector<Row> rows;
};

constexpr std::size_t kBatchRows = 256;
constexpr qint64 kSliceMs = 20;    // work per step on the window's thread
constexpr qint64 kPublishMs = 100; // rows reach the view at most this often while more are waiting
// Rows waiting for the window, in bytes: past this the search waits, so that a window that cannot
// keep up does not hold every row twice.
constexpr std::size_t kMaxPendingBytes = 32u << 20;
// Past this the window is asked to take rows at once rather than at its next tick: fewer batches
// are then under way, and they are used again instead of new memory being touched for more.
constexpr std::size_t kWakeBytes = 2u << 20;

std::size_t batchBytes(const RowBatch& batch) {
    return batch.text.size() + batch.rows.size() * sizeof(RowBatch::Row);
}

struct Failure {
    std::string path;
    std::string description;
};

} // namespace

// What a run shares between the window's thread and its search thread.
struct SearchController::Run {
    gs::search::SearchOptions options;
    std::vector<std::string> files;
    std::atomic<bool> stop{false};
    std::atomic<bool> abort{false};
    std::thread thread;

    std::mutex mutex;
    std::condition_variable failureAnswered;
    std::condition_variable spaceFreed;
    std::deque<RowBatch> pending;    // guarded by mutex
    std::size_t pendingBytes = 0;    // guarded by mutex
    std::vector<RowBatch> spare;     // emptied batches for the search thread to fill again; guarded by mutex
    bool wakePosted = false;         // the window was asked to take rows at once; guarded by mutex
    std::optional<std::size_t> file; // file being searched, guarded by mutex
    bool fileChanged = false;        // guarded by mutex
    std::optional<Failure> failure;  // waiting for the window, guarded by mutex

    // Window side only.
    std::size_t lastFileIndex = SIZE_MAX;
    std::uint32_t lastPathId = 0;
    std::uint64_t pathGeneration = 0; // the table's generation when lastPathId was added
    bool ended = false;
    bool stopped = false;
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
        m_staged.rows.push_back({row.lineNumber, row.line.size(), row.fileIndex, row.term});
        m_staged.text.append(row.line);
        if (m_staged.rows.size() >= kBatchRows)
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
        std::unique_lock lock(m_run->mutex);
        m_run->pendingBytes += batchBytes(m_staged);
        m_run->pending.push_back(std::move(m_staged));
        if (m_run->spare.empty()) {
            m_staged = RowBatch{};
            reserve();
        } else {
            m_staged = std::move(m_run->spare.back());
            m_run->spare.pop_back();
        }
        if (m_run->pendingBytes > kWakeBytes && !m_run->wakePosted) {
            m_run->wakePosted = true;
            QMetaObject::invokeMethod(
                &m_controller, [controller = &m_controller] { controller->schedulePump(); }, Qt::QueuedConnection);
        }
        if (m_run->pendingBytes > kMaxPendingBytes) {
            // Full: wait for room.
            m_run->spaceFreed.wait(
                lock, [this] { return m_run->pendingBytes <= kMaxPendingBytes / 2 || m_run->abort.load(); });
        }
    }

private:
    // Room for a batch of typical lines, so that filling it does not copy the text again and again.
    void reserve() {
        m_staged.rows.reserve(kBatchRows);
        if (m_run->options.entireLine)
            m_staged.text.reserve(kBatchRows * 256);
    }

    SearchController& m_controller;
    std::shared_ptr<Run> m_run;
    RowBatch m_staged; // rows not yet handed over
};

SearchController::SearchController(ResultsModel& model, QObject* parent) : QObject(parent), m_model(model) {
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &SearchController::pump);
}

SearchController::~SearchController() {
    abortAll();
}

void SearchController::start(gs::search::SearchOptions options, std::vector<std::string> files) {
    if (m_current) {
        // The older run may still be finishing a file; its rows would belong to the old results.
        {
            std::lock_guard lock(m_current->mutex);
            m_current->abort = true;
        }
        m_current->failureAnswered.notify_all();
        m_current->spaceFreed.notify_all();
        m_current.reset();
    }
    auto run = std::make_shared<Run>();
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
        {
            std::lock_guard lock(run->mutex);
            run->abort = true;
        }
        run->failureAnswered.notify_all();
        run->spaceFreed.notify_all();
    }
    for (const auto& run : m_runs) {
        if (run->thread.joinable())
            run->thread.join();
    }
    m_runs.clear();
    m_current.reset();
}

bool SearchController::drain(Run& run) {
    QElapsedTimer slice;
    slice.start();
    std::optional<std::size_t> file;
    {
        std::lock_guard lock(run.mutex);
        run.wakePosted = false;
        if (run.fileChanged) {
            file = run.file;
            run.fileChanged = false;
        }
    }
    gs::results::ResultTable& table = m_model.table();
    bool empty = false;
    while (!empty && slice.elapsed() < kSliceMs) {
        RowBatch batch;
        {
            std::lock_guard lock(run.mutex);
            if (run.pending.empty()) {
                empty = true;
                break;
            }
            batch = std::move(run.pending.front());
            run.pending.pop_front();
            run.pendingBytes -= batchBytes(batch);
            empty = run.pending.empty();
        }
        run.spaceFreed.notify_one();
        std::size_t offset = 0;
        for (const auto& row : batch.rows) {
            // "Clear Results" during the run drops the paths the table held.
            if (row.fileIndex != run.lastFileIndex || table.generation() != run.pathGeneration) {
                run.lastFileIndex = row.fileIndex;
                run.lastPathId = table.addPath(run.files[row.fileIndex]);
                run.pathGeneration = table.generation();
            }
            table.appendRow(run.lastPathId, row.lineNumber, std::string_view(batch.text).substr(offset, row.length),
                            row.term);
            offset += row.length;
        }
        // Hand the batch's storage back: refilling it costs the search thread no allocation.
        batch.text.clear();
        batch.rows.clear();
        std::lock_guard lock(run.mutex);
        if (run.spare.size() < 1024)
            run.spare.push_back(std::move(batch));
    }
    // The view takes new rows a few times a second: each insertion costs it time in proportion to
    // the rows it already has.
    if (empty || !m_sincePublish.isValid() || m_sincePublish.elapsed() >= kPublishMs) {
        m_model.publish();
        m_sincePublish.start();
    }
    if (file) {
        emit progressChanged(gs::search::progressPercent(*file + 1, run.files.size()),
                             QString::fromStdString(gs::search::progressText(run.files[*file])));
    }
    m_longestStepMs = std::max(m_longestStepMs, slice.elapsed());
    return empty;
}

void SearchController::schedulePump() {
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_pumpScheduled = false;
        pump();
    });
}

void SearchController::pump() {
    if (!m_current)
        return;
    const std::shared_ptr<Run> run = m_current;
    if (!drain(*run)) {
        schedulePump(); // more rows are waiting: carry on after the window's other events
        return;
    }
    if (run->ended) {
        m_current.reset();
        m_timer.stop();
        emit finished(run->stopped);
    }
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
    forget(run);
    if (run == m_current) {
        run->ended = true;
        run->stopped = stopped;
        pump();
    }
}

void SearchController::forget(const std::shared_ptr<Run>& run) {
    if (run->thread.joinable())
        run->thread.join(); // it has posted its end and is returning
    std::erase(m_runs, run);
}
