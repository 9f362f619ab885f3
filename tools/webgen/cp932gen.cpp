// cp932gen: writes the browser phone's code page 932 module (cp932.js) from
// the desktop phone's own conversion, so both phones turn a text into the
// same bytes.
//
//   cp932gen <cp932.js>           write it
//   cp932gen --check <cp932.js>   does the committed module match?
//
// The module holds the decoding table (every single byte and every lead and
// trail pair, as the converter reads them) and the encodings that are not
// simply its inverse: duplicates the converter never writes, best fits,
// characters that vanish. The JavaScript builds the encoder from both.

#include "ansistring.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QVector>

#include <cstdio>
#include <map>
#include <vector>

namespace {

// The converter's answers within a text that is not ASCII alone: a text of
// ASCII alone is its own bytes (and bytes below 0x80 alone their own text),
// which the module does as the desktop phone does, before any table.
const QString hiragana = QStringLiteral("\u3042");
const QByteArray hiraganaBytes("\x82\xA0");

QByteArray ToAnsi(const QString &text)
{
    const QByteArray b = keitai::ToAnsi(hiragana + text);
    if (!b.startsWith(hiraganaBytes))
        qFatal("the converter does not write the hiragana as 82 A0");
    return b.mid(2);
}

QString FromAnsi(const QByteArray &bytes)
{
    const QString s = keitai::FromAnsi(hiraganaBytes + bytes);
    if (!s.startsWith(hiragana))
        qFatal("the converter does not read 82 A0 as the hiragana");
    return s.mid(1);
}

int fail(const char *what)
{
    std::fprintf(stderr, "cp932gen: %s\n", what);
    return 1;
}

QByteArray base64Of(const std::vector<char16_t> &units)
{
    QByteArray raw;
    raw.reserve(qsizetype(units.size()) * 2);
    for (char16_t u : units) {
        raw.append(char(u & 0xFF));
        raw.append(char(u >> 8));
    }
    return raw.toBase64();
}

QString unitsOf(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// An encoding as a number: -1 nothing, 0..255 one byte, lead * 256 + trail.
int codeOf(const QByteArray &b)
{
    if (b.isEmpty())
        return -1;
    if (b.size() == 1)
        return uchar(b[0]);
    return uchar(b[0]) * 256 + uchar(b[1]);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool check = args.size() == 2 && args[0] == QLatin1String("--check");
    if (!(args.size() == 1 && !args[0].startsWith(QLatin1Char('-'))) && !check) {
        std::fprintf(stderr, "usage: cp932gen [--check] <cp932.js>\n");
        return 2;
    }
    const QString target = args.last();

    // Decoding: each byte alone, and each pair a lead byte makes with the
    // byte after it. A pair the converter does not read as one character
    // reads as its two bytes apart (0 in the table).
    std::vector<char16_t> single(256);
    for (int b = 0; b < 256; ++b) {
        const QString s = FromAnsi(QByteArray(1, char(b)));
        if (s.size() != 1)
            return fail("a single byte does not read as one unit");
        single[b] = s[0].unicode();
    }
    // A lead byte whose next byte makes no character reads as one unit
    // (broken), which need not be what it reads as at the end of the text,
    // and the next byte is read afresh.
    std::vector<int> leads;
    std::vector<char16_t> pairs, broken;
    for (int lead = 0; lead < 256; ++lead) {
        std::vector<char16_t> row(256, 0);
        bool any = false;
        int brokenAs = -1;
        for (int trail = 0; trail < 256; ++trail) {
            const QByteArray bytes{QByteArray(1, char(lead)) + QByteArray(1, char(trail))};
            const QString s = FromAnsi(bytes);
            if (s.size() == 1) {
                row[trail] = s[0].unicode();
                any = true;
            } else if (s.size() == 2 && s[1].unicode() == single[trail]
                       && (brokenAs < 0 || brokenAs == s[0].unicode())) {
                brokenAs = s[0].unicode();
            } else {
                std::fprintf(stderr, "cp932gen: %02x %02x reads as %s\n", lead, trail, qPrintable(s.toUtf8().toHex()));
                return fail("a pair reads neither as one character nor as its two bytes");
            }
        }
        if (any) {
            leads.push_back(lead);
            pairs.insert(pairs.end(), row.begin(), row.end());
            broken.push_back(char16_t(brokenAs < 0 ? 0 : brokenAs));
        } else if (brokenAs != single[lead]) {
            return fail("a byte that leads no pair reads differently before another byte");
        }
    }

    // The encoder the table's inverse gives: single bytes first, then pairs
    // in byte order, the first encoding of a character winning.
    std::map<char16_t, int> inverse;
    for (int b = 0; b < 256; ++b)
        inverse.emplace(single[b], b);
    for (size_t i = 0; i < leads.size(); ++i)
        for (int trail = 0; trail < 256; ++trail)
            if (char16_t u = pairs[i * 256 + trail])
                inverse.emplace(u, leads[i] * 256 + trail);

    // What the desktop phone writes for each unit, where that is not the
    // inverse's answer (or "?" when the inverse has none).
    QByteArray exceptions;  // "unit,code;" in hex, unit order
    int exceptionCount = 0;
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) {
            if (ToAnsi(QString(QChar(char16_t(u)))) != "?")
                return fail("a lone surrogate is not written as ?");
            continue;
        }
        const int code = codeOf(ToAnsi(QString(QChar(char16_t(u)))));
        const auto it = inverse.find(char16_t(u));
        const int expected = it == inverse.end() ? '?' : it->second;
        if (code != expected) {
            exceptions += QByteArray::number(uint(u), 16) + ',' + QByteArray::number(code, 16) + ';';
            ++exceptionCount;
        }
    }

    // Characters beyond the BMP: none is in the code page; those that vanish
    // are kept as ranges.
    std::vector<std::pair<char32_t, char32_t>> vanish;
    for (char32_t c = 0x10000; c <= 0x10FFFF; ++c) {
        const QByteArray b = ToAnsi(unitsOf(c));
        if (b == "?")
            continue;
        if (!b.isEmpty())
            return fail("a character beyond the BMP has an encoding");
        if (!vanish.empty() && vanish.back().second == c - 1)
            vanish.back().second = c;
        else
            vanish.emplace_back(c, c);
    }
    QByteArray vanishList;
    for (const auto &[from, to] : vanish)
        vanishList += "[0x" + QByteArray::number(uint(from), 16) + ", 0x" + QByteArray::number(uint(to), 16) + "], ";
    vanishList.chop(2);

    QByteArray leadList;
    for (int l : leads)
        leadList += "0x" + QByteArray::number(l, 16) + ',';
    leadList.chop(1);

    QFile tmpl(QStringLiteral(KURIVO_CP932_TEMPLATE));
    if (!tmpl.open(QIODevice::ReadOnly))
        return fail("the module template is missing");
    QByteArray js = tmpl.readAll();
    js.replace("@SINGLE@", base64Of(single));
    js.replace("@LEADS@", leadList);
    js.replace("@PAIRS@", base64Of(pairs));
    js.replace("@BROKEN@", base64Of(broken));
    js.replace("@EXCEPTIONS@", exceptions);
    js.replace("@VANISH@", vanishList);

    QFile out(target);
    if (check) {
        if (!out.open(QIODevice::ReadOnly) || out.readAll() != js) {
            std::fprintf(stderr, "cp932gen: %s differs from the converter (run: cp932gen %s)\n", qPrintable(target),
                         qPrintable(target));
            return 1;
        }
        std::printf("%s matches the converter\n", qPrintable(target));
        return 0;
    }
    if (!out.open(QIODevice::WriteOnly) || out.write(js) != js.size())
        return fail("cannot write the module");
    std::printf("%s: %lld bytes, %zu lead bytes, %d encodings beside the inverse, %zu vanishing ranges beyond the BMP\n",
                qPrintable(target), qlonglong(js.size()), leads.size(), exceptionCount, vanish.size());
    return 0;
}
