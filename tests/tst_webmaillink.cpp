// The mail link without a form, on a scripted browser: its queue, one
// request at a time, the send id, what a lost answer puts back, the time-out.
#include "phonefixture.h"
#include "scriptedbrowser.h"
#include "twebbrowser.h"
#include "webmaillink.h"

#include <QApplication>

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <utility>

using namespace keitai;
using TRequest = TWebMailLink::TRequest;

class TstWebMailLink : public QObject
{
    Q_OBJECT

    TScriptedEngine::Install m_engines;
    TPhoneTestEnvironment m_phone{QStringLiteral("PC01")};
    std::unique_ptr<TWebBrowser> m_browser;
    std::unique_ptr<TWebMailLink> m_link;
    const QString Url = QStringLiteral("http://s/webmail/webmail.php");

    TScriptedEngine *Page() { return qobject_cast<TScriptedEngine *>(m_browser->Engine()); }
    QStringList Writes() { return std::exchange(Page()->PageWrites, {}); }
    // An answer; with `sendId` the page offers the send-id element after the acknowledgement.
    void Answer(const QString &text = QStringLiteral("PC02#c##WebMailNameEnd#"), bool sendId = true)
    {
        TDocumentSnapshot page = TScriptedEngine::WebMailPage(text, 5, true, QStringLiteral("t1"));
        if (sendId) {
            page.Fields.append({TWebMailLink::SendIdField, QStringLiteral("hidden"), QString()});
            ++page.FormElements;
        }
        Page()->Load(page);
    }
    // The value written into field `index` by the writes, or a null string.
    static QString Written(const QStringList &writes, int index)
    {
        QString value;
        const QString prefix = QStringLiteral("field %1=").arg(index);
        for (const QString &w : writes)
            if (w.startsWith(prefix))
                value = w.mid(prefix.size());
        return value;
    }

private slots:
    void init()
    {
        m_browser = std::make_unique<TWebBrowser>();
        m_link = std::make_unique<TWebMailLink>(m_browser.get());
        connect(m_browser.get(), &TWebBrowser::NavigateComplete2, m_link.get(), &TWebMailLink::PageLoaded);
        m_link->SetPhone(QStringLiteral("PC01"), Url);
        m_link->Start(Url);
        QCOMPARE(m_link->Request(), TRequest::Load);
        Answer();
        QCOMPARE(m_link->Request(), TRequest::None);
        Writes();
    }
    void cleanup()
    {
        m_link.reset();
        m_browser.reset();
    }

    // Every attempt of one mail carries the same id, a poll none, and two
    // mails never share one.
    void sendIdStaysOverAttempts()
    {
        const QString first = m_link->Send(u"PC02"_qs, u"a"_qs, u"b"_qs);
        QCOMPARE(m_link->Request(), TRequest::Send);
        QStringList writes = Writes();
        QCOMPARE(Written(writes, 5), first);
        QVERIFY(Written(writes, 4).isNull()); // the page's own hidden value is left alone
        QVERIFY(!first.isEmpty());

        Page()->FailLoad(u"reset"_qs); // the answer is lost
        QCOMPARE(m_link->Waiting().size(), 1);
        m_link->Poll();                // the page is loaded again first
        QCOMPARE(m_link->Request(), TRequest::Load);
        Answer();                      // and the mail goes again
        QCOMPARE(m_link->Request(), TRequest::Send);
        writes = Writes();
        QCOMPARE(Written(writes, 5), first);
        Answer();
        QVERIFY(m_link->Waiting().isEmpty());

        m_link->Poll();
        const QString polled = Written(Writes(), 5);
        QVERIFY(!polled.isNull() && polled.isEmpty());
        const QString second = m_link->Send(u"PC02"_qs, u"a"_qs, u"b"_qs);
        QVERIFY(second != first);
    }

    // A page without the element gets exactly the writes of before.
    void pageWithoutTheElement()
    {
        Answer(QStringLiteral("PC02#c##WebMailNameEnd#"), false);
        Writes();
        m_link->Send(u"PC02"_qs, u"件名"_qs, u"本文"_qs);
        QCOMPARE(Writes(), (QStringList{u"field 0=PC01"_qs, u"field 1=PC02"_qs, u"field 2=件名"_qs,
                                        u"field 3=本文"_qs, u"click MailSend"_qs}));
    }

    // A send whose answer is lost goes again before a mail written after it,
    // and each goes once the server answers: the order the pupil sent them.
    void lostSendKeepsItsPlace_data()
    {
        QTest::addColumn<bool>("timeout");
        QTest::newRow("failed load") << false;
        QTest::newRow("time-out") << true;
    }
    void lostSendKeepsItsPlace()
    {
        QFETCH(bool, timeout);
        QSignalSpy submitted(m_link.get(), &TWebMailLink::SendSubmitted);
        QSignalSpy putBack(m_link.get(), &TWebMailLink::SendPutBack);
        m_link->Send(u"PC02"_qs, u"first"_qs, u"b"_qs);
        m_link->Send(u"PC02"_qs, u"second"_qs, u"b"_qs); // waits: one request at a time
        QCOMPARE(submitted.size(), 1);
        QCOMPARE(m_link->Waiting().size(), 1);
        if (timeout)
            m_link->TimedOut();
        else
            Page()->FailLoad(u"reset"_qs);
        QCOMPARE(putBack.size(), 1);
        QVERIFY(!m_link->InService());
        QCOMPARE(m_link->Waiting().size(), 2);
        QCOMPARE(m_link->Waiting()[0].Subject, u"first"_qs);
        QCOMPARE(m_link->Waiting()[1].Subject, u"second"_qs);

        m_link->Poll();
        Answer();
        Answer();
        Answer();
        QVERIFY(m_link->InService());
        QCOMPARE(submitted.size(), 3);
        QCOMPARE(submitted[1][0].value<TOutgoingMail>().Subject, u"first"_qs);
        QCOMPARE(submitted[2][0].value<TOutgoingMail>().Subject, u"second"_qs);
        QVERIFY(m_link->Waiting().isEmpty());
        QCOMPARE(m_link->Request(), TRequest::None);
    }

    // After enough quiet polls the page is loaded afresh before the next
    // one, and the poll follows its load; a waiting mail goes first instead.
    void refreshesAfterQuietPolls_data()
    {
        QTest::addColumn<bool>("mailWaits");
        QTest::newRow("quiet") << false;
        QTest::newRow("mail waits") << true;
    }
    void refreshesAfterQuietPolls()
    {
        QFETCH(bool, mailWaits);
        for (int i = 0; i < TWebMailLink::RefreshEvery(); ++i) {
            m_link->Poll();
            QCOMPARE(m_link->Request(), TRequest::Poll);
            Answer();
        }
        const qsizetype loads = Page()->Navigations.size();
        if (mailWaits) {
            m_link->Send(u"PC02"_qs, u"a"_qs, u"b"_qs);
            QCOMPARE(m_link->Request(), TRequest::Send);
            QCOMPARE(Page()->Navigations.size(), loads);
            Answer();
            QVERIFY(m_link->Waiting().isEmpty());
            m_link->Poll(); // a send's answer is a new document: the count starts again
            QCOMPARE(m_link->Request(), TRequest::Poll);
            return;
        }
        m_link->Poll();
        QCOMPARE(m_link->Request(), TRequest::Load);
        QCOMPARE(Page()->Navigations.size(), loads + 1);
        QCOMPARE(Page()->Navigations.last(), Url);
        Answer();
        QCOMPARE(m_link->Request(), TRequest::Poll);
        Answer();
        m_link->Poll();
        QCOMPARE(m_link->Request(), TRequest::Poll);
    }

    // A request waits for the answer on its way, however many are asked for.
    void oneRequestAtATime()
    {
        m_link->Poll();
        QVERIFY(Writes().contains(u"click MailSend"_qs));
        m_link->Poll();
        m_link->Send(u"PC02"_qs, u"a"_qs, u"b"_qs);
        QVERIFY(Writes().isEmpty());
        Answer();
        QCOMPARE(m_link->Request(), TRequest::Send);
        QVERIFY(Writes().contains(u"click MailSend"_qs));
    }
};

QTEST_MAIN(TstWebMailLink)
#include "tst_webmaillink.moc"
