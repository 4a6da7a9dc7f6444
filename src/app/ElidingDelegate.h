#pragma once

#include <QStyledItemDelegate>

class QFontMetrics;

// Draws cells cut to their column's width: a path loses the middle of its folder part first, so that
// the file name stays in view; other text is cut at the end. User-interface thread.
class ElidingDelegate : public QStyledItemDelegate {
public:
    // The first pathColumns columns (from 0) hold paths.
    explicit ElidingDelegate(int pathColumns, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), m_pathColumns(pathColumns) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The path cut to width pixels: the folder part cut in the middle while the file name fits,
    // otherwise the path cut at its start, which keeps as much of the file name as fits.
    static QString elidePath(const QString& path, const QFontMetrics& metrics, int width);

private:
    int m_pathColumns;
};
