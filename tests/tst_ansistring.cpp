#include "ansistring.h"

#include <QTest>

using namespace keitai;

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
