#include "app/ElidingDelegate.h"

#include "results/ResultsModel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>

void ElidingDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // Laying out text costs memory and time by its length, whatever part of it shows: no more than
    // a column can show goes to the style.
    if (item.text.size() > ResultsModel::kMatchRangesLimit)
        item.text = cutText(item.text, ResultsModel::kMatchRangesLimit);
    const QWidget* widget = item.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    if (index.column() < m_pathColumns) {
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
        // The style keeps a margin on either side of the text.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        item.text = elidePath(item.text, item.fontMetrics, textRect.width() - 2 * margin);
        item.textElideMode = Qt::ElideMiddle;
    } else {
        item.textElideMode = Qt::ElideRight;
        const QVariant ranges = index.data(ResultsModel::MatchRangesRole);
        if (ranges.isValid()) {
            paintWithMatches(painter, std::move(item), ranges.value<ResultsModel::MatchRanges>());
            return;
        }
    }
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
}

void ElidingDelegate::paintWithMatches(QPainter* painter, QStyleOptionViewItem item,
                                       const QList<std::pair<int, int>>& ranges) const {
    const QWidget* widget = item.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The text is placed as the style places it: inside its rectangle, less a margin either side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget).adjusted(margin, 0, -margin, 0);
    QString text = std::move(item.text);
    // Background, selection and focus as for any cell; the text follows.
    item.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    QString shown = item.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width());
    // Eliding keeps the start of the text and ends it with an ellipsis.
    int visible = shown == text ? int(shown.size()) : std::max(0, int(shown.size()) - 1);
    QList<std::pair<int, int>> shownRanges = ranges;
    if (visible > 0 && !ranges.isEmpty() && ranges.front().first >= visible) {
        // No match shows: the cell shows the text around the first one instead.
        const Excerpt excerpt = excerptAround(text, ranges, visible);
        shown = item.fontMetrics.elidedText(excerpt.text, Qt::ElideRight, textRect.width());
        visible = shown == excerpt.text ? int(shown.size()) : std::max(0, int(shown.size()) - 1);
        shownRanges = excerpt.ranges;
    }

    QList<QTextLayout::FormatRange> formats;
    for (const auto& [start, length] : visibleRanges(shownRanges, visible)) {
        QTextLayout::FormatRange format;
        format.start = start;
        format.length = length;
        format.format.setBackground(matchBackground());
        format.format.setForeground(matchText());
        formats.append(format);
    }
    QTextLayout layout(shown, item.font, painter->device());
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::NoWrap);
    textOption.setTextDirection(item.direction);
    textOption.setAlignment(QStyle::visualAlignment(item.direction, item.displayAlignment));
    layout.setTextOption(textOption);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(textRect.width());
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();

    const bool enabled = item.state & QStyle::State_Enabled;
    const QPalette::ColorGroup group =
        !enabled ? QPalette::Disabled : (item.state & QStyle::State_Active ? QPalette::Normal : QPalette::Inactive);
    const bool selected = item.state & QStyle::State_Selected;
    painter->save();
    painter->setClipRect(textRect);
    painter->setPen(item.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    const qreal top = textRect.top() + (textRect.height() - layout.boundingRect().height()) / 2;
    // Drawn as selections over the text shaped once: formats of its own would split the text into
    // pieces shaped one by one, which costs a line of many matches more than the rest of the cell.
    layout.draw(painter, QPointF(textRect.left(), top), formats);
    painter->restore();
}

QString ElidingDelegate::cutText(const QString& text, int limit) {
    if (text.size() <= limit)
        return text;
    const int cut = limit > 0 && text[limit - 1].isHighSurrogate() ? limit - 1 : limit;
    return text.left(cut) + QChar(0x2026);
}

ElidingDelegate::Excerpt ElidingDelegate::excerptAround(const QString& text, const QList<std::pair<int, int>>& ranges,
                                                        int visible) {
    // Some text before the match, so that it reads in its place: a third of what shows, as far as
    // the start of a word within that.
    const int first = ranges.front().first;
    int from = std::max(0, first - std::max(1, visible / 3));
    const int space = from > 0 ? int(text.indexOf(QLatin1Char(' '), from - 1)) : -1;
    if (space >= 0 && space + 1 < first)
        from = space + 1;
    if (from < text.size() && text[from].isLowSurrogate())
        --from;
    Excerpt excerpt;
    const QString lead = QStringLiteral("\u2026 ");
    excerpt.text = lead + text.mid(from);
    const int shift = int(lead.size()) - from;
    for (const auto& [start, length] : ranges)
        excerpt.ranges.append({start + shift, length});
    return excerpt;
}

QList<std::pair<int, int>> ElidingDelegate::visibleRanges(const QList<std::pair<int, int>>& ranges, int visible) {
    QList<std::pair<int, int>> shown;
    for (const auto& [start, length] : ranges) {
        if (start >= visible)
            break;
        shown.append({start, std::min(start + length, visible) - start});
    }
    return shown;
}

QString ElidingDelegate::elidePath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(slash); // from the separator on
    const int folderWidth = width - metrics.horizontalAdvance(name);
    if (slash <= 0 || folderWidth < metrics.horizontalAdvance(QStringLiteral("\u2026")) * 3)
        return metrics.elidedText(path, Qt::ElideLeft, width); // as much of the file name as fits
    return metrics.elidedText(path.left(slash), Qt::ElideMiddle, folderWidth) + name;
}
