// Opening files, help and the samples. They come later.

#include "app/MainWindow.h"

void MainWindow::PushButton12_Click() {}

void MainWindow::PushButton13_Click() {}

void MainWindow::PushButton15_Click() {}

void MainWindow::PushButton16_Click() {}
