#pragma once
// The skin forms give every font size as a character height in pixels, as
// the phone's layouts are drawn for 96 pixels per inch and the skin bitmaps
// are never scaled. Designer's form format stores only point sizes, so the
// forms write the pixel height in that field and this pass turns it into the
// pixel size it stands for.
class QWidget;

void ApplyPixelFonts(QWidget *root);
