#pragma once

#include "app/Controls.h"

#include <QCursor>
#include <QMainWindow>
#include <QString>

#include <functional>
#include <map>

class AppSettings;
class BusyPointer;
class FileListCommands;
class OpenCommands;
class SampleCommands;
enum class SettingKey;
class DialogService;
class ErrorTrap;
class FileListModel;
class Launcher;
class ResultsCommands;
class ResultsModel;
class SearchController;
class TextProgressBar;
class UserGuide;
class QCheckBox;
class QComboBox;
class QDropEvent;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMimeData;
class QMenu;
class QModelIndex;
class QMouseEvent;
class QPushButton;
class QRadioButton;
class QTableView;
class QTreeView;

// What the window works with, handed in by the program or by a test.
struct MainWindowServices {
    AppSettings& settings;
    DialogService& dialogs;
    Launcher& launcher;
    QString programFolder;          // where the skin, pointer and Samples files are looked for
    std::function<double()> random; // values in [0, 1); empty: seeded from the time of day
};

// The program's one window. It builds the controls of the controls table (Controls.h), runs the
// start-up and wires each control to its command; the search itself runs in the SearchController.
// User-interface thread.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(MainWindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    static constexpr const char* kProductName = "Gridsleuth";

    FileListModel& fileListModel() { return *m_fileList; }
    ResultsModel& resultsModel() { return *m_results; }
    ResultsCommands& resultsCommands() { return *m_resultsCommands; }
    SearchController& searchController() { return *m_search; }
    OpenCommands& openCommands() { return *m_openCommands; }
    DialogService& dialogs() { return m_dialogs; }
    AppSettings& settings() { return m_settings; }
    Launcher& launcher() { return m_launcher; }
    const QString& programFolder() const { return m_programFolder; }

    // Adds paths named on the command line as a drop onto the file list would: files as they are,
    // folders scanned for files of every extension.
    void addPaths(const QStringList& paths);

    // True while a long command shows the busy pointer.
    bool isBusy() const;
    // The busy pointer shows while a search or term load runs (setBusy) or while a command holds it
    // (busyPointer); the two may overlap, and each ends only its own part.
    void setBusy(bool busy);
    BusyPointer& busyPointer() { return *m_busyPointer; }
    const QCursor& handCursor() const { return m_handCursor; }

    // Pixels for a width in twips on this window's screen.
    int twipsToPixels(int twips) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPointer();
    // Construction (MainWindow.cpp).
    void buildControls();
    QWidget* buildFilePane();
    QWidget* buildOptionPane();
    QWidget* buildResultsPane();
    // Creates a control with the object name and caption of its row in the controls table.
    template <typename Widget> Widget* makeControl(gs::app::Control control);
    QPushButton* makeButton(gs::app::Control control);
    QPushButton* button(gs::app::Control control) const { return m_buttons.at(control); }
    void connectControls();
    void setTabOrderTopToBottom();
    // Runs a control's command under the error report of its place.
    void runCommand(gs::app::Control control);

    // Start-up (MainWindowStartup.cpp).
    void startUp();
    void ApplySkinIfPresent();
    void SetAppTitle();
    void VisitSiteOccasionally();
    void SnapshotSampleFiles();
    void restoreMatchOption(QCheckBox* box, SettingKey key);
    void restoreTerms();

    // The search run (MainWindowSearch.cpp).
    void startOrStopSearch(ErrorTrap& trap);
    // A search runs that the user has not stopped: the start/stop button offers "Stop".
    bool searchRunning() const;
    void connectSearchKeys();
    void connectResultsKeys();
    void searchEnded(bool stopped);
    void showProgress(int percent, const QString& text);
    // The status line's account of the current run, or of the last one when stopped says how it ended.
    void showRunCounts(bool ended, bool stopped = false);
    void resetResultColumns();
    // Whether rows name the term that gave them: a multiple search with the option ticked.
    bool withMatchedTerm() const;
    // Draws the matches in the results list highlighted, or not, as "Highlight matches" says.
    void showMatchHighlights();
    void reportUnreadableFile(const QString& path, const QString& description);
    void reportSearchFailure(const QString& description);

    // Search text, mode, term list and match options (MainWindowTerms.cpp).
    void storeSearchMode(ErrorTrap& trap);
    void storeSearchText(ErrorTrap& trap);
    void chooseMultipleSearch(ErrorTrap& trap);
    void storeColumn(ErrorTrap& trap);
    void storeCondition(ErrorTrap& trap);
    void selectMode(bool multiple);
    void storeTerms();
    QStringList terms() const;
    void appendTerms(const QStringList& terms);
    void addTerm(ErrorTrap& trap);
    void removeSelectedTerm(ErrorTrap& trap);
    void clearTerms(ErrorTrap& trap);
    void loadTermsFromFiles(ErrorTrap& trap);
    void storeMatchOption(gs::app::Control option, ErrorTrap& trap);

    // File list commands (MainWindowFileList.cpp).
    void addFilesFromDialog(ErrorTrap& trap);
    void addFilesFromFolder(ErrorTrap& trap);
    void editScanFilters(ErrorTrap& trap);
    // "Scan filters...": its caption counts the filters in use and its hover text names them.
    void showScanFilterState();
    void addFilesFromListFile(ErrorTrap& trap);
    void clearFileList(ErrorTrap& trap);
    void removeFilesContaining(ErrorTrap& trap);
    void removeFilesNotContaining(ErrorTrap& trap);
    void addDroppedFiles(const QMimeData* data);
    void removeSelectedFile();
    bool fileListKeyPressed(QKeyEvent* event); // true when the key was used

    // Results list and export commands (MainWindowResultsList.cpp).
    void saveResultsAsTextFile(ErrorTrap& trap);
    void clearResults(ErrorTrap& trap);
    void copyResultsToClipboard(ErrorTrap& trap);
    void removeResultsNotContaining(ErrorTrap& trap);
    void saveResultsAsWorkbook(ErrorTrap& trap);
    void removeResultsContaining(ErrorTrap& trap);
    void storeSplitFields(ErrorTrap& trap);
    void restoreSplitFields();

    // Opening files, help and samples, the results list's menu (MainWindowOpening.cpp).
    void showHelp(ErrorTrap& trap);
    // F1: the user guide, in a window of its own that stays open beside this one.
    void connectGuideKey();
    void showUserGuide();
    void loadSampleFiles(ErrorTrap& trap);
    void openSelectedResult(ErrorTrap& trap);
    void openAllResultFiles(ErrorTrap& trap);
    void buildResultsMenu();
    void fillEditorMenu();
    void chooseOtherEditor();
    int selectedResultRow() const;

    // The file list's reorder drag (MainWindowPointer.cpp); true when the event was used.
    bool fileListMouseEvent(QMouseEvent* event);
    void pickUpFileEntry(int row);
    void dragFileEntryTo(const QPoint& position);

    AppSettings& m_settings;
    DialogService& m_dialogs;
    Launcher& m_launcher;
    QString m_programFolder;
    std::function<double()> m_random;

    FileListModel* m_fileList = nullptr;
    ResultsModel* m_results = nullptr;
    SearchController* m_search = nullptr;
    BusyPointer* m_busyPointer = nullptr;
    FileListCommands* m_fileListCommands = nullptr;
    ResultsCommands* m_resultsCommands = nullptr;
    OpenCommands* m_openCommands = nullptr;
    SampleCommands* m_sampleCommands = nullptr;
    QMenu* m_resultsMenu = nullptr;
    QMenu* m_editorMenu = nullptr;
    UserGuide* m_userGuide = nullptr; // made the first time it is asked for

    QTreeView* m_fileListView = nullptr;
    QGroupBox* m_searchOptionFrame = nullptr;
    QRadioButton* m_singleSearchOption = nullptr;   // "Search for this:"
    QRadioButton* m_multipleSearchOption = nullptr; // "Search for multiple:"
    QLineEdit* m_searchText = nullptr;
    QComboBox* m_termList = nullptr;
    QLineEdit* m_inColumn = nullptr;
    QLineEdit* m_where = nullptr; // "Where"
    QGroupBox* m_matchOptionFrame = nullptr;
    QCheckBox* m_entireLineBox = nullptr;  // "Return entire line in results"
    QCheckBox* m_lineNumberBox = nullptr;  // "Return line number in results"
    QCheckBox* m_matchCaseBox = nullptr;   // "Match case"
    QCheckBox* m_wholeWordsBox = nullptr;  // "Whole words"
    QCheckBox* m_regexBox = nullptr;       // "Regular expression"
    QCheckBox* m_matchedTermBox = nullptr; // "Return matched term in results"
    QCheckBox* m_highlightBox = nullptr;   // "Highlight matches"
    QCheckBox* m_archivesBox = nullptr;    // "Search inside compressed files and archives"
    QTableView* m_resultsView = nullptr;
    QCheckBox* m_splitFieldsBox = nullptr; // "Split CSV lines into columns", for the workbook
    TextProgressBar* m_progressBar = nullptr;
    QLabel* m_statusLine = nullptr; // under the results: the run's counts, where a workbook went
    std::map<gs::app::Control, QPushButton*> m_buttons;
    std::map<gs::app::Control, QWidget*> m_controls; // every control of the controls table

    QCursor m_handCursor{Qt::PointingHandCursor};
    QString m_savedCaption;   // caption of the start/stop button when the run started
    bool m_busy = false;      // a search or term load holds the busy pointer
    bool m_restoring = false; // start-up is filling controls: their change handlers store nothing
    bool m_dragging = false;  // a mouse button is held on the file list
    int m_dragEntry = -1;     // the file-list position clicked last, or moved to by the drag; -1: none yet
};
