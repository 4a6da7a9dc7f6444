// open_all_pacing_bench [FILES]: "Open All Files" over FILES distinct files (3 unless given) with the
// one-second pause, against a pause that spins on the event loop until the clock says a second has
// passed. Prints, for each, the gaps between launches and the processor time the process used.

#include "BenchServices.h"

#include "results/OpenCommands.h"
#include "results/ResultsModel.h"
#include "services/AppSettings.h"
#include "services/BusyPointer.h"
#include "services/Launcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class Clocked final : public Launcher {
public:
    Clocked() { clock.start(); }
    bool openPath(const QString&) override {
        times.push_back(clock.nsecsElapsed() / 1e9);
        return true;
    }
    bool openUrl(const QUrl&) override { return true; }
    QElapsedTimer clock;
    std::vector<double> times;
};

void report(const char* name, const std::vector<double>& times, double cpu) {
    std::printf("%-8s launches %zu, gaps:", name, times.size());
    for (std::size_t i = 1; i < times.size(); ++i)
        std::printf(" %.4f", times[i] - times[i - 1]);
    std::printf(" s, processor %.3f s\n", cpu);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 3;
    QTemporaryDir dir;
    AppSettings settings(dir.filePath(QStringLiteral("settings.ini")));
    BenchDialogs dialogs;
    BusyPointer busy;
    ResultsModel model;
    model.reset(false, true);
    std::vector<std::string> paths;
    for (int f = 0; f < files; ++f) {
        const QString path = dir.filePath(QStringLiteral("f%1.csv").arg(f));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        paths.push_back(path.toStdString());
    }
    for (int row = 0; row < 500; ++row)
        model.table().appendRow(model.table().addPath(paths[static_cast<std::size_t>(row % files)]), 1, {});
    model.publish();

    // The pause as built: a timer and a local event loop.
    {
        Clocked launcher;
        OpenCommands commands(model, {settings, dialogs, launcher, busy});
        const double before = cpuSeconds();
        commands.openAllFiles();
        report("timer", launcher.times, cpuSeconds() - before);
    }
    // The peer: after each launch, handle events until a second has passed.
    {
        Clocked launcher;
        const double before = cpuSeconds();
        for (const auto& path : paths) {
            launcher.openPath(QString::fromStdString(path));
            QElapsedTimer wait;
            wait.start();
            while (wait.elapsed() < 1000)
                QCoreApplication::processEvents();
        }
        report("spinning", launcher.times, cpuSeconds() - before);
    }
    return 0;
}
