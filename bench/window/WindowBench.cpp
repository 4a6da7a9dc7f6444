// window_bench: runs one search through the real main window (offscreen) and reports the time from
// the press of "Start Finding" to "Done.", the longest stall of the window's event loop during the
// run and in the 300 ms after it, the rows found and the memory they take. Run by bench/window/run.py.
//
//   window_bench --files-from LIST [--text T] [--where EXPR] [--line-number] [--line] [--match-case] [--limit N]
//                [--again] [--actions REMOVE_TEXT] [--scroll PAGES [--highlight]]
//
// With --again, the results are then cleared and the same search run once more in the same window,
// as a user searching again would, and its time is reported too: its rows' memory is the memory the
// first search gave back, which a virtual machine's host may not have taken back yet.
//
// With --scroll, the results list is then scrolled down page by page from its middle, each page
// painted at once, and the time each page took is reported (median and longest); --highlight
// ticks "Highlight matches" first, so that every page finds and draws its matches.
//
// With --actions, what a user then tries on the results is timed, each step on the window's thread
// with the events it causes: scrolling to the last row, resizing the window, ticking a row,
// removing the rows whose path holds REMOVE_TEXT (the list filter on the model), clearing the
// results, and a new search for a rare text, with the memory after the clearing and after it.

#include "BenchServices.h"

#include "services/AppSettings.h"
#include "app/MainWindow.h"
#include "app/SearchController.h"
#include "common/ProcessHeap.h"
#include "common/TextFile.h"
#include "filelist/FileListModel.h"
#include "common/ListFilters.h"
#include "results/BlockStore.h"
#include "results/ResultsModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

long statusKb(const char* field, const char* file = "/proc/self/status") {
    std::ifstream status(file);
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    }
    return 0;
}

// The results model as a list the filters thin, as "Remove Results Containing X" does.
class FilterableResults {
public:
    explicit FilterableResults(ResultsModel& model) : m_model(model) {}
    std::size_t size() const { return static_cast<std::size_t>(m_model.rowCount()); }
    std::string_view textAt(std::size_t row) const { return m_model.table().path(row); }
    void removePositions(const std::vector<std::size_t>& rows) {
        m_model.removeRows(std::vector<int>(rows.begin(), rows.end()));
    }

private:
    ResultsModel& m_model;
};

// Processor seconds of the whole process so far, every thread included.
double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double mb(long kb) {
    return static_cast<double>(kb) / 1024.0;
}

// Runs step and the events it causes; returns the milliseconds the window's thread was held.
template <typename Step> qint64 timed(QWidget& view, Step step) {
    QElapsedTimer timer;
    timer.start();
    step();
    QCoreApplication::processEvents();
    view.repaint();
    QCoreApplication::processEvents();
    return timer.elapsed();
}

// Scrolls the list down a page at a time from its middle, painting each page at once; prints the
// time a page took, median and longest, in milliseconds.
void scrollByPages(QTableView& view, int pages) {
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    // Painted into an image of the list's size, as the screen would get it, whatever the platform
    // does with a window that no one sees.
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&image);
    std::vector<qint64> times;
    int rowsShown = 0;
    for (int page = 0; page < pages; ++page) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(bar->value() + bar->pageStep());
        view.viewport()->render(&image);
        times.push_back(timer.nsecsElapsed());
        rowsShown = view.indexAt(QPoint(0, view.viewport()->height() - 1)).row() - view.indexAt(QPoint(0, 0)).row() + 1;
    }
    std::sort(times.begin(), times.end());
    std::printf("scroll_pages %d\nscroll_rows_a_page %d\nscroll_page_median_ms %.3f\nscroll_page_max_ms %.3f\n", pages,
                rowsShown, static_cast<double>(times[times.size() / 2]) / 1e6, static_cast<double>(times.back()) / 1e6);
}

} // namespace

int main(int argc, char* argv[]) {
    gs::useOneHeap(); // as the program does
    QApplication app(argc, argv);
    QString list;
    QString text;
    QString where;
    bool lineNumber = false;
    bool line = false;
    bool matchCase = false;
    long limit = -1;
    std::string removeText;
    int scrollPages = 0;
    bool highlight = false;
    bool again = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--files-from" && i + 1 < argc)
            list = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--text" && i + 1 < argc)
            text = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--where" && i + 1 < argc)
            where = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--limit" && i + 1 < argc)
            limit = std::stol(argv[++i]);
        else if (arg == "--line-number")
            lineNumber = true;
        else if (arg == "--line")
            line = true;
        else if (arg == "--match-case")
            matchCase = true;
        else if (arg == "--actions" && i + 1 < argc)
            removeText = argv[++i];
        else if (arg == "--scroll" && i + 1 < argc)
            scrollPages = std::stoi(argv[++i]);
        else if (arg == "--highlight")
            highlight = true;
        else if (arg == "--again")
            again = true;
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
    settings.setValue(SettingKey::Where, where);
    settings.setValue(SettingKey::Check2, line ? QStringLiteral("1") : QStringLiteral("0"));
    settings.setValue(SettingKey::Check3, lineNumber ? QStringLiteral("1") : QStringLiteral("0"));
    settings.setValue(SettingKey::Check4, matchCase ? QStringLiteral("1") : QStringLiteral("0"));
    settings.setValue(SettingKey::HighlightMatches, highlight ? QStringLiteral("1") : QStringLiteral("0"));
    BenchDialogs dialogs;
    NoLauncher launcher;
    MainWindow window(MainWindowServices{settings, dialogs, launcher, dir.path(), [] { return 0.5; }});
    window.show();
    window.fileListModel().append(paths);

    QElapsedTimer run;
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    qint64 longestStallAfter = 0;
    bool done = false;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        qint64& longest = done ? longestStallAfter : longestStall;
        longest = std::max(longest, sinceTick.restart());
    });
    // The level before the first search is that of the window shown and painted with its file list.
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const long rssBefore = statusKb("VmRSS:");
    long rssDone = 0;
    double seconds = 0;
    double cpuStarted = 0;
    double cpuSeconds = 0;
    int errors = 0;
    // "Done." ends the measurement; any other message is an error.
    dialogs.onMessage = [&](const QString& message) {
        if (message != QLatin1String("Done.")) {
            ++errors;
            return;
        }
        seconds = static_cast<double>(run.nsecsElapsed()) / 1e9;
        cpuSeconds = processSeconds() - cpuStarted;
        rssDone = statusKb("VmRSS:");
        done = true;
        // The view's work on the last rows may come after "Done.": watch the loop a while longer.
        QTimer::singleShot(300, &app, [&] {
            heartbeat.stop();
            QApplication::quit();
        });
    };
    // Presses "Start Finding" with the clocks started and runs the event loop until the search is done.
    auto* start = window.findChild<QAbstractButton*>(QStringLiteral("PushButton1"));
    auto search = [&] {
        QTimer::singleShot(0, [&] {
            sinceTick.start();
            heartbeat.start();
            run.start();
            cpuStarted = processSeconds();
            start->click();
        });
        QApplication::exec();
    };
    search();
    gs::results::BlockStore::instance().settle();
    const long rssSettled = statusKb("VmRSS:");

    ResultsModel& model = window.resultsModel();
    const auto& table = model.table();
    std::size_t rowText = 0;
    for (std::size_t r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < model.columnCount(); ++c)
            rowText += table.cellText(r, static_cast<std::size_t>(c)).size();
    }
    const std::size_t rows = table.rowCount();
    std::printf(
        "files %lld\nrows %zu\nseconds %.3f\ncpu_seconds %.3f\nlongest_stall_ms %lld\nlongest_stall_after_ms %lld\n"
        "rows_text_mb %.1f\nstore_mb %.1f\nhuge_pages_mb %.1f\nrss_before_mb %.1f\nrss_done_mb %.1f\n"
        "rss_settled_mb %.1f\nblocks_ready %zu\nblocks_fresh %zu\nbring_in_seconds %.3f\npeak_rss_mb %.1f\n"
        "longest_model_step_ms %lld\nerrors %d\n",
        static_cast<long long>(paths.size()), rows, seconds, cpuSeconds, static_cast<long long>(longestStall),
        static_cast<long long>(longestStallAfter), static_cast<double>(rowText) / 1048576.0,
        static_cast<double>(table.memoryBytes()) / 1048576.0, mb(statusKb("AnonHugePages:", "/proc/self/smaps_rollup")),
        mb(rssBefore), mb(rssDone), mb(rssSettled), gs::results::BlockStore::instance().takenReady(),
        gs::results::BlockStore::instance().takenFresh(), gs::results::BlockStore::instance().secondsBringingIn(),
        mb(statusKb("VmHWM:")), static_cast<long long>(window.searchController().longestStepMs()), errors);
    if (again) {
        ResultsModel& results = window.resultsModel();
        results.clearRows();
        gs::results::BlockStore::instance().settle();
        const double broughtIn = gs::results::BlockStore::instance().secondsBringingIn();
        done = false;
        longestStall = 0;
        longestStallAfter = 0;
        search();
        std::printf("again_seconds %.3f\nagain_cpu_seconds %.3f\nagain_rows %zu\nagain_longest_stall_ms %lld\n"
                    "again_bring_in_seconds %.3f\n",
                    seconds, cpuSeconds, results.table().rowCount(), static_cast<long long>(longestStall),
                    gs::results::BlockStore::instance().secondsBringingIn() - broughtIn);
    }
    auto* view = window.findChild<QTableView*>(QStringLiteral("ListView2"));
    if (scrollPages > 0)
        scrollByPages(*view, scrollPages);
    if (removeText.empty())
        return 0;

    const qint64 scrollMs = timed(*view, [&] { view->scrollToBottom(); });
    const qint64 resizeMs = timed(window, [&] { window.resize(window.width() + 160, window.height() + 120); });
    const QModelIndex last = model.index(model.rowCount() - 1, 0);
    const qint64 tickMs = timed(*view, [&] { model.setData(last, Qt::Unchecked, Qt::CheckStateRole); });
    FilterableResults results(model);
    const qint64 removeMs = timed(*view, [&] { gs::RemoveEntriesContaining(results, removeText); });
    const std::size_t rowsLeft = table.rowCount();
    const qint64 clearMs = timed(*view, [&] { model.clearRows(); });
    // The rows' memory is given back on the block store's thread: wait for it before taking the memory.
    QElapsedTimer givingBack;
    givingBack.start();
    gs::results::BlockStore::instance().settle();
    const qint64 givenBackMs = givingBack.elapsed();
    const long rssCleared = statusKb("VmRSS:");

    // A new search for a rare text: the memory of the old rows is given back.
    window.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("Thornquist"));
    done = false;
    longestStall = 0;
    search();
    gs::results::BlockStore::instance().settle();
    const long rssNewSearch = statusKb("VmRSS:");
    std::printf("scroll_end_ms %lld\nresize_ms %lld\ntick_ms %lld\nremove_ms %lld\nremoved_rows %zu\n"
                "clear_ms %lld\ngiven_back_ms %lld\nrss_cleared_mb %.1f\nnew_search_seconds %.3f\nnew_search_rows %zu\n"
                "new_search_stall_ms %lld\nrss_new_search_mb %.1f\n",
                static_cast<long long>(scrollMs), static_cast<long long>(resizeMs), static_cast<long long>(tickMs),
                static_cast<long long>(removeMs), rows - rowsLeft, static_cast<long long>(clearMs),
                static_cast<long long>(givenBackMs), mb(rssCleared), seconds, table.rowCount(),
                static_cast<long long>(std::max(longestStall, longestStallAfter)), mb(rssNewSearch));
    return 0;
}
