#pragma once
// The phone's size on the screen, fixed by hand: on a large or dense screen
// the phone may be shown larger (1.5 or 2 times), drawn from the skins'
// twice-resolution art. Qt's global scale factor does the scaling, so the
// form, its shape, its keys and the pages keep their own coordinates.
// Qt 6.4 does not paint widgets below a factor of 1 (they come out unscaled
// in a shrunken window), so the phone is never shown smaller than 1:1.
#include <QStringList>

#include <optional>

namespace keitai {

// A scale fixed by hand, in this order: the command line's "--scale F"
// (or "--scale=F"), the environment's KURIVO_SCALE, the setting "scale" of
// the user's ~/.config/kurivo/kurivo.conf or of /etc/xdg/kurivo/kurivo.conf.
// An empty or unusable value, or one outside 1 to 4, fixes nothing.
std::optional<qreal> FixedScale(const QStringList &arguments);

// Sets the process's scale before the application object exists: a scale
// the user set for Qt itself (QT_SCALE_FACTOR) stays; else a fixed one.
void ChooseWindowScale(int argc, char **argv);

} // namespace keitai
