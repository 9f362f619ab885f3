#pragma once
// The phone's two mailboxes, in memory only. A box keeps its mails oldest
// first; the mail lists show them newest first.
#include <QString>
#include <QtGlobal>

#include <array>

namespace keitai {

struct TMailRec
{
    QString Address;
    QString Date;
    QString Subject;
    QString Body;

    bool operator==(const TMailRec &) const = default;
};

inline constexpr int MailBoxSlots = 2001;

struct TMailBox
{
    // Slots 0 .. Count-1 are in use, without gaps, in the order appended;
    // every later slot holds the empty record. Allocated once with the box.
    std::array<TMailRec, MailBoxSlots> Slots;
    int Count = 0;
    // Each mail's number, given when it is appended and never reused, so that
    // a list filled earlier still finds the mail an entry shows after the box
    // has dropped or moved mails. Ascending with the index.
    std::array<quint64, MailBoxSlots> Serials{};
    quint64 LastSerial = 0;

    const TMailRec &operator[](int index) const { return Slots[index]; }
};

// Copies the mail into slot Count and counts it. A full box drops its oldest
// mail first, so the newest mail is never lost and nothing is written past
// the last slot.
void AppendMail(TMailBox &box, const TMailRec &mail);

// Removes the mail at box index i (0 <= i < Count); later mails move down one
// slot and keep their order, the freed last slot is emptied.
void RemoveMail(TMailBox &box, int index);

// Box index shown at list position p of a list of n entries (newest first).
// Position -1 (no selection) maps to slot n, the first empty one.
inline int IndexAtPosition(int entries, int position) { return entries - 1 - position; }

// The record at list position p of a list of n entries; the empty record when
// that maps outside the slots in use.
const TMailRec &RecordAtPosition(const TMailBox &box, int entries, int position);

// The box index of the mail with this serial, or -1 when the box no longer holds it.
int IndexOfSerial(const TMailBox &box, quint64 serial);

// The list position to select after removing the mail at position p, given
// the box's new count c (c >= 1): the next older mail, or the new oldest.
inline int PositionAfterRemoval(int position, int newCount)
{
    return position < newCount ? position : position - 1;
}

} // namespace keitai
