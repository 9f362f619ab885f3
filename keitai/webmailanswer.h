#pragma once
// Whether a page that WebBrowser2 loaded can serve as the webmail page, why
// not, and what of the last answer a freshly loaded page must be given back.
#include "browserengine.h"

#include <QList>
#include <QPair>
#include <QString>

namespace keitai {

// A finished load of a page the phone can read and submit: its first form has
// the four fields, it has "MailSend", and its text holds the address list's end.
bool IsWebMailAnswer(const TDocumentSnapshot &page);

// A page that loaded without failing and whose text holds the address list's
// end and at least one mail record: what it hands out is read even when the
// page cannot take a request.
bool HoldsMailRecords(const TDocumentSnapshot &page);

// Why a page is not a webmail answer, in words for the pupil and the teacher;
// empty when it is one.
QString WebMailTrouble(const TDocumentSnapshot &page);

// The page's hidden fields that a freshly loaded page leaves empty, with the
// values the last answer read gave them: a server that hands a phone its
// state (which answer it read) this way gets it back after a reload.
QList<QPair<int, QString>> HiddenStateToReturn(const QList<TFormField> &lastAnswer,
                                               const QList<TFormField> &fresh);

} // namespace keitai
