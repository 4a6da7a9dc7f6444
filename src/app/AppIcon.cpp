/*
 * Supplies the program's icon: the icon theme's entry when there is one, otherwise one drawing, a
 * grid sheet under a magnifying glass, painted into transparent pixmaps at seven sizes from 16 to
 * 256 pixels and gathered in one QIcon that Qt picks sizes from. Positions and most pen widths are
 * fractions of the side length.
 */
#include "app/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QIcon makeAppIcon() {
    // An installed copy has the same picture in the icon theme, where the desktop's menu finds it.
    const QIcon installed = QIcon::fromTheme(QStringLiteral("example.ferncrest.Gridsleuth"));
    if (!installed.isNull())
        return installed;
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal s = size;
        // The sheet: a light grid of cells.
        const QRectF sheet(s * 0.06, s * 0.06, s * 0.70, s * 0.70);
        // Pen widths never fall below one pixel: s / 32 is 0.5 at size 16, raised to 1, and 8 at
        // size 256.
        painter.setPen(QPen(QColor(0x2f, 0x6d, 0x3a), std::max(1.0, s / 32)));
        painter.setBrush(QColor(0xf4, 0xfa, 0xf2));
        painter.drawRoundedRect(sheet, s * 0.06, s * 0.06);
        // The header row, darker, inside the sheet's border.
        painter.save();
        QPainterPath inside;
        inside.addRoundedRect(sheet, s * 0.06, s * 0.06);
        // Clipping to the rounded outline keeps the square header fill from showing past the
        // sheet's rounded top corners; restore drops the clip again.
        painter.setClipPath(inside);
        painter.fillRect(QRectF(sheet.left(), sheet.top(), sheet.width(), sheet.height() / 3),
                         QColor(0xbf, 0xdc, 0xc2));
        painter.restore();
        painter.setPen(QPen(QColor(0x8a, 0xb8, 0x8f), std::max(1.0, s / 48)));
        // i = 1 and 2 draw the two inner lines each way, a 3 by 3 grid; at size 48 the sheet spans
        // 2.88 to 36.48, so its columns split at 14.08 and 25.28.
        for (int i = 1; i < 3; ++i) {
            const qreal x = sheet.left() + sheet.width() * i / 3;
            const qreal y = sheet.top() + sheet.height() * i / 3;
            painter.drawLine(QPointF(x, sheet.top()), QPointF(x, sheet.bottom()));
            painter.drawLine(QPointF(sheet.left(), y), QPointF(sheet.right(), y));
        }
        painter.setPen(QPen(QColor(0x2f, 0x6d, 0x3a), std::max(1.0, s / 32)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(sheet, s * 0.06, s * 0.06);
        // The glass over the lower right corner, with a light rim that keeps it apart from dark panels.
        const QPointF centre(s * 0.60, s * 0.60);
        const qreal radius = s * 0.20;
        const QColor rim(255, 255, 255, 215);
        if (size >= 32) {
            // The rim goes down first and wider than the dark strokes drawn over it (s / 8 against
            // s / 12, s / 11 against s / 18), leaving a light edge each side; below 32 pixels
            // there is none.
            painter.setPen(QPen(rim, s / 8, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(centre + QPointF(radius * 0.75, radius * 0.75), QPointF(s * 0.93, s * 0.93));
            painter.setPen(QPen(rim, s / 11));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(centre, radius, radius);
        }
        // At size 16, s / 12 is about 1.33, so the handle stays 1.5 pixels wide.
        painter.setPen(QPen(QColor(0x1d, 0x3f, 0x72), std::max(1.5, s / 12), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre + QPointF(radius * 0.75, radius * 0.75), QPointF(s * 0.93, s * 0.93));
        painter.setPen(QPen(QColor(0x1d, 0x3f, 0x72), std::max(1.0, s / 18)));
        painter.setBrush(QColor(255, 255, 255, 170));
        painter.drawEllipse(centre, radius, radius);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
