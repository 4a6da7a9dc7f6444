// Commands on the results list and the exports. They come later.

#include "app/MainWindow.h"

void MainWindow::PushButton2_Click() {}

void MainWindow::PushButton6_Click() {}

void MainWindow::PushButton8_Click() {}

void MainWindow::PushButton11_Click() {}

void MainWindow::PushButton14_Click() {}

void MainWindow::PushButton17_Click() {}
