/*
 * Paints the program's pictures in code: both banners and the download glyph start from a
 * transparent pixmap and place the same emblem, taken from the icon that programIcon builds out of
 * PNG resources. Each call paints afresh and hands back a new picture, with no cache. Pixmaps need
 * a running QGuiApplication, so these functions have to wait until one exists.
 */
#include "ui/artwork.h"

#include <QFont>
#include <QPainter>
#include <QtMath>

namespace pagrove {

namespace {

const QColor kLeafDark(0x1f, 0x6f, 0x3a);

// The program's icon (made from ui/icons/pagrove.svg) drawn into box.
void drawEmblem(QPainter& p, const QRectF& box) {
    // The size is in device pixels: a 36 wide box at ratio 1.5 asks for 54. The icon may return
    // another size, so the whole pixmap is scaled into the box.
    const int side = qCeil(box.width() * p.device()->devicePixelRatioF());
    const QPixmap emblem = programIcon().pixmap(QSize(side, side));
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(box, emblem, QRectF(emblem.rect()));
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
    // The shadow goes first, 2 px right and 1 px down, so that the green text covers all but its
    // edge.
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
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/pagrove/icons/%1.png").arg(size), QSize(size, size));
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
    // Half-pixel offsets centre the 1 px pen on pixels 0 and 99 (0.5 + 99 = 99.5), which keeps the
    // border sharp and inside the 100 px width.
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
