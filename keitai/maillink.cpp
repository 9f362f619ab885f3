/*
 * Finds the first link with one search and one forward scan, copying it so the result outlives the
 * view.
 */
#include "maillink.h"

namespace keitai {

std::optional<QString> FindLink(QStringView text)
{
    const qsizetype start = text.indexOf(u"http://", 0, Qt::CaseSensitive);
    if (start < 0)
        return std::nullopt;
    qsizetype end = start;
    while (end < text.size() && text[end] >= u'-' && text[end] <= u'~')
        ++end;
    return text.sliced(start, end - start).toString();
}

} // namespace keitai
