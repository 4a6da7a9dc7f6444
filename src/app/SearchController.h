#pragma once

#include "search/SearchOptions.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

class ResultsModel;

// Runs the search engine on a thread of its own and feeds the results model. Rows are collected on
// the search thread in small batches and moved into the model on the user-interface thread a slice
// at a time, so the window stays responsive however fast rows come. Each start() begins a new run;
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

    void start(gs::search::SearchOptions options, std::vector<std::string> files);
    // The current run finishes the file it is reading and then ends.
    void requestStop();
    // Ends every run at once, without finished(); for closing the program.
    void abortAll();
    bool isRunning() const { return m_current != nullptr; }

    // The longest time one step of moving rows into the model took, for measurements.
    qint64 longestStepMs() const { return m_longestStepMs; }

signals:
    // Before a file is read: the progress value and text of that file.
    void progressChanged(int percent, const QString& text);
    // A file could not be read. The run waits until the handlers have returned.
    void fileFailed(const QString& path, const QString& description);
    // The current run has ended, after its last file or after a stop. Its rows are in the model.
    void finished(bool stopped);

private:
    struct Run;
    class RunSink;

    // Moves rows of the current run into the model for at most a slice of time; true when none
    // are left waiting.
    bool drain(Run& run);
    void pump();
    void schedulePump();
    void onFailure(const std::shared_ptr<Run>& run);
    void onRunEnded(const std::shared_ptr<Run>& run, bool stopped);
    void forget(const std::shared_ptr<Run>& run);

    ResultsModel& m_model;
    unsigned m_threads = 0;
    QTimer m_timer;
    bool m_pumpScheduled = false;
    std::shared_ptr<Run> m_current;           // the run whose rows the model shows
    std::vector<std::shared_ptr<Run>> m_runs; // every run whose thread has not been joined
    qint64 m_longestStepMs = 0;
    QElapsedTimer m_sincePublish;
};
