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

void TImage::SetSharpPicture(const QString &path)
{
    m_sharpPath = path;
    m_sharp = QImage();
    m_sharpCache = QPixmap();
    // A ratio of 0 matches no screen, so the next high-density paint loads and scales the new
    // file.
    m_sharpCacheDpr = 0;
    update();
}

void TImage::SetScale(qreal scale)
{
    m_scale = scale;
    m_regionKey = -1;
    m_grownKey = -1;
    m_sharpCacheDpr = 0;
    update();
}

QSize TImage::ScaledPictureSize() const
{
    const QSize plain = pixmap().size();
    return QSize(qRound(plain.width() * m_scale), qRound(plain.height() * m_scale));
}

namespace {

// Smoothing at 1.5 times would mix the see-through colour into the edge of
// the outline: spread the edge's own colours a few pixels outwards first.
// The see-through region is the plain picture's; the few of these pixels
// painted are those the window's outline takes in where it is rounded to
// the scaled screen's pixels (see GrownRegion).
void SpreadEdge(QImage &img)
{
    const QRgb key = img.pixel(0, img.height() - 1);
    const int w = img.width(), h = img.height();
    for (int pass = 0; pass < 6; ++pass) {
        const QImage before = img;
        for (int y = 0; y < h; ++y) {
            const QRgb *above = y > 0 ? reinterpret_cast<const QRgb *>(before.constScanLine(y - 1)) : nullptr;
            const QRgb *here = reinterpret_cast<const QRgb *>(before.constScanLine(y));
            const QRgb *below = y + 1 < h ? reinterpret_cast<const QRgb *>(before.constScanLine(y + 1)) : nullptr;
            QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < w; ++x) {
                if (here[x] != key)
                    continue;
                if (x > 0 && here[x - 1] != key)
                    line[x] = here[x - 1];
                else if (x + 1 < w && here[x + 1] != key)
                    line[x] = here[x + 1];
                else if (above && above[x] != key)
                    line[x] = above[x];
                else if (below && below[x] != key)
                    line[x] = below[x];
            }
        }
    }
}

} // namespace

QRegion TImage::GrownRegion() const
{
    // The window's outline is the plain picture's region, scaled and rounded
    // to device pixels rect by rect; at a fractional scale it may take in a
    // pixel more than the region painted at that scale. Painting two plain
    // pixels further, in the edge's spread colours, leaves no such pixel in
    // the form's own colour.
    const QRegion painted = PaintedRegion();
    if (m_grownKey != m_regionKey || m_grownKey < 0) {
        QRegion grown = painted;
        for (int d = 1; d <= 2; ++d)
            grown += painted.translated(-d, 0) + painted.translated(d, 0) + painted.translated(0, -d)
                     + painted.translated(0, d);
        m_grown = grown;
        m_grownKey = m_regionKey;
    }
    return m_grown & rect();
}

QPixmap TImage::SharpPixmap(qreal dpr, QSize logicalSize) const
{
    if (m_sharpCacheDpr == dpr && m_sharpCacheSize == logicalSize)
        return m_sharpCache;
    if (m_sharp.isNull()) {
        // RGB32 gives the four bytes a pixel that SpreadEdge reads as QRgb.
        m_sharp = QImage(m_sharpPath).convertToFormat(QImage::Format_RGB32);
        // A failed load caches nothing, so the file is tried again at the next call.
        if (m_sharp.isNull())
            return {};
        if (m_transparent)
            SpreadEdge(m_sharp);
    }
    // A control picture of 100 by 200 at 1.5 needs 150 by 300 device pixels, so a sharp picture of
    // 200 by 400 is scaled down; at 2 it is used as it is.
    const QSize device(qRound(logicalSize.width() * dpr), qRound(logicalSize.height() * dpr));
    const QImage img = m_sharp.size() == device
                           ? m_sharp
                           : m_sharp.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_sharpCache = QPixmap::fromImage(img);
    m_sharpCache.setDevicePixelRatio(dpr);
    m_sharpCacheDpr = dpr;
    m_sharpCacheSize = logicalSize;
    return m_sharpCache;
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
        return QRegion(QRect(QPoint(0, 0), ScaledPictureSize())) & rect();
    if (m_regionKey != pm.cacheKey()) {
        const QImage img = pm.toImage();
        const QRgb key = img.pixel(0, img.height() - 1);
        // MaskInColor sets every pixel but the key colour: the painted part.
        QImage mask = img.createMaskFromColor(key, Qt::MaskInColor);
        // Reduced pixel for pixel, without smoothing: the outline stays one
        // piece and holds no pixel of the see-through colour's.
        if (m_scale != 1)
            mask = mask.scaled(ScaledPictureSize(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        m_region = QRegion(QBitmap::fromImage(mask));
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
    // Any scale but 1: the twice-resolution art, reduced or enlarged to the
    // device's pixels, is sharper than the plain picture stretched.
    const qreal dpr = devicePixelRatioF();
    const QSize logical = hasScaledContents() ? size() : ScaledPictureSize();
    if ((dpr != 1 || m_scale != 1) && !m_sharpPath.isEmpty()) {
        const QPixmap sharp = SharpPixmap(dpr, logical);
        if (!sharp.isNull()) {
            // Only a screen's own scale rounds the outline to its pixels.
            if (m_transparent && !hasScaledContents())
                painter.setClipRegion(dpr != 1 ? GrownRegion() : PaintedRegion());
            painter.drawPixmap(0, 0, sharp);
            return;
        }
    }
    if (hasScaledContents() || m_scale != 1) {
        if (m_transparent && !hasScaledContents())
            painter.setClipRegion(PaintedRegion());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRect(QPoint(0, 0), logical), pm);
        return;
    }
    if (m_transparent)
        painter.setClipRegion(PaintedRegion());
    painter.drawPixmap(0, 0, pm);
}
