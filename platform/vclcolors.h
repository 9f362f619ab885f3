#pragma once
// Colours by the names the layouts use. The system colours are those of the
// standard Windows theme, so a phone looks the same on every desktop theme
// and white captions stay readable.
#include <QColor>
#include <QStringView>

// An invalid QColor for an unknown name.
QColor ColorFromName(QStringView name);
