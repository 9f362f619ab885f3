#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace drawskins {

// Each check returns what is wrong, one line per fault; empty means sound.

// The file is a Windows bitmap of this size, 24 bits per pixel, uncompressed.
QStringList checkBmpFile(const QString &path, QSize size);

// The skin's see-through rules: the bottom-left pixel is RGB(128, 0, 0); every
// pixel of that colour is reached by a 4-connected fill from the border; no
// pixel is RGB(255, 255, 0); the other pixels (the body) span exactly `body`.
QStringList checkTransparency(const QImage &skin, const QRect &body);

// Every pixel of `r` is phone body, so a control placed there never hangs
// over the see-through surroundings.
QStringList checkOnBody(const QImage &skin, const QRect &r, const QString &name);

// The sharper picture keeps the outline of the plain one: at `scale` times
// its size, a pixel is see-through exactly where its plain pixel is.
QStringList checkSameOutline(const QImage &plain, const QImage &sharp, int scale);

// The file is a 48 x 48 PNG with 8-bit RGBA pixels, using its alpha.
QStringList checkIconFile(const QString &path);

}  // namespace drawskins
