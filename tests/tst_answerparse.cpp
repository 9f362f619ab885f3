#include "answerparse.h"

#include <QTest>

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

    void manyRecordsWithoutFieldMarkers()
    {
        // Every cut misses its "#c#": the parse must still end and stay
        // linear (this answer would take minutes if each cut rescanned).
        QString text = u"#WebMailNameEnd#"_qs;
        for (int i = 0; i < 200000; ++i)
            text += u"x#s#"_qs;
        const TWebMailAnswer answer = ParseWebMailAnswer(text);
        QVERIFY(answer.Mails.size() > 0);
        for (const TMailRec &m : answer.Mails)
            QVERIFY(m.Address.isEmpty() && m.Date.isEmpty() && m.Subject.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TstAnswerParse)
#include "tst_answerparse.moc"
