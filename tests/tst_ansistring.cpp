#include "ansistring.h"

#include <QRandomGenerator>
#include <QTest>

using namespace keitai;

namespace {

// The round trip as the converter does it for a whole text: to bytes and back.
QString ThroughBytes(const QString &text)
{
    return FromAnsi(ToAnsi(text));
}

QString Unit(char16_t c)
{
    return QString(QChar(c));
}

// A text of UTF-16 units, lone surrogates allowed (a literal cannot hold one).
QString Units(std::initializer_list<char16_t> units)
{
    return QString(reinterpret_cast<const QChar *>(std::data(units)), qsizetype(units.size()));
}

QString CodePoint(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// Where the two round trips differ, as "U+XXXX...: got / expected", so a
// failure names the characters.
QString Describe(const QString &text)
{
    QString out;
    for (QChar c : text)
        out += QStringLiteral("%1 ").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return out.trimmed();
}

} // namespace

class TstAnsiString : public QObject
{
    Q_OBJECT

private slots:
    void toAnsi_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << u"http://a/b?c=1~\\"_qs << QByteArray("http://a/b?c=1~\\");
        QTest::newRow("kana and kanji") << u"メール受信"_qs << QByteArray("\x83\x81\x81\x5B\x83\x8B\x8E\xF3\x90\x4D");
        QTest::newRow("half-width katakana") << u"ｶﾀ"_qs << QByteArray("\xB6\xC0");
        QTest::newRow("ideographic space") << u"\u3000"_qs << QByteArray("\x81\x40");
        // What Linux input methods type for everyday punctuation, mapped as
        // the Windows code page maps it.
        QTest::newRow("wave dash") << u"\u301C"_qs << QByteArray("\x81\x60");
        QTest::newRow("double vertical line") << u"\u2016"_qs << QByteArray("\x81\x61");
        QTest::newRow("minus sign") << u"\u2212"_qs << QByteArray("\x81\x7C");
        QTest::newRow("em dash") << u"\u2014"_qs << QByteArray("\x81\x5C");
        QTest::newRow("cent pound not") << u"\u00A2\u00A3\u00AC"_qs << QByteArray("\x81\x91\x81\x92\x81\xCA");
        QTest::newRow("yen sign") << u"\u00A5100"_qs << QByteArray("\x5C" "100");
        // No place in the code page at all: a question mark, one per character.
        QTest::newRow("hangul") << u"a\uD55Cb"_qs << QByteArray("a?b");
        QTest::newRow("emoji") << u"x\U0001F600y"_qs << QByteArray("x?y");
    }
    void toAnsi()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(ToAnsi(text), bytes);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        QTest::newRow("japanese survives") << u"会員登録します"_qs << u"会員登録します"_qs;
        QTest::newRow("markers survive") << u"#c#件名#s#"_qs << u"#c#件名#s#"_qs;
        QTest::newRow("wave dash becomes fullwidth tilde") << u"10\u301C20"_qs << u"10\uFF5E20"_qs;
        QTest::newRow("outside replaced") << u"\uD55C\uAD6D\u0634"_qs << u"???"_qs;
        QTest::newRow("empty") << QString() << QString();
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QCOMPARE(AnsiRoundTrip(text), kept);
    }

    // The round trip looks each unit up in a table made from the converter;
    // it must give what converting the whole text to bytes and back gives,
    // for every unit, alone and among any neighbours.
    void roundTripOfEveryBmpUnitAlone()
    {
        QStringList differ;
        for (char32_t c = 0; c <= 0xFFFF; ++c) {
            const QString text = Unit(char16_t(c));
            const QString got = AnsiRoundTrip(text), want = ThroughBytes(text);
            if (got != want)
                differ << QStringLiteral("U+%1: %2 / %3").arg(uint(c), 4, 16, QLatin1Char('0'))
                              .arg(Describe(got), Describe(want));
        }
        QCOMPARE(differ, QStringList());
    }

    void roundTripMatchesWholeText_data()
    {
        QTest::addColumn<QString>("text");

        QString bmp;
        for (char32_t c = 0; c <= 0xFFFF; ++c)
            bmp += QChar(char16_t(c));
        QTest::newRow("the whole BMP in order") << bmp;
        QString reversed = bmp;
        std::reverse(reversed.begin(), reversed.end());
        QTest::newRow("the whole BMP backwards") << reversed;

        // Every 97th supplementary character, each between a kanji and a
        // character the code page lacks, and once more all of them in a row.
        QString between, row;
        for (char32_t c = 0x10000; c <= 0x10FFFF; c += 97) {
            between += u"漢"_qs + CodePoint(c) + u"\uD55C"_qs;
            row += CodePoint(c);
        }
        QTest::newRow("supplementary characters between others") << between;
        QTest::newRow("supplementary characters in a row") << row;
        QTest::newRow("emoji and a CJK extension B ideograph") << u"絵文字\U0001F600と\U00020B9F𠮷"_qs;

        // Halves of pairs where they cannot pair, and pairs the wrong way round.
        QTest::newRow("lone lead at the end") << Units({u'あ', 0xD83D});
        QTest::newRow("lone trail at the start") << Units({0xDE00, u'あ'});
        QTest::newRow("two leads then a trail") << Units({u'a', 0xD83D, 0xD83D, 0xDE00, u'b'});
        QTest::newRow("trail before lead") << Units({u'a', 0xDE00, 0xD83D, u'b'});
        QTest::newRow("lone halves among best-fit characters") << Units({0x301C, 0xDC00, 0x2212, 0xD800, 0x00A5});

        // Random mixtures of what is most likely to go wrong: changed and
        // unchanged units, best-fit ones, surrogates of both kinds.
        const char16_t pool[] = {u'a', u'#', u'\\', u'~', 0x00A5, 0x203E, 0x301C, 0x2016, 0x2212,
                                 0x2014, 0x00A2, 0x00A3, 0x00AC, 0x3042, 0x6F22, 0xFF76, 0x2460,
                                 0xD55C, 0x0634, 0xFFFD, 0xFFFF, 0xF8F0, 0x0080, 0x00A0, 0xD800,
                                 0xD83D, 0xDBFF, 0xDC00, 0xDE00, 0xDFFF};
        for (quint32 seed : {1u, 2u, 3u}) {
            QRandomGenerator random(seed);
            QString mixture;
            for (int i = 0; i < 20000; ++i) {
                const quint32 pick = random.bounded(quint32(std::size(pool)) + 1);
                mixture += pick < std::size(pool) ? QChar(pool[pick]) : QChar(char16_t(random.bounded(0x10000u)));
            }
            QTest::newRow(qPrintable(QStringLiteral("random mixture %1").arg(seed))) << mixture;
        }
    }
    void roundTripMatchesWholeText()
    {
        QFETCH(QString, text);
        const QString got = AnsiRoundTrip(text), want = ThroughBytes(text);
        QCOMPARE(got.size(), want.size());
        for (qsizetype i = 0; i < got.size(); ++i)
            if (got[i] != want[i])
                QFAIL(qPrintable(QStringLiteral("first difference at %1: %2 / %3 in %4")
                                     .arg(i).arg(Describe(got.mid(i, 1)), Describe(want.mid(i, 1)),
                                                 Describe(text.mid(qMax<qsizetype>(0, i - 4), 8)))));
    }

    void fromAnsiDecodesWindowsCodePage()
    {
        QCOMPARE(FromAnsi("\x5C\x7E"), u"\\~"_qs); // not yen and overline
        QCOMPARE(FromAnsi("\x81\x60"), u"\uFF5E"_qs);
        QCOMPARE(FromAnsi("\x87\x40"), u"\u2460"_qs); // NEC extension: circled one
        // A lone lead byte is no character; it must not swallow what follows.
        QVERIFY(FromAnsi("a\x81").startsWith(u'a'));
        QVERIFY(!FromAnsi("a\x81").contains(u'\x81'));
    }
};

QTEST_APPLESS_MAIN(TstAnsiString)
#include "tst_ansistring.moc"
