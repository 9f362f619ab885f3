// The phone's mail link on the real web engine against a webmail server that
// fails on demand: after each kind of failure the phone recovers by itself,
// reads nothing twice, submits nothing twice and loses no mail, counted at
// the server.
#include "flakywebmail.h"
#include "kurivoapp.h"
#include "phonefixture.h"
#include "tlistbox.h"
#include "skins.h"
#include "tform1.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace keitai;
using TFault = TFlakyWebMail::TFault;

Q_DECLARE_METATYPE(TFault)

class TstMailRecovery : public QObject
{
    Q_OBJECT

    TPhoneTestEnvironment m_phone{QStringLiteral("PC01")};
    QStringList &m_errors = m_phone.Errors;
    QTemporaryDir m_dir;
    std::unique_ptr<TFlakyWebMail> m_server;
    std::unique_ptr<TForm1> m_form;

    // Runs the event loop (the web engine works on it) until `done`.
    template <class F>
    static bool WaitFor(F done, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QTest::qWait(10);
        }
        return true;
    }
    // Waits until no request is on its way.
    bool Settle()
    {
        return WaitFor([this] { return m_form->WebMailLink->Request() == TWebMailLink::TRequest::None; });
    }
    int StoredFrom(const QString &from, const QString &subject) const
    {
        int n = 0;
        for (const auto &m : m_server->Mails)
            n += m.From == from && m.Subject == subject;
        return n;
    }
    void Tick()
    {
        m_form->Timer1Timer();
        QVERIFY(Settle());
    }

private slots:
    void init()
    {
        m_errors.clear();
        m_server = std::make_unique<TFlakyWebMail>();
        QVERIFY(m_server->Start());
        m_form = StartPhone(m_dir, m_server->Url(QStringLiteral("index.php")), SetupTallSkin);
        QVERIFY(m_form);
        m_form->show();
        QVERIFY(Settle());
        QVERIFY(m_form->WebMailLink->InService());
    }
    void cleanup()
    {
        m_form.reset();
        m_server.reset();
    }

    void recovers_data()
    {
        QTest::addColumn<TFault>("fault");
        QTest::addColumn<bool>("refused");
        QTest::newRow("refused connection") << TFault::None << true;
        QTest::newRow("HTTP 500") << TFault::Status500 << false;
        QTest::newRow("HTTP 404") << TFault::Status404 << false;
        QTest::newRow("login portal") << TFault::LoginPortal << false;
        QTest::newRow("no MailSend") << TFault::NoMailSend << false;
        QTest::newRow("aborted load, old answer kept") << TFault::NoContent << false;
    }
    void recovers()
    {
        QFETCH(TFault, fault);
        QFETCH(bool, refused);

        // A mail arrives and is read.
        m_server->Deliver(u"PC02"_qs, u"PC01"_qs, u"一通目"_qs, u"本文"_qs);
        Tick();
        QCOMPARE(m_form->RecvBox.Count, 1);

        // The server fails; the phone goes out of service quietly.
        if (refused)
            m_server->Refuse();
        else
            m_server->FailNext(fault, 1000);
        Tick();
        QVERIFY(!m_form->WebMailLink->InService());
        QVERIFY(m_form->lblSignal->isVisibleTo(m_form.get()));
        QCOMPARE(m_form->RecvBox.Count, 1);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'|')));
        Tick(); // still away: the page is loaded again, and fails again
        QVERIFY(!m_form->WebMailLink->InService());

        // The pupil writes meanwhile: the mail waits, the pupil is told once.
        m_form->ScreenMode = QStringLiteral("NM");
        m_form->ComboBoxMail->setEditText(u"PC02"_qs);
        m_form->txtNewSubject->setText(u"圏外で書いた"_qs);
        m_form->txtNewBody->setPlainText(u"届くかな"_qs);
        m_form->btnMailClick();
        QVERIFY(Settle());
        QCOMPARE(m_form->ScreenMode, u"M"_qs);
        QCOMPARE(m_form->WebMailLink->Waiting().size(), 1);
        QVERIFY(WaitFor([this] { return !m_errors.isEmpty(); }));
        QCOMPARE(m_errors.size(), 1);
        QVERIFY2(m_errors[0].contains(m_form->WebMailURL), qPrintable(m_errors[0]));
        QCOMPARE(StoredFrom(u"PC01"_qs, u"圏外で書いた"_qs), 0);

        // The server is back: one tick, and the waiting mail is out, the mail
        // read before the outage acknowledged, nothing listed twice.
        if (refused)
            QVERIFY(m_server->Resume());
        else
            m_server->FailNext(TFault::None, 0);
        Tick();
        QVERIFY(WaitFor([this] { return m_form->WebMailLink->Waiting().isEmpty() && m_form->WebMailLink->Request() == TWebMailLink::TRequest::None; }, 20000));
        QVERIFY(m_form->WebMailLink->InService());
        QVERIFY(!m_form->lblSignal->isVisibleTo(m_form.get()));
        QCOMPARE(StoredFrom(u"PC01"_qs, u"圏外で書いた"_qs), 1);
        QCOMPARE(m_form->SentBox.Count, 1);
        QVERIFY(m_server->Mails[0].Delivered);
        QCOMPARE(m_form->RecvBox.Count, 1);

        // Mail flows as before, each mail once.
        m_server->Deliver(u"PC03"_qs, u"PC01"_qs, u"二通目"_qs, u"b"_qs);
        Tick();
        Tick();
        QCOMPARE(m_form->RecvBox.Count, 2);
        QCOMPARE(m_form->RecvBox[1].Subject, u"二通目"_qs);
        QCOMPARE(StoredFrom(u"PC01"_qs, u"圏外で書いた"_qs), 1);
        QCOMPARE(m_errors.size(), 1);
    }

    // The notice about a server out of reach leaves every key working and
    // never piles up.
    void noticeLeavesThePhoneWorking()
    {
        const TErrorSink recording = SetNoticeSink(nullptr); // the real box
        m_server->Refuse();
        Tick();
        m_form->btnMailClick();
        QVERIFY(Settle());
        m_form->btnNetClick();
        m_form->btnMailClick();
        QList<QMessageBox *> boxes;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
                boxes << box;
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes[0]->text().contains(m_form->WebMailURL));
        QVERIFY(!QApplication::activeModalWidget());
        // A key while it is up: its screen comes all the same.
        m_form->ListBox1->SetItemIndex(1);
        m_form->ListBox1Click();
        QCOMPARE(m_form->ScreenMode, u"SM"_qs);
        boxes[0]->close();
        SetNoticeSink(recording);
    }

    // However the page is submitted, a poll and a send reach the server once:
    // a fetch the page's policy refuses has sent nothing before the page
    // submits the form as usual.
    void eachRequestReachesTheServerOnce_data()
    {
        QTest::addColumn<QByteArray>("policy");
        QTest::newRow("answers put in place") << QByteArray();
        QTest::newRow("policy refuses the page's own connections")
            << QByteArray("default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
    }
    void eachRequestReachesTheServerOnce()
    {
        QFETCH(QByteArray, policy);
        m_server->Policy = policy;
        m_server->Deliver(u"PC02"_qs, u"PC01"_qs, u"一通目"_qs, u"b"_qs);
        int posts = m_server->Posts;
        Tick();
        QCOMPARE(m_server->Posts, posts + 1);
        QCOMPARE(m_form->RecvBox.Count, 1);

        posts = m_server->Posts;
        m_form->ComboBoxMail->setEditText(u"PC02"_qs);
        m_form->txtNewSubject->setText(u"一度だけ"_qs);
        m_form->txtNewBody->setPlainText(u"b"_qs);
        m_form->SendWebMail();
        QVERIFY(Settle());
        QCOMPARE(m_server->Posts, posts + 1);
        QCOMPARE(StoredFrom(u"PC01"_qs, u"一度だけ"_qs), 1);
        QVERIFY(m_server->Mails[0].Delivered);

        posts = m_server->Posts;
        Tick();
        QCOMPARE(m_server->Posts, posts + 1);
        QCOMPARE(m_form->RecvBox.Count, 1);
        QVERIFY(m_form->WebMailLink->InService());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'|')));
    }

    void slowAnswerIsNotCancelled()
    {
        m_server->Deliver(u"PC02"_qs, u"PC01"_qs, u"遅い"_qs, u"b"_qs);
        m_server->SlowMs = 3000;
        m_server->FailNext(TFault::Slow, 1);
        const int posts = m_server->Posts;
        m_form->Timer1Timer();
        QTest::qWait(500);
        m_form->Timer1Timer(); // ticks while the answer is on its way
        m_form->PollWebMail();
        QTest::qWait(500);
        QCOMPARE(m_server->Posts, posts + 1);
        QVERIFY(Settle());
        QCOMPARE(m_form->RecvBox.Count, 1);
        QVERIFY(m_form->WebMailLink->InService());
    }

    void sendWhileAnswerLoadsGoesRightAfter()
    {
        m_server->SlowMs = 1500;
        m_server->FailNext(TFault::Slow, 1);
        m_form->Timer1Timer();
        QTest::qWait(200);
        m_form->ComboBoxMail->setEditText(u"PC02"_qs);
        m_form->txtNewSubject->setText(u"急ぎ"_qs);
        m_form->txtNewBody->setPlainText(u"b"_qs);
        m_form->SendWebMail();
        QCOMPARE(m_form->SentBox.Count, 0); // not yet submitted
        QVERIFY(WaitFor([this] { return StoredFrom(u"PC01"_qs, u"急ぎ"_qs) == 1; }, 20000));
        QVERIFY(Settle());
        QCOMPARE(m_form->SentBox.Count, 1);
        QCOMPARE(StoredFrom(u"PC01"_qs, u"急ぎ"_qs), 1);
        QVERIFY(m_errors.isEmpty());
    }
};

int main(int argc, char **argv)
{
    PrepareProcess();
    QApplication app(argc, argv);
    TstMailRecovery test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mailrecovery.moc"
