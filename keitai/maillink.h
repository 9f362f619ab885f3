#pragma once
// The first web link in a mail's text, without any window: the phone opens
// only plain "http://" addresses written in ASCII.
#include <QString>
#include <QStringView>

#include <optional>

namespace keitai {

// The text from the first "http://" (case-sensitive) up to, not including,
// the first character outside "-" to "~", or to the end of the text; nothing
// when the text holds no "http://". Blanks, line breaks, "!" to "," (so "&",
// "#", "%", "+"), DEL and every non-ASCII character end the link.
std::optional<QString> FindLink(QStringView text);

} // namespace keitai
