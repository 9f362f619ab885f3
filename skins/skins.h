#pragma once
// Each skin lays out the phone's form from its own Designer form: the window
// size, every control's place, font and colour, the pictures and the icon;
// it hands back the form's controls.
#include "skincontrols.h"

class QWidget;

TSkinControls SetupTallSkin(QWidget *form);
TSkinControls SetupCompactSkin(QWidget *form);
