// filter-bench [ROWS]: times "Remove Results Containing X" and "Remove Results Not Containing X" on a
// results list of ROWS rows (5,000,000 by default) in the window, from the click to the list being
// thinned, and the longest time the window's event loop went without running meanwhile.

#include "BenchServices.h"

#include "app/MainWindow.h"
#include "results/ResultTable.h"
#include "results/ResultsCommands.h"
#include "results/ResultsModel.h"
#include "services/AppSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Row count from the first argument; with none given, 5,000,000 rows.
    const int rows = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 5000000;
    QTemporaryDir dir;
    AppSettings settings(dir.filePath(QStringLiteral("settings.ini")));
    BenchDialogs dialogs;
    // Any yes/no question the commands ask during a run is answered yes, so no box holds up the
    // timing.
    dialogs.questionAnswer = true;
    NoLauncher launcher;
    MainWindow window(MainWindowServices{settings, dialogs, launcher, dir.path(), [] { return 0.5; }});
    window.show();

    // Rebuilt before every run, because the previous run has already thinned the list.
    auto fill = [&] {
        ResultsModel& model = window.resultsModel();
        model.reset(true, true);
        auto& table = model.table();
        std::uint32_t path = 0;
        // The path changes every 2,000 rows, and (i / 2000) % 3 is zero for files 0, 3, 6 and so
        // on, so every third file is "Report".
        for (int i = 0; i < rows; ++i) {
            // 2,000 rows per file; every third file is a "report".
            if (i % 2000 == 0)
                path = table.addPath("/home/ana/exports/" + std::string((i / 2000) % 3 ? "orders" : "Report") + "-" +
                                     std::to_string(i / 2000) + ".csv");
            // Line numbers run 1 to 2,000 within each file, and every row carries the same line
            // text.
            table.appendRow(path, static_cast<std::uint64_t>(i % 2000 + 1), "1042,Customer,customer@example.com,Bern");
        }
        model.publish();
    };

    struct Run {
        int button;
        const char* answer;
        const char* name;
    };
    // Each run clicks the button PushButton<button>, has the input box answer it with answer, and
    // prints name.
    const Run runs[] = {{17, "report", "containing"}, {11, "report", "not containing"}};
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestStall = 0;
    QTimer ticker;
    // The timer fires every millisecond while the loop is free, so the gap between two ticks is
    // how long the loop was held.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestStall = std::max(longestStall, now - lastTick);
        lastTick = now;
    });
    std::size_t next = 0;
    std::function<void()> start = [&] {
        if (next == std::size(runs)) {
            QApplication::quit();
            return;
        }
        fill();
        dialogs.inputAnswer = QString::fromLatin1(runs[next].answer);
        clock.start();
        // Reset to zero so that the first tick measures from the click.
        lastTick = 0;
        longestStall = 0;
        ticker.start(1);
        window.findChild<QAbstractButton*>(QStringLiteral("PushButton%1").arg(runs[next].button))->click();
    };
    // When the command ends, its result is printed and the next run is queued.
    QObject::connect(&window.resultsCommands(), &ResultsCommands::commandFinished, [&] {
        const qint64 ms = clock.elapsed();
        ticker.stop();
        std::printf("%s: %d rows -> %d rows in %lld ms, longest stall of the event loop %lld ms\n", runs[next].name,
                    rows, window.resultsModel().rowCount(), static_cast<long long>(ms),
                    static_cast<long long>(longestStall));
        std::fflush(stdout);
        ++next;
        // The next fill starts only after this handler returns, on a zero-delay timer.
        QTimer::singleShot(0, start);
    });
    // The first run starts 100 ms after the loop begins, once the window is shown.
    QTimer::singleShot(100, start);
    return QApplication::exec();
}
