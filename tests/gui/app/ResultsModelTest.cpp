// The results model under QAbstractItemModelTester: columns for each option pair, rows shown only
// when published, check boxes ticked on arrival and toggled by the view, removal and clearing.

#include "results/ResultsModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// Checks ResultsModel directly, with QAbstractItemModelTester failing the test on any
// inconsistency between the model's signals and counts. reset(entireLine, lineNumber) sets the
// columns. Rows are added through table() with addPath and appendRow, but views see only what
// publish() has released. The tests cover columns, batched publishing, check states, and removing
// or clearing rows.
class ResultsModelTest : public QObject {
    Q_OBJECT
private slots:
    void columnsFollowTheOptions_data();
    void columnsFollowTheOptions();
    void rowsAppearWhenPublished();
    void checkBoxesStartTickedAndToggle();
    void removeAndClearKeepOrderAndColumns();
};

// Column 0 always holds the path. Line number and Line contents are added in that order, so "both"
// gives three columns.
void ResultsModelTest::columnsFollowTheOptions_data() {
    QTest::addColumn<bool>("entireLine");
    QTest::addColumn<bool>("lineNumber");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("neither") << false << false << QStringList{"Results"} << QStringList{"/d/f.csv"};
    QTest::newRow("line number") << false << true << QStringList{"Results", "Line number"}
                                 << QStringList{"/d/f.csv", "42"};
    QTest::newRow("entire line") << true << false << QStringList{"Results", "Line contents"}
                                 << QStringList{"/d/f.csv", " x,y "};
    // The cell keeps the line's leading and trailing spaces as stored.
    QTest::newRow("both") << true << true << QStringList{"Results", "Line number", "Line contents"}
                          << QStringList{"/d/f.csv", "42", " x,y "};
}

void ResultsModelTest::columnsFollowTheOptions() {
    QFETCH(bool, entireLine);
    QFETCH(bool, lineNumber);
    QFETCH(QStringList, headers);
    QFETCH(QStringList, cells);
    ResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The options are set before any rows are added.
    model.reset(entireLine, lineNumber);
    const auto path = model.table().addPath("/d/f.csv");
    model.table().appendRow(path, 42, " x,y ");
    model.publish();
    QCOMPARE(model.columnCount(), headers.size());
    for (int c = 0; c < model.columnCount(); ++c) {
        QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), headers[c]);
        QCOMPARE(model.data(model.index(0, c)).toString(), cells[c]);
    }
}

void ResultsModelTest::rowsAppearWhenPublished() {
    ResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.reset(false, true);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    const auto p1 = model.table().addPath("/a.csv");
    for (int i = 1; i <= 1000; ++i)
        model.table().appendRow(p1, static_cast<std::uint64_t>(i), {});
    // Appended rows stay pending and invisible until publish().
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.pendingRows(), 1000);
    model.publish();
    QCOMPARE(model.rowCount(), 1000);
    // One rowsInserted covers the whole batch. Its arguments are the parent, first row 0 and last
    // row 999.
    QCOMPARE(inserted.size(), 1); // one insertion for the whole batch
    QCOMPARE(inserted[0][1].toInt(), 0);
    QCOMPARE(inserted[0][2].toInt(), 999);
    // A publish with nothing pending emits no signal.
    model.publish();
    QCOMPARE(inserted.size(), 1);
    const auto p2 = model.table().addPath("/b.csv");
    model.table().appendRow(p2, 7, {});
    model.publish();
    QCOMPARE(model.rowCount(), 1001);
    // Row 999 is the thousandth appended row, so its line number is 1000, and the next path's row
    // follows it.
    QCOMPARE(model.cellText(999, 0), QStringLiteral("/a.csv"));
    QCOMPARE(model.cellText(999, 1), QStringLiteral("1000"));
    QCOMPARE(model.cellText(1000, 0), QStringLiteral("/b.csv"));
    QCOMPARE(model.cellText(1000, 1), QStringLiteral("7"));
}

void ResultsModelTest::checkBoxesStartTickedAndToggle() {
    ResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Two columns, Results and Line contents. Only column 0 carries a check box.
    model.reset(true, false);
    const auto p = model.table().addPath("/a.csv");
    model.table().appendRow(p, 1, "one");
    model.table().appendRow(p, 2, "two");
    model.publish();
    QVERIFY(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsUserCheckable));
    QVERIFY(!model.flags(model.index(0, 1)).testFlag(Qt::ItemIsUserCheckable));
    // Rows arrive ticked.
    QCOMPARE(model.data(model.index(1, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(!model.data(model.index(1, 1), Qt::CheckStateRole).isValid());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Unticking emits one dataChanged and leaves the other row ticked.
    QVERIFY(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(changed.size(), 1);
    QVERIFY(!model.isChecked(1));
    QVERIFY(model.isChecked(0));
    // Neither a check state outside column 0 nor an edit of the text is accepted.
    QVERIFY(!model.setData(model.index(1, 1), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(!model.setData(model.index(1, 0), QStringLiteral("text"), Qt::EditRole));
}

void ResultsModelTest::removeAndClearKeepOrderAndColumns() {
    ResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.reset(true, true);
    const auto p = model.table().addPath("/a.csv");
    for (int i = 0; i < 6; ++i)
        model.table().appendRow(p, static_cast<std::uint64_t>(i + 1), "line " + std::to_string(i));
    model.publish();
    model.setData(model.index(4, 0), Qt::Unchecked, Qt::CheckStateRole);
    // The duplicate 3 and the out-of-range 99 have no effect. Only rows 0 and 3 go, and the rest
    // keep their order.
    model.removeRows({3, 0, 3, 99});
    QCOMPARE(model.rowCount(), 4);
    QStringList left;
    for (int r = 0; r < model.rowCount(); ++r)
        left << model.cellText(r, 2);
    QCOMPARE(left, (QStringList{"line 1", "line 2", "line 4", "line 5"}));
    QVERIFY(!model.isChecked(2)); // the unticked row kept its state as it moved up
    QVERIFY(model.isChecked(3));
    // Clearing removes the rows but keeps the three columns and their headers.
    model.clearRows();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Line contents"));
}

QTEST_MAIN(ResultsModelTest)
#include "ResultsModelTest.moc"
