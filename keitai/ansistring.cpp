#include "ansistring.h"

#include <memory>
#include <stdexcept>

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

// The best-fit mappings of the Windows code page that ICU's table leaves out:
// characters that Linux input methods produce for everyday Japanese
// punctuation, and the yen sign and overline of the JIS Roman set.
char16_t BestFit(char16_t c)
{
    switch (c) {
    case u'\u301C': return u'\uFF5E'; // WAVE DASH -> FULLWIDTH TILDE (0x8160)
    case u'\u2016': return u'\u2225'; // DOUBLE VERTICAL LINE -> PARALLEL TO (0x8161)
    case u'\u2212': return u'\uFF0D'; // MINUS SIGN -> FULLWIDTH HYPHEN-MINUS (0x817C)
    case u'\u2014': return u'\u2015'; // EM DASH -> HORIZONTAL BAR (0x815C)
    case u'\u00A2': return u'\uFFE0'; // CENT SIGN (0x8191)
    case u'\u00A3': return u'\uFFE1'; // POUND SIGN (0x8192)
    case u'\u00AC': return u'\uFFE2'; // NOT SIGN (0x81CA)
    case u'\u00A5': return u'\\';     // YEN SIGN -> 0x5C
    case u'\u203E': return u'~';      // OVERLINE -> 0x7E
    default: return c;
    }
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

QString AnsiRoundTrip(const QString &text)
{
    if (IsAscii(text))
        return text;
    return FromAnsi(ToAnsi(text));
}

} // namespace keitai
