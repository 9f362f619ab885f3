#include "multitap.h"

namespace keitai {
namespace {

struct TKeyRow
{
    char16_t key;
    const char16_t *kana;
    const char16_t *address;
};

// The rows and forms are keitai/keypad.json, which the browser phone reads too.
// Each row ends in its digit, so that a mail can carry numbers too.
constexpr TKeyRow Rows[] = {
#include "multitaprows.inc"
};

// The forms * steps through, each back to where it started.
constexpr const char16_t *KanaTurns[] = {
#include "multitapturns.inc"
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
