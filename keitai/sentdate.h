#pragma once
// The date text of a sent mail.
#include <QDateTime>
#include <QString>

namespace keitai {

// The date as yyyy/MM/dd, then, unless the time is exactly midnight, one blank
// and the time as H:mm:ss: the short date and long time a Japanese PC shows,
// whatever the machine's own locale, so the outbox reads like the inbox the
// class server fills.
QString SentDateText(const QDateTime &now);

} // namespace keitai
