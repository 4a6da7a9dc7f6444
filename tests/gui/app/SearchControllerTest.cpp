// The search controller on its own: rows of many files reach the model in file-list and line
// order whatever the engine's thread count, several threads hand the view exactly the rows of one,
// progress arrives, and destroying the controller during a run ends it without waiting for the files.

#include "TestFiles.h"
#include "app/SearchController.h"
#include "results/ResultsModel.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

std::string writeFileFor(const QString& path, const QByteArray& content) {
    return writeFile(path, content).toStdString();
}

} // namespace

class SearchControllerTest : public QObject {
    Q_OBJECT
private slots:
    void rowsArriveInFileAndLineOrder_data();
    void rowsArriveInFileAndLineOrder();
    void severalThreadsShowTheRowsOfOne();
    void destroyingDuringRunDoesNotWait();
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

QTEST_MAIN(SearchControllerTest)
#include "SearchControllerTest.moc"
