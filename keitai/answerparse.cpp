#include "answerparse.h"

namespace keitai {
namespace {

constexpr QStringView NameEnd = u"#WebMailNameEnd#";
constexpr QStringView FieldEnd = u"#c#";
constexpr QStringView RecordEnd = u"#s#";
constexpr qsizetype None = -1;

// The first occurrence of a marker at or after `from`. Every marker starts
// with '#', which is rare in mail text: looking for that one character is a
// vectorised search, several times faster than a search for the whole marker.
qsizetype FindMarker(QStringView text, QStringView marker, qsizetype from)
{
    const qsizetype last = text.size() - marker.size();
    while (from <= last) {
        from = text.indexOf(marker.front(), from);
        if (from == None || from > last)
            return None;
        if (text.sliced(from, marker.size()) == marker)
            return from;
        ++from;
    }
    return None;
}

// The first occurrence of a marker at or after a position that only moves
// forward. The last answer is remembered, so every character of the text is
// scanned at most once per marker, however the cuts fall.
class MarkerCursor
{
public:
    MarkerCursor(QStringView text, QStringView marker) : m_text(text), m_marker(marker) {}

    qsizetype FindFrom(qsizetype from)
    {
        if (m_searchedFrom != None && from >= m_searchedFrom && (m_found == None || m_found >= from))
            return m_found;
        m_searchedFrom = from;
        m_found = FindMarker(m_text, m_marker, from);
        return m_found;
    }

private:
    QStringView m_text;
    QStringView m_marker;
    qsizetype m_searchedFrom = None;
    qsizetype m_found = None;
};

// One cut of the rest of the text, which starts at `pos`: the field up to the
// first marker, and the rest moved past it. Without the marker the field is
// empty and the rest loses its first two characters.
QString Cut(QStringView text, qsizetype &pos, MarkerCursor &marker, qsizetype markerLength)
{
    const qsizetype at = marker.FindFrom(pos);
    if (at == None) {
        pos = qMin(pos + 2, text.size());
        return {};
    }
    QString field = text.sliced(pos, at - pos).toString();
    pos = at + markerLength;
    return field;
}

} // namespace

TWebMailAnswer ParseWebMailAnswer(QStringView text)
{
    TWebMailAnswer answer;
    const qsizetype nameEnd = FindMarker(text, NameEnd, 0);

    // The address section: entries each followed by "#c#", up to the first
    // empty entry; what follows the last "#c#" is no entry.
    if (nameEnd > 0) {
        const QStringView section = text.first(nameEnd);
        qsizetype pos = 0;
        for (;;) {
            const qsizetype at = FindMarker(section, FieldEnd, pos);
            if (at == None || at == pos)
                break;
            answer.Addresses.append(section.sliced(pos, at - pos).toString());
            pos = at + FieldEnd.size();
        }
    }

    // The mail section: after the marker, or, without one, from the 16th
    // character on.
    const qsizetype start = nameEnd >= 0 ? nameEnd + NameEnd.size() : qMin<qsizetype>(15, text.size());
    const QStringView mails = text.sliced(start);
    MarkerCursor fieldEnd(mails, FieldEnd);
    MarkerCursor recordEnd(mails, RecordEnd);
    qsizetype pos = 0;
    for (;;) {
        const qsizetype next = recordEnd.FindFrom(pos);
        if (next == None || next == pos)
            break;
        TMailRec mail;
        mail.Address = Cut(mails, pos, fieldEnd, FieldEnd.size());
        mail.Date = Cut(mails, pos, fieldEnd, FieldEnd.size());
        mail.Subject = Cut(mails, pos, fieldEnd, FieldEnd.size());
        mail.Body = Cut(mails, pos, recordEnd, RecordEnd.size());
        answer.Mails.append(std::move(mail));
    }
    return answer;
}

} // namespace keitai
