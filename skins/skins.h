#pragma once
// Each skin lays out the phone's form from its own Designer form: the window
// size, every control's place, font and colour, the pictures and the icon;
// it hands back the form's controls.
#include "skincontrols.h"

#include <QSize>

class QWidget;

// Each form's window size, known before any window exists: the phone is
// fitted to the screen before the application object is made.
inline constexpr QSize TallWindowSize(399, 999);
inline constexpr QSize CompactWindowSize(409, 769);

TSkinControls SetupTallSkin(QWidget *form);
TSkinControls SetupCompactSkin(QWidget *form);
