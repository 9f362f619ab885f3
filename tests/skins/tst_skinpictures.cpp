// The skin pictures under skins/ as committed: formats, the see-through rules
// the window relies on, where the phone body lies, and the sharper pictures
// for high-density screens. The places the program covers come from the
// skins' forms, as the drawing tool reads them.
#include "uilayout.h"

#include <QFile>
#include <QImage>
#include <QTest>
#include <QtEndian>

#include <vector>

namespace {

// Reads the skins' picture files from the source folder and checks their raw header bytes and
// decoded pixels, with no window or widget involved. skinTable supplies one row per skin, and a
// test fetches just the columns it needs from that row. Bitmap format checks go through readAll,
// bmpHeader and verifyBmp24, while pixel checks load an image with loadRgb and compare colours
// through rgbAt. Places on the phone come from the skin's .ui form through skinform::Read, so
// moving a key in the form changes what the pixel checks cover. The tests share no state and may
// run in any order or singly.
const QString skinsDir = QStringLiteral(KURIVO_SKINS_DIR);
const QRgb maroon = qRgb(128, 0, 0);
const QRgb colourKey = qRgb(255, 255, 0);

// An empty `file` gives the skin's folder with its trailing slash, which controlsOf and formKeys
// rely on when they append the form's name.
QString pathOf(const QString &skin, const char *file)
{
    return skinsDir + QLatin1Char('/') + skin + QLatin1Char('/') + QLatin1String(file);
}

// A file that can't be opened gives an empty array, so the callers' size checks report it as
// missing.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Holds decoded values and is not laid over the file's bytes: the file packs its fields without
// padding and has a two-byte field between height and bitCount that is left out here.
struct BmpHeader {
    quint32 fileSize, dataOffset, infoSize;
    qint32 width, height;
    quint16 bitCount;
    quint32 compression;
};

// The caller must pass at least 34 bytes, as the last field read is four bytes at offset 30. The
// values fill BmpHeader by position, so their order must follow the struct's declaration.
BmpHeader bmpHeader(const QByteArray &b)
{
    const char *d = b.constData();
    return {qFromLittleEndian<quint32>(d + 2), qFromLittleEndian<quint32>(d + 10),
            qFromLittleEndian<quint32>(d + 14), qFromLittleEndian<qint32>(d + 18),
            qFromLittleEndian<qint32>(d + 22), qFromLittleEndian<quint16>(d + 28),
            qFromLittleEndian<quint32>(d + 30)};
}

// A 24-bit, uncompressed Windows bitmap of the given size, its pixel data
// exactly as long as such a bitmap's rows are.
void verifyBmp24(const QString &path, QSize size)
{
    const QByteArray b = readAll(path);
    // 54 bytes are the 14-byte file header and the 40-byte info header; this check must come
    // before bmpHeader reads by offset.
    QVERIFY2(b.size() >= 54, qPrintable(path + QStringLiteral(": missing or too short")));
    QVERIFY2(b.startsWith("BM"), qPrintable(path));
    const BmpHeader h = bmpHeader(b);
    QVERIFY(h.infoSize >= 40);
    QCOMPARE(h.width, size.width());
    // A bitmap stored top row first has a negative height, so either row order passes.
    QCOMPARE(qAbs(h.height), size.height());
    QCOMPARE(h.bitCount, quint16(24));
    QCOMPARE(h.compression, quint32(0));
    // Bitmap rows are padded to a multiple of four bytes. At 409 pixels a row is 1227 bytes, and
    // (1227 + 3) / 4 * 4 gives 1228; at 400 pixels the 1200 bytes need no padding.
    const qint64 stride = (size.width() * 3 + 3) / 4 * 4;
    QVERIFY2(b.size() - qint64(h.dataOffset) >= stride * size.height(),
             qPrintable(path + QStringLiteral(": pixel data shorter than an uncompressed bitmap")));
}

QImage loadRgb(const QString &path)
{
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// Forces the alpha byte to full, so that the result can be compared directly with the qRgb
// constants, which are opaque.
inline QRgb rgbAt(const QImage &img, int x, int y) { return img.pixel(x, y) | 0xff000000; }

// Pixels of the transparent colour reached by a 4-connected fill from the
// picture's border.
std::vector<char> maroonFromBorder(const QImage &img)
{
    const int w = img.width(), h = img.height();
    // One flag per pixel, row by row, at y * w + x; maroonOnlyOutsideOutline indexes it the same
    // way.
    std::vector<char> reached(size_t(w) * h, 0);
    std::vector<QPoint> todo;
    // A pixel is marked when it is queued, not when it is taken out, so it enters the list at most
    // once and the fill ends. Points outside the picture are dropped here, which lets the loop
    // below push neighbours unchecked.
    auto push = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        char &r = reached[size_t(y) * w + x];
        if (!r && rgbAt(img, x, y) == maroon) {
            r = 1;
            todo.emplace_back(x, y);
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
    // Only the four side neighbours are followed. Maroon that touches the outer area just at a
    // corner stays unreached and counts as enclosed.
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        push(p.x() + 1, p.y());
        push(p.x() - 1, p.y());
        push(p.x(), p.y() + 1);
        push(p.x(), p.y() - 1);
    }
    return reached;
}

}  // namespace

class tst_SkinPictures : public QObject
{
    Q_OBJECT

private:
    // Kept out of the slots so that Qt Test doesn't run it as a test; the _data slots call it
    // instead.
    void skinTable();

private slots:
    void skinFormat_data() { skinTable(); }
    void skinFormat();
    void transparentColourIsMaroon_data() { skinTable(); }
    void transparentColourIsMaroon();
    void maroonOnlyOutsideOutline_data() { skinTable(); }
    void maroonOnlyOutsideOutline();
    void noColourKeyPixel_data() { skinTable(); }
    void noColourKeyPixel();
    void bodyExtent_data() { skinTable(); }
    void bodyExtent();
    void controlsLieOnBody_data() { skinTable(); }
    void controlsLieOnBody();
    void statusBar_data() { skinTable(); }
    void statusBar();
    void formKeys_data() { skinTable(); }
    void formKeys();
    void sharpSkin_data() { skinTable(); }
    void sharpSkin();
    void sharpStatusBar_data() { skinTable(); }
    void sharpStatusBar();
    void icon_data() { skinTable(); }
    void icon();
    void iconsDiffer();
};

using Rects = QList<QRect>;

// The status bar, the screen and the key buttons the skin's form puts on the
// picture.
Rects controlsOf(const QString &skin)
{
    // For "tall" this is the skins folder followed by /tall/tall.ui.
    const skinform::Layout form = skinform::Read(pathOf(skin, "") + skin + QStringLiteral(".ui"));
    // A form that can't be read ends the whole run here, since a helper that returns a value can't
    // use QVERIFY.
    if (!form.error.isEmpty())
        qFatal("%s", qPrintable(form.error));
    Rects controls{form.statusBar, form.screen};
    for (const skinform::Key &k : form.keys)
        controls << k.rect;
    return controls;
}

void tst_SkinPictures::skinTable()
{
    QTest::addColumn<QString>("skin");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("body");

    // The body is given by its first and last pixels, both included: 6 to 393 across and 5 to 993
    // down is 388 x 989. The size, by contrast, is a plain width and height.
    QTest::newRow("tall") << QStringLiteral("tall") << QSize(400, 1000) << QRect(QPoint(6, 5), QPoint(393, 993));
    QTest::newRow("compact") << QStringLiteral("compact") << QSize(409, 762) << QRect(QPoint(5, 4), QPoint(398, 759));
}

void tst_SkinPictures::skinFormat()
{
    QFETCH(QString, skin);
    QFETCH(QSize, size);
    verifyBmp24(pathOf(skin, "skin.bmp"), size);
}

void tst_SkinPictures::transparentColourIsMaroon()
{
    QFETCH(QString, skin);
    const QImage img = loadRgb(pathOf(skin, "skin.bmp"));
    QVERIFY(!img.isNull());
    // The bottom left pixel stands for the see-through colour, so it must lie outside the phone's
    // outline.
    const QRgb c = rgbAt(img, 0, img.height() - 1);
    QCOMPARE(QColor(c), QColor(maroon));
}

void tst_SkinPictures::maroonOnlyOutsideOutline()
{
    QFETCH(QString, skin);
    const QImage img = loadRgb(pathOf(skin, "skin.bmp"));
    QVERIFY(!img.isNull());
    // Maroon that the fill from the border can't reach would be a hole inside the phone.
    const std::vector<char> outside = maroonFromBorder(img);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (rgbAt(img, x, y) == maroon && !outside[size_t(y) * img.width() + x])
                QFAIL(qPrintable(QStringLiteral("maroon pixel at %1, %2 is enclosed by the phone").arg(x).arg(y)));
}

void tst_SkinPictures::noColourKeyPixel()
{
    QFETCH(QString, skin);
    const QImage img = loadRgb(pathOf(skin, "skin.bmp"));
    QVERIFY(!img.isNull());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (rgbAt(img, x, y) == colourKey)
                QFAIL(qPrintable(QStringLiteral("RGB(255, 255, 0) at %1, %2").arg(x).arg(y)));
}

void tst_SkinPictures::bodyExtent()
{
    QFETCH(QString, skin);
    QFETCH(QRect, body);
    const QImage img = loadRgb(pathOf(skin, "skin.bmp"));
    QVERIFY(!img.isNull());
    // Starts as a null rectangle, which adds nothing to a union, so the first body pixel sets it
    // and later ones widen it. One stray pixel that isn't maroon, however far from the phone, is
    // enough to change the result.
    QRect extent;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (rgbAt(img, x, y) != maroon)
                extent |= QRect(x, y, 1, 1);
    QCOMPARE(extent, body);
}

void tst_SkinPictures::controlsLieOnBody()
{
    QFETCH(QString, skin);
    const Rects controls = controlsOf(skin);
    const QImage img = loadRgb(pathOf(skin, "skin.bmp"));
    QVERIFY(!img.isNull());
    for (const QRect &r : controls) {
        // Must come before the loops, which read the picture at the control's own coordinates.
        QVERIFY(img.rect().contains(r));
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (rgbAt(img, x, y) == maroon)
                    QFAIL(qPrintable(QStringLiteral("control at %1, %2 %3 x %4 lies over the see-through area at %5, %6")
                                         .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(x).arg(y)));
    }
}

// The form names every phone key as a phone key, each with its corner radius.
void tst_SkinPictures::formKeys()
{
    QFETCH(QString, skin);
    const skinform::Layout form = skinform::Read(pathOf(skin, "") + skin + QStringLiteral(".ui"));
    QVERIFY2(form.error.isEmpty(), qPrintable(form.error));
    QStringList names;
    for (const skinform::Key &k : form.keys) {
        names << k.name;
        QVERIFY2(k.radius > 0, qPrintable(k.name));
        // Two corner arcs must fit along the shorter side: a key of 40 x 30 may have a radius of
        // 15 at most.
        QVERIFY2(k.radius * 2 <= qMin(k.rect.width(), k.rect.height()), qPrintable(k.name));
    }
    // Both lists are sorted, so the order of keys in the form doesn't matter, but a missing, extra
    // or doubled name fails. A key added to a form must be added to the expected names too.
    names.sort();
    QStringList expected{u"btnCall"_qs, u"btnCenter"_qs, u"btnDown"_qs, u"btnEnd"_qs, u"btnLeft"_qs,
                         u"btnMail"_qs, u"btnNet"_qs, u"btnRight"_qs, u"btnUp"_qs};
    // the folding phone has the number pad
    if (skin == u"tall")
        expected << u"btn0"_qs << u"btn1"_qs << u"btn2"_qs << u"btn3"_qs << u"btn4"_qs << u"btn5"_qs
                 << u"btn6"_qs << u"btn7"_qs << u"btn8"_qs << u"btn9"_qs << u"btnSharp"_qs << u"btnStar"_qs;
    expected.sort();
    QCOMPARE(names, expected);
}

// The picture for high-density screens: twice the size, the same see-through
// colour, and see-through exactly where the plain picture is, so the window's
// outline is the same at every scale.
void tst_SkinPictures::sharpSkin()
{
    QFETCH(QString, skin);
    QFETCH(QSize, size);
    const QImage plain = loadRgb(pathOf(skin, "skin.bmp"));
    const QImage sharp = loadRgb(pathOf(skin, "skin@2x.png"));
    QVERIFY(!plain.isNull());
    QVERIFY(!sharp.isNull());
    QCOMPARE(sharp.size(), size * 2);
    QCOMPARE(QColor(rgbAt(sharp, 0, sharp.height() - 1)), QColor(maroon));
    for (int y = 0; y < sharp.height(); ++y)
        for (int x = 0; x < sharp.width(); ++x) {
            const QRgb c = rgbAt(sharp, x, y);
            const bool clear = c == maroon;
            // Each plain pixel answers for a block of two by two: sharp pixels 10 and 11 across, 6
            // and 7 down, all look up plain pixel 5, 3.
            if (clear != (rgbAt(plain, x / 2, y / 2) == maroon))
                QFAIL(qPrintable(QStringLiteral("pixel %1, %2: %3 in the sharp picture only")
                                     .arg(x).arg(y).arg(clear ? u"see-through"_qs : u"body"_qs)));
            if (c == colourKey)
                QFAIL(qPrintable(QStringLiteral("RGB(255, 255, 0) at %1, %2").arg(x).arg(y)));
        }
    // the same drawing, not some other picture: halved, it is close to the plain one
    const QImage halved = sharp.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    qint64 diff = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QRgb a = rgbAt(plain, x, y), b = rgbAt(halved, x, y);
            // See-through pixels add nothing to the sum but still count in the divisor, so the
            // mean is over the whole picture.
            if (a != maroon)
                diff += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
        }
    const double perPixel = double(diff) / (size.width() * size.height());
    // The difference sums three channels, so 12 means about 4 levels a channel. For the tall
    // skin's 400,000 pixels the sum must stay below 4,800,000.
    QVERIFY2(perPixel < 12, qPrintable(QStringLiteral("mean difference %1 per pixel").arg(perPixel)));
}

void tst_SkinPictures::sharpStatusBar()
{
    QFETCH(QString, skin);
    const QImage plain = loadRgb(pathOf(skin, "statusbar.bmp"));
    const QImage sharp = loadRgb(pathOf(skin, "statusbar@2x.png"));
    // Twice the 280 x 38 that statusBar requires of the plain picture.
    QCOMPARE(sharp.size(), QSize(560, 76));
    // Holds both skins to one picture; on the tall row it compares the file with itself.
    QCOMPARE(sharp, loadRgb(pathOf(QStringLiteral("tall"), "statusbar@2x.png")));
    const QImage halved = sharp.scaled(plain.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    qint64 diff = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb a = rgbAt(plain, x, y), b = rgbAt(halved, x, y);
            // Unlike in sharpSkin, no colour is left out here: the whole bar is compared.
            diff += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
        }
    const double perPixel = double(diff) / (plain.width() * plain.height());
    QVERIFY2(perPixel < 12, qPrintable(QStringLiteral("mean difference %1 per pixel").arg(perPixel)));
}

void tst_SkinPictures::statusBar()
{
    QFETCH(QString, skin);
    const QString path = pathOf(skin, "statusbar.bmp");
    verifyBmp24(path, QSize(280, 38));
    // both skins show the same status-bar picture
    QCOMPARE(loadRgb(path), loadRgb(pathOf(QStringLiteral("tall"), "statusbar.bmp")));
}

void tst_SkinPictures::icon()
{
    QFETCH(QString, skin);
    const QString path = pathOf(skin, "icon.png");
    const QByteArray b = readAll(path);
    // 33 bytes are the 8-byte PNG signature and the complete IHDR chunk: 4 for length, 4 for type,
    // 13 of data and 4 for the checksum. The fixed offsets below all lie within them.
    QVERIFY2(b.size() > 33, qPrintable(path + QStringLiteral(": missing or too short")));
    QVERIFY(b.startsWith("\x89PNG\r\n\x1a\n"));
    QCOMPARE(b.mid(12, 4), QByteArray("IHDR"));
    // Width and height follow the chunk type, and PNG stores them high byte first, unlike the
    // bitmaps above. Reading the raw bytes tests the file itself, not the format QImage decodes it
    // into.
    QCOMPARE(qFromBigEndian<quint32>(b.constData() + 16), quint32(48));
    QCOMPARE(qFromBigEndian<quint32>(b.constData() + 20), quint32(48));
    QCOMPARE(int(uchar(b[24])), 8);  // bits per channel
    QCOMPARE(int(uchar(b[25])), 6);  // RGBA
    const QImage img = QImage(path).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!img.isNull());
    // Partly transparent pixels, such as smoothed edges, count in neither number.
    int clear = 0, opaque = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            clear += qAlpha(img.pixel(x, y)) == 0;
            opaque += qAlpha(img.pixel(x, y)) == 255;
        }
    // a phone standing on a see-through ground
    QVERIFY2(clear > 0 && opaque > 0, qPrintable(QStringLiteral("%1 clear, %2 opaque").arg(clear).arg(opaque)));
}

void tst_SkinPictures::iconsDiffer()
{
    const QImage tall(pathOf(QStringLiteral("tall"), "icon.png"));
    const QImage compact(pathOf(QStringLiteral("compact"), "icon.png"));
    // Checked first because a picture that failed to load would differ from a good one and let the
    // comparison pass.
    QVERIFY(!tall.isNull() && !compact.isNull());
    // Both go to one pixel format, so that only what they show can make them differ, not how they
    // are stored.
    QVERIFY(tall.convertToFormat(QImage::Format_ARGB32) != compact.convertToFormat(QImage::Format_ARGB32));
}

// Runs without a GUI application, so a test added here may use QImage but not widgets or QPixmap.
QTEST_GUILESS_MAIN(tst_SkinPictures)
#include "tst_skinpictures.moc"
