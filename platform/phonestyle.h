#pragma once
// The look of the controls on the phone's screen at every display scale.
// The desktop style draws a control's one-pixel frame as a line on the
// control's edge; at 1.5 times that line falls between device pixels and
// the list and the memos lose their left and top frame. This style draws
// those frames as filled one-pixel bands, which cover at least one device
// pixel at any scale, and leaves everything else to the desktop style.
class QWidget;

// Gives the widget and every widget on it the phone's style.
void ApplyPhoneStyle(QWidget *root);
