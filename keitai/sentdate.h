#pragma once
// The date text of a sent mail.
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace keitai {

// The date in the locale's short format; then, unless the time is exactly
// midnight, one blank and the time as H:mm:ss, the long time of the Japanese
// desktop (the locales' own long formats add time zones or 時分秒).
QString SentDateText(const QDateTime &now, const QLocale &locale = QLocale::system());

} // namespace keitai
