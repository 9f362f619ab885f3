#pragma once
// Typing with a phone's number keys, as Japanese phones do: each key holds a
// row of characters, and pressing it again offers the next one; another key,
// a pause or the → key settles the one on offer. In kana, 1 holds あいうえお,
// 2 かきくけこ … 0 わをんー, each row ending in its digit; * turns the kana
// on offer (or the one just settled) into its voiced, half-voiced or small
// form; # holds punctuation. For addresses the keys hold letters, digits and
// the signs of web and mail addresses; * switches the letter on offer
// between small and capital. The unit knows no window: the phone shows the
// character on offer under the cursor and puts settled text into the field.
#include <QChar>
#include <QString>

namespace keitai {

class TMultiTap
{
public:
    enum class TLayout { Kana, Address };

    // What a press does to the field: `Settled` goes in at the cursor; then
    // `TakeBack` characters before the cursor come out again (the one that
    // * changes); `Candidate` is the character now on offer (may be empty).
    struct TStep
    {
        QString Settled;
        int TakeBack = 0;
        QString Candidate;
    };

    explicit TMultiTap(TLayout layout = TLayout::Kana) : m_layout(layout) {}

    TLayout Layout() const { return m_layout; }
    // Changing the layout settles nothing; the caller settles first.
    void SetLayout(TLayout layout);

    // A key of the pad: '0' to '9', '*' or '#'; any other character settles
    // the candidate and offers nothing. `before` is the character before the
    // cursor, which * changes when nothing is on offer.
    TStep Press(QChar key, QChar before = QChar());
    // The character on offer, empty when there is none.
    QString Candidate() const { return m_candidate; }
    // The candidate goes into the text (a pause, the → key, leaving the field).
    QString Settle();

    // The characters a key holds in a layout, in the order it offers them.
    static QString Row(TLayout layout, QChar key);
    // The next form of a character under *: か → が → か, は → ば → ぱ → は,
    // つ → っ → づ → つ, a → A → a; the character itself when it has no other.
    static QChar Turn(TLayout layout, QChar c);

private:
    TLayout m_layout;
    QChar m_key;           // the key whose row is on offer
    int m_index = 0;       // position in that row
    QString m_candidate;
};

} // namespace keitai
