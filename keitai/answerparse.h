#pragma once
// The webmail page's answer text: the class address list and the mails
// waiting for this phone.
//
//   entry "#c#" entry "#c#" ... "#WebMailNameEnd#"
//   address "#c#" date "#c#" subject "#c#" body "#s#" ...   (anything after the last "#s#")
#include "mailstore.h"

#include <QList>
#include <QStringList>

namespace keitai {

struct TWebMailAnswer
{
    QStringList Addresses; // in text order, up to the first empty entry
    QList<TMailRec> Mails; // in text order
};

// Cuts the text exactly as the phone always has: nothing trimmed, each field
// ended by the first marker of its kind in what is left, a missing marker
// giving an empty field and costing the rest its first two characters.
// Runs in time proportional to the text's length.
TWebMailAnswer ParseWebMailAnswer(QStringView text);

} // namespace keitai
