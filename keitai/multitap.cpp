#include "multitap.h"

namespace keitai {
namespace {

struct TKeyRow
{
    char16_t key;
    const char16_t *kana;
    const char16_t *address;
};

// Each row ends in its digit, so that a mail can carry numbers too.
constexpr TKeyRow Rows[] = {
    {u'1', u"あいうえお1", u".@-_/:~1"},
    {u'2', u"かきくけこ2", u"abc2"},
    {u'3', u"さしすせそ3", u"def3"},
    {u'4', u"たちつてと4", u"ghi4"},
    {u'5', u"なにぬねの5", u"jkl5"},
    {u'6', u"はひふへほ6", u"mno6"},
    {u'7', u"まみむめも7", u"pqrs7"},
    {u'8', u"やゆよ8", u"tuv8"},
    {u'9', u"らりるれろ9", u"wxyz9"},
    {u'0', u"わをんー0", u"0"},
    {u'#', u"、。？！・「」 ", u"?=&%#+!,;"},
};

// The forms * steps through, each back to where it started.
constexpr const char16_t *KanaTurns[] = {
    u"あぁ", u"いぃ", u"うぅゔ", u"えぇ", u"おぉ",
    u"かが", u"きぎ", u"くぐ", u"けげ", u"こご",
    u"さざ", u"しじ", u"すず", u"せぜ", u"そぞ",
    u"ただ", u"ちぢ", u"つっづ", u"てで", u"とど",
    u"はばぱ", u"ひびぴ", u"ふぶぷ", u"へべぺ", u"ほぼぽ",
    u"やゃ", u"ゆゅ", u"よょ", u"わゎ",
};

} // namespace

void TMultiTap::SetLayout(TLayout layout)
{
    m_layout = layout;
}

QString TMultiTap::Row(TLayout layout, QChar key)
{
    for (const TKeyRow &row : Rows)
        if (row.key == key.unicode())
            return QString::fromUtf16(layout == TLayout::Kana ? row.kana : row.address);
    return {};
}

QChar TMultiTap::Turn(TLayout layout, QChar c)
{
    if (layout == TLayout::Address)
        return c.isLower() ? c.toUpper() : c.isUpper() ? c.toLower() : c;
    for (const char16_t *turn : KanaTurns) {
        const QString forms = QString::fromUtf16(turn);
        const qsizetype at = forms.indexOf(c);
        if (at >= 0)
            return forms.at((at + 1) % forms.size());
    }
    return c;
}

QString TMultiTap::Settle()
{
    const QString settled = m_candidate;
    m_candidate.clear();
    m_key = QChar();
    m_index = 0;
    return settled;
}

TMultiTap::TStep TMultiTap::Press(QChar key, QChar before)
{
    TStep step;
    if (key == u'*') {
        // The candidate changes in place; with none, the character just
        // settled comes back on offer in its next form.
        if (!m_candidate.isEmpty()) {
            m_candidate = Turn(m_layout, m_candidate.at(0));
        } else if (!before.isNull() && Turn(m_layout, before) != before) {
            step.TakeBack = 1;
            m_candidate = Turn(m_layout, before);
            // A further press of the key it came from starts a new character.
            m_key = QChar(u'*');
        }
        step.Candidate = m_candidate;
        return step;
    }
    const QString row = Row(m_layout, key);
    if (row.isEmpty()) {
        step.Settled = Settle();
        return step;
    }
    if (key == m_key && !m_candidate.isEmpty()) {
        m_index = (m_index + 1) % row.size();
    } else {
        step.Settled = Settle();
        m_key = key;
        m_index = 0;
    }
    m_candidate = row.at(m_index);
    step.Candidate = m_candidate;
    return step;
}

} // namespace keitai
