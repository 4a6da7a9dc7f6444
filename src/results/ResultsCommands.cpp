/*
 * Runs the results list's commands: clearing, removing rows by the text of their path, and saving
 * or copying the rows as aligned text, CSV or JSON Lines records, clipboard text or a workbook.
 * Each long command takes a ResultSnapshot on the window's thread and hands it to a Job whose own
 * thread does the work. When the work ends, a queued call brings the job back to jobEnded on the
 * window's thread, which joins the thread and runs the job's done callback unless the job was
 * cancelled. A command that begins the busy pointer relies on its done callback to end it.
 * Progress reaches the window only when the rounded percentage or the text changes.
 */
#include "results/ResultsCommands.h"

#include "common/ErrorReport.h"
#include "common/PathHelpers.h"
#include "common/ListFilters.h"
#include "results/RecordFileExport.h"
#include "results/ReplacingFile.h"
#include "results/ResultTable.h"
#include "results/ResultsModel.h"
#include "results/TextExport.h"
#include "services/BusyPointer.h"
#include "services/DialogService.h"
#include "services/ErrorTrap.h"
#include "services/Launcher.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QString kContainingPrompt = QStringLiteral("Remove entries containing: ");
const QString kNotContainingPrompt = QStringLiteral("Remove entries not containing: ");
const QString kSaveTitle = QStringLiteral("Save");
const QString kTextFilter = QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*|");
const QString kDone = QStringLiteral("Done.");
const QString kCopied = QStringLiteral("Results have been copied to the clipboard.\n\nClick a text area where you "
                                       "normally type and press Ctrl+V to paste the clipboard.");
const QString kNoSpreadsheetForSoftware = QStringLiteral(
    "Excel is not installed on this computer. You need to have it installed to use this software without error.");
const QString kNoSpreadsheetForFeature =
    QStringLiteral("Excel is not installed on this computer. You need to have it installed to use this feature.");
const QString kSaveWorkbookTitle = QStringLiteral("Save Workbook");
const QString kWorkbookFilter = QStringLiteral("Excel Workbooks (*.xlsx)|*.xlsx|All Files (*.*)|*.*|");
const char* const kSpreadsheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

const char* const kTextExportPlace = "Main.SaveListviewProperlySpaced";

// Passing the size keeps every byte of the string, embedded null bytes included, instead of
// stopping at the first one.
QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// One filter or export under way.
struct ResultsCommands::Job {
    // Set by the destructor. The filter polls it every 65536 rows, and the exports get a pointer
    // to it.
    std::atomic<bool> cancel{false};
    std::thread thread;
    // Runs on the window's thread from jobEnded, and is skipped for a cancelled job.
    std::function<void(Job&)> done;
    // What the job hands back to the window's thread.
    std::optional<gs::results::ResultSnapshot> snapshot;
    std::string error; // empty: it succeeded
    // The work sets this to the line of the statement it is about to run, so a throw from that
    // statement is reported under it.
    int errorLine = 0; // the statement that failed
    bool cancelled = false;
    std::vector<int> rows;                 // filters: the rows to remove
    std::string text;                      // clipboard: the text
    QString path;                          // workbook: the file written
    gs::results::SheetLayoutReport sheets; // workbook: what had to be changed
    // Progress: what the bar shows now, so that only changes reach the window.
    int shownValue = -1;
    std::string shownText;
};

// saveResultsAsExcelFile treats a null m_spreadsheetCheck like a failed check.
ResultsCommands::ResultsCommands(ResultsModel& model, AppServices services, QObject* parent)
    : QObject(parent), m_model(model), m_services(services),
      m_spreadsheetCheck(&ResultsCommands::spreadsheetProgramAssociated) {}

ResultsCommands::~ResultsCommands() {
    // Every job is told to stop before any is joined, so the jobs wind down together instead of
    // one after another.
    for (auto& job : m_jobs)
        job->cancel = true;
    for (auto& job : m_jobs) {
        if (job->thread.joinable())
            job->thread.join();
    }
}

// m_jobs owns each Job. The thread gets a raw pointer, which stays valid because jobEnded and the
// destructor join the thread before the Job is freed.
void ResultsCommands::startJob(std::function<void(Job&)> work, std::function<void(Job&)> done) {
    auto owned = std::make_unique<Job>();
    Job* job = owned.get();
    job->done = std::move(done);
    m_jobs.push_back(std::move(owned));
    job->thread = std::thread([this, job, work = std::move(work)] {
        try {
            work(*job);
        } catch (const gs::results::ExportCancelled&) {
            // A cancelled export ends quietly: jobEnded then skips done.
            job->cancelled = true;
        } catch (...) {
            // Out of memory included: the job's command reports it, and the window carries on.
            if (job->error.empty())
                job->error = gs::describeException(std::current_exception());
        }
        // This is the thread's last step, and the call is queued to this object's thread, so
        // jobEnded's join waits only for the thread to return.
        QMetaObject::invokeMethod(
            this, [this, job] { jobEnded(job); }, Qt::QueuedConnection);
    });
}

// An unknown pointer is ignored. The job is taken out of m_jobs before done runs, because done may
// start a new job (the filter's restart) and push into m_jobs.
void ResultsCommands::jobEnded(Job* job) {
    auto it = std::find_if(m_jobs.begin(), m_jobs.end(), [job](const auto& j) { return j.get() == job; });
    if (it == m_jobs.end())
        return;
    std::unique_ptr<Job> owned = std::move(*it);
    m_jobs.erase(it);
    owned->thread.join();
    // commandFinished is emitted for cancelled jobs too.
    if (!owned->cancelled)
        owned->done(*owned);
    emit commandFinished();
}

void ResultsCommands::reportError(const QString& description, const char* place, int line) {
    m_services.dialogs.errorReport(ErrorTrap::reportText(description, place, line));
}

// Called on the job's thread. For example, 42.4 and then 42.3 with the same text both round to 42,
// so the second posts nothing, while 42.6 would post 43. The text is converted here and captured
// by value for the queued call.
void ResultsCommands::postProgress(Job& job, double value, const std::string& text) {
    const int shown = static_cast<int>(std::lround(std::clamp(value, 0.0, 100.0)));
    if (shown == job.shownValue && text == job.shownText)
        return;
    job.shownValue = shown;
    job.shownText = text;
    QMetaObject::invokeMethod(
        this, [this, shown, text = fromUtf8(text)] { emit progressChanged(shown, text); }, Qt::QueuedConnection);
}

// Clearing

void ResultsCommands::clearResults() {
    m_model.clearRows();
}

// Filters

void ResultsCommands::removeResultsContaining(const char* errorPlace) {
    removeResults(true, errorPlace);
}

void ResultsCommands::removeResultsNotContaining(const char* errorPlace) {
    removeResults(false, errorPlace);
}

void ResultsCommands::removeResults(bool containing, const char* errorPlace) {
    const QString text = m_services.dialogs.input(containing ? kContainingPrompt : kNotContainingPrompt);
    // An empty answer, which is also what cancelling the prompt gives, leaves the rows and the
    // busy pointer alone.
    if (text.isEmpty())
        return;
    m_services.busy.begin();
    startFilter(text.toStdString(), containing, errorPlace);
}

void ResultsCommands::startFilter(const std::string& text, bool containing, const char* errorPlace) {
    // The snapshot is taken on the window's thread; the work reads only the snapshot, never the
    // model.
    auto snapshot = std::make_shared<gs::results::ResultSnapshot>(m_model.snapshot());
    startJob(
        [snapshot, text, containing](Job& job) {
            // Only the path is compared, and rows of one file share their path: each path is
            // compared once.
            const gs::CaseInsensitiveText finder(text);
            // One entry per path id: -1 not yet compared, 1 the path holds the text, 0 it does
            // not.
            std::vector<signed char> found(snapshot->pathCount(), -1);
            const std::size_t rows = snapshot->rowCount();
            for (std::size_t r = 0; r < rows; ++r) {
                // r & 0xFFFF is zero at rows 0, 65536, 131072 and so on, so the flag is read once
                // per 65536 rows.
                if ((r & 0xFFFF) == 0 && job.cancel.load(std::memory_order_relaxed))
                    throw gs::results::ExportCancelled();
                const std::uint32_t id = snapshot->pathId(r);
                if (found[id] < 0)
                    found[id] = finder.foundIn(snapshot->pathText(id)) ? 1 : 0;
                // With containing true, a path that holds the text gives 1 and its row is removed.
                // With containing false, a path without the text gives 0, and (false) == false
                // also removes the row.
                if ((found[id] == 1) == containing)
                    job.rows.push_back(static_cast<int>(r));
            }
            // The snapshot goes back with the job so the done callback can compare its generation
            // with the table's.
            job.snapshot = std::move(*snapshot);
        },
        [this, text, containing, errorPlace](Job& job) {
            // On error no rows are removed.
            if (!job.error.empty()) {
                m_services.busy.end();
                reportError(fromUtf8(job.error), errorPlace, __LINE__);
                return;
            }
            // The busy pointer begun by removeResults stays on across a restart; only the run
            // whose rows are removed ends it.
            if (m_model.table().generation() != job.snapshot->generation()) {
                // Rows were removed meanwhile, so the positions found no longer hold: again, on the
                // rows as they are now.
                startFilter(text, containing, errorPlace);
                return;
            }
            // job.rows holds positions in ascending order, all valid under the snapshot's
            // generation, which the check above has just matched.
            m_model.removeRows(std::move(job.rows));
            m_services.busy.end();
        });
}

// The text file

// The name of a file to write, from the save dialog: empty when the user cancels or does not want
// an existing file overwritten.
QString ResultsCommands::chooseFileToWrite(const QString& filter) {
    const QString name = m_services.dialogs.saveFile(kSaveTitle, filter);
    if (name.isEmpty())
        return {};
    // The overwrite question is asked only when the file already exists, and any answer but yes
    // returns empty, just like cancelling the dialog.
    if (gs::FileExists(name.toStdString()) &&
        !m_services.dialogs.question(QStringLiteral("Are you sure you wish to overwrite ") + name +
                                     QStringLiteral(" ?")))
        return {};
    return name;
}

// A file written by a job: "Done." or the job's error, under the command's place.
void ResultsCommands::finishWriting(Job& job, const char* errorPlace) {
    // On failure the progress bar is first reset to 0 with its idle text, then the error is
    // reported. Either way the busy pointer ends.
    if (job.error.empty()) {
        m_services.dialogs.message(kDone);
    } else {
        emit progressChanged(0, QStringLiteral("Progress Bar"));
        reportError(fromUtf8(job.error), errorPlace, job.errorLine);
    }
    m_services.busy.end();
}

void ResultsCommands::saveResultsAsTextFile() {
    const QString name = chooseFileToWrite(kTextFilter);
    if (name.isEmpty())
        return;
    m_services.busy.begin();
    auto snapshot = std::make_shared<gs::results::ResultSnapshot>(m_model.snapshot());
    startJob(
        [this, snapshot, path = name.toStdString()](Job& job) {
            job.errorLine = __LINE__ + 1;
            gs::results::saveAlignedText(
                *snapshot, path,
                [this, &job](double value, const std::string& text) { postProgress(job, value, text); }, &job.cancel);
        },
        [this](Job& job) { finishWriting(job, kTextExportPlace); });
}

// The records, as CSV or JSON Lines

void ResultsCommands::saveRecordsAsCsvFile() {
    saveRecords(true);
}

void ResultsCommands::saveRecordsAsJsonLinesFile() {
    saveRecords(false);
}

// csv picks both the file filter and the record format; the done callback picks the error place
// the same way.
void ResultsCommands::saveRecords(bool csv) {
    const QString filter = csv ? QStringLiteral("CSV Files (*.csv)|*.csv|All Files (*.*)|*.*|")
                               : QStringLiteral("JSON Lines Files (*.jsonl)|*.jsonl|All Files (*.*)|*.*|");
    const QString name = chooseFileToWrite(filter);
    if (name.isEmpty())
        return;
    m_services.busy.begin();
    auto snapshot = std::make_shared<gs::results::ResultSnapshot>(m_model.snapshot());
    const auto format = csv ? gs::results::RecordFormat::Csv : gs::results::RecordFormat::JsonLines;
    startJob(
        [this, snapshot, format, path = name.toStdString()](Job& job) {
            job.errorLine = __LINE__ + 1;
            gs::results::saveRecords(
                *snapshot, path, format,
                [this, &job](double value, const std::string& text) { postProgress(job, value, text); }, &job.cancel);
        },
        [this, csv](Job& job) {
            finishWriting(job, csv ? "Main.SaveRecordsAsCsv" : "Main.SaveRecordsAsJsonLines");
        });
}

// The clipboard

void ResultsCommands::copyResultsToClipboard(const char* errorPlace) {
    // With no rows no job starts and the busy pointer is untouched.
    if (m_model.rowCount() == 0) {
        // The clipboard keeps what it holds; the message is shown all the same.
        m_services.dialogs.message(kCopied);
        return;
    }
    m_services.busy.begin();
    auto snapshot = std::make_shared<gs::results::ResultSnapshot>(m_model.snapshot());
    // The whole clipboard text is built on the job's thread; only setting it happens back on the
    // window's thread.
    startJob([snapshot](Job& job) { job.text = gs::results::clipboardText(*snapshot, &job.cancel); },
             [this, errorPlace](Job& job) {
                 if (job.error.empty()) {
                     // If no clipboard is available, nothing is copied, but the message below is
                     // still shown.
                     if (QClipboard* clipboard = QGuiApplication::clipboard()) {
                         clipboard->clear();
                         clipboard->setText(fromUtf8(job.text));
                     }
                 } else {
                     reportError(fromUtf8(job.error), errorPlace, __LINE__);
                 }
                 m_services.busy.end();
                 // The copied message follows even an error report.
                 m_services.dialogs.message(kCopied);
             });
}

// Reads the model directly on this thread, with no snapshot, busy pointer or message. The headers
// and cells are the model's displayed text.
void ResultsCommands::copyRows(const std::vector<int>& rows) {
    if (rows.empty())
        return;
    // A handful of selected rows: laid out at once, on this thread.
    std::vector<std::string> headers;
    for (int column = 0; column < m_model.columnCount(); ++column)
        headers.push_back(m_model.headerData(column, Qt::Horizontal).toString().toStdString());
    std::vector<gs::results::TextGrid::Row> cells;
    for (int row : rows) {
        gs::results::TextGrid::Row copied;
        for (int column = 0; column < m_model.columnCount(); ++column)
            copied.cells.push_back(m_model.cellText(row, column).toStdString());
        cells.push_back(std::move(copied));
    }
    gs::results::TextGrid grid(std::move(headers), std::move(cells));
    // The grid is told whether rows keep their records, as the table does.
    grid.setHoldsRecords(m_model.table().keepsRecords());
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(fromUtf8(gs::results::clipboardText(grid)));
}

// The workbook

bool ResultsCommands::spreadsheetProgramAssociated() {
#ifdef _WIN32
    // On Windows an associated program is taken for granted.
    return true;
#else
    // Counts as associated only when xdg-mime exits normally with code 0 and prints a non-empty
    // default for the workbook type.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QString::fromLatin1(kSpreadsheetType)});
    // After 5 seconds with no answer the query is killed, given one more second to end, and the
    // result is false.
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
#endif
}

// Called from the workbook job, so on its thread; an ExportError thrown here becomes the job's
// error.
QString ResultsCommands::defaultWorkbookFolder() {
#ifdef _WIN32
    const QString folder = QDir::tempPath() + QStringLiteral("/Gridsleuth");
    // The result of mkpath is not checked here; a failure shows up when the workbook is written.
    QDir().mkpath(folder);
    return folder;
#else
    // The system's temporary folder is shared: the folder must be this user's own and no one else's.
    const QString folder = QDir::tempPath() + QStringLiteral("/gridsleuth-%1").arg(::getuid());
    const QByteArray path = QFile::encodeName(folder);
    // EEXIST is accepted because the folder may be left from an earlier run; the checks below then
    // decide whether it may be used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw gs::results::ExportError("Cannot create the folder " + folder.toStdString() + ": " +
                                       std::strerror(errno));
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in place of the folder fails S_ISDIR. A
    // mode of 0755 gives 0755 & 077 = 055, which is not zero, so such a folder is refused.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        throw gs::results::ExportError("The folder " + folder.toStdString() + " is not this user's own");
    return folder;
#endif
}

void ResultsCommands::saveResultsAsExcelFile(const char* errorPlace) {
    if (m_model.rowCount() == 0)
        return;
    // One stamp, taken here, names both the suggested file and the automatic path.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    // Without an associated program, the user is offered a file to save the workbook to, and it is
    // written without being opened.
    if (!m_spreadsheetCheck || !m_spreadsheetCheck()) {
        m_services.dialogs.message(kNoSpreadsheetForSoftware);
        m_services.dialogs.message(kNoSpreadsheetForFeature);
        // Nothing could open the workbook, but the user may still want it as a file.
        const QString name = m_services.dialogs.saveFile(kSaveWorkbookTitle, kWorkbookFilter,
                                                         QStringLiteral("Results %1.xlsx").arg(stamp));
        if (name.isEmpty())
            return;
        if (gs::FileExists(name.toStdString()) &&
            !m_services.dialogs.question(QStringLiteral("Are you sure you wish to overwrite ") + name +
                                         QStringLiteral(" ?")))
            return;
        startWorkbook(name, false, errorPlace);
        return;
    }
    startWorkbook(QString(), true, errorPlace, stamp);
}

void ResultsCommands::startWorkbook(const QString& target, bool open, const char* errorPlace, const QString& stamp) {
    m_services.busy.begin();
    auto snapshot = std::make_shared<gs::results::ResultSnapshot>(m_model.snapshot());
    gs::results::SheetLayoutOptions layout = m_sheetLayout;
    // A copy of the layout goes with the job, so later changes to m_sheetLayout do not reach the
    // running export.
    layout.splitFields = m_splitFields; // the files' header lines are read on the job's thread
    startJob(
        [snapshot, stamp, target, folder = m_workbookFolder, layout](Job& job) {
            QString path = target;
            if (path.isEmpty()) {
                job.errorLine = __LINE__ + 1;
                const QString into = folder.isEmpty() ? defaultWorkbookFolder() : folder;
                path = QStringLiteral("%1/Results %2.xlsx").arg(into, stamp);
                // arg(into, stamp) fills %1 and %2, and .arg(n) fills the %3 left over. For
                // example, two exports in the same second give "Results <stamp>.xlsx" and then
                // "Results <stamp> (2).xlsx".
                for (int n = 2; QFileInfo::exists(path); ++n)
                    path = QStringLiteral("%1/Results %2 (%3).xlsx").arg(into, stamp).arg(n);
            }
            job.errorLine = __LINE__ + 1;
            job.sheets = gs::results::saveWorkbook(*snapshot, path.toStdString(), layout, &job.cancel);
            job.path = path;
        },
        [this, open, errorPlace](Job& job) {
            // The busy pointer ends before any dialog is shown.
            m_services.busy.end();
            if (!job.error.empty()) {
                reportError(fromUtf8(job.error), errorPlace, job.errorLine);
                return;
            }
            // When opening fails, the status reports the saved path and the launcher's message is
            // shown, and the notes on layout changes are skipped.
            if (!open) {
                emit statusChanged(QStringLiteral("Workbook saved as %1").arg(job.path));
            } else if (m_services.launcher.openPath(job.path)) {
                emit statusChanged(QStringLiteral("Workbook opened from %1").arg(job.path));
            } else {
                emit statusChanged(QStringLiteral("Workbook saved as %1").arg(job.path));
                m_services.dialogs.message(m_services.launcher.failureMessage(job.path));
                return;
            }
            QStringList changes;
            // For example, sheets == 3 reports that the rows continue on 2 further sheets.
            if (job.sheets.cellsCut > 0)
                changes << QStringLiteral("%L1 cells were longer than a sheet cell holds (32,767 characters) and "
                                          "were cut to that length.")
                               .arg(job.sheets.cellsCut);
            if (job.sheets.sheets > 1)
                changes << QStringLiteral("The rows did not fit on one sheet and continue on %L1 further sheets, "
                                          "each under the same header row.")
                               .arg(job.sheets.sheets - 1);
            if (!changes.isEmpty())
                m_services.dialogs.message(changes.join(QStringLiteral("\n\n")));
        });
}
