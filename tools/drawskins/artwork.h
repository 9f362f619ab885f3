#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QVector>

namespace drawskins {

enum class Skin { Tall, Compact };

struct NamedRect {
    const char *name;
    QRect rect;
};

// Where the program puts its own controls over a skin picture; the artwork
// draws keys and the screen bezel under these places.
struct SkinLayout {
    Skin skin;
    const char *folder;       // sub-folder of the skins folder
    QSize bitmapSize;
    QRect body;               // bounding box of the phone body, in bitmap pixels
    QRect statusBar;          // where the status-bar picture is shown
    QRect screen;             // the phone screen
    QVector<NamedRect> keys;  // the key buttons
};

const SkinLayout &layoutOf(Skin skin);

// The colour the skin uses for "outside the phone" (its bottom-left pixel).
constexpr QRgb transparentRgb = 0xff800000;  // RGB(128, 0, 0)
// The window's colour key; a skin must never contain it.
constexpr QRgb colourKeyRgb = 0xffffff00;    // RGB(255, 255, 0)

// The skin picture, ready to save: Format_RGB888, maroon outside the outline.
QImage drawSkin(Skin skin);
// The status-bar picture shared by both skins, Format_RGB888, 280 x 38.
QImage drawStatusBar();
// A 48 x 48 ARGB picture of the skin's phone.
QImage drawIcon(Skin skin);
enum class PreviewKind {
    Bare,      // the skin alone over a checkerboard
    Mock,      // with the status bar, a blank screen and plain buttons over the keys
    Outlined,  // as Mock, with the control rectangles and the body extent outlined
};
// The skin as the pupil sees it, its see-through areas over a checkerboard.
QImage drawPreview(Skin skin, const QImage &skinPicture, const QImage &statusBar, PreviewKind kind);

}  // namespace drawskins
