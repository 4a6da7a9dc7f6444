// The results view after many rows have gone: a fresh row header that keeps the list's look (hidden,
// every row the same height), and rows shown again at once.

#include "app/ResultsView.h"
#include "results/ResultsModel.h"

#include <QHeaderView>
#include <QPointer>
#include <QTest>

class ResultsViewTest : public QObject {
    Q_OBJECT
private slots:
    void clearingManyRowsGivesAFreshRowHeader_data();
    void clearingManyRowsGivesAFreshRowHeader();
};

namespace {

void addRows(ResultsModel& model, int count) {
    const auto path = model.table().addPath("/r.csv");
    for (int i = 0; i < count; ++i)
        model.table().appendRow(path, static_cast<std::uint64_t>(i + 1), "row");
    model.publish();
}

} // namespace

void ResultsViewTest::clearingManyRowsGivesAFreshRowHeader_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("newSearch"); // the rows go with a new search rather than "Clear Results"
    QTest::addColumn<bool>("fresh");
    QTest::newRow("few rows cleared") << 100 << false << false;
    QTest::newRow("many rows cleared") << 100000 << false << true;
    QTest::newRow("many rows, new search") << 100000 << true << true;
}

void ResultsViewTest::clearingManyRowsGivesAFreshRowHeader() {
    QFETCH(int, rows);
    QFETCH(bool, newSearch);
    QFETCH(bool, fresh);
    ResultsModel model;
    model.reset(true, true);
    ResultsView view;
    view.setModel(&model);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const int rowHeight = view.verticalHeader()->defaultSectionSize();
    addRows(model, rows);
    view.scrollToBottom();
    QCOMPARE(view.rowViewportPosition(rows - 1) - view.rowViewportPosition(rows - 2), rowHeight);

    const QPointer<QHeaderView> old = view.verticalHeader();
    if (newSearch)
        model.reset(false, true);
    else
        model.clearRows();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(old.isNull(), fresh); // gone at once, and what it held with it
    QCOMPARE(view.verticalHeader() != old.data(), fresh);
    QHeaderView* header = view.verticalHeader();
    QVERIFY(header->isHidden());
    QCOMPARE(header->count(), 0);
    QCOMPARE(header->defaultSectionSize(), rowHeight);

    addRows(model, 3);
    QCOMPARE(header->count(), 3);
    QCOMPARE(header->sectionResizeMode(1), QHeaderView::Fixed);
    QCOMPARE(view.rowViewportPosition(2) - view.rowViewportPosition(0), 2 * rowHeight);
    QCOMPARE(view.rowHeight(1), rowHeight);
}

QTEST_MAIN(ResultsViewTest)
#include "ResultsViewTest.moc"
