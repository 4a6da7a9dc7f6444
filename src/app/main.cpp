// gridsleuth: the program's window.

#include "app/MainWindow.h"
#include "app/QtDialogService.h"
#include "app/QtLauncher.h"
#include "appcore/WindowArguments.h"
#include "common/BuildConfig.h"
#include "common/DataFolder.h"
#include "common/ProcessHeap.h"
#include "services/AppSettings.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Answers --help and --version; the exit status, or -1 when the window is to open.
int answerTextOnly(const gs::app::WindowArguments& arguments) {
    if (arguments.error) {
        std::fprintf(stderr, "gridsleuth: %s\n%s", arguments.error->c_str(), gs::app::kWindowUsage);
        return 2;
    }
    if (arguments.help) {
        std::fputs(gs::app::kWindowUsage, stdout);
        return 0;
    }
    if (arguments.version) {
        std::printf("gridsleuth %s\n", gs::config::kVersion);
        return 0;
    }
    return -1;
}

// The paths for the file list, made absolute; paths naming nothing are reported and left out.
QStringList existingPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> missing;
    const auto resolved = gs::app::resolvePaths(paths, QDir::currentPath().toStdString(), missing);
    for (const std::string& path : missing)
        std::fprintf(stderr, "gridsleuth: %s: No such file or folder\n", path.c_str());
    QStringList existing;
    for (const std::string& path : resolved)
        existing << QString::fromStdString(path);
    return existing;
}

} // namespace

int main(int argc, char* argv[]) {
    gs::useOneHeap();
    // Answered before the toolkit starts, so that they need no display.
    if (gs::app::asksForTextOnly(std::vector<std::string>(argv + 1, argv + argc)))
        return answerTextOnly(gs::app::parseWindowArguments(std::vector<std::string>(argv + 1, argv + argc)));

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Ferncrest"));
    QApplication::setApplicationName(QString::fromLatin1(MainWindow::kProductName));
    QApplication::setApplicationVersion(QString::fromLatin1(gs::config::kVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("example.ferncrest.Gridsleuth"));

    // The toolkit has taken its own options out of argv by now.
    const auto arguments = gs::app::parseWindowArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (const int status = answerTextOnly(arguments); status >= 0)
        return status;

    AppSettings settings;
    QtDialogService dialogs;
    QtLauncher launcher;
    const QString dataFolder = QString::fromStdString(gs::DataFolder(QApplication::applicationDirPath().toStdString()));
    MainWindow window(MainWindowServices{settings, dialogs, launcher, dataFolder, {}});
    dialogs.setOwner(&window);
    window.show();
    window.addPaths(existingPaths(arguments.paths));
    return QApplication::exec();
}
