#pragma once
// The home address comes from the first line of url.txt; the webmail page's
// address is derived from it.
#include <QByteArray>
#include <QString>

#include <optional>

namespace keitai {

// The bytes of the first line of the file: up to the first line feed, every
// carriage return dropped, ended early by 0x1A; nothing trimmed. Reads no
// further than that line. Throws EInOutError when the file cannot be opened,
// read or closed.
QByteArray ReadFirstLineBytes(const QString &fileName);

// The first line decoded from code page 932 (a byte-order mark stays).
QString ReadFirstLine(const QString &fileName);

// The message of a failed file operation, by system error number.
QString InOutErrorMessage(int errorCode);

// The webmail page beside the home page: a home address holding ".php" has
// every "index.php" replaced by "webmail/webmail.php"; otherwise one holding
// ".asp" has every "index.asp" replaced by "webmail/webmail.asp"; otherwise
// there is no webmail page. Case-sensitive, anywhere in the address.
std::optional<QString> DeriveWebMailURL(const QString &homeURL);

} // namespace keitai
