#pragma once
// The phone holds its texts in the Japanese ANSI code page (932, Shift_JIS with
// the Windows extensions). This is the one place that converts between Qt's
// UTF-16 strings and that code page.
#include <QByteArray>
#include <QString>

namespace keitai {

// UTF-16 to code page 932. A character the code page lacks becomes "?", except
// those the Windows code page maps by best fit (WAVE DASH, MINUS SIGN, ...),
// which become their look-alikes there, so a "〜" typed on one phone is still
// a tilde on the other.
QByteArray ToAnsi(QStringView text);

// Code page 932 to UTF-16. Byte sequences that are not valid in the code page
// become U+FFFD.
QString FromAnsi(QByteArrayView bytes);

// What is left of a text after it has been held in the code page: every
// character the code page cannot represent is replaced. The same as
// FromAnsi(ToAnsi(text)), looked up per unit in a table made from the
// converter on first use (about 10 ms once), and returning the text itself
// when nothing changes.
QString AnsiRoundTrip(const QString &text);

} // namespace keitai
