#pragma once
// The phone's size on the screen. A school PC's screen is often smaller than
// the phone (1366 x 768, 1280 x 720, 1024 x 768): the phone then shrinks to
// fit the screen's free area, and never grows beyond its own size by itself.
// Reduced, the form scales its own controls (ScaleForm); enlarged by hand
// (1.5 or 2 times on a large or dense screen), Qt's scale factor does it.
// Either way the pictures are drawn from the skins' twice-resolution art.
#include <QSize>
#include <QStringList>

#include <optional>

namespace keitai {

// The scale that fits a window of the given size into the available area:
// at most 1, rounded down to a hundredth so that the window fits whole,
// and not below a quarter.
qreal FitScale(QSize window, QSize available);

// A scale fixed by hand, in this order: the command line's "--scale F"
// (or "--scale=F"), the environment's KURIVO_SCALE, the setting "scale" of
// the user's ~/.config/kurivo/kurivo.conf or of /etc/xdg/kurivo/kurivo.conf.
// "fit", an empty or an unusable value, or one outside 0.25 to 4, fixes
// nothing.
std::optional<qreal> FixedScale(const QStringList &arguments);

// Decides the process's scale before the application object exists. A
// scale the user set for Qt itself (QT_SCALE_FACTOR) stays, and the form is
// shown at 1 on it; a fixed one above 1 goes to Qt. Returns the scale the
// form itself is to take: the fixed one at or below 1, 1 under Qt's own
// factor, or nothing when the phone is to fit the screen.
std::optional<qreal> ChooseWindowScale(int argc, char **argv);

} // namespace keitai
