#include "app/ElidingDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>

void ElidingDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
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
    }
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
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
