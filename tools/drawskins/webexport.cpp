/*
 * Turns each skin's form and bitmaps into the JSON and PNG files of the browser phone, and can
 * test whether an existing set still matches. exportWeb handles the skins one at a time: it reads
 * the form, writes the pictures through withAlpha, then has describe build the JSON from the same
 * form. Problems are collected as text in one fault list handed down to the helpers, so an empty
 * list means success. checkWebExport runs that same export into a temporary folder and compares
 * the results, which leaves the existing set untouched.
 */
#include "webexport.h"

#include "uilayout.h"
#include "vclcolors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace drawskins {

namespace {

const char *const skinNames[] = {"tall", "compact"};
// the pictures the browser phone shows, each with the scale-1 picture whose
// see-through pixels it shares
struct Picture {
    // Every target must end in a four-character extension, because describe cuts off four
    // characters to get the JSON key.
    const char *source, *target, *outline;
    int scale;
};
const Picture pictures[] = {
    {"skin.bmp", "skin.png", "skin.bmp", 1},
    {"skin@2x.png", "skin@2x.png", "skin.bmp", 2},
    {"statusbar.bmp", "statusbar.png", "statusbar.bmp", 1},
    {"statusbar@2x.png", "statusbar@2x.png", "statusbar.bmp", 2},
};
// Written with full alpha, since withAlpha sets the alpha bits of a pixel before comparing it with
// this value.
constexpr QRgb seeThrough = 0xff800000;  // RGB(128, 0, 0)

// An unset colour and an unknown one both become JSON null, but only the unknown one adds a fault;
// where names the skin and control in that message. A valid colour of 128, 0, 0 gives "rgb(128, 0,
// 0)".
QJsonValue cssColour(const QString &name, QStringList &faults, const QString &where)
{
    if (name.isEmpty())
        return QJsonValue::Null;
    const QColor c = ColorFromName(name);
    if (!c.isValid()) {
        faults << QStringLiteral("%1: unknown colour %2").arg(where, name);
        return QJsonValue::Null;
    }
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// The form's alignment set as CSS words; a form without one shows its text
// as Qt does by default, left and vertically centred.
QString horizontal(const QString &set)
{
    if (set.contains(QLatin1String("AlignHCenter")) || set.contains(QLatin1String("Qt::AlignCenter")))
        return QStringLiteral("center");
    if (set.contains(QLatin1String("AlignRight")))
        return QStringLiteral("right");
    return QStringLiteral("left");
}

// AlignVCenter and AlignCenter need no test of their own, as both end up at "middle".
// "Qt::AlignHCenter|Qt::AlignTop" gives "center" from horizontal and "top" from here.
QString vertical(const QString &set)
{
    if (set.contains(QLatin1String("AlignTop")))
        return QStringLiteral("top");
    if (set.contains(QLatin1String("AlignBottom")))
        return QStringLiteral("bottom");
    return QStringLiteral("middle");
}

// A form's picture path (":/skins/tall/skin.bmp") as the browser phone's
// exported file ("gen/tall/skin.png").
QString webPath(const QString &skin, const QString &resource)
{
    QString file = QFileInfo(resource).fileName();
    // Only a name ending in lower-case .bmp changes its extension; other names are kept as they
    // are.
    if (file.endsWith(QLatin1String(".bmp")))
        file = file.left(file.size() - 4) + QStringLiteral(".png");
    return QStringLiteral("gen/%1/%2").arg(skin, file);
}

QString sharpPath(const QString &webPicture)
{
    return webPicture.left(webPicture.size() - 4) + QStringLiteral("@2x.png");
}

// The picture with its see-through colour made transparent: a pixel is
// see-through where the outline picture's pixel (scale times smaller) is.
QImage withAlpha(const QImage &picture, const QImage &outline, int scale)
{
    // The caller's picture stays unchanged: even if the conversion shares its pixels, scanLine
    // makes a separate copy before the first write.
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        // Integer division maps each block of scale by scale pixels to one outline pixel: at scale
        // 2, x 5 and y 3 look up outline pixel 2, 1. Pixels that fall outside the outline keep
        // their own colour.
        const int oy = y / scale;
        if (oy >= outline.height())
            continue;
        const auto *o = reinterpret_cast<const QRgb *>(outline.constScanLine(oy));
        for (int x = 0; x < out.width(); ++x) {
            const int ox = x / scale;
            // Setting the alpha bits makes this a test of red, green and blue alone. The pixel is
            // then cleared whole, colour as well as alpha.
            if (ox < outline.width() && (o[ox] | 0xff000000) == seeThrough)
                line[x] = 0;
        }
    }
    return out;
}

// Colour faults don't stop the description; the control concerned just carries null. QJsonObject
// keeps its keys sorted, so the order of the inserts doesn't affect the file, while the controls
// array keeps the form's order, which the painting of siblings depends on.
QJsonObject describe(const QString &skin, const skinform::Layout &form, QStringList &faults)
{
    QJsonObject images;
    for (const Picture &p : pictures) {
        QString key = QString::fromLatin1(p.target);
        key.chop(4);  // "skin", "skin@2x", ...
        images.insert(key, QStringLiteral("gen/%1/%2").arg(skin, QLatin1String(p.target)));
    }
    QJsonArray controls;
    for (const skinform::Control &c : form.controls) {
        if (c.parent.isEmpty())
            continue;  // the window itself: width and height below
        const QString where = QStringLiteral("%1.ui: %2").arg(skin, c.name);
        QJsonObject o;
        o.insert(QStringLiteral("name"), c.name);
        o.insert(QStringLiteral("class"), c.cls);
        o.insert(QStringLiteral("parent"), c.parent);
        // Positions stay relative to the parent named above, so a reader has to add up the
        // parents' offsets to get a place in the window.
        o.insert(QStringLiteral("x"), c.rect.x());
        o.insert(QStringLiteral("y"), c.rect.y());
        o.insert(QStringLiteral("w"), c.rect.width());
        o.insert(QStringLiteral("h"), c.rect.height());
        o.insert(QStringLiteral("caption"), c.caption);
        o.insert(QStringLiteral("fontFamily"), c.fontFamily);
        o.insert(QStringLiteral("fontPx"), c.pixelSize);
        o.insert(QStringLiteral("bold"), c.bold);
        o.insert(QStringLiteral("color"), cssColour(c.color, faults, where));
        o.insert(QStringLiteral("fontColor"), cssColour(c.fontColor, faults, where));
        o.insert(QStringLiteral("align"), horizontal(c.alignment));
        o.insert(QStringLiteral("valign"), vertical(c.alignment));
        o.insert(QStringLiteral("visible"), c.visible);
        // Controls without a picture lack these four keys altogether, rather than holding empty
        // values.
        if (!c.picture.isEmpty()) {
            const QString pic = webPath(skin, c.picture);
            o.insert(QStringLiteral("picture"), pic);
            o.insert(QStringLiteral("sharpPicture"), sharpPath(pic));
            o.insert(QStringLiteral("transparent"), c.transparent);
            o.insert(QStringLiteral("scaled"), c.scaled);
        }
        controls.append(o);
    }
    QJsonObject top;
    top.insert(QStringLiteral("skin"), skin);
    top.insert(QStringLiteral("width"), form.window.width());
    top.insert(QStringLiteral("height"), form.window.height());
    top.insert(QStringLiteral("images"), images);
    top.insert(QStringLiteral("controls"), controls);
    return top;
}

bool writeFile(const QString &path, const QByteArray &bytes, QStringList &faults)
{
    QFile f(path);
    // A short write counts as a failure just like a failed open, and both are reported through the
    // fault list.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        faults << QStringLiteral("%1: cannot write (%2)").arg(path, f.errorString());
        return false;
    }
    return true;
}

}  // namespace

QStringList exportWeb(const QString &skinsDir, const QString &genDir)
{
    QStringList faults;
    for (const char *name : skinNames) {
        const QString skin = QString::fromLatin1(name);
        const QDir from(QDir(skinsDir).filePath(skin));
        const QDir to(QDir(genDir).filePath(skin));
        // A missing folder or a faulty form skips this skin only; the remaining skins are still
        // exported.
        if (!QDir().mkpath(to.path())) {
            faults << QStringLiteral("%1: cannot create folder").arg(to.path());
            continue;
        }
        const skinform::Layout form = skinform::Read(from.filePath(skin + QStringLiteral(".ui")));
        if (!form.error.isEmpty()) {
            faults << form.error;
            continue;
        }
        for (const Picture &p : pictures) {
            const QImage picture(from.filePath(QLatin1String(p.source)));
            const QImage outline(from.filePath(QLatin1String(p.outline)));
            // An unreadable picture is left out, but the other pictures and the JSON are still
            // written.
            if (picture.isNull() || outline.isNull()) {
                faults << QStringLiteral("%1: cannot read %2 or %3").arg(from.path(), QLatin1String(p.source),
                                                                         QLatin1String(p.outline));
                continue;
            }
            // A wrong size is reported without skipping the picture. With an outline of 100 by
            // 200, the scale-2 picture must be 200 by 400.
            if (picture.size() != outline.size() * p.scale)
                faults << QStringLiteral("%1/%2: not %3 times %4").arg(from.path(), QLatin1String(p.source))
                              .arg(p.scale).arg(QLatin1String(p.outline));
            const QString target = to.filePath(QLatin1String(p.target));
            QImageWriter w(target, "PNG");
            if (!w.write(withAlpha(picture, outline, p.scale)))
                faults << QStringLiteral("%1: cannot write (%2)").arg(target, w.errorString());
        }
        const QJsonObject description = describe(skin, form, faults);
        writeFile(QDir(genDir).filePath(QStringLiteral("skin-%1.json").arg(skin)),
                  QJsonDocument(description).toJson(QJsonDocument::Indented), faults);
    }
    return faults;
}

QStringList checkWebExport(const QString &skinsDir, const QString &genDir)
{
    // The folder and its files are deleted when this object goes out of scope, on every return
    // path.
    QTemporaryDir fresh;
    if (!fresh.isValid())
        return {QStringLiteral("cannot make a temporary folder")};
    QStringList faults = exportWeb(skinsDir, fresh.path());
    // A failed export leaves nothing dependable to compare with, so its faults are returned alone.
    if (!faults.isEmpty())
        return faults;
    const QString rerun = QStringLiteral(" (run: drawskins --web %1 %2)").arg(skinsDir, genDir);
    for (const char *name : skinNames) {
        const QString skin = QString::fromLatin1(name);
        const QString json = QStringLiteral("skin-%1.json").arg(skin);
        // JSON is compared byte for byte, so even a change in indentation counts as a difference.
        QFile a(QDir(fresh.path()).filePath(json)), b(QDir(genDir).filePath(json));
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
            faults << QStringLiteral("%1: missing%2").arg(b.fileName(), rerun);
        else if (a.readAll() != b.readAll())
            faults << QStringLiteral("%1: differs from the form%2").arg(b.fileName(), rerun);
        // compared as pixels: the PNG encoder's bytes are not the fact
        for (const Picture &p : pictures) {
            const QString rel = skin + QLatin1Char('/') + QLatin1String(p.target);
            // Both sides are brought to one pixel format, so the format the PNG reader happens to
            // pick can't cause a difference. A file that can't be read stays a null image through
            // the conversion and is reported as missing.
            const QImage made = QImage(QDir(fresh.path()).filePath(rel)).convertToFormat(QImage::Format_ARGB32);
            const QImage kept = QImage(QDir(genDir).filePath(rel)).convertToFormat(QImage::Format_ARGB32);
            if (kept.isNull())
                faults << QStringLiteral("%1/%2: missing%3").arg(genDir, rel, rerun);
            else if (made != kept)
                faults << QStringLiteral("%1/%2: differs from the skin's picture%3").arg(genDir, rel, rerun);
        }
    }
    return faults;
}

}  // namespace drawskins
