/*
 * Checks FileListModel on its own, under QAbstractItemModelTester, which fails the test as soon as
 * the model's signals and row counts disagree. One test covers adding, editing and removing rows
 * and the switch to a single reset for large removals. The other checks the shared name filters
 * from ListFilters applied to the model.
 */
#include "FileListEntries.h"

#include "filelist/FileListModel.h"
#include "common/ListFilters.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

class FileListModelTest : public QObject {
    Q_OBJECT
private slots:
    void operationsKeepOrderAndViewsInformed();
    void filtersWorkOnTheModel();
};

void FileListModelTest::operationsKeepOrderAndViewsInformed() {
    FileListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("File(s)"));

    model.append(QStringLiteral("/d/\u00e9t\u00e9.csv"));
    model.append(QStringList{"/d/b.csv", "/d/b.csv"}); // duplicates allowed
    model.appendPaths({"/d/c.csv", "/d/d.csv"});
    QCOMPARE(entries(model), (QStringList{"/d/\u00e9t\u00e9.csv", "/d/b.csv", "/d/b.csv", "/d/c.csv", "/d/d.csv"}));
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("/d/\u00e9t\u00e9.csv"));
    // paths() hands out std::string in UTF-8, so each "é" appears as its two-byte sequence.
    QCOMPARE(model.paths().front(), std::string("/d/\xC3\xA9t\xC3\xA9.csv"));

    model.setTextAt(4, QStringLiteral("/d/z.csv"));
    // From [été, b, b, c, z], rows 1 and 3 are removed once each and 99 is ignored, leaving [été,
    // b, z].
    model.removeRows({3, 1, 3, 99}); // any order, each once, out of range ignored
    QCOMPARE(entries(model), (QStringList{"/d/\u00e9t\u00e9.csv", "/d/b.csv", "/d/z.csv"}));
    // -1 is ignored; removing row 0 leaves [b, z].
    model.removeAt(-1);
    model.removeAt(0);
    QCOMPARE(model.count(), 2);

    // Removing many rows at once resets the model; the survivors keep their order.
    std::vector<std::string> many;
    for (int i = 0; i < 1000; ++i)
        many.push_back("/m/" + std::to_string(i));
    model.appendPaths(std::move(many));
    std::vector<std::size_t> odd;
    for (std::size_t i = 3; i < 1002; i += 2)
        odd.push_back(i);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // After appending 1000 paths the list holds 1002 entries, and /m/i sits at position i + 2. The
    // 500 odd positions from 3 to 1001 remove every odd i, so 502 entries remain: /m/0 at position
    // 2 and /m/998 at 501.
    model.removePositions(odd);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.count(), 502);
    QCOMPARE(model.entryAt(2), QStringLiteral("/m/0"));
    QCOMPARE(model.entryAt(501), QStringLiteral("/m/998"));

    model.clear();
    QCOMPARE(model.count(), 0);
}

void FileListModelTest::filtersWorkOnTheModel() {
    FileListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.append(QStringList{"/a/1.CSV", "/b/2.txt", "/csv/3.txt", "/c/4.csv"});
    // Matching ignores case: "csv" keeps "/a/1.CSV", "/csv/3.txt" and "/c/4.csv". ".Csv" then
    // removes the two that end in it.
    gs::RemoveEntriesNotContaining(model, "csv");
    QCOMPARE(entries(model), (QStringList{"/a/1.CSV", "/csv/3.txt", "/c/4.csv"}));
    gs::RemoveEntriesContaining(model, ".Csv");
    QCOMPARE(entries(model), QStringList{"/csv/3.txt"});
}

QTEST_MAIN(FileListModelTest)
#include "FileListModelTest.moc"
