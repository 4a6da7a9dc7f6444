/*
 * Builds the program's window and routes each control to its command. The constructor makes the
 * two models, the search controller, the busy pointer and the command objects, then builds the
 * three panes, the results menu, the connections and the start-up, in that order. Every control of
 * the controls table is made through makeControl, which records it in m_controls. connectControls
 * walks that same table and sends each control's signal to runCommand, which wraps the command in
 * an ErrorTrap named after the control's place. The event filter adds the term list's focus, the
 * file list's drops, mouse drag and keys, and both closing and destruction stop the search and the
 * file launches.
 */
#include "app/MainWindow.h"

#include "services/AppSettings.h"
#include "services/BusyPointer.h"
#include "services/DialogService.h"
#include "services/ErrorTrap.h"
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
#include <type_traits>

using gs::app::Control;
using gs::app::ControlKind;
using gs::app::ControlRow;
using gs::app::controlRow;
using gs::app::kControlCount;
using gs::app::kControls;

namespace {

// Both lists get these hover texts after makeControl, so they replace any hover text the controls
// table gives those lists.
const char* const kFileListHoverText = "Drag and drop files here. Double-click item to remove it. Move | line to right "
                                       "and out of window to reveal full names.";
const char* const kResultsHoverText =
    "Double-click item to remove it. Move | line to right and out of window to reveal full names.";

// Stacks the widgets top to bottom 6 pixels apart, and each null entry becomes a 10-pixel gap that
// separates groups. The closing stretch keeps the column packed at the top when the pane grows
// taller. The layout has no parent until the caller's addLayout takes it over.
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

// The order matters. The models come first because the controller and the command objects keep
// references to them, and the four command objects share one set of settings, dialogs, launcher
// and busy pointer. The controls must exist before the menu, the connections and the start-up use
// them.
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
    // Unlike the other command objects, this one gets no parent, so the destructor deletes it
    // itself.
    m_sampleCommands =
        new SampleCommands(*m_fileList, {m_settings, m_dialogs, m_launcher, *m_busyPointer}, m_programFolder);
    // Must run before connectControls and setTabOrderTopToBottom, which look up every table
    // control with at() and would throw on one not yet made.
    buildControls();
    buildResultsMenu();
    connectControls();
    // Start-up comes after the connections, so any change signals that filling the controls emits
    // already reach runCommand.
    startUp();
    // Comes last so the "Scan filters..." caption and hover text reflect what start-up restored.
    showScanFilterState();
}

// Stops the search and the launches as closeEvent does, which also covers a window destroyed
// without being closed. The children parented to this window are deleted afterwards by QObject.
MainWindow::~MainWindow() {
    m_search->abortAll();
    m_openCommands->stop();
    delete m_sampleCommands;
}

// There are 1440 twips to an inch. At 96 dpi, 1440 twips give 96 pixels, and 100 twips give 6.67,
// which rounds to 7.
int MainWindow::twipsToPixels(int twips) const {
    return static_cast<int>(std::lround(twips * logicalDpiX() / 1440.0));
}

// Each widget is recorded in m_controls under its control, and a second call for the same control
// would overwrite the entry. A table hover text, when there is one, becomes the tooltip.
template <typename Widget> Widget* MainWindow::makeControl(Control control) {
    const ControlRow& row = controlRow(control);
    auto* widget = new Widget;
    widget->setObjectName(QString::fromLatin1(row.objectName));
    if (const char* hover = gs::app::hoverText(control))
        widget->setToolTip(QString::fromUtf8(hover));
    // The compile-time test keeps setText to buttons (check and radio buttons included) and line
    // edits, the only kinds that have it. For a line edit the caption becomes its starting text,
    // which emits textChanged before any connection exists.
    if constexpr (std::is_base_of_v<QAbstractButton, Widget> || std::is_base_of_v<QLineEdit, Widget>)
        widget->setText(QString::fromUtf8(row.caption));
    m_controls[control] = widget;
    return widget;
}

// Also records the button in m_buttons, which showPointer walks and button() searches. button()
// uses at(), so it throws for a control not made here.
QPushButton* MainWindow::makeButton(Control control) {
    auto* button = makeControl<QPushButton>(control);
    // Enter on the focused button clicks it, as Space does.
    button->setAutoDefault(true);
    m_buttons[control] = button;
    return button;
}

void MainWindow::buildControls() {
    auto* central = new QWidget;
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(9, 9, 9, 9);

    auto* splitter = new QSplitter(Qt::Vertical);
    // Neither pane can be dragged down to zero height.
    splitter->setChildrenCollapsible(false);
    auto* top = new QWidget;
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(buildFilePane(), 1);
    topLayout->addWidget(buildOptionPane());
    splitter->addWidget(top);
    splitter->addWidget(buildResultsPane());
    // When the window grows, the file and option part takes 2 of every 5 extra pixels and the
    // results take 3.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    outer->addWidget(splitter, 1);

    auto* footer = new QHBoxLayout;
    footer->addWidget(makeButton(Control::ShowHelp));
    footer->addWidget(makeButton(Control::LoadSampleFiles));
    footer->addStretch(1);
    outer->addLayout(footer);

    // Both button columns get the same width, with room around the longest caption.
    int columnWidth = 0;
    const Control columnButtons[] = {Control::AddFilesFromDialog,         Control::AddFilesFromFolder,
                                     Control::EditScanFilters,
                                     Control::AddFilesFromListFile,       Control::RemoveFilesContaining,
                                     Control::RemoveFilesNotContaining,   Control::ClearFileList,
                                     Control::SaveResultsAsTextFile,      Control::CopyResultsToClipboard,
                                     Control::SaveResultsAsWorkbook,      Control::OpenSelectedResult,
                                     Control::OpenAllResultFiles,         Control::RemoveResultsContaining,
                                     Control::RemoveResultsNotContaining, Control::ClearResults};
    // This runs in two passes: the first finds the widest size hint plus 20 pixels, the second
    // applies it to all fifteen buttons. For example, hints of 90 and 130 give every button a
    // minimum of 150. The panes built above must already have made each of these buttons, or
    // button() throws.
    for (Control control : columnButtons)
        columnWidth = std::max(columnWidth, button(control)->sizeHint().width() + 20);
    for (Control control : columnButtons)
        button(control)->setMinimumWidth(columnWidth);

    setCentralWidget(central);
    // Must follow the creation of every table control, including the two footer buttons, because
    // it looks each one up with at().
    setTabOrderTopToBottom();
    resize(1040, 800);
    setMinimumSize(800, 680);
}

void MainWindow::setTabOrderTopToBottom() {
    // The controls table lists them in Tab order.
    for (std::size_t i = 0; i + 1 < kControlCount; ++i)
        setTabOrder(m_controls.at(kControls[i].control), m_controls.at(kControls[i + 1].control));
}

QWidget* MainWindow::buildFilePane() {
    auto* pane = new QWidget;
    auto* layout = new QHBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);

    m_fileListView = makeControl<QTreeView>(Control::FileList);
    m_fileListView->setModel(m_fileList);
    m_fileListView->setRootIsDecorated(false);
    m_fileListView->setUniformRowHeights(true);
    m_fileListView->setAlternatingRowColors(true);
    m_fileListView->setAllColumnsShowFocus(true);
    m_fileListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fileListView->setTabKeyNavigation(false); // Tab moves on to the next control
    // Column 0 of the file list is its path column.
    m_fileListView->setItemDelegate(new ElidingDelegate(1, m_fileListView));
    m_fileListView->header()->setStretchLastSection(true);
    m_fileListView->setToolTip(QString::fromUtf8(kFileListHoverText));
    // The view's own item dragging stays off; setting that mode also turns drops off, so the file
    // drops are allowed after it.
    m_fileListView->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_fileListView->setAcceptDrops(true);
    // Drops arrive at the viewport, not at the view, so the viewport must accept them too. Its
    // events then pass through eventFilter.
    m_fileListView->viewport()->setAcceptDrops(true);
    m_fileListView->viewport()->installEventFilter(this);
    // The viewport's filter sees drags, drops and the mouse; the view's own filter sees key
    // presses.
    m_fileListView->installEventFilter(this);
    layout->addWidget(m_fileListView, 1);

    layout->addLayout(
        buttonColumn({makeButton(Control::AddFilesFromDialog), makeButton(Control::AddFilesFromFolder),
                      makeButton(Control::EditScanFilters), makeButton(Control::AddFilesFromListFile), nullptr,
                      makeButton(Control::RemoveFilesContaining), makeButton(Control::RemoveFilesNotContaining),
                      nullptr, makeButton(Control::ClearFileList)}));
    return pane;
}

QWidget* MainWindow::buildOptionPane() {
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* options = new QHBoxLayout;
    m_searchOptionFrame = new QGroupBox(QStringLiteral("Search Option"));
    m_searchOptionFrame->setObjectName(QStringLiteral("Frame2"));
    auto* grid = new QGridLayout(m_searchOptionFrame);
    m_singleSearchOption = makeControl<QRadioButton>(Control::SearchForText);
    // Single search is selected until start-up says otherwise. The two radio buttons share a
    // parent, so they exclude each other automatically.
    m_singleSearchOption->setChecked(true);
    m_multipleSearchOption = makeControl<QRadioButton>(Control::SearchForTerms);
    m_searchText = makeControl<QLineEdit>(Control::SearchText);
    m_termList = makeControl<QComboBox>(Control::TermList);
    m_termList->setMinimumContentsLength(16);
    // The combo keeps a width of about 16 characters instead of growing with a long term.
    m_termList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Its focus-in selects multiple search; see eventFilter.
    m_termList->installEventFilter(this);
    grid->addWidget(m_singleSearchOption, 0, 0);
    // Spans columns 1 to 5, matching the combo in column 1 and the four term buttons in columns 2
    // to 5 of the row below.
    grid->addWidget(m_searchText, 0, 1, 1, 5);
    grid->addWidget(m_multipleSearchOption, 1, 0);
    grid->addWidget(m_termList, 1, 1);
    const Control termButtons[] = {Control::AddTerm, Control::RemoveSelectedTerm, Control::ClearTerms,
                                   Control::LoadTermsFromFiles};
    int column = 2;
    for (Control control : termButtons) {
        QPushButton* button = makeButton(control);
        const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
        // Each button is its caption's width plus 24 pixels, and never less than 34. For example,
        // an 8-pixel caption gives 34, and a 40-pixel caption gives 64.
        button->setFixedWidth(std::max(34, textWidth + 24));
        grid->addWidget(button, 1, column++);
    }
    // Searching within one column of delimited files; empty searches whole lines.
    auto* inColumnLabel = new QLabel(QStringLiteral("In column"));
    m_inColumn = makeControl<QLineEdit>(Control::InColumn);
    m_inColumn->setPlaceholderText(QStringLiteral("whole line"));
    m_inColumn->setClearButtonEnabled(true);
    inColumnLabel->setBuddy(m_inColumn);
    // The label repeats the line edit's table hover text. As its buddy, the line edit receives
    // focus when the label's shortcut is used.
    inColumnLabel->setToolTip(m_inColumn->toolTip());
    grid->addWidget(inColumnLabel, 2, 0);
    grid->addWidget(m_inColumn, 2, 1);
    // A condition on the named columns of each record; empty: every record (or line) may match.
    auto* whereLabel = new QLabel(QStringLiteral("Where"));
    m_where = makeControl<QLineEdit>(Control::Where);
    m_where->setPlaceholderText(QStringLiteral("no condition, as in: amount>1000 AND city:Bern"));
    // Set after makeControl, so this text replaces any hover text from the controls table.
    m_where->setToolTip(QStringLiteral(
        "Only records that meet this condition on their columns: tests such as city:Bern (contains), "
        "city=Bern, city!=Bern, city~^B (pattern), amount>1000 or date<2024-01-01, combined with NOT, AND, OR "
        "and parentheses. With the search text empty, every record that meets it is a result. Enter starts the "
        "search. Setting: Where"));
    m_where->setClearButtonEnabled(true);
    whereLabel->setBuddy(m_where);
    whereLabel->setToolTip(m_where->toolTip());
    grid->addWidget(whereLabel, 3, 0);
    grid->addWidget(m_where, 3, 1, 1, 5);
    // Only column 1 stretches, so the combo and the text boxes take extra width while the term
    // buttons keep their fixed widths.
    grid->setColumnStretch(1, 1);
    // The search frame gets three parts of the row's extra width, and the match frame one.
    options->addWidget(m_searchOptionFrame, 3);

    m_matchOptionFrame = new QGroupBox(QStringLiteral("Match Option"));
    m_matchOptionFrame->setObjectName(QStringLiteral("Frame1"));
    auto* checks = new QVBoxLayout(m_matchOptionFrame);
    // Six rows of options, close together.
    checks->setSpacing(1);
    m_entireLineBox = makeControl<QCheckBox>(Control::ReturnEntireLine);
    m_lineNumberBox = makeControl<QCheckBox>(Control::ReturnLineNumber);
    m_matchCaseBox = makeControl<QCheckBox>(Control::MatchCase);
    checks->addWidget(m_entireLineBox);
    checks->addWidget(m_lineNumberBox);
    checks->addWidget(m_matchCaseBox);
    // How the search text and terms are read, side by side in one row.
    auto* reading = new QHBoxLayout;
    m_wholeWordsBox = makeControl<QCheckBox>(Control::WholeWords);
    m_regexBox = makeControl<QCheckBox>(Control::Regex);
    reading->addWidget(m_wholeWordsBox);
    reading->addWidget(m_regexBox);
    reading->addStretch(1);
    checks->addLayout(reading);
    m_matchedTermBox = makeControl<QCheckBox>(Control::ReturnMatchedTerm);
    checks->addWidget(m_matchedTermBox);
    m_highlightBox = makeControl<QCheckBox>(Control::HighlightMatches);
    checks->addWidget(m_highlightBox);
    m_archivesBox = makeControl<QCheckBox>(Control::SearchArchives);
    checks->addWidget(m_archivesBox);
    options->addWidget(m_matchOptionFrame, 1);
    layout->addLayout(options);

    auto* run = new QHBoxLayout;
    QPushButton* start = makeButton(Control::StartOrStopSearch);
    // Leaves 60 pixels beyond the caption's width, and makes the button 6 pixels taller than its
    // hint.
    start->setMinimumWidth(start->fontMetrics().horizontalAdvance(start->text()) + 60);
    start->setMinimumHeight(start->sizeHint().height() + 6);
    run->addWidget(start);
    // Not made through makeControl, so the bar is neither in m_controls nor in the Tab chain. Its
    // range is 0 to 100, taking the percent that showProgress receives.
    m_progressBar = new TextProgressBar;
    m_progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(true);
    m_progressBar->setAlignment(Qt::AlignCenter);
    m_progressBar->setDisplayText(QStringLiteral("Progress Bar"));
    // Matches the start button's height so the row lines up.
    m_progressBar->setMinimumHeight(start->minimumHeight());
    run->addWidget(m_progressBar, 1);
    layout->addLayout(run);
    return pane;
}

QWidget* MainWindow::buildResultsPane() {
    auto* pane = new QWidget;
    auto* layout = new QHBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);

    m_resultsView = makeControl<ResultsView>(Control::ResultsList);
    m_resultsView->setModel(m_results);
    m_resultsView->setShowGrid(false);
    m_resultsView->setWordWrap(false);
    m_resultsView->setAlternatingRowColors(true);
    // Column 0 of the results holds paths.
    m_resultsView->setItemDelegate(new ElidingDelegate(1, m_resultsView));
    m_resultsView->horizontalHeader()->setStretchLastSection(true);
    // By pixel, so that one column widened past the window's edge can be scrolled through.
    m_resultsView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_resultsView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_resultsView->horizontalHeader()->setHighlightSections(false);
    m_resultsView->setToolTip(QString::fromUtf8(kResultsHoverText));
    // The status line under the results: what a run has searched, and where a workbook went.
    m_statusLine = new QLabel;
    m_statusLine->setObjectName(QStringLiteral("StatusLine"));
    // Lets the user select and copy a path shown here.
    m_statusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_statusLine->setMinimumWidth(1); // a long path must not widen the window
    auto* listAndStatus = new QVBoxLayout;
    listAndStatus->setSpacing(3);
    listAndStatus->addWidget(m_resultsView, 1);
    listAndStatus->addWidget(m_statusLine);
    layout->addLayout(listAndStatus, 1);

    // Made before the button column so it sits between the workbook button and the open buttons.
    m_splitFieldsBox = makeControl<QCheckBox>(Control::SplitFields);
    layout->addLayout(buttonColumn(
        {makeButton(Control::SaveResultsAsTextFile), makeButton(Control::CopyResultsToClipboard),
         makeButton(Control::SaveResultsAsWorkbook), m_splitFieldsBox, nullptr, makeButton(Control::OpenSelectedResult),
         makeButton(Control::OpenAllResultFiles), nullptr, makeButton(Control::RemoveResultsContaining),
         makeButton(Control::RemoveResultsNotContaining), nullptr, makeButton(Control::ClearResults)}));
    return pane;
}

void MainWindow::connectControls() {
    // Every table row must have a widget by now, or at() throws. Each lambda captures its own
    // control by value.
    for (const ControlRow& row : kControls) {
        QWidget* widget = m_controls.at(row.control);
        const auto run = [this, control = row.control] { runCommand(control); };
        switch (row.kind) {
        case ControlKind::PushButton:
        case ControlKind::CheckBox:
        case ControlKind::OptionButton:
            // The cast relies on the row's kind matching the class its widget was made with.
            // clicked fires only on user action, not on setChecked.
            connect(static_cast<QAbstractButton*>(widget), &QAbstractButton::clicked, this, run);
            break;
        case ControlKind::TextBox:
            // textChanged fires on setText as well as on typing.
            connect(static_cast<QLineEdit*>(widget), &QLineEdit::textChanged, this, run);
            break;
        case ControlKind::ComboBox: // the user moving into it, seen by eventFilter()
        case ControlKind::ListView: // several events, connected below
            break;
        }
    }
    // Double-clicks are not among the mouse events eventFilter takes, so this signal still
    // arrives.
    connect(m_fileListView, &QAbstractItemView::doubleClicked, this, &MainWindow::removeSelectedFile);
    connectSearchKeys();
    connectResultsKeys();
    connectGuideKey();

    connect(m_busyPointer, &BusyPointer::changed, this, &MainWindow::showPointer);
    connect(m_search, &SearchController::progressChanged, this, &MainWindow::showProgress);
    // The search and the results commands both report into the one progress bar.
    connect(m_resultsCommands, &ResultsCommands::progressChanged, this, &MainWindow::showProgress);
    connect(m_search, &SearchController::fileFailed, this, &MainWindow::reportUnreadableFile);
    connect(m_search, &SearchController::failed, this, &MainWindow::reportSearchFailure);
    connect(m_search, &SearchController::finished, this, &MainWindow::searchEnded);
    // Status text goes straight to the label, with no handler in between.
    connect(m_resultsCommands, &ResultsCommands::statusChanged, m_statusLine, &QLabel::setText);
}

// The busy pointer covers both this window's part, set by setBusy, and any command holding it.
bool MainWindow::isBusy() const {
    return m_busyPointer->isBusy();
}

void MainWindow::setBusy(bool busy) {
    // A repeated call with the current value calls neither begin nor end, so this window's part
    // begins at most once before it ends; it only redraws the pointers.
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

void MainWindow::runCommand(Control control) {
    // Each command gets a fresh trap named after the place in its table row, and the handler
    // reports its failures through it.
    ErrorTrap trap(m_dialogs, controlRow(control).errorPlace);
    switch (control) {
    case Control::AddFilesFromDialog:
        return addFilesFromDialog(trap);
    case Control::AddFilesFromFolder:
        return addFilesFromFolder(trap);
    case Control::EditScanFilters:
        return editScanFilters(trap);
    case Control::AddFilesFromListFile:
        return addFilesFromListFile(trap);
    case Control::RemoveFilesContaining:
        return removeFilesContaining(trap);
    case Control::RemoveFilesNotContaining:
        return removeFilesNotContaining(trap);
    case Control::ClearFileList:
        return clearFileList(trap);
    case Control::SearchForText:
    case Control::SearchForTerms:
        // Both radio buttons share one handler.
        return storeSearchMode(trap);
    case Control::SearchText:
        return storeSearchText(trap);
    case Control::TermList:
        // Reached from eventFilter's focus-in, not from a signal.
        return chooseMultipleSearch(trap);
    case Control::AddTerm:
        return addTerm(trap);
    case Control::RemoveSelectedTerm:
        return removeSelectedTerm(trap);
    case Control::ClearTerms:
        return clearTerms(trap);
    case Control::LoadTermsFromFiles:
        return loadTermsFromFiles(trap);
    case Control::InColumn:
        return storeColumn(trap);
    case Control::Where:
        return storeCondition(trap);
    case Control::ReturnEntireLine:
    case Control::ReturnLineNumber:
    case Control::MatchCase:
    case Control::WholeWords:
    case Control::Regex:
    case Control::ReturnMatchedTerm:
    case Control::HighlightMatches:
    case Control::SearchArchives:
        // The eight check boxes share one handler, which is told which box changed.
        return storeMatchOption(control, trap);
    case Control::StartOrStopSearch:
        return startOrStopSearch(trap);
    case Control::SaveResultsAsTextFile:
        return saveResultsAsTextFile(trap);
    case Control::CopyResultsToClipboard:
        return copyResultsToClipboard(trap);
    case Control::SaveResultsAsWorkbook:
        return saveResultsAsWorkbook(trap);
    case Control::SplitFields:
        return storeSplitFields(trap);
    case Control::OpenSelectedResult:
        return openSelectedResult(trap);
    case Control::OpenAllResultFiles:
        return openAllResultFiles(trap);
    case Control::RemoveResultsContaining:
        return removeResultsContaining(trap);
    case Control::RemoveResultsNotContaining:
        return removeResultsNotContaining(trap);
    case Control::ClearResults:
        return clearResults(trap);
    case Control::ShowHelp:
        return showHelp(trap);
    case Control::LoadSampleFiles:
        return loadSampleFiles(trap);
    case Control::FileList:    // its events go to their own members
    case Control::ResultsList: // its menu and keys go to their own members
        return;
    }
}

void MainWindow::showPointer() {
    const bool busy = isBusy();
    // A widget's own cursor overrides its window's, which is why the buttons and the search text
    // get theirs set one by one below.
    setCursor(busy ? QCursor(Qt::WaitCursor) : QCursor(Qt::ArrowCursor));
    // Push buttons show the hand unless a long command runs; the start/stop button always does.
    for (const auto& [control, button] : m_buttons)
        button->setCursor(busy && control != Control::StartOrStopSearch ? QCursor(Qt::WaitCursor) : m_handCursor);
    m_searchText->setCursor(busy ? QCursor(Qt::WaitCursor) : QCursor(Qt::IBeamCursor));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // A focus-in returns false, so the combo still takes the focus.
    if (watched == m_termList && event->type() == QEvent::FocusIn) {
        // The user moving into the list selects it; focus coming back with the window or from the
        // list's own drop-down does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Tab, a click or a shortcut into the list selects multiple search.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            runCommand(Control::TermList);
        return false;
    }
    if (watched == m_fileListView->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            // Accepting the enter and each move is what lets the drop be delivered and the pointer
            // show that it is allowed. Drags that carry no URLs fall through.
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Returning true keeps the view's own drop handling, which is off, from seeing the
            // event.
            if (drop->mimeData()->hasUrls()) {
                drop->acceptProposedAction();
                addDroppedFiles(drop->mimeData());
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    // Press, move and release on the viewport go to the reorder drag, whose result decides whether
    // the view still sees them.
    if (watched == m_fileListView->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
         event->type() == QEvent::MouseButtonRelease))
        return fileListMouseEvent(static_cast<QMouseEvent*>(event));
    // The key handler's result decides whether the view still handles the key.
    if (watched == m_fileListView && event->type() == QEvent::KeyPress)
        return fileListKeyPressed(static_cast<QKeyEvent*>(event));
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing ends the program at once: a running search and the launches of "Open All Files" are
    // abandoned, nothing is stored.
    m_search->abortAll();
    m_openCommands->stop();
    // Accepting lets the close go ahead.
    event->accept();
}
