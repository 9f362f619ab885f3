#pragma once
// The phone's size on the screen. A school PC's screen is often smaller than
// the phone's picture (1366 x 768, 1280 x 720, 1024 x 768), so the phone
// shrinks itself to fit the screen's free area and never grows beyond its
// own size. Qt's global scale factor does the scaling: the form, its shape,
// its keys and the pages keep their own coordinates, and the pictures are
// drawn from the skin's twice-resolution art, so they stay sharp.
#include <QSize>
#include <QStringList>

#include <optional>

namespace keitai {

// The scale that fits a window of the given size into the available area:
// at most 1, rounded down to a hundredth so that the window fits whole.
qreal FitScale(QSize window, QSize available);

// A scale fixed by hand, in this order: the command line's "--scale F"
// (or "--scale=F"), the environment's KURIVO_SCALE, the setting "scale" of
// the user's ~/.config/kurivo/kurivo.conf or of /etc/xdg/kurivo/kurivo.conf.
// "fit", an empty or an unusable value leaves the choice to FitScale.
// Accepted scales lie from 0.25 to 4.
std::optional<qreal> FixedScale(const QStringList &arguments);

// Sets the process's scale before the application object exists: a scale
// the user set for Qt (QT_SCALE_FACTOR) stays; else a fixed one; else the
// one that fits the primary screen's available area, asked of the window
// system by a short-lived application object.
void ChooseWindowScale(int &argc, char **argv, QSize window);

} // namespace keitai
