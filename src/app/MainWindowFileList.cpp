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

void MainWindow::PushButton3_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton3_Click");
    trap.step(__LINE__, [this] { m_fileListCommands->addFiles(); });
}

void MainWindow::PushButton4_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton4_Click");
    trap.step(__LINE__, [this] { m_fileListCommands->addAllFilesInFolder(); });
}

void MainWindow::PushButton5_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton5_Click");
    trap.step(__LINE__, [this] { m_fileListCommands->loadListOfFiles(); });
}

void MainWindow::PushButton7_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton7_Click");
    trap.step(__LINE__, [this] { m_fileListCommands->clearList(); });
}

void MainWindow::PushButton9_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton9_Click");
    trap.step(__LINE__, [this] { m_fileListCommands->removeFilenamesContaining(); });
}

void MainWindow::PushButton10_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton10_Click");
    trap.step(__LINE__, [this] { m_fileListCommands->removeFilenamesNotContaining(); });
}

void MainWindow::addPaths(const QStringList& paths) {
    m_fileListCommands->dropPaths(paths);
}

void MainWindow::ListView1_OLEDragDrop(const QMimeData* dropped) {
    m_fileListCommands->drop(dropped);
}

void MainWindow::ListView1_DblClick(const QModelIndex& /*index*/) {
    m_fileListCommands->removeSelectedEntry(selectedRow(m_listView1));
}

bool MainWindow::ListView1_KeyDown(QKeyEvent* event) {
    if (event->key() != Qt::Key_Delete)
        return false;
    m_fileListCommands->removeSelectedEntry(selectedRow(m_listView1));
    return true;
}
