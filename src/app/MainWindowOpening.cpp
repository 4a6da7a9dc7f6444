// Opening the files behind the results, the samples and help, and the results list's menu.
// OpenCommands and SampleCommands do the work.

#include "app/MainWindow.h"

#include "app/SampleCommands.h"
#include "app/UserGuide.h"
#include "results/OpenCommands.h"
#include "results/ResultsCommands.h"
#include "services/AppSettings.h"
#include "services/DialogService.h"
#include "services/ErrorTrap.h"

#include <QActionGroup>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QTableView>

namespace {

// The prompt shown by chooseOtherEditor. The "\r\r" pairs set the explanation and the example
// apart as separate paragraphs in the input box.
const QString kEditorPrompt = QStringLiteral("Editor command for \"Open Selected File, Go To Result\":\r\rthe "
                                             "program and its arguments; {file} stands for the file and {line} "
                                             "for the line number, for example:\r\rgedit +{line} {file}");

} // namespace

// Same rule as the file list's selection: -1 when there is no selection model or no selected row.
// The value is handed unchanged to OpenCommands.
int MainWindow::selectedResultRow() const {
    const QItemSelectionModel* selection = m_resultsView->selectionModel();
    const QModelIndexList rows = selection ? selection->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void MainWindow::showHelp(ErrorTrap& trap) {
    trap.step(__LINE__, [this] { m_sampleCommands->showHelp(); });
}

void MainWindow::connectGuideKey() {
    // Uses the platform's standard help key, with the window as parent so the shortcut lives as
    // long as the window.
    auto* key = new QShortcut(QKeySequence::HelpContents, this);
    key->setObjectName(QStringLiteral("UserGuideShortcut"));
    connect(key, &QShortcut::activated, this, &MainWindow::showUserGuide);
}

void MainWindow::showUserGuide() {
    // The guide is created on first use and then kept. Later calls reshow the same window, and
    // raise and activateWindow bring it in front if it was hidden behind others.
    if (!m_userGuide)
        m_userGuide = new UserGuide(this);
    m_userGuide->show();
    m_userGuide->raise();
    m_userGuide->activateWindow();
}

void MainWindow::loadSampleFiles(ErrorTrap& trap) {
    trap.step(__LINE__, [this] { m_sampleCommands->LoadSampleFiles(); });
    trap.step(__LINE__, [this] {
        // Setting the text that is already there changes nothing, so the change is made explicitly:
        // the search text is stored and single mode selected either way.
        if (m_searchText->text() == QLatin1String("85"))
            runCommand(gs::app::Control::SearchText);
        else
            m_searchText->setText(QStringLiteral("85"));
    });
}

void MainWindow::openSelectedResult(ErrorTrap& trap) {
    // selectedResultRow is read inside the step, so the row is the one selected at the moment of
    // the command.
    trap.step(__LINE__, [this] { m_openCommands->openSelectedFile(selectedResultRow()); });
}

void MainWindow::openAllResultFiles(ErrorTrap& trap) {
    trap.step(__LINE__, [this] { m_openCommands->openAllFiles(); });
}

void MainWindow::buildResultsMenu() {
    m_resultsMenu = new QMenu(this);
    m_resultsMenu->setObjectName(QStringLiteral("ResultsMenu"));
    QAction* open = m_resultsMenu->addAction(QStringLiteral("Open Selected File, Go To Result"));
    open->setObjectName(QStringLiteral("OpenSelectedAction"));
    // This action goes through runCommand, the same path the button for that control takes. The
    // other actions build their own ErrorTrap, whose place name goes into any report.
    connect(open, &QAction::triggered, this, [this] { runCommand(gs::app::Control::OpenSelectedResult); });
    QAction* folder = m_resultsMenu->addAction(QStringLiteral("Open Containing Folder"));
    folder->setObjectName(QStringLiteral("OpenFolderAction"));
    connect(folder, &QAction::triggered, this, [this] {
        ErrorTrap trap(m_dialogs, gs::app::kOpenContainingFolderPlace);
        trap.step(__LINE__, [this] { m_openCommands->openContainingFolder(selectedResultRow()); });
    });
    m_resultsMenu->addSeparator();
    QAction* csv = m_resultsMenu->addAction(QStringLiteral("Save Records As CSV File..."));
    csv->setObjectName(QStringLiteral("SaveRecordsCsvAction"));
    connect(csv, &QAction::triggered, this, [this] {
        ErrorTrap trap(m_dialogs, "Form1.SaveRecordsAsCsv_Click");
        trap.step(__LINE__, [this] { m_resultsCommands->saveRecordsAsCsvFile(); });
    });
    QAction* jsonLines = m_resultsMenu->addAction(QStringLiteral("Save Records As JSON Lines File..."));
    jsonLines->setObjectName(QStringLiteral("SaveRecordsJsonLinesAction"));
    connect(jsonLines, &QAction::triggered, this, [this] {
        ErrorTrap trap(m_dialogs, "Form1.SaveRecordsAsJsonLines_Click");
        trap.step(__LINE__, [this] { m_resultsCommands->saveRecordsAsJsonLinesFile(); });
    });
    m_resultsMenu->addSeparator();
    // The submenu starts empty; fillEditorMenu fills it each time it is about to show.
    m_editorMenu = m_resultsMenu->addMenu(QStringLiteral("Editor Command"));
    m_editorMenu->setObjectName(QStringLiteral("EditorMenu"));
    connect(m_editorMenu, &QMenu::aboutToShow, this, &MainWindow::fillEditorMenu);

    m_resultsView->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right-click on a row selects that row first, so the menu's commands act on the row under
    // the pointer. On empty space the selection is kept and the menu still opens. mapToGlobal
    // turns the viewport position into screen coordinates for popup.
    connect(m_resultsView, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        const QModelIndex index = m_resultsView->indexAt(position);
        if (index.isValid())
            m_resultsView->selectRow(index.row());
        m_resultsMenu->popup(m_resultsView->viewport()->mapToGlobal(position));
    });
}

void MainWindow::fillEditorMenu() {
    // The installed editors are looked for each time the menu opens, so that one installed while the
    // program runs is offered.
    m_editorMenu->clear();
    // The group makes the checkable entries exclusive, so at most one editor choice shows as
    // checked.
    auto* choices = new QActionGroup(m_editorMenu);
    // The stored command is trimmed before comparison. For example, a stored " gedit +{line}
    // {file} " matches an offered "gedit +{line} {file}".
    const QString current = m_settings.value(SettingKey::EditorCommand).trimmed();
    const auto offer = [&](const QString& text, const QString& command) {
        QAction* action = m_editorMenu->addAction(text);
        action->setCheckable(true);
        // With nothing stored, current is empty and the first entry, whose command is the empty
        // string, is the one checked.
        action->setChecked(command == current);
        action->setData(command);
        choices->addAction(action);
        // command is captured by value because offer's parameter reference is gone once the menu
        // is filled.
        connect(action, &QAction::triggered, this, [this, command] {
            if (!m_settings.setValue(SettingKey::EditorCommand, command))
                m_dialogs.message(QStringLiteral("The editor command could not be stored."));
        });
    };
    offer(QStringLiteral("Program Associated With The File (No Line)"), QString());
    QStringList editors = OpenCommands::installedEditors();
    // A stored command that is not among the detected editors is put first. This way a non-empty
    // stored command always has an entry of its own, and that entry is checked.
    if (!current.isEmpty() && !editors.contains(current))
        editors.prepend(current);
    for (const QString& command : editors)
        offer(command, command);
    m_editorMenu->addSeparator();
    QAction* other = m_editorMenu->addAction(QStringLiteral("Other Editor Command..."));
    other->setObjectName(QStringLiteral("OtherEditorAction"));
    connect(other, &QAction::triggered, this, &MainWindow::chooseOtherEditor);
}

void MainWindow::chooseOtherEditor() {
    // The stored command is offered as the default. The answer is trimmed, so an entry of only
    // spaces counts as empty.
    const QString command = m_dialogs.input(kEditorPrompt, m_settings.value(SettingKey::EditorCommand)).trimmed();
    if (command.isEmpty())
        return; // cancelled; the associated program is chosen from the menu
    // A stored command is not echoed back. The next time the menu opens, fillEditorMenu rebuilds
    // it and checks the new command.
    if (!m_settings.setValue(SettingKey::EditorCommand, command))
        m_dialogs.message(QStringLiteral("The editor command could not be stored."));
}
