/*
 * A table view that lays out its rows itself at one fixed height instead of keeping a size for
 * each row in a row header. The row header is given an empty model, so row positions, hit tests,
 * scroll ranges, cursor moves, selection regions and painting are worked out from m_rowHeight and
 * the row count. Because the header no longer sees row changes, setModel and rowsInserted schedule
 * layouts themselves. updateGeometries sets the scroll ranges, and verticalOffset turns the bar's
 * value into pixels in either scroll mode for scrollTo, scrollContentsBy and paintEvent.
 * viewportEvent keeps the hovered cell that paintEvent draws.
 */
#include "app/ResultsView.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QHoverEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace {

// What the row header is given in place of the results: it then keeps no record per row.
class NoRows : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // No rows and no columns, so the row header it is given has no sections to size or keep.
    int rowCount(const QModelIndex&) const override { return 0; }
    int columnCount(const QModelIndex&) const override { return 0; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
};

// Rows a width-to-contents pass looks at, as the table view's default.
constexpr int kRowsForColumnWidth = 1000;

} // namespace

// The row height is fixed when the view is built: the font height plus 6, so a 17-pixel font
// height gives 23-pixel rows.
ResultsView::ResultsView(QWidget* parent)
    : QTableView(parent), m_noRows(new NoRows(this)), m_rowHeight(fontMetrics().height() + 6) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are chosen whole, so Tab and Shift+Tab move on to the next control as in file managers.
    setTabKeyNavigation(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setModel(m_noRows);
    // For whoever asks the row header the height of a row.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    // The corner button between the two headers: the table view hides it while laying out, which this
    // view does itself; with no row header there is no corner.
    for (QAbstractButton* corner : findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        corner->hide();
}

void ResultsView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    // Runs after the base call because that call puts the results model on the header again.
    verticalHeader()->setModel(m_noRows); // the table view hands it the model too
    if (model) {
        // The table view learns of row changes from its row header, which no longer sees them.
        const auto layOut = &ResultsView::scheduleDelayedItemsLayout;
        // UniqueConnection keeps a second setModel with the same model from connecting the same
        // signal twice.
        connect(model, &QAbstractItemModel::rowsRemoved, this, layOut, Qt::UniqueConnection);
        connect(model, &QAbstractItemModel::layoutChanged, this, layOut, Qt::UniqueConnection);
        connect(model, &QAbstractItemModel::modelReset, this, layOut, Qt::UniqueConnection);
    }
}

// Rows under the root index; with no model there are none, and the methods below rely on that to
// stop early.
int ResultsView::rowCount() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

// Whole rows that fit, at least one: a 100-pixel viewport with 23-pixel rows gives 4. moveCursor
// uses this as its page.
int ResultsView::rowsInViewport() const {
    return std::max(1, viewport()->height() / m_rowHeight);
}

// In per-item mode the bar counts rows, so its value becomes pixels: a value of 10 with 23-pixel
// rows is 230. In per-pixel mode the value is used as it is.
int ResultsView::verticalOffset() const {
    const int value = verticalScrollBar()->value();
    return verticalScrollMode() == ScrollPerItem ? value * m_rowHeight : value;
}

int ResultsView::rowAt(int y) const {
    // Added in long long so that y plus a large offset cannot overflow. Division truncates toward
    // zero, so y plus offset of -10 would still give row 0; the separate sign check turns that
    // into -1. Example: y 50, offset 230, 23-pixel rows gives 280 / 23, which is row 12.
    const long long row = (static_cast<long long>(y) + verticalOffset()) / m_rowHeight;
    return y + verticalOffset() >= 0 && row < rowCount() ? static_cast<int>(row) : -1;
}

// A row's top in viewport pixels, clamped so that rows far off screen in a huge list give INT_MIN
// or INT_MAX instead of wrapping.
int ResultsView::rowViewportPosition(int row) const {
    const long long y = static_cast<long long>(row) * m_rowHeight - verticalOffset();
    return static_cast<int>(std::clamp<long long>(y, INT_MIN, INT_MAX));
}

// An index from another model, another parent or a hidden column has no rectangle. Otherwise the
// grid line takes one pixel off the width and the height.
QRect ResultsView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
        isColumnHidden(index.column()))
        return {};
    const int grid = showGrid() ? 1 : 0;
    return {columnViewportPosition(index.column()), rowViewportPosition(index.row()), columnWidth(index.column()) - grid,
            m_rowHeight - grid};
}

QModelIndex ResultsView::indexAt(const QPoint& point) const {
    const int row = rowAt(point.y());
    const int column = columnAt(point.x());
    // With no model rowCount is 0, so rowAt gives -1 and model() is never called.
    return row >= 0 && column >= 0 ? model()->index(row, column, rootIndex()) : QModelIndex();
}

// Puts the top of the viewport at the given pixel. In per-item mode the pixels become rows,
// rounded up when a row's bottom must end up whole in view; e.g. 100 pixels with 23-pixel rows is
// 4 rounded down and 5 rounded up. The value is then clamped to the bar's range.
void ResultsView::setVerticalTop(long long pixels, bool roundUp) {
    QScrollBar* bar = verticalScrollBar();
    long long value = pixels;
    if (verticalScrollMode() == ScrollPerItem)
        value = roundUp ? (pixels + m_rowHeight - 1) / m_rowHeight : pixels / m_rowHeight;
    bar->setValue(static_cast<int>(std::clamp<long long>(value, bar->minimum(), bar->maximum())));
}

void ResultsView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
        isColumnHidden(index.column()))
        return;
    // Across: the cell's column into view, as the table view does.
    const int width = viewport()->width();
    const int left = horizontalHeader()->sectionPosition(index.column());
    const int cellWidth = columnWidth(index.column());
    const int shownLeft = horizontalOffset();
    // Across: centre the cell, or align its left edge when it starts left of view or is wider than
    // the viewport, or align its right edge when it ends past the right.
    if (hint == PositionAtCenter)
        horizontalScrollBar()->setValue(left - (width - cellWidth) / 2);
    else if (left < shownLeft || cellWidth > width)
        horizontalScrollBar()->setValue(left);
    else if (left - shownLeft + cellWidth > width)
        horizontalScrollBar()->setValue(left - width + cellWidth);

    // Down: the row.
    const long long top = static_cast<long long>(index.row()) * m_rowHeight;
    const long long shownTop = verticalOffset();
    const int height = viewport()->height();
    // The offset that puts the row's bottom at the viewport's bottom; for the first rows it is
    // negative, and setVerticalTop clamps it to the bar's minimum.
    const long long atBottom = top + m_rowHeight - height;
    switch (hint) {
    case PositionAtTop:
        setVerticalTop(top, false);
        break;
    case PositionAtBottom:
        setVerticalTop(atBottom, true);
        break;
    case PositionAtCenter:
        setVerticalTop(top - (height - m_rowHeight) / 2, false);
        break;
    case EnsureVisible:
        // Scrolls only when the row is not wholly in view: a row above goes to the top and a row
        // below goes to the bottom.
        if (top < shownTop)
            setVerticalTop(top, false);
        else if (top + m_rowHeight > shownTop + height)
            setVerticalTop(atBottom, true);
        break;
    }
    update(index);
}

void ResultsView::updateGeometries() {
    // A call made while this one sets margins, header geometry and ranges returns at once instead
    // of doing the work again.
    if (m_inGeometry)
        return;
    m_inGeometry = true;
    QHeaderView* columns = horizontalHeader();
    int headerHeight = 0;
    // A hidden header takes no room; otherwise it gets its hinted height, kept between its minimum
    // and maximum height.
    if (!columns->isHidden())
        headerHeight = std::min(std::max(columns->minimumHeight(), columns->sizeHint().height()),
                                columns->maximumHeight());
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect area = viewport()->geometry();
    columns->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);

    // The scroll bars, sized as if neither were shown when everything fits without them.
    QSize size = viewport()->size();
    const QSize most = maximumViewportSize();
    const int rows = rowCount();
    const long long length = static_cast<long long>(rows) * m_rowHeight;
    // Example: a 400 by 200 viewport with both bars shown, 415 by 215 at most without them; 10
    // rows of 20 pixels and 380 pixels of columns both fit the larger size, so it is used and
    // neither range calls for a bar.
    if (most.width() >= columns->length() && most.height() >= length)
        size = most;
    int columnsInView = 0;
    // Counts the columns that fit whole, from the last visible one backwards; a step across is
    // then the width shared among them plus one. For example, 3 columns in 400 pixels gives a step
    // of 100.
    for (int visual = columns->count() - 1, used = 0; visual >= 0; --visual) {
        const int logical = columns->logicalIndex(visual);
        if (columns->isSectionHidden(logical))
            continue;
        used += columns->sectionSize(logical);
        if (used > size.width())
            break;
        ++columnsInView;
    }
    QScrollBar* across = horizontalScrollBar();
    across->setPageStep(size.width());
    // When the columns are narrower than the view the maximum comes out negative, and the bar then
    // keeps 0 as its only value.
    across->setRange(0, columns->length() - size.width());
    across->setSingleStep(std::max(size.width() / (std::max(columnsInView, 1) + 1), 2));

    QScrollBar* down = verticalScrollBar();
    const int wholeRows = std::max(1, size.height() / m_rowHeight);
    // Per item, the range ends where the last full page starts: 50 rows with 8 in view gives 0 to
    // 42 and a page of 8. Per pixel, the range is the total height less the viewport, clamped to
    // int for huge row counts.
    if (verticalScrollMode() == ScrollPerItem) {
        down->setRange(0, std::max(0, rows - wholeRows));
        down->setPageStep(wholeRows);
        down->setSingleStep(1);
    } else {
        down->setPageStep(size.height());
        down->setRange(0, static_cast<int>(std::clamp<long long>(length - size.height(), 0, INT_MAX)));
        down->setSingleStep(std::max(size.height() / (wholeRows + 1), 2));
    }
    m_inGeometry = false;
    QAbstractItemView::updateGeometries(); // past the table view's, which sizes rows by the row header
}

// Vertical scrolling is done here from the offset, not from dy. A move taller than the viewport
// repaints it all, because scrolling the pixels would keep nothing of it.
void ResultsView::scrollContentsBy(int dx, int /*dy: read back from the scroll bar*/) {
    if (dx)
        QTableView::scrollContentsBy(dx, 0); // the columns' header follows
    const int top = verticalOffset();
    if (top != m_shownOffset) {
        const long long moved = static_cast<long long>(m_shownOffset) - top;
        m_shownOffset = top;
        if (moved > viewport()->height() || -moved > viewport()->height())
            viewport()->update();
        else
            viewport()->scroll(0, static_cast<int>(moved));
    }
}

void ResultsView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QTableView::rowsInserted(parent, start, end);
    // Inserted rows reach no row header sizes, so a delayed layout brings the scroll ranges up to
    // date.
    scheduleDelayedItemsLayout();
}

// Walks from a visual position by step, +1 or -1, and returns the logical index of the first
// column that is not hidden, or -1 past either end.
int ResultsView::shownColumn(int visual, int step) const {
    const QHeaderView* columns = horizontalHeader();
    for (; visual >= 0 && visual < columns->count(); visual += step) {
        const int logical = columns->logicalIndex(visual);
        if (!columns->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

QModelIndex ResultsView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const int rows = rowCount();
    const QHeaderView* columns = horizontalHeader();
    const int first = shownColumn(0, 1);
    const int last = shownColumn(columns->count() - 1, -1);
    // No rows or no visible column gives an invalid index; with no current cell the cursor goes to
    // row 0 in the first visible column.
    if (rows == 0 || first < 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, first, rootIndex());
    int row = current.row();
    int column = current.column();
    // Left and right swap in right-to-left layouts so that the keys follow the screen.
    if (isRightToLeft()) {
        if (cursorAction == MoveLeft)
            cursorAction = MoveRight;
        else if (cursorAction == MoveRight)
            cursorAction = MoveLeft;
    }
    const int page = rowsInViewport();
    const auto nextColumn = [&](int step) { return shownColumn(columns->visualIndex(column) + step, step); };
    switch (cursorAction) {
    case MoveUp:
        row = std::max(0, row - 1);
        break;
    case MoveDown:
        row = std::min(rows - 1, row + 1);
        break;
    case MovePageUp:
        row = std::max(0, row - page);
        break;
    case MovePageDown:
        row = std::min(rows - 1, row + page);
        break;
    case MoveHome:
        column = first;
        if (modifiers & Qt::ControlModifier)
            row = 0;
        break;
    case MoveEnd:
        column = last;
        if (modifiers & Qt::ControlModifier)
            row = rows - 1;
        break;
    case MoveLeft:
    case MoveRight: {
        const int next = nextColumn(cursorAction == MoveLeft ? -1 : 1);
        // At the edge there is no next column, so the cursor stays in its column.
        column = next >= 0 ? next : column;
        break;
    }
    case MovePrevious: // past the first cell of a row to the last of the one above, the top to the bottom
        if (const int next = nextColumn(-1); next >= 0) {
            column = next;
        } else {
            row = row > 0 ? row - 1 : rows - 1;
            column = last;
        }
        break;
    case MoveNext:
        if (const int next = nextColumn(1); next >= 0) {
            column = next;
        } else {
            // Past the last cell of the last row the cursor wraps to the first row.
            row = row < rows - 1 ? row + 1 : 0;
            column = first;
        }
        break;
    }
    return model()->index(row, column, rootIndex());
}

// Skips ranges under another parent. Each remaining range gives one rectangle for each visible
// column, with its rows clipped to the viewport.
QRegion ResultsView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const QRect shown = viewport()->rect();
    const int grid = showGrid() ? 1 : 0;
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex() || !range.isValid())
            continue;
        // Clipped to the viewport before it becomes a rectangle: a range may span millions of rows.
        const long long top = std::max<long long>(rowViewportPosition(range.top()), shown.top() - 1);
        const long long bottom =
            std::min<long long>(static_cast<long long>(range.bottom() + 1) * m_rowHeight - verticalOffset() - grid,
                                shown.bottom() + 1);
        // The range lies wholly above or below the viewport.
        if (top >= bottom)
            continue;
        for (int column = range.left(); column <= range.right(); ++column) {
            if (isColumnHidden(column))
                continue;
            region += QRect(columnViewportPosition(column), static_cast<int>(top), columnWidth(column) - grid,
                            static_cast<int>(bottom - top));
        }
    }
    return region;
}

// The widest delegate hint over the rows measured, plus one pixel for the grid: -1 with no model
// and 0 with no rows.
int ResultsView::sizeHintForColumn(int column) const {
    const int rows = rowCount();
    if (!model() || rows == 0)
        return model() ? 0 : -1;
    ensurePolished();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The rows in view, or the first ones when none is.
    int first = std::max(0, rowAt(0));
    int last = rowAt(viewport()->height() - 1);
    // When the rows end before the viewport's bottom, or the view is hidden, up to 1000 rows are
    // measured from the first: with 5 rows that is rows 0 to 4.
    if (last < 0 || !isVisible())
        last = std::min(rows - 1, first + kRowsForColumnWidth - 1);
    int hint = 0;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, column, rootIndex());
        hint = std::max(hint, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    return showGrid() ? hint + 1 : hint;
}

bool ResultsView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // The hovered cell is kept here because this view paints its own cells; a point off the
        // rows gives an invalid index, which clears the hover.
        m_hover = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        m_hover = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}

// Paints only the cells that meet the dirty area and sets each cell's style state itself, since
// the base painting is not called.
void ResultsView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int rows = rowCount();
    const QHeaderView* columns = horizontalHeader();
    if (rows == 0 || columns->count() == 0)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int grid = showGrid() ? 1 : 0;
    const QModelIndex current = currentIndex();
    const bool focus = hasFocus() || viewport()->hasFocus();
    const QItemSelectionModel* selection = selectionModel();
    const long long offset = verticalOffset();
    // What needs painting, within the rows and columns: no grid lines past them.
    QRect dirty = event->rect();
    // Where the columns end in viewport pixels; right to left, they end toward the left side.
    const int columnsEnd = columns->length() - columns->offset();
    if (isRightToLeft())
        dirty.setLeft(std::max(dirty.left(), viewport()->width() - columnsEnd));
    else
        dirty.setRight(std::min(dirty.right(), columnsEnd - 1));
    // The bottom is cut to the last row's last pixel; when the offset is past every row the
    // rectangle becomes invalid and nothing is drawn.
    dirty.setBottom(static_cast<int>(std::min<long long>(dirty.bottom(), static_cast<long long>(rows) * m_rowHeight - offset - 1)));
    if (!dirty.isValid())
        return;
    // Example: offset 230, dirty top 0 and bottom 99, 23-pixel rows gives 230 / 23 = 10 to 329 /
    // 23 = 14, so rows 10 to 14.
    const int firstRow = static_cast<int>(std::max<long long>(0, (offset + dirty.top()) / m_rowHeight));
    const int lastRow = static_cast<int>(std::min<long long>(rows - 1, (offset + dirty.bottom()) / m_rowHeight));
    int left = columns->visualIndexAt(isRightToLeft() ? dirty.right() : dirty.left());
    int right = columns->visualIndexAt(isRightToLeft() ? dirty.left() : dirty.right());
    // visualIndexAt gives -1 outside the columns, so the range widens to the first or last visual
    // column.
    if (left < 0)
        left = 0;
    if (right < 0)
        right = columns->count() - 1;
    for (int row = firstRow; row <= lastRow; ++row) {
        const int y = rowViewportPosition(row);
        for (int visual = left; visual <= right; ++visual) {
            const int column = columns->logicalIndex(visual);
            if (columns->isSectionHidden(column))
                continue;
            const QModelIndex index = model()->index(row, column, rootIndex());
            QStyleOptionViewItem cell = option;
            // Right to left, the grid line is a cell's left edge.
            const int gridLeft = grid && isRightToLeft() ? 1 : 0;
            cell.rect = QRect(columnViewportPosition(column) + gridLeft, y, columnWidth(column) - grid, m_rowHeight - grid);
            if (alternatingRowColors() && (row & 1))
                cell.features |= QStyleOptionViewItem::Alternate;
            if (selection && selection->isSelected(index))
                cell.state |= QStyle::State_Selected;
            if (index == m_hover)
                cell.state |= QStyle::State_MouseOver;
            // Item flags are read only while the view itself is enabled; a disabled item is drawn
            // with the disabled colour group.
            if (cell.state & QStyle::State_Enabled) {
                const bool enabled = model()->flags(index) & Qt::ItemIsEnabled;
                if (!enabled)
                    cell.state &= ~QStyle::State_Enabled;
                cell.palette.setCurrentColorGroup(enabled ? QPalette::Normal : QPalette::Disabled);
            }
            if (focus && index == current)
                cell.state |= QStyle::State_HasFocus;
            // The row panel is drawn first and the delegate paints over it.
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &cell, &painter, this);
            itemDelegateForIndex(index)->paint(&painter, cell, index);
        }
    }
    // One line along each painted row's bottom pixel, and one along each visible column's right
    // edge (its left edge right to left), each kept within the dirty area.
    if (grid) {
        painter.setPen(QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this))));
        for (int row = firstRow; row <= lastRow; ++row) {
            const int y = rowViewportPosition(row) + m_rowHeight - 1;
            painter.drawLine(dirty.left(), y, dirty.right(), y);
        }
        for (int visual = left; visual <= right; ++visual) {
            const int column = columns->logicalIndex(visual);
            if (!columns->isSectionHidden(column)) {
                const int x = columnViewportPosition(column) + (isRightToLeft() ? 0 : columnWidth(column) - 1);
                painter.drawLine(x, dirty.top(), x, dirty.bottom());
            }
        }
    }
}
