// Answers for the code page agreement test from the desktop phone's own
// conversion, one line per line read:
//   E <UTF-16 units, hex>  ->  <ToAnsi bytes, hex> <AnsiRoundTrip units, hex>
//   D <bytes, hex>         ->  <FromAnsi units, hex>
// An empty field is written as "-".
#include "ansistring.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

QString unitsFromHex(const std::string &hex)
{
    const QByteArray raw = QByteArray::fromHex(QByteArray::fromStdString(hex));
    QString s(raw.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        s[i] = QChar(char16_t((uchar(raw[2 * i]) << 8) | uchar(raw[2 * i + 1])));
    return s;
}

std::string hexOfUnits(const QString &s)
{
    if (s.isEmpty())
        return "-";
    QByteArray raw;
    for (QChar c : s) {
        raw.append(char(c.unicode() >> 8));
        raw.append(char(c.unicode() & 0xFF));
    }
    return raw.toHex().toStdString();
}

std::string hexOfBytes(const QByteArray &b)
{
    return b.isEmpty() ? std::string("-") : b.toHex().toStdString();
}

}  // namespace

int main()
{
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.size() < 2) {
            std::cout << "?\n";
            continue;
        }
        const std::string arg = line.substr(2) == "-" ? std::string() : line.substr(2);
        if (line[0] == 'E') {
            const QString text = unitsFromHex(arg);
            std::cout << hexOfBytes(keitai::ToAnsi(text)) << ' ' << hexOfUnits(keitai::AnsiRoundTrip(text)) << '\n';
        } else if (line[0] == 'D') {
            std::cout << hexOfUnits(keitai::FromAnsi(QByteArray::fromHex(QByteArray::fromStdString(arg)))) << '\n';
        } else {
            std::cout << "?\n";
        }
    }
    return 0;
}
