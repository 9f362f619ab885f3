/*
 * Tests skin pictures and icons and returns the faults as text, an empty list meaning none. The
 * file checks first read raw header bytes, because a decoded image no longer shows how it was
 * stored; the others work on decoded pixels. Pixel tests force alpha to 255 before comparing, so
 * only red, green and blue count. Nothing is kept between calls, so the checks can run in any
 * order, but the outline and body checks need a picture that has loaded.
 */
#include "skincheck.h"

#include <QFile>
#include <QtEndian>

#include <vector>

namespace drawskins {

namespace {

// Returns the first n bytes. When the file is shorter or can't be opened it adds a fault, and
// callers must look at faults before indexing, since the fixed offsets they use assume all n bytes
// are there.
QByteArray head(const QString &path, int n, QStringList &faults)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        faults << QStringLiteral("%1: cannot open (%2)").arg(path, f.errorString());
        return {};
    }
    const QByteArray bytes = f.read(n);
    if (bytes.size() < n)
        faults << QStringLiteral("%1: only %2 bytes, too short for its header").arg(path).arg(bytes.size());
    return bytes;
}

// Decodes the value byte by byte order rather than by a pointer cast, so it works at unaligned
// offsets such as 18 and on a host of either endianness.
template <typename T>
T le(const QByteArray &b, int at)
{
    return qFromLittleEndian<T>(b.constData() + at);
}

template <typename T>
T be(const QByteArray &b, int at)
{
    return qFromBigEndian<T>(b.constData() + at);
}

}  // namespace

QStringList checkBmpFile(const QString &path, QSize size)
{
    QStringList faults;
    // 54 bytes are the 14-byte file header plus the 40-byte info header, so the fields read below,
    // the last ending at byte 34, lie within them.
    const QByteArray b = head(path, 54, faults);
    if (!faults.isEmpty())
        return faults;
    if (!b.startsWith("BM"))
        return {QStringLiteral("%1: not a BMP file").arg(path)};
    // The info header starts with its own size. Below 40 it is an older form whose fields sit
    // elsewhere, so the further faults for such a file may be about misread numbers.
    const quint32 infoSize = le<quint32>(b, 14);
    if (infoSize < 40)
        faults << QStringLiteral("%1: old-style BMP header of %2 bytes").arg(path).arg(infoSize);
    const qint32 width = le<qint32>(b, 18);
    const qint32 height = le<qint32>(b, 22);
    const quint16 bits = le<quint16>(b, 28);
    const quint32 compression = le<quint32>(b, 30);
    // A BMP stores a negative height when its rows run from top to bottom; both row orders are
    // accepted.
    if (width != size.width() || qAbs(height) != size.height())
        faults << QStringLiteral("%1: %2 x %3 pixels, expected %4 x %5")
                      .arg(path).arg(width).arg(qAbs(height)).arg(size.width()).arg(size.height());
    if (bits != 24)
        faults << QStringLiteral("%1: %2 bits per pixel, expected 24").arg(path).arg(bits);
    if (compression != 0)
        faults << QStringLiteral("%1: compression %2, expected 0 (none)").arg(path).arg(compression);
    return faults;
}

QStringList checkTransparency(const QImage &skin, const QRect &body)
{
    QStringList faults;
    const QImage img = skin.convertToFormat(QImage::Format_RGB32);
    const int w = img.width(), h = img.height();
    if (w == 0 || h == 0)
        return {QStringLiteral("empty picture")};
    const QRgb maroon = qRgb(128, 0, 0);
    const QRgb yellow = qRgb(255, 255, 0);
    auto at = [&](int x, int y) { return img.pixel(x, y) | 0xff000000; };

    const QRgb corner = at(0, h - 1);
    if (corner != maroon)
        faults << QStringLiteral("bottom-left pixel is RGB(%1, %2, %3), not RGB(128, 0, 0)")
                      .arg(qRed(corner)).arg(qGreen(corner)).arg(qBlue(corner));

    // flood fill over maroon from every border pixel
    std::vector<char> reached(size_t(w) * h, 0);
    std::vector<QPoint> todo;
    auto push = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        char &r = reached[size_t(y) * w + x];
        if (!r && at(x, y) == maroon) {
            r = 1;
            todo.push_back(QPoint(x, y));
        }
    };
    for (int x = 0; x < w; ++x) {
        push(x, 0);
        push(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        push(0, y);
        push(w - 1, y);
    }
    // An explicit stack replaces recursion, which could go as deep as the picture has maroon
    // pixels.
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        push(p.x() + 1, p.y());
        push(p.x() - 1, p.y());
        push(p.x(), p.y() + 1);
        push(p.x(), p.y() - 1);
    }

    int enclosed = 0, yellowCount = 0;
    QPoint firstEnclosed, firstYellow;
    QRect extent;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb c = at(x, y);
            if (c == maroon) {
                // The counter goes up only for an unreached pixel, and its old value 0 picks out
                // the first one in row order for the message.
                if (!reached[size_t(y) * w + x] && enclosed++ == 0)
                    firstEnclosed = QPoint(x, y);
                continue;
            }
            // Uniting with the initial null rectangle gives the single pixel, so extent needs no
            // special start. Body pixels at (3, 5) and (10, 7) give left 3, right 10, top 5,
            // bottom 7: a size of 8 x 3.
            extent = extent.united(QRect(x, y, 1, 1));
            if (c == yellow && yellowCount++ == 0)
                firstYellow = QPoint(x, y);
        }
    }
    if (enclosed)
        faults << QStringLiteral("%1 maroon pixels inside the phone (first at %2, %3)")
                      .arg(enclosed).arg(firstEnclosed.x()).arg(firstEnclosed.y());
    if (yellowCount)
        faults << QStringLiteral("%1 pixels of the colour key RGB(255, 255, 0) (first at %2, %3)")
                      .arg(yellowCount).arg(firstYellow.x()).arg(firstYellow.y());
    if (extent != body)
        faults << QStringLiteral("phone body spans columns %1 to %2, rows %3 to %4; expected columns %5 to %6, rows %7 to %8")
                      .arg(extent.left()).arg(extent.right()).arg(extent.top()).arg(extent.bottom())
                      .arg(body.left()).arg(body.right()).arg(body.top()).arg(body.bottom());
    return faults;
}

QStringList checkOnBody(const QImage &skin, const QRect &r, const QString &name)
{
    // The see-through colour is taken from the picture itself, so this check holds its meaning
    // even when the corner has the wrong colour, which checkTransparency reports.
    const QRgb key = skin.pixel(0, skin.height() - 1) | 0xff000000;
    // Must come first, since the loops below read pixels at the rectangle's own coordinates.
    if (!skin.rect().contains(r))
        return {QStringLiteral("%1 lies partly outside the picture").arg(name)};
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((skin.pixel(x, y) | 0xff000000) == key)
                return {QStringLiteral("%1 lies over the see-through area at %2, %3").arg(name).arg(x).arg(y)};
    return {};
}

QStringList checkIconFile(const QString &path)
{
    QStringList faults;
    // 33 bytes cover the 8-byte signature and the whole IHDR chunk: length 4, type 4, data 13,
    // checksum 4. The data starts at byte 16 with width and height, big-endian.
    const QByteArray b = head(path, 33, faults);
    if (!faults.isEmpty())
        return faults;
    if (!b.startsWith("\x89PNG\r\n\x1a\n") || b.mid(12, 4) != "IHDR")
        return {QStringLiteral("%1: not a PNG file").arg(path)};
    const quint32 width = be<quint32>(b, 16), height = be<quint32>(b, 20);
    const int depth = uchar(b[24]), colourType = uchar(b[25]);
    if (width != 48 || height != 48)
        faults << QStringLiteral("%1: %2 x %3 pixels, expected 48 x 48").arg(path).arg(width).arg(height);
    if (depth != 8 || colourType != 6)
        faults << QStringLiteral("%1: PNG bit depth %2, colour type %3; expected 8-bit RGBA (8, 6)")
                      .arg(path).arg(depth).arg(colourType);
    QImage img(path);
    if (img.isNull())
        return faults << QStringLiteral("%1: cannot be decoded").arg(path);
    img = img.convertToFormat(QImage::Format_ARGB32);
    int clear = 0, solid = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int a = qAlpha(img.pixel(x, y));
            clear += a == 0;
            solid += a == 255;
        }
    // An icon needs at least one fully clear and one fully opaque pixel; half-transparent edge
    // pixels count as neither.
    if (!clear || !solid)
        faults << QStringLiteral("%1: alpha unused (%2 clear, %3 opaque pixels)").arg(path).arg(clear).arg(solid);
    return faults;
}

QStringList checkSameOutline(const QImage &plain, const QImage &sharp, int scale)
{
    // With the sizes tied together, x / scale and y / scale below stay inside the plain picture.
    // It also turns away a sharp picture that failed to load, whose size is 0 x 0.
    if (sharp.size() != plain.size() * scale)
        return {QStringLiteral("%1 x %2 pixels, expected %3 x %4")
                    .arg(sharp.width()).arg(sharp.height()).arg(plain.width() * scale).arg(plain.height() * scale)};
    const QRgb plainKey = plain.pixel(0, plain.height() - 1) | 0xff000000;
    const QRgb sharpKey = sharp.pixel(0, sharp.height() - 1) | 0xff000000;
    if (plainKey != sharpKey)
        return {QStringLiteral("see-through colour %1, the plain picture's is %2")
                    .arg(sharpKey, 8, 16).arg(plainKey, 8, 16)};
    for (int y = 0; y < sharp.height(); ++y)
        for (int x = 0; x < sharp.width(); ++x) {
            // Integer division maps each block to one plain pixel: at scale 2, columns 6 and 7
            // both look at plain column 3.
            const bool plainClear = (plain.pixel(x / scale, y / scale) | 0xff000000) == plainKey;
            const bool sharpClear = (sharp.pixel(x, y) | 0xff000000) == sharpKey;
            if (plainClear != sharpClear)
                return {QStringLiteral("pixel %1, %2 is %3 but its plain pixel is %4")
                            .arg(x).arg(y)
                            .arg(sharpClear ? QStringLiteral("see-through") : QStringLiteral("body"),
                                 plainClear ? QStringLiteral("see-through") : QStringLiteral("body"))};
        }
    return {};
}

}  // namespace drawskins
