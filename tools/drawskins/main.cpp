// drawskins: draws the two phone skins, the status-bar picture and the two
// icons into a skins folder, then reads the files back and checks them.
//
//   drawskins <skins-folder> [--preview <dir>]
//   drawskins --web <skins-folder> <gen-folder>        the browser phone's copy
//   drawskins --check-web <skins-folder> <gen-folder>  is that copy up to date?

#include "artwork.h"
#include "skincheck.h"
#include "webexport.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <cstdio>

using namespace drawskins;

namespace {

// Failure is reported twice over: the reason goes into faults for the exit code and the final
// listing, and false lets the caller stop. The format is passed explicitly, so the file's
// extension doesn't choose the encoder.
bool save(const QImage &img, const QString &path, const char *format, QStringList &faults)
{
    QImageWriter w(path, format);
    if (!w.write(img)) {
        faults << QStringLiteral("%1: cannot write (%2)").arg(path, w.errorString());
        return false;
    }
    return true;
}

// Returns 2, which sets a bad command line apart from the 1 returned when there are faults.
int usage()
{
    std::fprintf(stderr, "usage: drawskins <skins-folder> [--preview <dir>]\n"
                         "       drawskins --web|--check-web <skins-folder> <gen-folder>\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    // drawing needs fonts but no screen
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen in this constructor, so the variable must be set before it.
    QGuiApplication app(argc, argv);

    QString outDir, previewDir;
    const QStringList args = app.arguments().mid(1);
    // The web modes are recognised only as the first argument; anywhere later they reach the
    // option loop below and end in the usage text.
    if (!args.isEmpty() && (args[0] == QLatin1String("--web") || args[0] == QLatin1String("--check-web"))) {
        if (args.size() != 3)
            return usage();
        const bool check = args[0] == QLatin1String("--check-web");
        const QStringList faults = check ? checkWebExport(args[1], args[2]) : exportWeb(args[1], args[2]);
        for (const QString &f : faults)
            std::fprintf(stderr, "drawskins: %s\n", qPrintable(f));
        if (faults.isEmpty())
            std::printf("%s\n", check ? "the browser phone's skins match the forms" : "browser phone's skins written");
        return faults.isEmpty() ? 0 : 1;
    }
    // The folder may stand before or after the option. A second folder, an unknown option, or
    // --preview as the last word with no folder after it all fall through to the usage text.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--preview") && i + 1 < args.size())
            previewDir = args[++i];
        else if (!args[i].startsWith(QLatin1Char('-')) && outDir.isEmpty())
            outDir = args[i];
        else
            return usage();
    }
    if (outDir.isEmpty())
        return usage();

    QStringList faults;
    // The forms are read from the folder the pictures are written to, so it must already hold both
    // of them. Nothing is written if either fails.
    if (!loadLayouts(outDir, faults)) {
        for (const QString &f : faults)
            std::fprintf(stderr, "drawskins: %s\n", qPrintable(f));
        return 1;
    }
    // Both skins get the same bar, so each size is drawn once, outside the loop.
    const QImage statusBar = drawStatusBar();
    const QImage statusBar2 = drawStatusBar(2);
    // Slot 0 is Tall and slot 1 is Compact; a slot stays empty when its skin is abandoned or its
    // icon cannot be read.
    QByteArray iconBytes[2];

    for (Skin skin : {Skin::Tall, Skin::Compact}) {
        const SkinLayout &L = layoutOf(skin);
        const QDir dir(QDir(outDir).filePath(QString::fromLatin1(L.folder)));
        // mkpath also succeeds when the folder is already there. On failure only this skin is
        // skipped; the other is still made, and the fault still makes the run return 1.
        if (!QDir().mkpath(dir.path())) {
            faults << QStringLiteral("%1: cannot create folder").arg(dir.path());
            continue;
        }
        const QString skinPath = dir.filePath(QStringLiteral("skin.bmp"));
        const QString barPath = dir.filePath(QStringLiteral("statusbar.bmp"));
        const QString iconPath = dir.filePath(QStringLiteral("icon.png"));
        // the same pictures at twice the resolution, for high-density screens;
        // lossless PNG keeps every colour of the drawing, as the bitmaps do
        const QString skin2Path = dir.filePath(QStringLiteral("skin@2x.png"));
        const QString bar2Path = dir.filePath(QStringLiteral("statusbar@2x.png"));

        const QImage picture = drawSkin(skin);
        // The first failed write cuts the chain short, so the remaining files are not written and
        // stale ones are not checked as if they were new.
        if (!save(picture, skinPath, "BMP", faults) || !save(statusBar, barPath, "BMP", faults)
            || !save(drawIcon(skin), iconPath, "PNG", faults) || !save(drawSkin(skin, 2), skin2Path, "PNG", faults)
            || !save(statusBar2, bar2Path, "PNG", faults))
            continue;

        // check what was written, not what was drawn
        faults << checkBmpFile(skinPath, L.bitmapSize);
        faults << checkBmpFile(barPath, QSize(280, 38));
        // An unreadable file gives a null image of size 0 x 0, so it is caught by this comparison
        // too.
        if (QImage(bar2Path).size() != QSize(560, 76))
            faults << QStringLiteral("%1: not a 560 x 76 picture").arg(bar2Path);
        faults << checkIconFile(iconPath);
        const QImage reread(skinPath);
        if (reread.isNull()) {
            faults << QStringLiteral("%1: cannot be read back").arg(skinPath);
            continue;
        }
        // These messages come without a path, so it is added here; checkOnBody is handed the path
        // as part of its name argument instead.
        for (const QString &f : checkTransparency(reread, L.body))
            faults << QStringLiteral("%1: %2").arg(skinPath, f);
        faults << checkOnBody(reread, L.statusBar, skinPath + QStringLiteral(": status bar"));
        faults << checkOnBody(reread, L.screen, skinPath + QStringLiteral(": screen"));
        for (const skinform::Key &k : L.keys)
            faults << checkOnBody(reread, k.rect, skinPath + QStringLiteral(": ") + k.name);
        const QImage reread2(skin2Path);
        for (const QString &f : checkSameOutline(reread, reread2, 2))
            faults << QStringLiteral("%1: %2").arg(skin2Path, f);

        QFile icon(iconPath);
        if (icon.open(QIODevice::ReadOnly))
            iconBytes[skin == Skin::Tall ? 0 : 1] = icon.readAll();

        std::printf("%s: %d x %d, status bar 280 x 38, icon 48 x 48\n", qPrintable(dir.path()),
                    reread.width(), reread.height());

        // Previews are built from the files read back, and are made even when checks failed, so a
        // faulty skin can be looked at.
        if (!previewDir.isEmpty()) {
            QDir().mkpath(previewDir);
            const QString base = QDir(previewDir).filePath(QString::fromLatin1(L.folder));
            const QImage bar(barPath);
            // The result of save is ignored here, but a failed preview still adds to faults and so
            // makes the run return 1.
            save(drawPreview(skin, reread, bar, PreviewKind::Bare), base + QStringLiteral("-bare.png"), "PNG", faults);
            save(drawPreview(skin, reread, bar, PreviewKind::Mock), base + QStringLiteral("-preview.png"), "PNG", faults);
            save(drawPreview(skin, reread, bar, PreviewKind::Outlined), base + QStringLiteral("-outlined.png"), "PNG", faults);
            save(QImage(skin2Path), base + QStringLiteral("-skin@2x.png"), "PNG", faults);
            save(bar.scaled(bar.size() * 3), base + QStringLiteral("-statusbar-x3.png"), "PNG", faults);
            // 192 is four times 48, and the fast transformation repeats pixels instead of blending
            // them, so single icon pixels stay visible.
            save(QImage(iconPath).scaled(192, 192, Qt::KeepAspectRatio, Qt::FastTransformation),
                 base + QStringLiteral("-icon-x4.png"), "PNG", faults);
        }
    }
    // Without the emptiness test, two icons that were never read would compare equal and add a
    // misleading fault.
    if (!iconBytes[0].isEmpty() && iconBytes[0] == iconBytes[1])
        faults << QStringLiteral("the two icons are the same picture");

    if (!faults.isEmpty()) {
        for (const QString &f : faults)
            std::fprintf(stderr, "drawskins: %s\n", qPrintable(f));
        return 1;
    }
    std::printf("all skin pictures checked\n");
    return 0;
}
