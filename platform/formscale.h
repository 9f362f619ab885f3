#pragma once
// The phone drawn smaller than its layout, for a screen too small for it
// (a school PC's 1366 x 768, 1280 x 720 or 1024 x 768). The layout is given
// in pixels of the full-size phone; once the form and its code-made controls
// exist, every control's place and size, every font, every pixel length in
// a style sheet and every layout's margins are multiplied by the scale, the
// pictures are drawn from the skin's twice-resolution art at that size, and
// the pages are zoomed by it. Controls made later (the in-phone dialogs, the
// error screen, notes on lists) get their style sheets and layouts scaled
// before they are first shown; their fonts come from the scaled ones and
// their places from the scaled screen. Qt's own scale factor cannot do this
// below 1: it paints child widgets at unscaled places, clipped.
#include <QPoint>
#include <QRect>

class QWidget;

// Scales the window `form` and all it holds by `scale` (at most 1), once.
void ScaleForm(QWidget *form, qreal scale);

// The scale of the window that holds `w`: 1 unless ScaleForm scaled it.
qreal FormScale(const QWidget *w);

// A length, a point or a rectangle of the full-size layout, on the form of `w`.
int Scaled(const QWidget *w, int length);
QPoint Scaled(const QWidget *w, QPoint p);
QRect Scaled(const QWidget *w, const QRect &r);
