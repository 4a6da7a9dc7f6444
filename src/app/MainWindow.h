#pragma once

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
class FileListModel;
class Launcher;
class ResultsCommands;
class ResultsModel;
class SearchController;
class TextProgressBar;
class QCheckBox;
class QComboBox;
class QDropEvent;
class QGroupBox;
class QKeyEvent;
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

// The program's one window, Form1. It builds the controls, runs the start-up (Form_Load) and wires
// each control to its command; the search itself runs in the SearchController. User-interface thread.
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
    QPushButton* makeButton(int number, const QString& caption);
    void connectControls();
    void setTabOrderTopToBottom();

    // Start-up (MainWindowStartup.cpp).
    void Form_Load();
    void ApplySkinIfPresent();
    void SetAppTitle();
    void VisitSiteOccasionally();
    void SnapshotSampleFiles();
    void restoreMatchOption(QCheckBox* box, SettingKey key);
    void restoreTerms();

    // The search run (MainWindowSearch.cpp).
    void PushButton1_Click();
    bool searchRunning() const;
    void connectSearchKeys();
    void connectResultsKeys();
    void searchEnded();
    void showProgress(int percent, const QString& text);
    void resetResultColumns();
    // Whether rows name the term that gave them: a multiple search with the option ticked.
    bool withMatchedTerm() const;
    // Draws the matches in the results list highlighted, or not, as "Highlight matches" says.
    void showMatchHighlights();
    void reportUnreadableFile(const QString& path, const QString& description);

    // Search text, mode, term list and match options (MainWindowTerms.cpp).
    void Option_Click();
    void Text1_Change();
    void Combo1_GotFocus();
    void InColumn_Change();
    void selectMode(bool multiple);
    void storeMode(const char* place);
    void storeTerms();
    QStringList terms() const;
    void appendTerms(const QStringList& terms);
    void PushButton18_Click();
    void PushButton19_Click();
    void PushButton20_Click();
    void PushButton22_Click();
    void Check_Click(QCheckBox* box);

    // File list commands (MainWindowFileList.cpp).
    void PushButton3_Click();
    void PushButton4_Click();
    void PushButton5_Click();
    void PushButton7_Click();
    void PushButton9_Click();
    void PushButton10_Click();
    void ListView1_OLEDragDrop(const QMimeData* data);
    void ListView1_DblClick(const QModelIndex& index);
    bool ListView1_KeyDown(QKeyEvent* event); // true when the key was used

    // Results list and export commands (MainWindowResultsList.cpp).
    void PushButton2_Click();
    void PushButton6_Click();
    void PushButton8_Click();
    void PushButton11_Click();
    void PushButton14_Click();
    void PushButton17_Click();
    void CheckSplitFields_Click();
    void restoreSplitFields();

    // Opening files, help and samples, the results list's menu (MainWindowOpening.cpp).
    void PushButton12_Click();
    void PushButton13_Click();
    void PushButton15_Click();
    void PushButton16_Click();
    void buildResultsMenu();
    void fillEditorMenu();
    void chooseOtherEditor();
    int selectedResultRow() const;

    // The file list's reorder drag (MainWindowPointer.cpp); true when the event was used.
    bool ListView1_MouseEvent(QMouseEvent* event);
    void ListView1_ItemClick(int row);
    void ListView1_MouseMove(const QPoint& position);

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

    QTreeView* m_listView1 = nullptr;
    QGroupBox* m_frame2 = nullptr;
    QRadioButton* m_option3 = nullptr;
    QRadioButton* m_option4 = nullptr;
    QLineEdit* m_text1 = nullptr;
    QComboBox* m_combo1 = nullptr;
    QLineEdit* m_inColumn = nullptr;
    QGroupBox* m_frame1 = nullptr;
    QCheckBox* m_check2 = nullptr;
    QCheckBox* m_check3 = nullptr;
    QCheckBox* m_check4 = nullptr;
    QCheckBox* m_checkTerm = nullptr;       // "Return matched term in results"
    QCheckBox* m_checkHighlight = nullptr;  // "Highlight matches"
    QCheckBox* m_checkRegex = nullptr;      // "Regular expression"
    QCheckBox* m_checkWholeWords = nullptr; // "Whole words"
    QTableView* m_listView2 = nullptr;
    QCheckBox* m_checkSplitFields = nullptr; // "Split CSV lines into columns", for the workbook
    TextProgressBar* m_progressBar1 = nullptr;
    std::map<int, QPushButton*> m_buttons; // by number: 1 is "Start Finding"

    QCursor m_handCursor{Qt::PointingHandCursor};
    QString m_savedCaption;   // caption of PushButton1 when the run started
    bool m_busy = false;      // a search or term load holds the busy pointer
    bool m_restoring = false; // start-up is filling controls: their change handlers store nothing
    bool m_dragging = false;  // a mouse button is held on the file list
    int m_dragEntry = -1;     // the file-list position clicked last, or moved to by the drag; -1: none yet
};
