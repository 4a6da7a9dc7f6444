#pragma once

#include <QColor>
#include <QList>
#include <QStyledItemDelegate>

#include <utility>

class QFontMetrics;

// Draws cells cut to their column's width: a path loses the middle of its folder part first, so that
// the file name stays in view; other text is cut at the end. A cell whose model gives match ranges
// (ResultsModel::MatchRangesRole) has those pieces of its visible text drawn highlighted; when none of
// them would show, the cell shows the text around the first. A cell of any length is cut to what a
// column can show before any text is laid out.
// User-interface thread.
class ElidingDelegate : public QStyledItemDelegate {
public:
    // The first pathColumns columns (from 0) hold paths.
    explicit ElidingDelegate(int pathColumns, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), m_pathColumns(pathColumns) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The path cut to width pixels: the folder part cut in the middle while the file name fits,
    // otherwise the path cut at its start, which keeps as much of the file name as fits.
    static QString elidePath(const QString& path, const QFontMetrics& metrics, int width);

    // The colours of highlighted matches, on any row and in any palette.
    static QColor matchBackground() { return QColor(0xFF, 0xD2, 0x4A); }
    static QColor matchText() { return QColor(Qt::black); }

    // The ranges (start, length) cut to the first visible characters of a cell's text.
    static QList<std::pair<int, int>> visibleRanges(const QList<std::pair<int, int>>& ranges, int visible);

    // text cut to its first limit UTF-16 units and an ellipsis, when longer.
    static QString cutText(const QString& text, int limit);

    // A cell whose matches all lie past its visible characters shows the text from a little before
    // its first match instead, led by an ellipsis: "... text match text ...". ranges are not empty.
    struct Excerpt {
        QString text;
        QList<std::pair<int, int>> ranges; // in text
    };
    static Excerpt excerptAround(const QString& text, const QList<std::pair<int, int>>& ranges, int visible);

private:
    void paintWithMatches(QPainter* painter, QStyleOptionViewItem item, const QList<std::pair<int, int>>& ranges) const;

    int m_pathColumns;
};
