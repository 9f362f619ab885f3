#pragma once
// Colours by the names the layouts use. The system colours are those of the
// standard Windows theme, so a phone looks the same on every desktop theme
// and white captions stay readable.
#include <QColor>
#include <QPalette>
#include <QStringView>

class QWidget;

// An invalid QColor for an unknown name.
QColor ColorFromName(QStringView name);

// Sets one role of the widget's palette to the named colour; false (and
// nothing set) for an unknown name.
bool SetPaletteColor(QWidget *widget, QPalette::ColorRole role, QStringView name);
