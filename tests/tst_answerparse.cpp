#include "answerparse.h"

#include "ansistring.h"

#include <QElapsedTimer>
#include <QTest>

#include <limits>

using namespace keitai;

namespace {

// Mails flattened: address, date, subject, body, address, ...
QStringList Flat(const QList<TMailRec> &mails)
{
    QStringList out;
    for (const TMailRec &m : mails)
        out << m.Address << m.Date << m.Subject << m.Body;
    return out;
}

} // namespace

class TstAnswerParse : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QStringList>("mails");

        QTest::newRow("two entries, no mail")
            << u"PC01#c#PC02#c##WebMailNameEnd#"_qs << QStringList{u"PC01"_qs, u"PC02"_qs} << QStringList();
        QTest::newRow("marker at the very start")
            << u"#WebMailNameEnd#PC01#c#2026/12/21 10:00:00#c#件名#c#本文#s#"_qs << QStringList()
            << QStringList{u"PC01"_qs, u"2026/12/21 10:00:00"_qs, u"件名"_qs, u"本文"_qs};
        QTest::newRow("empty entry ends the list")
            << u"PC01#c##c#PC02#c##WebMailNameEnd#"_qs << QStringList{u"PC01"_qs} << QStringList();
        QTest::newRow("text after the last entry is none")
            << u"PC01#c#trailing#WebMailNameEnd#"_qs << QStringList{u"PC01"_qs} << QStringList();
        QTest::newRow("heading becomes part of the first entry")
            << u"宛先\nPC01#c#PC02#c##WebMailNameEnd#"_qs << QStringList{u"宛先\nPC01"_qs, u"PC02"_qs}
            << QStringList();
        QTest::newRow("three records in text order, trailer ignored")
            << u"A#c##WebMailNameEnd#a1#c#d1#c#s1#c#b1#s#a2#c#d2#c#s2#c#b2#s#a3#c#d3#c#s3#c#b3#s#\n送信"_qs
            << QStringList{u"A"_qs}
            << QStringList{u"a1"_qs, u"d1"_qs, u"s1"_qs, u"b1"_qs, u"a2"_qs, u"d2"_qs, u"s2"_qs, u"b2"_qs,
                           u"a3"_qs, u"d3"_qs, u"s3"_qs, u"b3"_qs};
        QTest::newRow("mail section starting with #s#")
            << u"#WebMailNameEnd##s#a#c#d#c#s#c#b#s#"_qs << QStringList() << QStringList();
        QTest::newRow("empty address does not end the loop")
            << u"#WebMailNameEnd##c#d#c#s#c#b#s#a#c#d#c#s#c#b#s#"_qs << QStringList()
            << QStringList{QString(), u"d"_qs, u"s"_qs, u"b"_qs, u"a"_qs, u"d"_qs, u"s"_qs, u"b"_qs};
        QTest::newRow("body holds #c# and line breaks")
            << u"#WebMailNameEnd#a#c#d#c#s#c#一行目#c#\n二行目\r\n#s#"_qs << QStringList()
            << QStringList{u"a"_qs, u"d"_qs, u"s"_qs, u"一行目#c#\n二行目\r\n"_qs};
        QTest::newRow("subject holding #c# shifts the fields")
            << u"#WebMailNameEnd#a#c#d#c#s1#c#s2#c#b#s#"_qs << QStringList()
            << QStringList{u"a"_qs, u"d"_qs, u"s1"_qs, u"s2#c#b"_qs};
        QTest::newRow("record lacking a #c# borrows from the next")
            << u"#WebMailNameEnd#a#c#d#c#b1#s#a2#c#d2#c#s2#c#b2#s#"_qs << QStringList()
            << QStringList{u"a"_qs, u"d"_qs, u"b1#s#a2"_qs, u"d2#c#s2#c#b2"_qs};
        QTest::newRow("missing markers cost two characters each")
            << u"#WebMailNameEnd#xyz#s#tail"_qs << QStringList() << QStringList{QString(), QString(), QString(), QString()};
        QTest::newRow("no name end: mail from the 16th character")
            << u"0123456789abcdeA#c#D#c#S#c#B#s#"_qs << QStringList() << QStringList{u"A"_qs, u"D"_qs, u"S"_qs, u"B"_qs};
        QTest::newRow("no name end, #s# only within the first 15")
            << u"error page #s# not found"_qs << QStringList() << QStringList();
        QTest::newRow("no name end, short text") << u"0123456789abcde"_qs << QStringList() << QStringList();
        QTest::newRow("empty") << QString() << QStringList() << QStringList();
        QTest::newRow("overlapping markers")
            << u"#WebMailNameEnd#a#c#s#c#d#c#b#s#"_qs << QStringList()
            << QStringList{u"a"_qs, u"s"_qs, u"d"_qs, u"b"_qs};
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, addresses);
        QFETCH(QStringList, mails);
        const TWebMailAnswer answer = ParseWebMailAnswer(text);
        QCOMPARE(answer.Addresses, addresses);
        QCOMPARE(Flat(answer.Mails), mails);
    }

    // The parse as the phone runs it (round trip, then the cut) must take time
    // in proportion to the answer: the time for ten times the text, over the
    // time for the text, is about 10 when it does and about 100 when some
    // step rescans or copies what is left of the text. The threshold of 30
    // lies near the middle (on a log scale) of the two, a factor of three
    // from each (linear measured 9 to 13 here). Each figure is the fastest of
    // up to seven runs taken in turn, so a busy moment of the machine does
    // not turn linear into a fail.
    void timeGrowsLinearly_data()
    {
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("mailsPerUnit");
        QTest::addColumn<int>("units");

        const QString mail = u"PC07#c#2026/12/21 10:00:00#c#明日の持ち物#c#"
                             "こんにちは。明日は教科書とノートを持ってきてください。\n"
                             "http://192.168.1.10/lesson/index.php#s#"_qs;
        QTest::newRow("mails as the server writes them") << u"PC01#c#PC02#c##WebMailNameEnd#"_qs << mail << 1 << 1000;
        // Every cut misses its "#c#" (each costing two characters), so each
        // looks at the whole rest.
        QTest::newRow("records without field markers") << u"#WebMailNameEnd#"_qs << u"abcdefgh#s#"_qs << 1 << 2000;
        QTest::newRow("no name end, records without field markers")
            << u"0123456789abcde"_qs << u"abcdefgh#s#"_qs << 1 << 2000;
        // Many a "#" that starts no marker.
        QTest::newRow("hashes that are no markers")
            << u"#WebMailNameEnd#"_qs << u"#a#c##b#c#d#s##s##c#本文###s#"_qs << 1 << 2000;
        QTest::newRow("a long address list") << QString() << u"PC0001#c#"_qs << 0 << 3000;
        // Characters the code page changes or lacks, in every field.
        QTest::newRow("characters the code page rewrites")
            << u"#WebMailNameEnd#"_qs << u"PC\u301C#c#\U0001F600#c#\uD55C\u2212#c#本文\u00A5\U00020B9F#s#"_qs << 1 << 2000;
    }
    void timeGrowsLinearly()
    {
        QFETCH(QString, head);
        QFETCH(QString, unit);
        QFETCH(int, mailsPerUnit);
        QFETCH(int, units);
        const QString small = head + unit.repeated(units), big = head + unit.repeated(10 * units);

        qsizetype smallMails = 0, bigMails = 0;
        const auto parse = [](const QString &text, qsizetype &mails) {
            QElapsedTimer clock;
            clock.start();
            const TWebMailAnswer answer = ParseWebMailAnswer(AnsiRoundTrip(text));
            const qint64 ns = clock.nsecsElapsed();
            mails = answer.Mails.size();
            return ns;
        };
        // Untimed: the first round trip makes its table, and the first large
        // parse lets the allocator grow its heap.
        parse(small, smallMails);
        parse(big, bigMails);
        qint64 smallNs = std::numeric_limits<qint64>::max(), bigNs = smallNs;
        // A parse gone quadratic takes seconds a run: two runs tell then.
        QElapsedTimer spent;
        spent.start();
        for (int run = 0; run < 7 && (run < 2 || spent.elapsed() < 2000); ++run) {
            smallNs = qMin(smallNs, parse(small, smallMails));
            bigNs = qMin(bigNs, parse(big, bigMails));
        }
        QCOMPARE(smallMails, qsizetype(mailsPerUnit) * units);
        QCOMPARE(bigMails, qsizetype(mailsPerUnit) * units * 10);
        const double ratio = double(bigNs) / double(qMax<qint64>(smallNs, 1));
        qInfo("%s: %.0f us for %lld characters, %.0f us for ten times as many: ratio %.1f", QTest::currentDataTag(),
              smallNs / 1e3, (long long)small.size(), bigNs / 1e3, ratio);
        QVERIFY2(ratio < 30, qPrintable(QStringLiteral("ten times the text took %1 times as long").arg(ratio)));
    }
};

QTEST_APPLESS_MAIN(TstAnswerParse)
#include "tst_answerparse.moc"
