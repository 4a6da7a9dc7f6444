#include "app/MainWindow.h"

#include "services/AppSettings.h"
#include "services/BusyPointer.h"
#include "services/DialogService.h"
#include "app/ElidingDelegate.h"
#include "app/ResultsView.h"
#include "app/SearchController.h"
#include "app/TextProgressBar.h"
#include "filelist/FileListCommands.h"
#include "filelist/FileListModel.h"
#include "results/ResultsCommands.h"
#include "app/SampleCommands.h"
#include "results/OpenCommands.h"
#include "results/ResultsModel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>

namespace {

const char* const kFileListHoverText = "Drag and drop files here. Double-click item to remove it. Move | line to right "
                                       "and out of window to reveal full names.";
const char* const kResultsHoverText =
    "Double-click item to remove it. Move | line to right and out of window to reveal full names.";

QVBoxLayout* buttonColumn(std::initializer_list<QWidget*> groups) {
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    for (QWidget* w : groups) {
        if (w)
            column->addWidget(w);
        else
            column->addSpacing(10);
    }
    column->addStretch(1);
    return column;
}

} // namespace

MainWindow::MainWindow(MainWindowServices services, QWidget* parent)
    : QMainWindow(parent), m_settings(services.settings), m_dialogs(services.dialogs), m_launcher(services.launcher),
      m_programFolder(std::move(services.programFolder)), m_random(std::move(services.random)) {
    setObjectName(QStringLiteral("Form1"));
    m_fileList = new FileListModel(this);
    m_results = new ResultsModel(this);
    m_search = new SearchController(*m_results, this);
    m_busyPointer = new BusyPointer(this);
    m_fileListCommands = new FileListCommands(*m_fileList, {m_settings, m_dialogs, m_launcher, *m_busyPointer}, this);
    m_resultsCommands = new ResultsCommands(*m_results, {m_settings, m_dialogs, m_launcher, *m_busyPointer}, this);
    m_openCommands = new OpenCommands(*m_results, {m_settings, m_dialogs, m_launcher, *m_busyPointer}, this);
    m_sampleCommands =
        new SampleCommands(*m_fileList, {m_settings, m_dialogs, m_launcher, *m_busyPointer}, m_programFolder);
    buildControls();
    buildResultsMenu();
    connectControls();
    Form_Load();
}

MainWindow::~MainWindow() {
    m_search->abortAll();
    m_openCommands->stop();
    delete m_sampleCommands;
}

int MainWindow::twipsToPixels(int twips) const {
    return static_cast<int>(std::lround(twips * logicalDpiX() / 1440.0));
}

QPushButton* MainWindow::makeButton(int number, const QString& caption) {
    auto* button = new QPushButton(caption);
    button->setObjectName(QStringLiteral("PushButton%1").arg(number));
    button->setAutoDefault(false);
    m_buttons[number] = button;
    return button;
}

void MainWindow::buildControls() {
    auto* central = new QWidget;
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(9, 9, 9, 9);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setChildrenCollapsible(false);
    auto* top = new QWidget;
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(buildFilePane(), 1);
    topLayout->addWidget(buildOptionPane());
    splitter->addWidget(top);
    splitter->addWidget(buildResultsPane());
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    outer->addWidget(splitter, 1);

    auto* footer = new QHBoxLayout;
    footer->addWidget(makeButton(12, QStringLiteral("Help")));
    footer->addWidget(makeButton(13, QStringLiteral("Load Sample/Example Files")));
    footer->addStretch(1);
    outer->addLayout(footer);

    // Both button columns get the same width, with room around the longest caption.
    int columnWidth = 0;
    const int columnButtons[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17};
    for (int number : columnButtons)
        columnWidth = std::max(columnWidth, m_buttons.at(number)->sizeHint().width() + 20);
    for (int number : columnButtons)
        m_buttons.at(number)->setMinimumWidth(columnWidth);

    setCentralWidget(central);
    setTabOrderTopToBottom();
    resize(1040, 800);
    setMinimumSize(800, 680);
}

void MainWindow::setTabOrderTopToBottom() {
    // Top to bottom, and left to right within a row: the file list and its buttons, the search
    // options row by row, the match options, the run, the results and their buttons, the footer.
    auto b = [this](int number) -> QWidget* { return m_buttons.at(number); };
    QWidget* const chain[] = {m_listView1, b(3),        b(4),
                              b(5),        b(9),        b(10),
                              b(7),        m_option3,   m_text1,
                              m_option4,   m_combo1,    b(18),
                              b(19),       b(20),       b(22),
                              m_inColumn,  m_check2,    m_check3,
                              m_check4,    m_checkTerm, m_checkHighlight,
                              b(1),        m_listView2, b(2),
                              b(8),        b(14),       m_checkSplitFields,
                              b(15),       b(16),       b(17),
                              b(11),       b(6),        b(12),
                              b(13)};
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i)
        setTabOrder(chain[i], chain[i + 1]);
    // The row after "Match case".
    setTabOrder(m_check4, m_checkWholeWords);
    setTabOrder(m_checkWholeWords, m_checkRegex);
    setTabOrder(m_checkRegex, m_checkTerm);
}

QWidget* MainWindow::buildFilePane() {
    auto* pane = new QWidget;
    auto* layout = new QHBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);

    m_listView1 = new QTreeView;
    m_listView1->setObjectName(QStringLiteral("ListView1"));
    m_listView1->setModel(m_fileList);
    m_listView1->setRootIsDecorated(false);
    m_listView1->setUniformRowHeights(true);
    m_listView1->setAlternatingRowColors(true);
    m_listView1->setAllColumnsShowFocus(true);
    m_listView1->setItemDelegate(new ElidingDelegate(1, m_listView1));
    m_listView1->header()->setStretchLastSection(true);
    m_listView1->setToolTip(QString::fromUtf8(kFileListHoverText));
    // The view's own item dragging stays off; setting that mode also turns drops off, so the file
    // drops are allowed after it.
    m_listView1->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_listView1->setAcceptDrops(true);
    m_listView1->viewport()->setAcceptDrops(true);
    m_listView1->viewport()->installEventFilter(this);
    m_listView1->installEventFilter(this);
    layout->addWidget(m_listView1, 1);

    layout->addLayout(buttonColumn({makeButton(3, QStringLiteral("Add CSV File(s)")),
                                    makeButton(4, QStringLiteral("Add All CSV File(s) In Folder")),
                                    makeButton(5, QStringLiteral("Load List Of Files From Text File")), nullptr,
                                    makeButton(9, QStringLiteral("Remove Filenames Containing X")),
                                    makeButton(10, QStringLiteral("Remove Filenames Not Cont. X")), nullptr,
                                    makeButton(7, QStringLiteral("Clear List"))}));
    return pane;
}

QWidget* MainWindow::buildOptionPane() {
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* options = new QHBoxLayout;
    m_frame2 = new QGroupBox(QStringLiteral("Search Option"));
    m_frame2->setObjectName(QStringLiteral("Frame2"));
    auto* grid = new QGridLayout(m_frame2);
    m_option3 = new QRadioButton(QStringLiteral("Search for this:"));
    m_option3->setObjectName(QStringLiteral("Option3"));
    m_option3->setChecked(true);
    m_option4 = new QRadioButton(QStringLiteral("Search for multiple:"));
    m_option4->setObjectName(QStringLiteral("Option4"));
    m_text1 = new QLineEdit(QStringLiteral("Text1"));
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_combo1 = new QComboBox;
    m_combo1->setObjectName(QStringLiteral("Combo1"));
    m_combo1->setMinimumContentsLength(16);
    m_combo1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo1->installEventFilter(this);
    grid->addWidget(m_option3, 0, 0);
    grid->addWidget(m_text1, 0, 1, 1, 5);
    grid->addWidget(m_option4, 1, 0);
    grid->addWidget(m_combo1, 1, 1);
    const std::pair<int, const char*> termButtons[] = {{18, "+"}, {19, "-"}, {20, "Clr"}, {22, "Load"}};
    int column = 2;
    for (const auto& [number, caption] : termButtons) {
        QPushButton* button = makeButton(number, QString::fromLatin1(caption));
        const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
        button->setFixedWidth(std::max(34, textWidth + 24));
        grid->addWidget(button, 1, column++);
    }
    // Searching within one column of delimited files; empty searches whole lines.
    auto* inColumnLabel = new QLabel(QStringLiteral("In column"));
    m_inColumn = new QLineEdit;
    m_inColumn->setObjectName(QStringLiteral("InColumn"));
    m_inColumn->setPlaceholderText(QStringLiteral("whole line"));
    m_inColumn->setToolTip(QStringLiteral("Match only within this column: a name from each file's first line, or a "
                                          "number from 1. Empty: the whole line."));
    m_inColumn->setClearButtonEnabled(true);
    inColumnLabel->setBuddy(m_inColumn);
    inColumnLabel->setToolTip(m_inColumn->toolTip());
    grid->addWidget(inColumnLabel, 2, 0);
    grid->addWidget(m_inColumn, 2, 1);
    grid->setColumnStretch(1, 1);
    options->addWidget(m_frame2, 3);

    m_frame1 = new QGroupBox(QStringLiteral("Match Option"));
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    auto* checks = new QVBoxLayout(m_frame1);
    // Five options in the height that the search options take.
    checks->setSpacing(1);
    m_check2 = new QCheckBox(QStringLiteral("Return entire line in results"));
    m_check2->setObjectName(QStringLiteral("Check2"));
    m_check3 = new QCheckBox(QStringLiteral("Return line number in results"));
    m_check3->setObjectName(QStringLiteral("Check3"));
    m_check4 = new QCheckBox(QStringLiteral("Match case"));
    m_check4->setObjectName(QStringLiteral("Check4"));
    checks->addWidget(m_check2);
    checks->addWidget(m_check3);
    checks->addWidget(m_check4);
    // How the search text and terms are read, side by side in one row.
    auto* reading = new QHBoxLayout;
    m_checkWholeWords = new QCheckBox(QStringLiteral("Whole words"));
    m_checkWholeWords->setObjectName(QStringLiteral("CheckWholeWords"));
    m_checkWholeWords->setToolTip(QStringLiteral(
        "A match counts only where the characters just before and after it are not letters, digits or \"_\""));
    m_checkRegex = new QCheckBox(QStringLiteral("Regular expression"));
    m_checkRegex->setObjectName(QStringLiteral("CheckRegex"));
    m_checkRegex->setToolTip(QStringLiteral("The search text and every term are regular expressions (Perl syntax, "
                                            "PCRE2), matched line by line, or within the column"));
    reading->addWidget(m_checkWholeWords);
    reading->addWidget(m_checkRegex);
    reading->addStretch(1);
    checks->addLayout(reading);
    m_checkTerm = new QCheckBox(QStringLiteral("Return matched term in results"));
    m_checkTerm->setObjectName(QStringLiteral("CheckMatchedTerm"));
    m_checkTerm->setToolTip(QStringLiteral("Multiple search: a Term column names the term that gave each row"));
    checks->addWidget(m_checkTerm);
    m_checkHighlight = new QCheckBox(QStringLiteral("Highlight matches"));
    m_checkHighlight->setObjectName(QStringLiteral("CheckHighlight"));
    m_checkHighlight->setToolTip(
        QStringLiteral("Draws the search text, or the row's term, highlighted in the Line contents column"));
    checks->addWidget(m_checkHighlight);
    options->addWidget(m_frame1, 1);
    layout->addLayout(options);

    auto* run = new QHBoxLayout;
    QPushButton* start = makeButton(1, QStringLiteral("Start Finding"));
    start->setMinimumWidth(start->fontMetrics().horizontalAdvance(QStringLiteral("Start Finding")) + 60);
    start->setMinimumHeight(start->sizeHint().height() + 6);
    run->addWidget(start);
    m_progressBar1 = new TextProgressBar;
    m_progressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar1->setRange(0, 100);
    m_progressBar1->setValue(0);
    m_progressBar1->setTextVisible(true);
    m_progressBar1->setAlignment(Qt::AlignCenter);
    m_progressBar1->setDisplayText(QStringLiteral("Progress Bar"));
    m_progressBar1->setMinimumHeight(start->minimumHeight());
    run->addWidget(m_progressBar1, 1);
    layout->addLayout(run);
    return pane;
}

QWidget* MainWindow::buildResultsPane() {
    auto* pane = new QWidget;
    auto* layout = new QHBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);

    m_listView2 = new ResultsView;
    m_listView2->setObjectName(QStringLiteral("ListView2"));
    m_listView2->setModel(m_results);
    m_listView2->setShowGrid(false);
    m_listView2->setWordWrap(false);
    m_listView2->setAlternatingRowColors(true);
    m_listView2->setItemDelegate(new ElidingDelegate(1, m_listView2));
    m_listView2->horizontalHeader()->setStretchLastSection(true);
    // By pixel, so that one column widened past the window's edge can be scrolled through.
    m_listView2->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_listView2->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_listView2->horizontalHeader()->setHighlightSections(false);
    m_listView2->setToolTip(QString::fromUtf8(kResultsHoverText));
    layout->addWidget(m_listView2, 1);

    m_checkSplitFields = new QCheckBox(QStringLiteral("Split CSV lines into columns"));
    m_checkSplitFields->setObjectName(QStringLiteral("CheckSplitFields"));
    m_checkSplitFields->setToolTip(
        QStringLiteral("Save Results As Excel File: the fields of each line returned go into cells of their own, "
                       "headed by the files' header line when they all share one; numbers become numbers"));
    layout->addLayout(buttonColumn({makeButton(2, QStringLiteral("Save Results As Text File")),
                                    makeButton(8, QStringLiteral("Copy Results To Clipboard")),
                                    makeButton(14, QStringLiteral("Save Results As Excel File")), m_checkSplitFields,
                                    nullptr, makeButton(15, QStringLiteral("Open Selected File, Go To Result")),
                                    makeButton(16, QStringLiteral("Open All Files")), nullptr,
                                    makeButton(17, QStringLiteral("Remove Results Containing X")),
                                    makeButton(11, QStringLiteral("Remove Results Not Containing X")), nullptr,
                                    makeButton(6, QStringLiteral("Clear Results"))}));
    return pane;
}

void MainWindow::connectControls() {
    const std::pair<int, void (MainWindow::*)()> handlers[] = {
        {1, &MainWindow::PushButton1_Click},   {2, &MainWindow::PushButton2_Click},
        {3, &MainWindow::PushButton3_Click},   {4, &MainWindow::PushButton4_Click},
        {5, &MainWindow::PushButton5_Click},   {6, &MainWindow::PushButton6_Click},
        {7, &MainWindow::PushButton7_Click},   {8, &MainWindow::PushButton8_Click},
        {9, &MainWindow::PushButton9_Click},   {10, &MainWindow::PushButton10_Click},
        {11, &MainWindow::PushButton11_Click}, {12, &MainWindow::PushButton12_Click},
        {13, &MainWindow::PushButton13_Click}, {14, &MainWindow::PushButton14_Click},
        {15, &MainWindow::PushButton15_Click}, {16, &MainWindow::PushButton16_Click},
        {17, &MainWindow::PushButton17_Click}, {18, &MainWindow::PushButton18_Click},
        {19, &MainWindow::PushButton19_Click}, {20, &MainWindow::PushButton20_Click},
        {22, &MainWindow::PushButton22_Click},
    };
    for (const auto& [number, handler] : handlers)
        connect(m_buttons.at(number), &QPushButton::clicked, this, handler);

    connect(m_option3, &QRadioButton::clicked, this, &MainWindow::Option_Click);
    connect(m_option4, &QRadioButton::clicked, this, &MainWindow::Option_Click);
    connect(m_text1, &QLineEdit::textChanged, this, &MainWindow::Text1_Change);
    connect(m_inColumn, &QLineEdit::textChanged, this, &MainWindow::InColumn_Change);
    for (QCheckBox* box :
         {m_check2, m_check3, m_check4, m_checkTerm, m_checkHighlight, m_checkRegex, m_checkWholeWords})
        connect(box, &QCheckBox::clicked, this, [this, box] { Check_Click(box); });
    connect(m_checkSplitFields, &QCheckBox::clicked, this, &MainWindow::CheckSplitFields_Click);
    connect(m_listView1, &QAbstractItemView::doubleClicked, this, &MainWindow::ListView1_DblClick);
    connectSearchKeys();
    connectResultsKeys();

    connect(m_busyPointer, &BusyPointer::changed, this, &MainWindow::showPointer);
    connect(m_search, &SearchController::progressChanged, this, &MainWindow::showProgress);
    connect(m_resultsCommands, &ResultsCommands::progressChanged, this, &MainWindow::showProgress);
    connect(m_search, &SearchController::fileFailed, this, &MainWindow::reportUnreadableFile);
    connect(m_search, &SearchController::finished, this, &MainWindow::searchEnded);
}

bool MainWindow::isBusy() const {
    return m_busyPointer->isBusy();
}

void MainWindow::setBusy(bool busy) {
    if (busy == m_busy) {
        showPointer();
        return;
    }
    m_busy = busy;
    if (busy)
        m_busyPointer->begin();
    else
        m_busyPointer->end();
}

void MainWindow::showPointer() {
    const bool busy = isBusy();
    setCursor(busy ? QCursor(Qt::WaitCursor) : QCursor(Qt::ArrowCursor));
    // Push buttons show the hand unless a long command runs; the start/stop button always does.
    for (const auto& [number, button] : m_buttons)
        button->setCursor(busy && number != 1 ? QCursor(Qt::WaitCursor) : m_handCursor);
    m_text1->setCursor(busy ? QCursor(Qt::WaitCursor) : QCursor(Qt::IBeamCursor));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_combo1 && event->type() == QEvent::FocusIn) {
        // The user moving into the list selects it; focus coming back with the window or from the
        // list's own drop-down does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            Combo1_GotFocus();
        return false;
    }
    if (watched == m_listView1->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData()->hasUrls()) {
                drop->acceptProposedAction();
                ListView1_OLEDragDrop(drop->mimeData());
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    if (watched == m_listView1->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
         event->type() == QEvent::MouseButtonRelease))
        return ListView1_MouseEvent(static_cast<QMouseEvent*>(event));
    if (watched == m_listView1 && event->type() == QEvent::KeyPress)
        return ListView1_KeyDown(static_cast<QKeyEvent*>(event));
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing ends the program at once: a running search and the launches of "Open All Files" are
    // abandoned, nothing is stored.
    m_search->abortAll();
    m_openCommands->stop();
    event->accept();
}
