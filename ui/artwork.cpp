#include "ui/artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace pagrove {

namespace {

const QColor kLeafDark(0x1f, 0x6f, 0x3a);
const QColor kLeafLight(0x5c, 0xb8, 0x5c);

// A rounded page with a leaf-green arrow pointing down into a tray.
void drawEmblem(QPainter& p, const QRectF& box) {
    const qreal s = box.width();
    p.save();
    p.translate(box.topLeft());
    p.scale(s / 64.0, s / 64.0);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sheet(0, 0, 0, 64);
    sheet.setColorAt(0, QColor(0xfa, 0xfd, 0xf8));
    sheet.setColorAt(1, QColor(0xdc, 0xee, 0xd6));
    p.setPen(QPen(kLeafDark, 3));
    p.setBrush(sheet);
    p.drawRoundedRect(QRectF(6, 4, 52, 56), 8, 8);

    QPainterPath arrow;
    arrow.moveTo(26, 12);
    arrow.lineTo(38, 12);
    arrow.lineTo(38, 30);
    arrow.lineTo(47, 30);
    arrow.lineTo(32, 46);
    arrow.lineTo(17, 30);
    arrow.lineTo(26, 30);
    arrow.closeSubpath();
    QLinearGradient green(0, 12, 0, 46);
    green.setColorAt(0, kLeafLight);
    green.setColorAt(1, kLeafDark);
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    p.drawPath(arrow);

    p.setBrush(kLeafDark);
    p.drawRoundedRect(QRectF(14, 49, 36, 5), 2, 2);
    p.restore();
}

}  // namespace

QPixmap titleBanner() {
    QPixmap pixmap(310, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawEmblem(p, QRectF(2, 2, 36, 36));

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(28);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0, 0, 0, 60));
    p.drawText(QRectF(47, 1, 260, 38), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Pagrove"));
    p.setPen(kLeafDark);
    p.drawText(QRectF(45, 0, 260, 38), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Pagrove"));

    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(10);
    p.setFont(small);
    p.setPen(QColor(0x55, 0x55, 0x55));
    p.drawText(QRectF(186, 21, 124, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("web page keeper"));
    return pixmap;
}

QPixmap downloadGlyph() {
    QPixmap pixmap(31, 31);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    drawEmblem(p, QRectF(0, 0, 31, 31));
    return pixmap;
}

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        drawEmblem(p, QRectF(0, 0, size, size));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QPixmap makerBanner() {
    QPixmap pixmap(100, 30);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QPen(kLeafDark, 1));
    p.setBrush(QColor(0xf4, 0xfa, 0xf1));
    p.drawRoundedRect(QRectF(0.5, 0.5, 99, 29), 4, 4);
    drawEmblem(p, QRectF(3, 3, 24, 24));
    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(11);
    name.setBold(true);
    p.setFont(name);
    p.setPen(kLeafDark);
    p.drawText(QRectF(30, 2, 68, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Pagrove"));
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(9);
    p.setFont(small);
    p.setPen(QColor(0x55, 0x55, 0x55));
    p.drawText(QRectF(30, 15, 68, 12), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("developers"));
    return pixmap;
}

}  // namespace pagrove
