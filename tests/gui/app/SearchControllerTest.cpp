// The search controller on its own: rows of many files reach the model in file-list and line
// order whatever the engine's thread count, several threads hand the view exactly the rows of one,
// progress arrives, and destroying the controller during a run ends it without waiting for the files.
// With archives, their members are listed on the run's thread, Stop ends a listing, and the archives
// of a folder scan give only the members the scan takes.

#include "TestFiles.h"
#include "app/SearchController.h"
#include "results/ResultsModel.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

std::string writeFileFor(const QString& path, const QByteArray& content) {
    return writeFile(path, content).toStdString();
}

// A .tar.gz in dir of three members, a.csv, b.csv and notes.txt, each holding "Bern".
std::string writeArchive(const QTemporaryDir& dir) {
    for (const char* name : {"a.csv", "b.csv", "notes.txt"})
        writeFile(dir.filePath(QString::fromLatin1(name)), "1,Bern\n");
    QProcess tar;
    tar.setWorkingDirectory(dir.path());
    tar.start(QStringLiteral("bsdtar"), {"-czf", "t.tar.gz", "a.csv", "b.csv", "notes.txt"});
    if (!tar.waitForFinished() || tar.exitCode() != 0)
        qFatal("bsdtar failed");
    return dir.filePath(QStringLiteral("t.tar.gz")).toStdString();
}

QStringList rowPaths(const ResultsModel& model) {
    QStringList paths;
    for (int row = 0; row < model.rowCount(); ++row)
        paths << model.cellText(row, 0).section(QLatin1Char('/'), -1);
    return paths;
}

// Holds the listing of archives at one of its steps until let go (or for at most 30 s, so that a
// failing test cannot hang), and notes the thread it ran on.
class ListingGate {
public:
    explicit ListingGate(int holdAt) : m_holdAt(holdAt) {}

    std::function<void()> probe() {
        return [this] {
            std::unique_lock lock(m_mutex);
            if (++m_steps != m_holdAt)
                return;
            m_thread = std::this_thread::get_id();
            m_held = true;
            m_letGo.wait_for(lock, std::chrono::seconds(30), [this] { return m_released; });
        };
    }
    bool held() {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_letGo.notify_all();
    }
    std::thread::id thread() {
        std::lock_guard lock(m_mutex);
        return m_thread;
    }
    int steps() {
        std::lock_guard lock(m_mutex);
        return m_steps;
    }

private:
    const int m_holdAt;
    std::mutex m_mutex;
    std::condition_variable m_letGo;
    int m_steps = 0;
    bool m_held = false;
    bool m_released = false;
    std::thread::id m_thread;
};

} // namespace

class SearchControllerTest : public QObject {
    Q_OBJECT
private slots:
    void rowsArriveInFileAndLineOrder_data();
    void rowsArriveInFileAndLineOrder();
    void severalThreadsShowTheRowsOfOne();
    void destroyingDuringRunDoesNotWait();
    void archivesAreListedOnTheRunsThreadAndStopEndsTheListing();
    void scannedArchivesGiveTheMembersTheScanTakes();
};

void SearchControllerTest::rowsArriveInFileAndLineOrder_data() {
    QTest::addColumn<unsigned>("threads");
    QTest::newRow("one thread") << 1u;
    QTest::newRow("four threads") << 4u;
}

void SearchControllerTest::rowsArriveInFileAndLineOrder() {
    QFETCH(unsigned, threads);
    QTemporaryDir dir;
    std::vector<std::string> files;
    QByteArray expected;
    for (int f = 0; f < 60; ++f) {
        QByteArray content;
        for (int line = 1; line <= 50 + f * 37; ++line) {
            content +=
                (line % 3 == 0 ? "hit " : "miss ") + QByteArray::number(f) + "," + QByteArray::number(line) + "\n";
            if (line % 3 == 0)
                expected += QByteArray::number(f) + ":" + QByteArray::number(line) + "\n";
        }
        files.push_back(writeFileFor(dir.filePath(QStringLiteral("f%1.csv").arg(f)), content));
    }
    ResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.reset(true, true);
    SearchController controller(model);
    controller.setThreads(threads);
    controller.setUpdateInterval(5);
    QSignalSpy finished(&controller, &SearchController::finished);
    QSignalSpy progress(&controller, &SearchController::progressChanged);
    gs::search::SearchOptions options;
    options.text = "hit";
    options.entireLine = true;
    options.lineNumber = true;
    controller.start(options, files);
    QVERIFY(controller.isRunning());
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished[0][0].toBool(), false);
    QVERIFY(!controller.isRunning());
    QVERIFY(progress.size() >= 1);
    QByteArray got;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QString line = model.cellText(r, 2); // "hit <file>,<line>"
        QCOMPARE(model.cellText(r, 0).toStdString(), files[line.mid(4).section(QLatin1Char(','), 0, 0).toUInt()]);
        QCOMPARE(model.cellText(r, 1), line.section(QLatin1Char(','), 1));
        got += line.mid(4).replace(QLatin1Char(','), QLatin1Char(':')).toUtf8() + "\n";
    }
    QCOMPARE(got, expected);
}

namespace {

// Runs a search and writes down every insertion the view is told of and the rows it brings.
QByteArray transcriptOfRun(unsigned threads, const std::vector<std::string>& files) {
    ResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.reset(true, true);
    QByteArray transcript;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
        // Each insertion continues where the one before ended.
        if (first != (transcript.isEmpty() ? 0 : transcript.count('\n')))
            transcript += "gap at " + QByteArray::number(first) + "\n";
        for (int r = first; r <= last; ++r) {
            transcript += model.cellText(r, 0).toUtf8() + "|" + model.cellText(r, 1).toUtf8() + "|" +
                          model.cellText(r, 2).toUtf8() + "\n";
        }
    });
    SearchController controller(model);
    controller.setThreads(threads);
    controller.setUpdateInterval(1);
    QSignalSpy finished(&controller, &SearchController::finished);
    gs::search::SearchOptions options;
    options.text = "hit";
    options.entireLine = true;
    options.lineNumber = true;
    controller.start(options, files);
    if (!finished.wait(60000))
        return "no end";
    return transcript;
}

} // namespace

void SearchControllerTest::severalThreadsShowTheRowsOfOne() {
    // Files with no rows, a few, and many (past a block of row records), short and long lines (a
    // line of 300 KB gets a text block of its own), so that rows are handed over in every state.
    QTemporaryDir dir;
    std::vector<std::string> files;
    for (int f = 0; f < 240; ++f) {
        QByteArray content;
        const int lines = f % 7 == 0 ? 0 : (f % 50 == 1 ? 40000 : 20 + (f * 131) % 900);
        for (int line = 1; line <= lines; ++line) {
            const bool longLine = line == 7 && f % 60 == 3;
            const bool hit = longLine || (line + f) % (f % 5 + 1) == 0;
            content += (hit ? "a,hit," : "a,miss,") + QByteArray::number(f) + "," + QByteArray::number(line);
            if (longLine)
                content += QByteArray(300000, 'x');
            content += "\n";
        }
        files.push_back(writeFileFor(dir.filePath(QStringLiteral("f%1.csv").arg(f)), content));
    }
    const QByteArray one = transcriptOfRun(1, files);
    QVERIFY(one.count('\n') > 100000);
    QVERIFY(!one.contains("gap at"));
    for (const unsigned threads : {2u, 4u}) {
        const QByteArray several = transcriptOfRun(threads, files);
        QCOMPARE(several.size(), one.size());
        QVERIFY2(several == one, qPrintable(QStringLiteral("%1 threads differ").arg(threads)));
    }
}

void SearchControllerTest::destroyingDuringRunDoesNotWait() {
    QTemporaryDir dir;
    QByteArray big;
    for (int i = 0; i < 300000; ++i)
        big += "needle " + QByteArray::number(i) + ",a,b,c\n";
    std::vector<std::string> files;
    for (int f = 0; f < 12; ++f)
        files.push_back(writeFileFor(dir.filePath(QStringLiteral("big%1.csv").arg(f)), big));
    ResultsModel model;
    model.reset(true, false);
    auto controller = std::make_unique<SearchController>(model);
    controller->setUpdateInterval(5);
    gs::search::SearchOptions options;
    options.text = "needle";
    options.entireLine = true;
    controller->start(options, files);
    QTRY_VERIFY(model.rowCount() > 0);
    QElapsedTimer timer;
    timer.start();
    controller.reset();
    QVERIFY2(timer.elapsed() < 5000, "the controller waited for the run");
    QVERIFY(static_cast<std::size_t>(model.rowCount()) < files.size() * 300000);
}

void SearchControllerTest::archivesAreListedOnTheRunsThreadAndStopEndsTheListing() {
    QTemporaryDir dir;
    const std::string archive = writeArchive(dir);
    ResultsModel model;
    model.reset(true, false);
    SearchController controller(model);
    controller.setUpdateInterval(5);
    // Step 1 comes before the archive is opened, step 2 before its first entry is read, step 3
    // before its second.
    ListingGate gate(3);
    controller.setListingProbe(gate.probe());
    QSignalSpy finished(&controller, &SearchController::finished);
    QSignalSpy progress(&controller, &SearchController::progressChanged);
    gs::search::SearchOptions options;
    options.text = "Bern";
    options.entireLine = true;
    controller.start(options, {archive}, true);
    // The window's thread runs its events while the listing is held.
    QTRY_VERIFY(gate.held());
    QVERIFY(gate.thread() != std::this_thread::get_id());
    QVERIFY(controller.isSearching());
    QVERIFY(controller.counts().listing);
    QCOMPARE(controller.counts().entries, std::size_t{1});
    QTRY_VERIFY(!progress.isEmpty());
    QCOMPARE(progress.last()[1].toString(), QStringLiteral("Listing: t.tar.gz"));

    controller.requestStop();
    gate.release();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first()[0].toBool(), true);
    QCOMPARE(model.rowCount(), 0);
    // The listing ended there rather than reading the archive to its end.
    QCOMPARE(gate.steps(), 3);
    QVERIFY(!controller.counts().listing);
}

void SearchControllerTest::scannedArchivesGiveTheMembersTheScanTakes() {
    QTemporaryDir dir;
    const std::string archive = writeArchive(dir);
    ResultsModel model;
    model.reset(true, false);
    SearchController controller(model);
    controller.setUpdateInterval(5);
    QSignalSpy finished(&controller, &SearchController::finished);
    gs::search::SearchOptions options;
    options.text = "Bern";
    const auto run = [&](SearchController::MemberRules rules) {
        finished.clear();
        controller.start(options, {archive}, true, std::move(rules));
        return finished.wait(10000) && !finished.first()[0].toBool();
    };
    // Added by hand: every member.
    QVERIFY(run({}));
    QCOMPARE(rowPaths(model), (QStringList{"a.csv", "b.csv", "notes.txt"}));
    // Found by a scan for csv that leaves out b.csv: what the scan would have taken.
    gs::FolderRules rules;
    rules.names = gs::parseExtensionAnswer("csv");
    rules.filters.exclude = {"b.*"};
    rules.archives = true;
    model.reset(true, false);
    QVERIFY(run({{archive, std::make_shared<const gs::ScanSelection>(rules)}}));
    QCOMPARE(rowPaths(model), (QStringList{"a.csv"}));
    QCOMPARE(controller.counts().files, std::size_t{1});
}

QTEST_MAIN(SearchControllerTest)
#include "SearchControllerTest.moc"
