#include "sentdate.h"

namespace keitai {

QString SentDateText(const QDateTime &now)
{
    // Format strings of QDate and QTime use ASCII digits and no locale names.
    const QString date = now.date().toString(QStringLiteral("yyyy/MM/dd"));
    const QTime t = now.time();
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
        return date;
    return date + QLatin1Char(' ') + t.toString(QStringLiteral("H:mm:ss"));
}

} // namespace keitai
