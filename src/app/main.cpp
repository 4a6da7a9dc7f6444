// gridsleuth: the program's window.

#include "services/AppSettings.h"
#include "app/MainWindow.h"
#include "app/QtDialogService.h"
#include "app/QtLauncher.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Ferncrest"));
    QApplication::setApplicationName(QString::fromLatin1(MainWindow::kProductName));

    AppSettings settings;
    QtDialogService dialogs;
    QtLauncher launcher;
    MainWindow window(MainWindowServices{settings, dialogs, launcher, QApplication::applicationDirPath(), {}});
    dialogs.setOwner(&window);
    window.show();
    return QApplication::exec();
}
