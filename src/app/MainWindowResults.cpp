// Commands on the results list, the exports, opening files, help and the samples. They come later.

#include "app/MainWindow.h"

void MainWindow::PushButton2_Click() {}

void MainWindow::PushButton6_Click() {}

void MainWindow::PushButton8_Click() {}

void MainWindow::PushButton11_Click() {}

void MainWindow::PushButton12_Click() {}

void MainWindow::PushButton13_Click() {}

void MainWindow::PushButton14_Click() {}

void MainWindow::PushButton15_Click() {}

void MainWindow::PushButton16_Click() {}

void MainWindow::PushButton17_Click() {}
