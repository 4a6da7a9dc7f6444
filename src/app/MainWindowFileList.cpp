// The file list's commands: adding, dropping and removing entries. FileListCommands does the work.

#include "app/MainWindow.h"

#include "services/ErrorTrap.h"
#include "filelist/FileListCommands.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QModelIndex>
#include <QTreeView>

namespace {

int selectedRow(const QTreeView* view) {
    const QModelIndexList rows = view->selectionModel() ? view->selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

} // namespace

void MainWindow::addFilesFromDialog(ErrorTrap& trap) {
    trap.step(__LINE__, [this] { m_fileListCommands->addFiles(); });
}

void MainWindow::addFilesFromFolder(ErrorTrap& trap) {
    trap.step(__LINE__, [this] { m_fileListCommands->addAllFilesInFolder(); });
}

void MainWindow::addFilesFromListFile(ErrorTrap& trap) {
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
    m_fileListCommands->dropPaths(paths);
}

void MainWindow::addDroppedFiles(const QMimeData* dropped) {
    m_fileListCommands->drop(dropped);
}

void MainWindow::removeSelectedFile() {
    m_fileListCommands->removeSelectedEntry(selectedRow(m_fileListView));
}

bool MainWindow::fileListKeyPressed(QKeyEvent* event) {
    if (event->key() != Qt::Key_Delete)
        return false;
    removeSelectedFile();
    return true;
}
