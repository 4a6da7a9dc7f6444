#pragma once

#include "filelist/ScanSelection.h"
#include "search/SearchOptions.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class ResultsModel;

// Runs the search engine on a thread of its own and feeds the results model. The search thread
// writes rows straight into the results' storage; the user-interface thread only tells the view how
// many rows there are, a few times a second, so the window stays responsive however fast rows
// come and no row is copied on its way. Each start() begins a new run;
// an older run that is still finishing its file is abandoned and nothing of it reaches the model or
// the window. Lives on the user-interface thread; its signals are emitted there.
class SearchController : public QObject {
    Q_OBJECT
public:
    explicit SearchController(ResultsModel& model, QObject* parent = nullptr);
    ~SearchController() override; // ends every run at once and waits for its thread

    // 0 lets the engine choose.
    void setThreads(unsigned threads) { m_threads = threads; }
    // How often rows and progress reach the window while a run goes on.
    void setUpdateInterval(int milliseconds) { m_timer.setInterval(milliseconds); }

    // Archives that a folder scan found, each with the selection that its members must pass; an
    // archive not named here is searched whole.
    using MemberRules = std::unordered_map<std::string, std::shared_ptr<const gs::ScanSelection>>;

    // archives: compressed files are searched decompressed, and archives member by member. The
    // members are listed on the run's thread before the search, so a large archive does not hold
    // up the window; Stop ends the listing too.
    void start(gs::search::SearchOptions options, std::vector<std::string> files, bool archives = false,
               MemberRules memberRules = {});
    // The current run finishes the file it is reading and then ends.
    void requestStop();
    // Ends every run at once, without finished(); for closing the program.
    void abortAll();
    bool isRunning() const { return m_current != nullptr; }
    // A run goes on that has not been asked to stop.
    bool isSearching() const;
    // Searching within a column: the notice that names the files of the run that ended last whose
    // header lacked the column, once; empty when there were none.
    QString takeColumnNotice() { return std::exchange(m_columnNotice, QString()); }

    struct RunCounts {
        std::size_t filesSearched = 0; // files whose search finished
        std::size_t files = 0;         // files the run was given (archives counted by their members)
        std::size_t filesWithRows = 0;
        qint64 elapsedMs = 0;
        bool listing = false;    // the members of archives are being listed; nothing is searched yet
        std::size_t looked = 0;  // while listing: entries of the file list looked at
        std::size_t entries = 0; // while listing: entries of the file list
    };
    // What the current run has done so far, or what the last run did once it has ended.
    RunCounts counts() const;

    // Called on the run's thread between the entries of each archive listed, before Stop is looked
    // at; lets a test hold a listing where it is. For runs started from now on.
    void setListingProbe(std::function<void()> probe) { m_listingProbe = std::move(probe); }

    // The longest time one step of showing rows and progress took, for measurements.
    qint64 longestStepMs() const { return m_longestStepMs; }

signals:
    // Before a file is read: the progress value and text of that file.
    void progressChanged(int percent, const QString& text);
    // A file could not be read. The run waits until the handlers have returned.
    void fileFailed(const QString& path, const QString& description);
    // The current run failed (memory ran out, say): description names the cause. finished(true)
    // follows at once, as after a stop; the rows found until then are in the model.
    void failed(const QString& description);
    // The current run has ended, after its last file or after a stop. Its rows are in the model.
    void finished(bool stopped);

private:
    struct Run;
    class RunSink;

    // Shows the rows the run has finished and the file it searches.
    void publish(Run& run);
    void pump();
    void onFailure(const std::shared_ptr<Run>& run);
    // Called on the run's thread: lists the members of the archives, then waits until the window's
    // thread has attached the files. False when the run is to end without searching.
    bool listArchives(const std::shared_ptr<Run>& run);
    // The run's thread has listed the archives' members: the rows of the run go to the model from now.
    void attachListed(const std::shared_ptr<Run>& run, std::shared_ptr<const std::vector<std::string>> files);
    void onRunEnded(const std::shared_ptr<Run>& run, bool stopped, const QString& failure);
    void forget(const std::shared_ptr<Run>& run);

    ResultsModel& m_model;
    unsigned m_threads = 0;
    QTimer m_timer;
    std::shared_ptr<Run> m_current;           // the run whose rows the model shows
    std::vector<std::shared_ptr<Run>> m_runs; // every run whose thread has not been joined
    qint64 m_longestStepMs = 0;
    QString m_columnNotice;
    RunCounts m_lastCounts;
    std::function<void()> m_listingProbe;
};
