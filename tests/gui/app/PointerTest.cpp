// Pointer feedback (hand over push buttons unless busy, the start/stop button always), the reorder
// drag of the file list, and columns widened past the window's edge.

#include "FileListEntries.h"
#include "WindowHarness.h"

#include "filelist/FileListModel.h"
#include "results/ResultsModel.h"
#include "services/BusyPointer.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>

namespace {

// Checks the pointer shapes shown by the main window, the reorder drag of the file list ListView1,
// and header resizing. Mouse events are built by send() and delivered through sendEvent to the
// view's viewport, so their effect can be checked on the very next line. init() opens a fresh
// WindowHarness for each test. cleanup() requires that no test raised a dialog. The private
// helpers turn row numbers into viewport points and press, move and release the left button there.
void send(QWidget* target, QEvent::Type type, QPoint position, Qt::MouseButtons held) {
    // Presses and releases carry the button that changed, and moves carry NoButton. held is the
    // set of buttons still down after the event, which is why release passes NoButton.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, position, target->mapToGlobal(position), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

class PointerTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void handOverButtonsUnlessBusy();
    void dragExchangesTexts_data();
    void dragExchangesTexts();
    void dragPointerWhileTheButtonIsHeld();
    void dragScrollsNearTheListsEdges();
    void columnsWidenPastTheWindowsEdge();

private:
    // Gives the centre of the row's visual rectangle in viewport coordinates, the same system the
    // press, move and release helpers use.
    QPoint rowPoint(int row) const { return m_view->visualRect(m_view->model()->index(row, 0)).center(); }
    void press(QPoint at) { send(m_view->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton); }
    void moveTo(QPoint at) { send(m_view->viewport(), QEvent::MouseMove, at, Qt::LeftButton); }
    void release(QPoint at) { send(m_view->viewport(), QEvent::MouseButtonRelease, at, Qt::NoButton); }
    // Pressing and releasing on one point selects the row, which makes it the entry a later drag
    // carries.
    void clickRow(int row) {
        press(rowPoint(row));
        release(rowPoint(row));
    }

    std::unique_ptr<WindowHarness> h;
    QTreeView* m_view = nullptr;
};

// A new harness for each test keeps list contents, selection and cursor state from leaking between
// tests.
void PointerTest::init() {
    h = std::make_unique<WindowHarness>();
    h->open();
    m_view = h->find<QTreeView>("ListView1");
}

void PointerTest::cleanup() {
    QVERIFY(h->dialogs.calls.isEmpty());
    h.reset();
}

void PointerTest::handOverButtonsUnlessBusy() {
    auto* results = h->find<QTableView>("ListView2");
    // The order is buttons 7, 13 and 1, the results viewport, the file list viewport, the Frame1
    // group box and the window.
    const auto shapes = [&] {
        return QList<Qt::CursorShape>{
            h->button(7)->cursor().shape(),       h->button(13)->cursor().shape(),
            h->button(1)->cursor().shape(),       results->viewport()->cursor().shape(),
            m_view->viewport()->cursor().shape(), h->find<QGroupBox>("Frame1")->cursor().shape(),
            h->window->cursor().shape()};
    };
    const auto hand = Qt::PointingHandCursor, arrow = Qt::ArrowCursor, wait = Qt::WaitCursor;
    QCOMPARE(shapes(), (QList<Qt::CursorShape>{hand, hand, hand, arrow, arrow, arrow, arrow}));
    h->window->busyPointer().begin();
    // Busy: the hourglass everywhere except over the start/stop button.
    QCOMPARE(shapes(), (QList<Qt::CursorShape>{wait, wait, hand, wait, wait, wait, wait}));
    QCOMPARE(h->find<QLineEdit>("Text1")->cursor().shape(), wait);
    h->window->busyPointer().end();
    // end() brings back exactly the shapes seen before begin().
    QCOMPARE(shapes(), (QList<Qt::CursorShape>{hand, hand, hand, arrow, arrow, arrow, arrow}));
}

void PointerTest::dragExchangesTexts_data() {
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<int>("clicked"); // -1: nothing clicked before the press
    QTest::addColumn<QList<int>>("moves");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("selected");
    // Each move exchanges the dragged text with the entry under the pointer, and the selection
    // follows it. For "slow drag", a,b,c,d with a dragged over rows 1, 2 and 3 becomes b,a,c,d,
    // then b,c,a,d, then b,c,d,a. A jump from 0 to 3 exchanges only those two entries.
    QTest::newRow("down one") << QStringList{"a", "b", "c"} << 1 << QList<int>{2} << QStringList{"a", "c", "b"} << 2;
    QTest::newRow("down and back") << QStringList{"a", "b", "c"} << 1 << QList<int>{2, 1} << QStringList{"a", "b", "c"}
                                   << 1;
    QTest::newRow("jump exchanges two only")
        << QStringList{"a", "b", "c", "d"} << 0 << QList<int>{3} << QStringList{"d", "b", "c", "a"} << 3;
    QTest::newRow("slow drag carries the text")
        << QStringList{"a", "b", "c", "d"} << 0 << QList<int>{1, 2, 3} << QStringList{"b", "c", "d", "a"} << 3;
    // An entry with the same text is not exchanged, so the selection stays put. In "equal then
    // other", the x at row 2 skips the x at row 0 and is then exchanged with the a at row 1.
    QTest::newRow("equal texts stay") << QStringList{"x", "a", "x"} << 0 << QList<int>{2} << QStringList{"x", "a", "x"}
                                      << 0;
    QTest::newRow("equal then other") << QStringList{"x", "a", "x"} << 2 << QList<int>{0, 1}
                                      << QStringList{"x", "x", "a"} << 1;
    // With nothing selected there is nothing to drag, so the moves change nothing.
    QTest::newRow("nothing clicked yet") << QStringList{"a", "b", "c"} << -1 << QList<int>{0, 2}
                                         << QStringList{"a", "b", "c"} << -1;
}

void PointerTest::dragExchangesTexts() {
    QFETCH(QStringList, list);
    QFETCH(int, clicked);
    QFETCH(QList<int>, moves);
    QFETCH(QStringList, expected);
    QFETCH(int, selected);
    FileListModel& model = h->window->fileListModel();
    model.append(list);
    // Without a pressed button, moving over the list changes nothing.
    send(m_view->viewport(), QEvent::MouseMove, rowPoint(list.size() - 1), Qt::NoButton);
    if (clicked >= 0)
        clickRow(clicked);
    // The press itself need not be on an entry: the entry clicked last is dragged.
    const QPoint empty(5, m_view->viewport()->height() - 3);
    QVERIFY(!m_view->indexAt(empty).isValid());
    press(empty);
    for (int row : moves)
        moveTo(rowPoint(row));
    QCOMPARE(entries(model), expected);
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    // -1 stands for an empty selection, matching the data's "selected" column.
    QCOMPARE(rows.isEmpty() ? -1 : rows.first().row(), selected);
    // The release goes to the last row moved over, where the pointer already is.
    release(rowPoint(moves.last()));
    // Released: moving changes nothing more.
    send(m_view->viewport(), QEvent::MouseMove, rowPoint(0), Qt::NoButton);
    QCOMPARE(entries(model), expected);
}

void PointerTest::dragPointerWhileTheButtonIsHeld() {
    h->window->fileListModel().append(QStringList{"a", "b"});
    press(rowPoint(0));
    // Pressing shows the drag pointer at once, before any move.
    QCOMPARE(m_view->viewport()->cursor().shape(), Qt::DragMoveCursor);
    release(rowPoint(0));
    QCOMPARE(m_view->viewport()->cursor().shape(), Qt::ArrowCursor);

    // A release that never reached the list (a dialog took the pointer): the next move without a
    // button ends the drag instead of reordering the list under a hovering pointer. Such moves reach
    // the list where it tracks the pointer (styles with hover effects).
    m_view->viewport()->setMouseTracking(true);
    press(rowPoint(0));
    // This buttonless move ends the drag, so the held-button move that follows exchanges nothing.
    send(m_view->viewport(), QEvent::MouseMove, rowPoint(1), Qt::NoButton);
    send(m_view->viewport(), QEvent::MouseMove, rowPoint(1), Qt::LeftButton);
    QCOMPARE(entries(h->window->fileListModel()), (QStringList{"a", "b"}));
    QCOMPARE(m_view->viewport()->cursor().shape(), Qt::ArrowCursor);

    // The program folder's drag.ico is used when present.
    WindowHarness custom;
    QVERIFY(QDir().mkpath(custom.programFolder));
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    // save returns false when no ICO writer is available, and the PNG encoding is then written
    // under the same name.
    QVERIFY(image.save(custom.programFolder + QStringLiteral("/drag.ico"), "ICO") ||
            image.save(custom.programFolder + QStringLiteral("/drag.ico"), "PNG"));
    custom.open();
    custom.window->fileListModel().append(QStringList{"a"});
    auto* view = custom.find<QTreeView>("ListView1");
    const QPoint at = view->visualRect(view->model()->index(0, 0)).center();
    send(view->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
    // BitmapCursor shows that the pointer was built from the image file rather than taken from the
    // standard shapes.
    QCOMPARE(view->viewport()->cursor().shape(), Qt::BitmapCursor);
    send(view->viewport(), QEvent::MouseButtonRelease, at, Qt::NoButton);
    QCOMPARE(view->viewport()->cursor().shape(), Qt::ArrowCursor);
}

void PointerTest::dragScrollsNearTheListsEdges() {
    FileListModel& model = h->window->fileListModel();
    QStringList list;
    for (int i = 0; i < 200; ++i)
        list << QStringLiteral("/data/file%1.csv").arg(i, 3, 10, QLatin1Char('0'));
    model.append(list);
    m_view->scrollTo(model.index(100), QAbstractItemView::PositionAtTop);
    const int top = m_view->indexAt(QPoint(5, 1)).row();
    // Rows above the top one exist but are out of view, so scrolling up can be observed.
    QVERIFY(top > 50);
    const auto visible = [&](int row) {
        const QRect rect = m_view->visualRect(model.index(row));
        // A row counts only when it lies wholly inside the viewport.
        return rect.top() >= 0 && rect.bottom() < m_view->viewport()->height();
    };
    QVERIFY(!visible(top - 1));

    // Onto the top entry: the one above it scrolls into view.
    clickRow(top + 1);
    press(rowPoint(top + 1));
    moveTo(rowPoint(top));
    QVERIFY(visible(top - 1));
    // The dragged text now sits on the top row, exchanged one step up.
    QCOMPARE(model.entryAt(top), list[top + 1]);

    // In the middle nothing scrolls.
    const int middle = m_view->indexAt(QPoint(5, m_view->viewport()->height() / 2)).row();
    const int before = m_view->verticalScrollBar()->value();
    moveTo(rowPoint(middle));
    QCOMPARE(m_view->verticalScrollBar()->value(), before);
    // The slow drag carried the same text down to the middle row.
    QCOMPARE(model.entryAt(middle), list[top + 1]);

    // Onto the bottom entry: the one below it scrolls into view.
    const int bottom = m_view->indexAt(QPoint(5, m_view->viewport()->height() - 2)).row();
    QVERIFY(!visible(bottom + 1));
    moveTo(rowPoint(bottom));
    QVERIFY(visible(bottom + 1));
    QCOMPARE(model.entryAt(bottom), list[top + 1]);
    // Releasing ends the drag and leaves the reordered list in place.
    release(rowPoint(bottom));
}

void PointerTest::columnsWidenPastTheWindowsEdge() {
    h->window->fileListModel().append(QStringLiteral("/a/very/long/path/that/goes/on.csv"));
    ResultsModel& results = h->window->resultsModel();
    // One result row with the long path gives the results table a first column to widen.
    results.table().appendRow(results.table().addPath("/a/very/long/path/that/goes/on.csv"), 1, {});
    // publish() puts the pending row into the view.
    results.publish();
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(m_view), static_cast<QAbstractItemView*>(h->find<QTableView>("ListView2"))}) {
        QHeaderView* header = view == m_view ? m_view->header() : h->find<QTableView>("ListView2")->horizontalHeader();
        // Only an interactive section lets a drag on its edge resize it.
        QCOMPARE(header->sectionResizeMode(0), QHeaderView::Interactive);
        // Drag the column's right edge far to the right, as the user would.
        const int edge = header->sectionSize(0) - 1;
        const int y = header->height() / 2;
        QWidget* target = header->viewport();
        send(target, QEvent::MouseButtonPress, QPoint(edge, y), Qt::LeftButton);
        // Moving 1500 pixels right puts the edge far past any viewport width used here.
        send(target, QEvent::MouseMove, QPoint(edge + 1500, y), Qt::LeftButton);
        send(target, QEvent::MouseButtonRelease, QPoint(edge + 1500, y), Qt::NoButton);
        QVERIFY2(header->sectionSize(0) > view->viewport()->width(), qPrintable(view->objectName()));
        // The scroll bar's range may only be updated through the event loop, hence the retrying
        // check.
        QTRY_VERIFY2(view->horizontalScrollBar()->maximum() > 0, qPrintable(view->objectName()));
    }
}

QTEST_MAIN(PointerTest)
#include "PointerTest.moc"
