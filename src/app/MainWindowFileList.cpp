// The file list's commands: adding, dropping and removing entries. The commands come later.

#include "app/MainWindow.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QModelIndex>

void MainWindow::PushButton3_Click() {}

void MainWindow::PushButton4_Click() {}

void MainWindow::PushButton5_Click() {}

void MainWindow::PushButton7_Click() {}

void MainWindow::PushButton9_Click() {}

void MainWindow::PushButton10_Click() {}

void MainWindow::ListView1_OLEDragDrop(const QMimeData* /*data*/) {}

void MainWindow::ListView1_DblClick(const QModelIndex& /*index*/) {}

bool MainWindow::ListView1_KeyDown(QKeyEvent* /*event*/) {
    return false;
}
