// Typing with the number keys, without a window: sequences of presses and
// the text they leave, settled text and the character still on offer.
#include "multitap.h"

#include <QTest>

using keitai::TMultiTap;

namespace {

// Plays the presses on a text, as the phone does on a field: "|" stands for
// a pause (the candidate settles). Returns the text with the candidate last.
QString Play(TMultiTap::TLayout layout, const QString &presses, QString text = {})
{
    TMultiTap tap(layout);
    for (const QChar key : presses) {
        if (key == u'|') {
            text += tap.Settle();
            continue;
        }
        const TMultiTap::TStep step = tap.Press(key, text.isEmpty() ? QChar() : text.back());
        text += step.Settled;
        text.chop(step.TakeBack);
        if (step.Candidate != tap.Candidate())
            return QStringLiteral("step and unit disagree");
    }
    return text + tap.Candidate();
}

} // namespace

class TestMultiTap : public QObject
{
    Q_OBJECT

private slots:
    void kana_data()
    {
        QTest::addColumn<QString>("presses");
        QTest::addColumn<QString>("text");
        QTest::newRow("5 5") << "55" << "に";
        QTest::newRow("1 1 1 *") << "111*" << "ぅ";
        QTest::newRow("1 1 1 * *: voiced") << "111**" << "ゔ";
        QTest::newRow("1 1 1 * * *: back to plain") << "111***" << "う";
        QTest::newRow("a row round to its digit") << "111111" << "1";
        QTest::newRow("a row round and on") << "1111111" << "あ";
        QTest::newRow("another key settles") << "2255" << "きに";
        QTest::newRow("the same key after a pause") << "2|2" << "かか";
        QTest::newRow("は * * : half-voiced") << "6**" << "ぱ";
        QTest::newRow("つ * : small, then voiced") << "444*|444**" << "っづ";
        QTest::newRow("* after a pause turns the settled kana") << "2|*" << "が";
        QTest::newRow("* after a pause, twice") << "6|**" << "ぱ";
        QTest::newRow("* on a kana without forms") << "5*" << "な";
        QTest::newRow("* on nothing") << "*" << "";
        QTest::newRow("や row small") << "88*" << "ゅ";
        QTest::newRow("わをんー") << "000" << "ん";
        QTest::newRow("punctuation") << "##" << "。";
        QTest::newRow("a word: こんにちは") << "22222|000|55|44|6" << "こんにちは";
        QTest::newRow("a word: がっこう") << "2*444*22222111" << "がっこう";
    }
    void kana()
    {
        QFETCH(QString, presses);
        QFETCH(QString, text);
        QCOMPARE(Play(TMultiTap::TLayout::Kana, presses), text);
    }

    void address_data()
    {
        QTest::addColumn<QString>("presses");
        QTest::addColumn<QString>("text");
        QTest::newRow("letters") << "44|33|555|555|666" << "hello";
        QTest::newRow("digits end each row, then round") << "2222|88888" << "2t";
        QTest::newRow("8 row has four") << "8888" << "8";
        QTest::newRow("capital by *") << "2*" << "A";
        QTest::newRow("capital back") << "2**" << "a";
        QTest::newRow("* after a pause") << "3|*" << "D";
        QTest::newRow("* on a sign") << "1*" << ".";
        QTest::newRow("signs of an address") << "1|1111111|11111111" << ".~1";
        QTest::newRow("host: pc01") << "7|222|0|11111111" << "pc01";
        QTest::newRow("query sign") << "#" << "?";
    }
    void address()
    {
        QFETCH(QString, presses);
        QFETCH(QString, text);
        QCOMPARE(Play(TMultiTap::TLayout::Address, presses), text);
    }

    // What the field receives step by step: nothing settles while one key
    // is pressed again, everything settles at another key.
    void steps()
    {
        TMultiTap tap;
        TMultiTap::TStep s = tap.Press(u'2');
        QCOMPARE(s.Settled, QString());
        QCOMPARE(s.Candidate, QStringLiteral("か"));
        s = tap.Press(u'2');
        QCOMPARE(s.Settled, QString());
        QCOMPARE(s.Candidate, QStringLiteral("き"));
        s = tap.Press(u'3');
        QCOMPARE(s.Settled, QStringLiteral("き"));
        QCOMPARE(s.Candidate, QStringLiteral("さ"));
        QCOMPARE(tap.Settle(), QStringLiteral("さ"));
        QCOMPARE(tap.Candidate(), QString());
        QCOMPARE(tap.Settle(), QString());
        // A key outside the pad settles and offers nothing.
        tap.Press(u'5');
        s = tap.Press(u'x');
        QCOMPARE(s.Settled, QStringLiteral("な"));
        QCOMPARE(s.Candidate, QString());
        // * takes the settled character back only when it has another form.
        s = tap.Press(u'*', u'な');
        QCOMPARE(s.TakeBack, 0);
        s = tap.Press(u'*', u'は');
        QCOMPARE(s.TakeBack, 1);
        QCOMPARE(s.Candidate, QStringLiteral("ば"));
    }

    // Every key of the pad has its row in both layouts, and every row ends in
    // its digit.
    void rows()
    {
        for (const QChar key : QStringLiteral("0123456789#")) {
            for (const auto layout : {TMultiTap::TLayout::Kana, TMultiTap::TLayout::Address}) {
                const QString row = TMultiTap::Row(layout, key);
                QVERIFY2(!row.isEmpty(), qPrintable(QString(key)));
                if (key.isDigit())
                    QCOMPARE(row.back(), key);
            }
        }
        QCOMPARE(TMultiTap::Row(TMultiTap::TLayout::Kana, u'*'), QString());
    }
};

QTEST_APPLESS_MAIN(TestMultiTap)
#include "tst_multitap.moc"
