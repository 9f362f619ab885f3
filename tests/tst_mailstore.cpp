#include "mailstore.h"

#include <QTest>

#include <memory>

using namespace keitai;

namespace {

TMailRec Mail(int n)
{
    const QString s = QString::number(n);
    return {QStringLiteral("PC") + s, QStringLiteral("2026/12/21 10:00:") + s,
            QStringLiteral("subject ") + s, QStringLiteral("body ") + s};
}

// Boxes are large (2001 slots); keep them off the stack.
std::unique_ptr<TMailBox> BoxOf(int n)
{
    auto box = std::make_unique<TMailBox>();
    for (int i = 0; i < n; ++i)
        AppendMail(*box, Mail(i));
    return box;
}

void VerifyFreeSlotsEmpty(const TMailBox &box)
{
    for (int i = box.Count; i < MailBoxSlots; ++i)
        QVERIFY2(box[i] == TMailRec{}, qPrintable(QStringLiteral("slot %1 not empty").arg(i)));
}

} // namespace

class TstMailStore : public QObject
{
    Q_OBJECT

private slots:
    void appendKeepsOrderAndCopiesAllFields()
    {
        auto box = BoxOf(3);
        QCOMPARE(box->Count, 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE((*box)[i], Mail(i));
        VerifyFreeSlotsEmpty(*box);
    }

    void removeAtPosition_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QList<int>>("remainingOldestFirst");
        QTest::addColumn<int>("positionAfter");
        // Three mails 0 (oldest) .. 2 (newest); the list shows 2, 1, 0.
        QTest::newRow("newest") << 0 << QList<int>{0, 1} << 0;
        QTest::newRow("middle") << 1 << QList<int>{0, 2} << 1;
        QTest::newRow("oldest") << 2 << QList<int>{1, 2} << 1;
    }
    void removeAtPosition()
    {
        QFETCH(int, position);
        QFETCH(QList<int>, remainingOldestFirst);
        QFETCH(int, positionAfter);

        auto box = BoxOf(3);
        RemoveMail(*box, IndexAtPosition(box->Count, position));
        QCOMPARE(box->Count, int(remainingOldestFirst.size()));
        for (int i = 0; i < box->Count; ++i)
            QCOMPARE((*box)[i], Mail(remainingOldestFirst[i]));
        VerifyFreeSlotsEmpty(*box);
        QCOMPARE(PositionAfterRemoval(position, box->Count), positionAfter);

        // The freed slot is the next one filled.
        AppendMail(*box, Mail(9));
        QCOMPARE((*box)[2], Mail(9));
    }

    void removeOnlyMailEmptiesBox()
    {
        auto box = BoxOf(1);
        RemoveMail(*box, 0);
        QCOMPARE(box->Count, 0);
        VerifyFreeSlotsEmpty(*box);
    }

    void recordAtPositionIsNewestFirst()
    {
        auto box = BoxOf(3);
        QCOMPARE(RecordAtPosition(*box, 3, 0), Mail(2));
        QCOMPARE(RecordAtPosition(*box, 3, 2), Mail(0));
        // No selection maps to the first free slot: the empty record.
        QCOMPARE(RecordAtPosition(*box, 3, -1), TMailRec{});
        // A list that lags the box (two entries shown, three mails held)
        // still finds the mail its entry shows.
        QCOMPARE(RecordAtPosition(*box, 2, 0), Mail(1));
    }

    void fullBoxTakesItsLastSlotThenDropsTheOldest()
    {
        auto box = BoxOf(MailBoxSlots - 1);
        AppendMail(*box, Mail(MailBoxSlots - 1)); // the 2001st mail has a slot
        QCOMPARE(box->Count, MailBoxSlots);
        QCOMPARE((*box)[MailBoxSlots - 1], Mail(MailBoxSlots - 1));
        QCOMPARE((*box)[0], Mail(0));

        AppendMail(*box, Mail(5000)); // full: the oldest gives way, the newest is kept
        QCOMPARE(box->Count, MailBoxSlots);
        QCOMPARE((*box)[0], Mail(1));
        QCOMPARE((*box)[MailBoxSlots - 2], Mail(MailBoxSlots - 1));
        QCOMPARE((*box)[MailBoxSlots - 1], Mail(5000));
    }
};

QTEST_APPLESS_MAIN(TstMailStore)
#include "tst_mailstore.moc"
