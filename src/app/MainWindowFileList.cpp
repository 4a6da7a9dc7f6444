// The file list's commands: adding, dropping and removing entries. FileListCommands does the work.

#include "app/MainWindow.h"

#include "services/ErrorTrap.h"
#include "app/ScanFiltersDialog.h"
#include "filelist/FileListCommands.h"
#include "filelist/ScanFilterSettings.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QModelIndex>
#include <QPushButton>
#include <QTreeView>

using gs::app::Control;
using gs::app::controlRow;

namespace {

// Gives the first selected row, or -1 when the view has no selection model or nothing is selected.
// removeSelectedFile passes the value on unchanged, so FileListCommands has to handle -1.
int selectedRow(const QTreeView* view) {
    const QModelIndexList rows = view->selectionModel() ? view->selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

} // namespace

void MainWindow::addFilesFromDialog(ErrorTrap& trap) {
    // Each button command runs inside trap.step, tagged with this line, so whatever
    // FileListCommands throws is reported through the trap and is not left to escape the button's
    // handler.
    trap.step(__LINE__, [this] { m_fileListCommands->addFiles(); });
}

void MainWindow::addFilesFromFolder(ErrorTrap& trap) {
    trap.step(__LINE__, [this] { m_fileListCommands->addAllFilesInFolder(); });
}

void MainWindow::editScanFilters(ErrorTrap& trap) {
    trap.step(__LINE__, [this] {
        ScanFiltersDialog dialog(m_settings, m_dialogs, this);
        // Only an accepted dialog refreshes the button; a cancelled one leaves its caption and
        // tooltip as they were.
        if (dialog.exec() == QDialog::Accepted)
            showScanFilterState();
    });
}

void MainWindow::showScanFilterState() {
    // The filter texts are read from the stored settings on every call, so the caption and tooltip
    // match what is stored, not what a dialog still shows.
    const gs::ScanFilterTexts texts = scanfilters::load(m_settings);
    const int inUse = texts.countInUse();
    QPushButton* filters = button(Control::EditScanFilters);
    const QString caption = QString::fromUtf8(controlRow(Control::EditScanFilters).caption);
    // "Scan filters..." becomes "Scan filters (2)...": files missing from a scan have a reason in sight.
    filters->setText(
        inUse == 0 ? caption : QString(caption).replace(QStringLiteral("..."), QStringLiteral(" (%1)...").arg(inUse)));
    QString hover = QString::fromUtf8(gs::app::hoverText(Control::EditScanFilters));
    if (inUse > 0) {
        QStringList used;
        // A clause is added only when its text is non-blank after whitespace is collapsed. For
        // example, a minSize of "  10 KB " becomes "at least 10 KB", and an empty maxSize adds
        // nothing.
        const auto add = [&used](const std::string& text, const QString& what) {
            const QString value = QString::fromStdString(text).simplified();
            if (!value.isEmpty())
                used << what.arg(value);
        };
        QStringList excluded;
        for (const std::string& pattern : gs::splitEntries(texts.exclude, false))
            excluded << QString::fromStdString(pattern);
        // All exclude patterns are joined into one "leave out" clause, separated by ", ". An empty
        // pattern list joins to an empty text and adds no clause.
        add(excluded.join(QStringLiteral(", ")).toStdString(), QStringLiteral("leave out %1"));
        add(texts.minSize, QStringLiteral("at least %1"));
        add(texts.maxSize, QStringLiteral("at most %1"));
        add(texts.newer, QStringLiteral("modified after %1"));
        add(texts.older, QStringLiteral("modified before %1"));
        // The summary is put before the usual hover text on a line of its own, so the standard
        // help still follows it.
        hover = QStringLiteral("In use: %1.\n").arg(used.join(QStringLiteral("; "))) + hover;
    }
    filters->setToolTip(hover);
}

void MainWindow::addFilesFromListFile(ErrorTrap& trap) {
    // Captures by reference because the command takes trap.place() and uses it in its own reports.
    trap.step(__LINE__, [&] { m_fileListCommands->loadListOfFiles(trap.place()); });
}

void MainWindow::clearFileList(ErrorTrap& trap) {
    trap.step(__LINE__, [this] { m_fileListCommands->clearList(); });
}

void MainWindow::removeFilesContaining(ErrorTrap& trap) {
    trap.step(__LINE__, [this] { m_fileListCommands->removeFilenamesContaining(); });
}

void MainWindow::removeFilesNotContaining(ErrorTrap& trap) {
    trap.step(__LINE__, [this] { m_fileListCommands->removeFilenamesNotContaining(); });
}

void MainWindow::addPaths(const QStringList& paths) {
    // Drops and added paths go straight to FileListCommands, with no ErrorTrap around them, unlike
    // the button commands.
    m_fileListCommands->dropPaths(paths);
}

void MainWindow::addDroppedFiles(const QMimeData* dropped) {
    m_fileListCommands->drop(dropped);
}

void MainWindow::removeSelectedFile() {
    m_fileListCommands->removeSelectedEntry(selectedRow(m_fileListView));
}

bool MainWindow::fileListKeyPressed(QKeyEvent* event) {
    // Only Delete is consumed. Every other key returns false so the view handles it, and returning
    // true keeps the view from also acting on Delete.
    if (event->key() != Qt::Key_Delete)
        return false;
    removeSelectedFile();
    return true;
}
