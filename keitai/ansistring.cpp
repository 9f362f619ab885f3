#include "ansistring.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <stdexcept>

#include <QHash>

#include <unicode/ucnv.h>

namespace keitai {
namespace {

struct ConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// ICU's "windows-31j" is code page 932 as Windows defines it (0x5C is the
// backslash, the NEC and IBM extensions included). Opening a converter costs
// far more than a short conversion, so each thread keeps one.
UConverter *Cp932()
{
    thread_local Converter converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        Converter c(ucnv_open("windows-31j", &status));
        if (U_FAILURE(status) || !c)
            throw std::runtime_error("ICU has no converter for code page 932");
        status = U_ZERO_ERROR;
        ucnv_setSubstChars(c.get(), "?", 1, &status);
        return c;
    }();
    return converter.get();
}

// The best-fit mappings of the Windows code page that ICU's table leaves out
// (server/lib/cp932-bestfit.tsv, shared with the class server).
struct BestFitPair {
    char16_t from, to;
};
constexpr BestFitPair BestFits[] = {
#include "cp932bestfit.inc"
};

// Most text is below every best fit's character: one comparison for it.
constexpr char16_t LowestBestFit =
    std::min_element(std::begin(BestFits), std::end(BestFits),
                     [](const BestFitPair &a, const BestFitPair &b) { return a.from < b.from; })->from;

char16_t BestFit(char16_t c)
{
    if (c < LowestBestFit)
        return c;
    for (const BestFitPair &b : BestFits)
        if (b.from == c)
            return b.to;
    return c;
}

bool IsAscii(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

QByteArray ToAnsi(QStringView text)
{
    if (text.isEmpty())
        return {};
    if (IsAscii(text))
        return text.toLatin1();

    std::u16string mapped;
    mapped.reserve(text.size());
    for (QChar c : text)
        mapped.push_back(BestFit(c.unicode()));

    UConverter *cnv = Cp932();
    ucnv_resetFromUnicode(cnv);
    // At most two bytes per UTF-16 unit; a surrogate pair becomes one "?".
    QByteArray out(qsizetype(mapped.size()) * 2 + 1, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(cnv, out.data(), int32_t(out.size()), mapped.data(),
                                      int32_t(mapped.size()), &status);
    if (U_FAILURE(status))
        throw std::runtime_error("conversion to code page 932 failed");
    out.truncate(n);
    return out;
}

QString FromAnsi(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    bool ascii = true;
    for (char b : bytes)
        if (static_cast<unsigned char>(b) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(bytes);

    UConverter *cnv = Cp932();
    ucnv_resetToUnicode(cnv);
    // Every byte yields at most one UTF-16 unit in this code page.
    QString out(bytes.size() + 1, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(cnv, reinterpret_cast<UChar *>(out.data()),
                                    int32_t(out.size()), bytes.data(), int32_t(bytes.size()),
                                    &status);
    if (U_FAILURE(status))
        throw std::runtime_error("conversion from code page 932 failed");
    out.truncate(n);
    return out;
}

namespace {

// What each UTF-16 unit becomes when held in the code page, read once from the
// converter itself. The answer parse runs every webmail answer (up to
// thousands of mails) through the round trip, and a lookup per unit costs a
// fraction of converting the whole text to bytes and back.
class TRoundTripTable
{
public:
    TRoundTripTable()
    {
        UErrorCode status = U_ZERO_ERROR;
        Converter cnv(ucnv_open("windows-31j", &status));
        if (U_FAILURE(status) || !cnv)
            throw std::runtime_error("ICU has no converter for code page 932");
        status = U_ZERO_ERROR;
        ucnv_setSubstChars(cnv.get(), "?", 1, &status);
        for (char32_t u = 0; u <= 0xFFFF; ++u) {
            const char16_t c = char16_t(u);
            if (QChar::isSurrogate(c)) {
                m_unit[c] = SpecialFor(c);
                continue;
            }
            const char16_t mapped = BestFit(c);
            char bytes[8];
            UChar back[8];
            status = U_ZERO_ERROR;
            const int32_t nb = ucnv_fromUChars(cnv.get(), bytes, int32_t(sizeof bytes), &mapped, 1, &status);
            const int32_t nu = U_SUCCESS(status)
                ? ucnv_toUChars(cnv.get(), back, int32_t(std::size(back)), bytes, nb, &status)
                : 0;
            if (U_FAILURE(status))
                throw std::runtime_error("conversion through code page 932 failed");
            if (nu == 1 && !QChar::isSurrogate(back[0])) {
                m_unit[c] = back[0];
            } else {
                m_unit[c] = SpecialFor(c);
                m_other.insert(c, QString(reinterpret_cast<const QChar *>(back), nu));
            }
        }
    }

    // What the unit becomes, or, for a unit the table cannot answer alone, a
    // surrogate other than the unit itself (IsSpecial). Those are the
    // surrogates, which the converter reads as pairs or as lone halves, and
    // characters whose round trip is not exactly one unit.
    char16_t Unit(char16_t c) const { return m_unit[c]; }
    static bool IsSpecial(char16_t unit) { return QChar::isSurrogate(unit); }
    // The round trip of a special unit that is no surrogate.
    QString Other(char16_t c) const { return m_other.value(c); }

private:
    static char16_t SpecialFor(char16_t c) { return c == 0xD800 ? 0xD801 : 0xD800; }

    std::array<char16_t, 0x10000> m_unit;
    QHash<char16_t, QString> m_other;
};

const TRoundTripTable &RoundTripTable()
{
    static const TRoundTripTable table;
    return table;
}

} // namespace

QString AnsiRoundTrip(const QString &text)
{
    const TRoundTripTable &table = RoundTripTable();
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();

    // Most texts come back unchanged: then they are returned as they are.
    qsizetype i = 0;
    while (i < n && table.Unit(in[i]) == in[i])
        ++i;
    if (i == n)
        return text;

    QString out(n, Qt::Uninitialized);
    char16_t *w = reinterpret_cast<char16_t *>(out.data());
    std::copy(in, in + i, w);
    w += i;
    while (i < n) {
        const char16_t r = table.Unit(in[i]);
        if (!TRoundTripTable::IsSpecial(r)) {
            *w++ = r;
            ++i;
            continue;
        }
        QString other;
        if (QChar::isSurrogate(in[i])) {
            // A run of surrogates goes through the converter whole, which
            // pairs them, or takes a lone half, exactly as within the text.
            const qsizetype start = i;
            while (i < n && QChar::isSurrogate(in[i]))
                ++i;
            other = FromAnsi(ToAnsi(QStringView(text).sliced(start, i - start)));
        } else {
            other = table.Other(in[i]);
            ++i;
        }
        // Room for the replacement and one unit for each unit still to come.
        const qsizetype written = w - reinterpret_cast<char16_t *>(out.data());
        if (written + other.size() + (n - i) > out.size())
            out.resize(written + other.size() + (n - i));
        w = std::copy(reinterpret_cast<const char16_t *>(other.constData()),
                      reinterpret_cast<const char16_t *>(other.constData()) + other.size(),
                      reinterpret_cast<char16_t *>(out.data()) + written);
    }
    out.truncate(w - reinterpret_cast<char16_t *>(out.data()));
    return out;
}

} // namespace keitai
