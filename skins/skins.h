#pragma once
// Each skin lays out the phone's form from its own Designer form: the window
// size, every control's place, font and colour, the pictures and the icon.
class QWidget;

void SetupTallSkin(QWidget *form);
void SetupCompactSkin(QWidget *form);
