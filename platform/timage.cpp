#include "timage.h"

#include <QBitmap>
#include <QPainter>

TImage::TImage(QWidget *parent) : QLabel(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TImage::SetTransparent(bool on)
{
    m_transparent = on;
    update();
}

QImage TImage::Picture() const
{
    return pixmap().toImage();
}

QRegion TImage::PaintedRegion() const
{
    const QPixmap pm = pixmap();
    if (pm.isNull())
        return {};
    if (hasScaledContents())
        return QRegion(rect());
    if (!m_transparent)
        return QRegion(QRect(QPoint(0, 0), pm.size())) & rect();
    if (m_regionKey != pm.cacheKey()) {
        const QImage img = pm.toImage();
        const QRgb key = img.pixel(0, img.height() - 1);
        // MaskInColor sets every pixel but the key colour: the painted part.
        m_region = QRegion(QBitmap::fromImage(img.createMaskFromColor(key, Qt::MaskInColor)));
        m_regionKey = pm.cacheKey();
    }
    return m_region & rect();
}

void TImage::paintEvent(QPaintEvent *)
{
    const QPixmap pm = pixmap();
    if (pm.isNull())
        return;
    QPainter painter(this);
    if (hasScaledContents()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), pm);
        return;
    }
    if (m_transparent)
        painter.setClipRegion(PaintedRegion());
    painter.drawPixmap(0, 0, pm);
}
