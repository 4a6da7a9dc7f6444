#include "app/SearchController.h"

#include "common/ErrorReport.h"
#include "common/PathHelpers.h"
#include "results/ResultsModel.h"
#include "search/ArchiveInputs.h"
#include "search/ColumnNotice.h"
#include "search/CompressedInput.h"
#include "search/PatternNotice.h"
#include "search/SearchEngine.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

struct Failure {
    std::string path;
    std::string description;
};

} // namespace

// What a run shares between the window's thread and its search thread.
struct SearchController::Run {
    gs::search::SearchOptions options;
    // The files searched: set on the window's thread, at the start or, with archives, once their
    // members are listed; the search thread reads them only after that.
    std::shared_ptr<const std::vector<std::string>> files;
    std::shared_ptr<gs::search::ArchiveInputs> archives; // searching compressed files and archives
    std::vector<std::string> entries;                    // with archives: the file list, for the search thread to list
    MemberRules memberRules;
    std::function<void()> listingProbe;
    std::atomic<bool> stop{false};
    std::atomic<bool> abort{false};
    std::thread thread;
    // The search thread writes rows through it straight into the results' storage; the window's
    // thread takes them in by their count.
    std::shared_ptr<gs::results::RowFeed> feed;

    std::atomic<bool> listing{false};   // the search thread lists the members of archives
    std::atomic<std::size_t> looked{0}; // entries of the file list looked at while listing
    std::size_t entryCount = 0;

    std::mutex mutex;
    std::condition_variable failureAnswered;
    std::condition_variable feedAttached;    // the listed files have their feed, or never will
    bool attached = false;                   // guarded by mutex
    bool refused = false;                    // the run was replaced before its feed came, guarded by mutex
    std::optional<std::string> listingPath;  // archive being listed, guarded by mutex
    bool listingChanged = false;             // guarded by mutex
    std::optional<std::size_t> file;         // file being searched, guarded by mutex
    bool fileChanged = false;                // guarded by mutex
    std::optional<Failure> failure;          // waiting for the window, guarded by mutex
    std::vector<std::string> withoutColumn;  // files whose header lacks the column, guarded by mutex
    std::vector<std::string> atPatternLimit; // files where the pattern gave up on a line, guarded by mutex

    std::atomic<std::size_t> filesDone{0};     // files whose search finished
    std::atomic<std::size_t> filesWithRows{0}; // files that gave rows so far
    std::size_t lastFileWithRows = SIZE_MAX;   // search thread only

    // Window side only.
    QElapsedTimer clock;
    bool ended = false;
    bool stopped = false;
    QString runFailure; // why the run ended early, when it failed
};

// Writes a run's rows into the results' storage; called on the search thread.
class SearchController::RunSink final : public gs::search::SearchSink {
public:
    RunSink(SearchController& controller, std::shared_ptr<Run> run) : m_controller(controller), m_run(std::move(run)) {}

    void fileStarted(std::size_t index, std::size_t, std::string_view) override {
        std::lock_guard lock(m_run->mutex);
        m_run->file = index;
        m_run->fileChanged = true;
    }
    void matched(const gs::search::ResultRow& row) override {
        // Rows come in file order, so a file's first row is the one whose file differs from the last.
        if (row.fileIndex != m_run->lastFileWithRows) {
            m_run->lastFileWithRows = row.fileIndex;
            m_run->filesWithRows.fetch_add(1, std::memory_order_relaxed);
        }
        m_run->feed->append(row.fileIndex, row.lineNumber, row.line, row.term);
    }
    void fileFinished(std::size_t, std::uint64_t) override { m_run->filesDone.fetch_add(1, std::memory_order_relaxed); }
    void fileFailed(std::size_t, std::string_view path, const gs::FileError& error) override {
        std::unique_lock lock(m_run->mutex);
        m_run->failure = Failure{std::string(path), error.description};
        QMetaObject::invokeMethod(
            &m_controller, [controller = &m_controller, run = m_run] { controller->onFailure(run); },
            Qt::QueuedConnection);
        // The run waits for the report to be read, as the window would if it searched itself.
        m_run->failureAnswered.wait(lock, [this] { return !m_run->failure || m_run->abort.load(); });
    }
    void columnMissing(std::size_t, std::string_view path) override {
        std::lock_guard lock(m_run->mutex);
        m_run->withoutColumn.emplace_back(path);
    }
    void patternLimitHit(std::size_t, std::string_view path) override {
        std::lock_guard lock(m_run->mutex);
        m_run->atPatternLimit.emplace_back(path);
    }
    bool stopRequested() override { return m_run->stop.load(); }

private:
    SearchController& m_controller;
    std::shared_ptr<Run> m_run;
};

SearchController::SearchController(ResultsModel& model, QObject* parent) : QObject(parent), m_model(model) {
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &SearchController::pump);
}

SearchController::~SearchController() {
    abortAll();
}

namespace {

// Called on the search thread: the file list with every archive replaced by the members to search.
// Returns nothing useful once the run is asked to stop.
std::vector<std::string> listMembers(SearchController::MemberRules& rules, std::vector<std::string>& entries,
                                     gs::search::ArchiveInputs& archives, const std::function<bool()>& stopRequested,
                                     const std::function<void(std::size_t, const std::string*)>& progress) {
    std::vector<std::string> files;
    files.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string& path = entries[i];
        if (!gs::search::isArchiveName(path)) {
            files.push_back(std::move(path));
            continue;
        }
        if (stopRequested())
            break;
        progress(i, &path);
        // Files the user added to the list are searched whole; the archives of a folder scan give
        // the members that the scan would have taken as files.
        const auto rule = rules.find(path);
        const bool scanned = rule != rules.end();
        gs::search::ArchiveInputs::MemberFilter filter;
        if (scanned) {
            filter = [selection = rule->second](std::string_view name) { return selection->memberWanted(name); };
        }
        std::vector<std::string> members = archives.expand({{path, scanned}}, filter, stopRequested);
        files.insert(files.end(), std::make_move_iterator(members.begin()), std::make_move_iterator(members.end()));
        progress(i + 1, nullptr);
    }
    return files;
}

} // namespace

void SearchController::start(gs::search::SearchOptions options, std::vector<std::string> files, bool archives,
                             MemberRules memberRules) {
    if (m_current) {
        // The older run may still be finishing a file; its rows would belong to the old results.
        {
            std::lock_guard lock(m_current->mutex);
            m_current->abort = true;
        }
        m_current->failureAnswered.notify_all();
        m_current->feedAttached.notify_all();
        m_current.reset();
    }
    m_columnNotice.clear();
    auto run = std::make_shared<Run>();
    run->options = std::move(options);
    if (archives) {
        // Until the members are listed the run has no files; a feed without any stands in, so
        // that nothing of an older run reaches the results meanwhile.
        run->archives = std::make_shared<gs::search::ArchiveInputs>();
        run->entries = std::move(files);
        run->entryCount = run->entries.size();
        run->memberRules = std::move(memberRules);
        run->listingProbe = m_listingProbe;
        run->listing = true;
        run->files = std::make_shared<const std::vector<std::string>>();
    } else {
        run->files = std::make_shared<const std::vector<std::string>>(std::move(files));
    }
    run->feed = m_model.table().attachFeed(run->files);
    run->clock.start();
    m_current = run;
    m_runs.push_back(run);
    run->thread = std::thread([this, run, threads = m_threads] {
        bool stopped = true;
        std::string failure;
        try {
            if (!run->archives || listArchives(run)) {
                gs::search::EngineConfig config{threads, &run->abort};
                config.inputs = run->archives.get();
                gs::search::SearchEngine engine(run->options, config);
                RunSink sink(*this, run);
                stopped = engine.run(*run->files, sink).stopped;
            }
        } catch (...) {
            // The engine has ended every thread of its own; the rows written so far stay.
            failure = gs::describeException(std::current_exception());
        }
        QMetaObject::invokeMethod(
            this,
            [this, run, stopped, failure = QString::fromStdString(failure)] { onRunEnded(run, stopped, failure); },
            Qt::QueuedConnection);
    });
    m_timer.start();
}

bool SearchController::listArchives(const std::shared_ptr<Run>& run) {
    const auto stopRequested = [&run] {
        if (run->listingProbe)
            run->listingProbe();
        return run->stop.load() || run->abort.load();
    };
    const auto progress = [&run](std::size_t looked, const std::string* archive) {
        run->looked.store(looked, std::memory_order_relaxed);
        if (archive) {
            std::lock_guard lock(run->mutex);
            run->listingPath = *archive;
            run->listingChanged = true;
        }
    };
    auto files = std::make_shared<const std::vector<std::string>>(
        listMembers(run->memberRules, run->entries, *run->archives, stopRequested, progress));
    run->entries = {};
    if (run->stop.load() || run->abort.load()) {
        run->listing = false;
        return false;
    }
    QMetaObject::invokeMethod(
        this, [this, run, files] { attachListed(run, files); }, Qt::QueuedConnection);
    std::unique_lock lock(run->mutex);
    run->feedAttached.wait(lock, [&run] { return run->attached || run->refused || run->abort.load(); });
    return run->attached && !run->abort.load();
}

void SearchController::attachListed(const std::shared_ptr<Run>& run,
                                    std::shared_ptr<const std::vector<std::string>> files) {
    {
        std::lock_guard lock(run->mutex);
        if (run == m_current && !run->abort.load()) {
            run->files = std::move(files);
            run->feed = m_model.table().attachFeed(run->files);
            run->attached = true;
        } else {
            run->refused = true;
        }
    }
    run->listing = false;
    run->feedAttached.notify_all();
}

void SearchController::requestStop() {
    if (m_current)
        m_current->stop = true;
}

SearchController::RunCounts SearchController::counts() const {
    if (!m_current)
        return m_lastCounts;
    RunCounts counts{m_current->filesDone.load(std::memory_order_relaxed), m_current->files->size(),
                     m_current->filesWithRows.load(std::memory_order_relaxed), m_current->clock.elapsed()};
    counts.listing = m_current->listing.load();
    counts.looked = m_current->looked.load(std::memory_order_relaxed);
    counts.entries = m_current->entryCount;
    return counts;
}

bool SearchController::isSearching() const {
    return m_current && !m_current->stop.load();
}

void SearchController::abortAll() {
    m_timer.stop();
    for (const auto& run : m_runs) {
        {
            std::lock_guard lock(run->mutex);
            run->abort = true;
        }
        run->failureAnswered.notify_all();
        run->feedAttached.notify_all();
    }
    for (const auto& run : m_runs) {
        if (run->thread.joinable())
            run->thread.join();
    }
    m_runs.clear();
    m_current.reset();
}

void SearchController::publish(Run& run) {
    QElapsedTimer step;
    step.start();
    std::optional<std::size_t> file;
    std::optional<std::string> listing;
    {
        std::lock_guard lock(run.mutex);
        if (run.fileChanged) {
            file = run.file;
            run.fileChanged = false;
        }
        if (run.listingChanged) {
            listing = run.listingPath;
            run.listingChanged = false;
        }
    }
    // The rows are in the table's storage already: the view only learns how many there are now.
    m_model.publish();
    if (listing && !file) {
        emit progressChanged(0, QStringLiteral("Listing: ") + QString::fromStdString(gs::FileNameFromPath(*listing)));
    }
    if (file) {
        emit progressChanged(gs::search::progressPercent(*file + 1, run.files->size()),
                             QString::fromStdString(gs::search::progressText((*run.files)[*file])));
    }
    m_longestStepMs = std::max(m_longestStepMs, step.elapsed());
}

void SearchController::pump() {
    if (!m_current)
        return;
    const std::shared_ptr<Run> run = m_current;
    if (run->ended && m_model.table().feed() == run->feed.get()) {
        // The search thread has returned: every row it wrote is finished.
        m_model.table().detachFeed();
    }
    publish(*run);
    if (run->ended) {
        m_lastCounts = counts();
        m_current.reset();
        m_timer.stop();
        {
            // A long list of such files is cut short: the message box has to fit on the screen.
            constexpr std::size_t kMostNamed = 10;
            std::lock_guard lock(run->mutex);
            std::string notice = gs::search::missingColumnNotice(run->options, run->withoutColumn, kMostNamed);
            const std::string limit = gs::search::patternLimitNotice(run->atPatternLimit, kMostNamed);
            if (!notice.empty() && !limit.empty())
                notice += "\n";
            notice += limit;
            if (run->archives) {
                const auto notices = run->archives->notices();
                if (!notice.empty() && !notices.empty() && notice.back() != '\n')
                    notice += "\n";
                for (std::size_t i = 0; i < std::min(notices.size(), kMostNamed); ++i)
                    notice += gs::search::describeNotice(notices[i]) + "\n";
                if (notices.size() > kMostNamed)
                    notice += "and " + std::to_string(notices.size() - kMostNamed) + " more\n";
            }
            m_columnNotice = QString::fromStdString(notice).trimmed();
        }
        if (!run->runFailure.isEmpty())
            emit failed(run->runFailure);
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
        publish(*run);
        emit fileFailed(QString::fromStdString(failure->path), QString::fromStdString(failure->description));
    }
    {
        std::lock_guard lock(run->mutex);
        run->failure.reset();
    }
    run->failureAnswered.notify_all();
}

void SearchController::onRunEnded(const std::shared_ptr<Run>& run, bool stopped, const QString& failure) {
    forget(run);
    if (run == m_current) {
        run->ended = true;
        run->stopped = stopped || !failure.isEmpty();
        run->runFailure = failure;
        pump();
    }
}

void SearchController::forget(const std::shared_ptr<Run>& run) {
    if (run->thread.joinable())
        run->thread.join(); // it has posted its end and is returning
    std::erase(m_runs, run);
}
