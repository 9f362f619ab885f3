/*
 * Keeps Slots and Serials in step: append and remove change both arrays at the same index, and the
 * ascending serials let IndexOfSerial use a binary search.
 */
#include "mailstore.h"

#include <algorithm>
#include <utility>

namespace keitai {

void AppendMail(TMailBox &box, const TMailRec &mail)
{
    // At 2001 mails the oldest gives way: the senders expect every append to
    // succeed, and a pupil cares about the newest mail.
    if (box.Count >= MailBoxSlots)
        RemoveMail(box, 0);
    box.Slots[box.Count] = mail;
    box.Serials[box.Count] = ++box.LastSerial;
    ++box.Count;
}

void RemoveMail(TMailBox &box, int index)
{
    if (index < 0 || index >= box.Count)
        return;
    // With Count 5 and index 1, slots 2 to 4 move to 1 to 3, then slot 4 is emptied.
    std::move(box.Slots.begin() + index + 1, box.Slots.begin() + box.Count,
              box.Slots.begin() + index);
    std::move(box.Serials.begin() + index + 1, box.Serials.begin() + box.Count,
              box.Serials.begin() + index);
    --box.Count;
    box.Slots[box.Count] = TMailRec{};
    box.Serials[box.Count] = 0;
}

const TMailRec &RecordAtPosition(const TMailBox &box, int entries, int position)
{
    static const TMailRec empty;
    const int index = IndexAtPosition(entries, position);
    if (index < 0 || index >= box.Count)
        return empty;
    return box.Slots[index];
}

int IndexOfSerial(const TMailBox &box, quint64 serial)
{
    // The zeros past Count would break the ascending order the search needs.
    const auto end = box.Serials.begin() + box.Count;
    const auto at = std::lower_bound(box.Serials.begin(), end, serial);
    // Serials start at 1, so 0, from a list without selection, gives -1.
    return at != end && *at == serial ? int(at - box.Serials.begin()) : -1;
}

} // namespace keitai
