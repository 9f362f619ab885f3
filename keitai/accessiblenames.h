#pragma once
// Names and descriptions that a screen reader speaks for the phone's
// controls. A caption (a label's text, a key's legend) stays what is read
// as the control's name where it says what the control shows; the
// description then tells which part of the phone it is.

namespace keitai {

class TForm1;

void SetAccessibleNames(TForm1 &form);

} // namespace keitai
