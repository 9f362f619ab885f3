#pragma once

#include "uilayout.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QVector>

namespace drawskins {

enum class Skin { Tall, Compact };

// Where the program puts its own controls over a skin picture; the artwork
// draws keys and the screen bezel under these places. The places and the
// keys' captions come from the skin's form (<folder>/<folder>.ui); the
// picture's size and the body's extent belong to the artwork.
struct SkinLayout {
    Skin skin;
    const char *folder;       // sub-folder of the skins folder
    QSize bitmapSize;
    QRect body;               // bounding box of the phone body, in bitmap pixels
    QRect statusBar;          // where the status-bar picture is shown
    QRect screen;             // the phone screen
    QVector<skinform::Key> keys;  // the key buttons
};

// Reads both skins' forms from the skins folder; false, with the faults, when
// a form cannot be read.
bool loadLayouts(const QString &skinsDir, QStringList &faults);
const SkinLayout &layoutOf(Skin skin);

// The colour the skin uses for "outside the phone" (its bottom-left pixel).
constexpr QRgb transparentRgb = 0xff800000;  // RGB(128, 0, 0)
// The window's colour key; a skin must never contain it.
constexpr QRgb colourKeyRgb = 0xffffff00;    // RGB(255, 255, 0)

// The skin picture, ready to save: Format_RGB888, maroon outside the outline.
// At scale 2 the artwork is drawn at twice the resolution for high-density
// screens, while the outline stays that of the scale-1 picture: every pixel
// of the scale-1 picture becomes two by two pixels of the same side.
QImage drawSkin(Skin skin, int scale = 1);
// The status-bar picture shared by both skins, Format_RGB888, 280 x 38 times
// the scale.
QImage drawStatusBar(int scale = 1);
// A 48 x 48 ARGB picture of the skin's phone.
QImage drawIcon(Skin skin);
enum class PreviewKind {
    Bare,      // the skin alone over a checkerboard
    Mock,      // with the status bar and a blank screen
    Outlined,  // as Mock, with the control rectangles and the body extent outlined
};
// The skin as the pupil sees it, its see-through areas over a checkerboard.
QImage drawPreview(Skin skin, const QImage &skinPicture, const QImage &statusBar, PreviewKind kind);

}  // namespace drawskins
