// The search controller on its own: rows of many files reach the model in file-list and line
// order whatever the engine's thread count, progress arrives, and destroying the controller during a
// run ends it without waiting for the files.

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
