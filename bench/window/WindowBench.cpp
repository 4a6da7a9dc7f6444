// window_bench: runs one search through the real main window (offscreen) and reports the time from
// the press of "Start Finding" to "Done.", the longest stall of the window's event loop during the
// run, the rows found and the memory they take. Run by bench/window/run.sh.
//
//   window_bench --files-from LIST --text T [--line-number] [--line] [--match-case] [--limit N]

#include "services/AppSettings.h"
#include "services/DialogService.h"
#include "services/Launcher.h"
#include "app/MainWindow.h"
#include "app/SearchController.h"
#include "common/TextFile.h"
#include "filelist/FileListModel.h"
#include "results/ResultsModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Answers every box at once; "Done." ends the measurement.
class BenchDialogs final : public DialogService {
public:
    std::function<void()> onDone;
    int errors = 0;
    void message(const QString& text, const QString&, Icon) override {
        if (text == QLatin1String("Done.") && onDone)
            onDone();
        else
            ++errors;
    }
    bool question(const QString&, const QString&) override { return false; }
    QString input(const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString pickFolder(const QString&, const QString&) override { return {}; }
};

class NoLauncher final : public Launcher {
public:
    bool openPath(const QString&) override { return false; }
    bool openUrl(const QUrl&) override { return false; }
};

long statusKb(const char* field, const char* file = "/proc/self/status") {
    std::ifstream status(file);
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QString list;
    QString text;
    bool lineNumber = false;
    bool line = false;
    bool matchCase = false;
    long limit = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--files-from" && i + 1 < argc)
            list = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--text" && i + 1 < argc)
            text = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--limit" && i + 1 < argc)
            limit = std::stol(argv[++i]);
        else if (arg == "--line-number")
            lineNumber = true;
        else if (arg == "--line")
            line = true;
        else if (arg == "--match-case")
            matchCase = true;
        else {
            std::fprintf(stderr, "window_bench: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    const gs::LoadResult files = gs::readListFileEntries(list.toStdString());
    if (!files.found || files.error) {
        std::fprintf(stderr, "window_bench: cannot read %s\n", qPrintable(list));
        return 2;
    }
    QStringList paths;
    for (const auto& path : files.entries) {
        if (limit >= 0 && paths.size() >= limit)
            break;
        paths << QString::fromStdString(path);
    }

    QTemporaryDir dir;
    AppSettings settings(dir.filePath(QStringLiteral("settings.ini")));
    settings.setValue(SettingKey::Snapshot, QStringLiteral("-"));
    settings.setValue(SettingKey::Text1, text);
    settings.setValue(SettingKey::Check2, line ? QStringLiteral("1") : QStringLiteral("0"));
    settings.setValue(SettingKey::Check3, lineNumber ? QStringLiteral("1") : QStringLiteral("0"));
    settings.setValue(SettingKey::Check4, matchCase ? QStringLiteral("1") : QStringLiteral("0"));
    BenchDialogs dialogs;
    NoLauncher launcher;
    MainWindow window(MainWindowServices{settings, dialogs, launcher, dir.path(), [] { return 0.5; }});
    window.show();
    window.fileListModel().append(paths);

    QElapsedTimer run;
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { longestStall = std::max(longestStall, sinceTick.restart()); });
    const long rssBefore = statusKb("VmRSS:");
    double seconds = 0;
    dialogs.onDone = [&] {
        seconds = static_cast<double>(run.nsecsElapsed()) / 1e9;
        heartbeat.stop();
        QTimer::singleShot(0, &app, &QApplication::quit);
    };
    QTimer::singleShot(0, [&] {
        auto* start = window.findChild<QAbstractButton*>(QStringLiteral("PushButton1"));
        sinceTick.start();
        heartbeat.start();
        run.start();
        start->click();
    });
    QApplication::exec();

    const ResultsModel& model = window.resultsModel();
    const auto& table = model.table();
    std::size_t rowText = 0;
    for (std::size_t r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < model.columnCount(); ++c)
            rowText += table.cellText(r, static_cast<std::size_t>(c)).size();
    }
    std::printf("files %lld\nrows %zu\nseconds %.3f\nlongest_stall_ms %lld\nrows_text_mb %.1f\n"
                "store_mb %.1f\nhuge_pages_mb %.1f\nrss_before_mb %.1f\npeak_rss_mb %.1f\nlongest_model_step_ms "
                "%lld\nerrors %d\n",
                static_cast<long long>(paths.size()), table.rowCount(), seconds, static_cast<long long>(longestStall),
                static_cast<double>(rowText) / 1048576.0, static_cast<double>(table.memoryBytes()) / 1048576.0,
                static_cast<double>(statusKb("AnonHugePages:", "/proc/self/smaps_rollup")) / 1024.0,
                static_cast<double>(rssBefore) / 1024.0, static_cast<double>(statusKb("VmHWM:")) / 1024.0,
                static_cast<long long>(window.searchController().longestStepMs()), dialogs.errors);
    return 0;
}
