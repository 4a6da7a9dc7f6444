#pragma once

#include <QPersistentModelIndex>
#include <QTableView>

class QAbstractTableModel;

// The results list's table view: whole rows selected, one at a time, each row the same height, with
// no row header shown. Because every row has the same height, the view places, paints and hit-tests
// rows by arithmetic alone and keeps nothing per row: a table view's row header holds a record for
// every row (44 MB for five million rows, grown page by page on this thread while a search fills
// the list). The row header is given a model without rows and stays hidden; the columns keep the
// table's own header. The horizontal scroll is per pixel; the vertical one follows the view's
// scroll mode. User-interface thread.
class ResultsView : public QTableView {
    Q_OBJECT
public:
    explicit ResultsView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    int sizeHintForColumn(int column) const override;

    // The rows' geometry, in place of the table view's (which asks the row header).
    int rowAt(int y) const;                    // -1 below the last row
    int rowViewportPosition(int row) const;    // the row's top in the viewport
    int rowHeight(int = 0) const { return m_rowHeight; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    bool viewportEvent(QEvent* event) override;

protected slots:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    int rowCount() const;
    int rowsInViewport() const; // whole rows that fit, at least 1
    void setVerticalTop(long long pixels, bool roundUp);
    int shownColumn(int visual, int step) const; // the first shown column from visual on, or -1

    QAbstractTableModel* m_noRows;  // what the row header is given
    int m_rowHeight;
    int m_shownOffset = 0;          // the vertical offset the viewport is drawn at
    QPersistentModelIndex m_hover;  // the cell under the mouse
    bool m_inGeometry = false;
};
