#pragma once

#include "results/WorkbookExport.h"
#include "services/AppServices.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>
#include <vector>

class ResultsModel;

namespace gs::results {
class ResultSnapshot;
}

// The commands on the results list: clearing it, the two result filters, the text file, the
// clipboard copy and the workbook. Each works on the rows as they stood when it started: filters and
// exports run on a thread of their own over a snapshot, so the window stays live and a new search
// may begin meanwhile. Lives on the user-interface thread; its signals are emitted there.
class ResultsCommands : public QObject {
    Q_OBJECT
public:
    // Whether a program is associated with .xlsx files.
    using SpreadsheetCheck = std::function<bool()>;

    // The model and the services must outlive the commands.
    ResultsCommands(ResultsModel& model, AppServices services, QObject* parent = nullptr);
    ~ResultsCommands() override; // cancels running work and waits for it

    // The commands that finish on a thread of their own report their failures under errorPlace, the
    // module and handler of the command that started them; a text that lasts as long as the program.
    void clearResults();                                     // "Clear Results"
    void removeResultsContaining(const char* errorPlace);    // "Remove Results Containing X"
    void removeResultsNotContaining(const char* errorPlace); // "Remove Results Not Containing X"
    void saveResultsAsTextFile();                            // "Save Results As Text File"
    void copyResultsToClipboard(const char* errorPlace);     // "Copy Results To Clipboard"
    // Ctrl+C on the list: the given rows (from 0, in list order) on the clipboard in the layout of
    // the clipboard copy, with no message.
    void copyRows(const std::vector<int>& rows);
    // "Save Results As Excel File". Without a program for workbooks, the user is offered to save it.
    void saveResultsAsExcelFile(const char* errorPlace);
    void saveRecordsAsCsvFile();       // "Save Records As CSV File..."
    void saveRecordsAsJsonLinesFile(); // "Save Records As JSON Lines File..."

    // True while a filter or an export runs.
    bool isRunning() const { return !m_jobs.empty(); }

    void setSpreadsheetCheck(SpreadsheetCheck check) { m_spreadsheetCheck = std::move(check); }
    // Where workbooks are written; by default a folder of this user's own in the system's
    // temporary folder.
    void setWorkbookFolder(const QString& folder) { m_workbookFolder = folder; }
    void setSheetLayout(const gs::results::SheetLayoutOptions& options) { m_sheetLayout = options; }
    // "Split CSV lines into columns": the workbook's lines split into their fields.
    void setSplitFields(bool split) { m_splitFields = split; }
    bool splitFields() const { return m_splitFields; }

    // Asks the desktop whether a program opens .xlsx files (xdg-mime).
    static bool spreadsheetProgramAssociated();
    // The user's own folder for workbooks, created when missing; throws ExportError.
    static QString defaultWorkbookFolder();

signals:
    // The progress bar's value (0 to 100) and text.
    void progressChanged(int value, const QString& text);
    // A filter or an export has ended and said so (message, error report or nothing).
    void commandFinished();
    // A line for the window's status line: where a workbook was written.
    void statusChanged(const QString& text);

private:
    struct Job;
    // Runs work on a thread of its own; done runs on this thread afterwards, unless the commands
    // are destroyed first.
    void startJob(std::function<void(Job&)> work, std::function<void(Job&)> done);
    void jobEnded(Job* job);
    void removeResults(bool containing, const char* errorPlace);
    void startFilter(const std::string& text, bool containing, const char* errorPlace);
    void saveRecords(bool csv);
    QString chooseFileToWrite(const QString& filter);
    void finishWriting(Job& job, const char* errorPlace);
    // Writes the workbook to target, or when that is empty to a new file in the workbook folder
    // named after stamp, and opens it when open.
    void startWorkbook(const QString& target, bool open, const char* errorPlace, const QString& stamp = {});
    void reportError(const QString& description, const char* place, int line);
    // Posts a progress step to the window when what the bar shows changes; called on the job's thread.
    void postProgress(Job& job, double value, const std::string& text);

    ResultsModel& m_model;
    AppServices m_services;
    SpreadsheetCheck m_spreadsheetCheck;
    QString m_workbookFolder;
    gs::results::SheetLayoutOptions m_sheetLayout;
    bool m_splitFields = false;
    std::list<std::unique_ptr<Job>> m_jobs;
};
