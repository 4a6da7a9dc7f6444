// The results view places rows by arithmetic, with a row header that holds no rows: rows land where
// the mouse, the keyboard and the scroll bar expect them, are painted there, and come and go with
// the model.

#include "app/ResultsView.h"
#include "results/ResultsModel.h"

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTest>

class ResultsViewTest : public QObject {
    Q_OBJECT
private slots:
    void rowsPlacedWithoutARowHeader_data();
    void rowsPlacedWithoutARowHeader();
    void keysMoveTheCurrentRow_data();
    void keysMoveTheCurrentRow();
    void rowsPaintedAsByATableView_data();
    void rowsPaintedAsByATableView();
};

namespace {

void addRows(ResultsModel& model, int count) {
    const auto path = model.table().addPath("/r.csv");
    for (int i = 0; i < count; ++i)
        model.table().appendRow(path, static_cast<std::uint64_t>(i + 1), "row");
    model.publish();
}

struct OpenView : ResultsView {
    using ResultsView::visualRegionForSelection;
};

struct Shown {
    ResultsModel model;
    OpenView view;

    explicit Shown(int rows) {
        model.reset(true, true);
        view.setModel(&model);
        view.setShowGrid(false); // as the window shows it
        view.resize(400, 300);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qFatal("the view was not shown");
        addRows(model, rows);
        QCoreApplication::processEvents(); // the view lays out the new rows
    }
};

} // namespace

void ResultsViewTest::rowsPlacedWithoutARowHeader_data() {
    QTest::addColumn<bool>("perPixel");
    QTest::newRow("scroll per row") << false;
    QTest::newRow("scroll per pixel") << true;
}

void ResultsViewTest::rowsPlacedWithoutARowHeader() {
    QFETCH(bool, perPixel);
    const int rows = 100000;
    Shown s(rows);
    OpenView& view = s.view;
    view.setVerticalScrollMode(perPixel ? QAbstractItemView::ScrollPerPixel : QAbstractItemView::ScrollPerItem);
    QCoreApplication::processEvents();
    QCOMPARE(view.verticalHeader()->count(), 0); // nothing kept per row
    const int h = view.rowHeight();
    QVERIFY(h > 0);
    QCOMPARE(view.verticalHeader()->defaultSectionSize(), h);
    const int shown = view.viewport()->height() / h;

    // The scroll bar spans all rows; its end shows the last row whole at the bottom.
    view.scrollToBottom();
    const QRect lastRow = view.visualRect(s.model.index(rows - 1, 1));
    QVERIFY(lastRow.bottom() < view.viewport()->height());
    QVERIFY(lastRow.bottom() + h >= view.viewport()->height());
    QCOMPARE(view.indexAt(lastRow.center()), s.model.index(rows - 1, 1));
    QCOMPARE(view.rowAt(lastRow.center().y()), rows - 1);
    QCOMPARE(view.rowAt(lastRow.bottom() + h), -1); // below the rows
    QCOMPARE(view.rowViewportPosition(rows - 1) - view.rowViewportPosition(rows - 2), h);

    // Scrolled to a row in the middle: it is at the top, and a click there selects it.
    const int middle = rows / 2;
    view.scrollTo(s.model.index(middle, 0), QAbstractItemView::PositionAtTop);
    QCOMPARE(view.rowViewportPosition(middle), 0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(s.model.index(middle + 2, 1)).center());
    QCOMPARE(view.selectionModel()->selectedRows(), QModelIndexList{s.model.index(middle + 2, 0)});
    QCOMPARE(view.currentIndex().row(), middle + 2);
    // Making an earlier row visible brings it to the top; a later one to the bottom.
    view.scrollTo(s.model.index(middle - 10, 0));
    QCOMPARE(view.rowViewportPosition(middle - 10), 0);
    view.scrollTo(s.model.index(middle + 10, 0));
    QVERIFY(view.rowViewportPosition(middle + 10) + h <= view.viewport()->height());
    QVERIFY(view.rowViewportPosition(middle + 10) + 2 * h > view.viewport()->height()); // no further than needed
    QCOMPARE(view.rowAt(0), middle + 11 - shown);

    // A selection far out of view marks no area of the viewport; one in view marks its row.
    QVERIFY(view.visualRegionForSelection(QItemSelection(s.model.index(0, 0), s.model.index(0, 1))).isEmpty());
    const QRect selectedRow = view.visualRegionForSelection(view.selectionModel()->selection()).boundingRect();
    QCOMPARE(selectedRow.top(), view.rowViewportPosition(middle + 2));
    QCOMPARE(selectedRow.height(), h);

    // The rows gone and new ones in: shown from the top again.
    s.model.clearRows();
    QCoreApplication::processEvents();
    QCOMPARE(view.verticalScrollBar()->maximum(), 0);
    QVERIFY(!view.indexAt(QPoint(5, 5)).isValid());
    addRows(s.model, 3);
    QCoreApplication::processEvents();
    QCOMPARE(view.indexAt(QPoint(5, h + 2)), s.model.index(1, 0));
    QCOMPARE(view.rowViewportPosition(2) - view.rowViewportPosition(0), 2 * h);
    QCOMPARE(view.verticalHeader()->count(), 0);
}

void ResultsViewTest::keysMoveTheCurrentRow_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("control");
    // The current row after the key, from row 50; -1 for the last row, -2 for a page further.
    QTest::addColumn<int>("expected");
    QTest::newRow("down") << int(Qt::Key_Down) << false << 51;
    QTest::newRow("up") << int(Qt::Key_Up) << false << 49;
    QTest::newRow("page down") << int(Qt::Key_PageDown) << false << -2;
    QTest::newRow("control end") << int(Qt::Key_End) << true << -1;
    QTest::newRow("control home") << int(Qt::Key_Home) << true << 0;
}

void ResultsViewTest::keysMoveTheCurrentRow() {
    QFETCH(int, key);
    QFETCH(bool, control);
    QFETCH(int, expected);
    const int rows = 1000;
    Shown s(rows);
    ResultsView& view = s.view;
    if (expected == -2)
        expected = 50 + view.viewport()->height() / view.rowHeight();
    else if (expected == -1)
        expected = rows - 1;
    view.setFocus();
    view.selectRow(50);
    QTest::keyClick(&view, static_cast<Qt::Key>(key), control ? Qt::ControlModifier : Qt::NoModifier);
    QCOMPARE(view.currentIndex().row(), expected);
    QCOMPARE(view.selectionModel()->selectedRows().size(), 1);
    QCOMPARE(view.selectionModel()->selectedRows().first().row(), expected);
    // The new current row is in view.
    const QRect cell = view.visualRect(view.currentIndex());
    QVERIFY(cell.top() >= 0);
    QVERIFY(cell.bottom() < view.viewport()->height());
}

void ResultsViewTest::rowsPaintedAsByATableView_data() {
    QTest::addColumn<bool>("grid");
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("no grid, as in the window") << false << false;
    QTest::newRow("grid") << true << false;
    QTest::newRow("right to left, grid") << true << true;
}

// Pixel for pixel what a table view with a (hidden) row header draws for the same rows, scrolled to the same
// place, with a row selected and alternating colours.
void ResultsViewTest::rowsPaintedAsByATableView() {
    QFETCH(bool, grid);
    QFETCH(bool, rightToLeft);
    Shown s(50);
    QTableView table;
    table.setModel(&s.model);
    table.setSelectionModel(s.view.selectionModel());
    table.verticalHeader()->hide();
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table.verticalHeader()->setDefaultSectionSize(s.view.rowHeight());
    table.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table.resize(s.view.size());
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    for (QTableView* view : {static_cast<QTableView*>(&s.view), &table}) {
        view->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        view->setShowGrid(grid);
        view->setAlternatingRowColors(true);
        view->horizontalHeader()->resizeSection(1, 60);
        view->scrollTo(s.model.index(7, 0), QAbstractItemView::PositionAtTop);
    }
    s.view.selectionModel()->select(s.model.index(9, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCoreApplication::processEvents();
    QCOMPARE(s.view.viewport()->geometry(), table.viewport()->geometry());
    // The whole list: the header of columns, the scroll bars and no corner button.
    QImage ours(s.view.size(), QImage::Format_ARGB32);
    QImage theirs(ours.size(), QImage::Format_ARGB32);
    s.view.render(&ours);
    table.render(&theirs);
    QVERIFY(ours == theirs);
    // The selection shows: a blank spot of the last column (past its text) differs from the one two
    // rows up, which has the same alternating colour.
    const QRect cell = s.view.visualRect(s.model.index(9, 2));
    const QPoint blank = s.view.viewport()->geometry().topLeft() +
                         QPoint(rightToLeft ? cell.left() + 2 : cell.right() - 2, cell.center().y());
    QVERIFY(ours.pixelColor(blank) != ours.pixelColor(blank - QPoint(0, 2 * s.view.rowHeight())));
}

QTEST_MAIN(ResultsViewTest)
#include "ResultsViewTest.moc"
