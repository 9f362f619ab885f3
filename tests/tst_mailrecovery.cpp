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
#include "twebbrowser.h"
#include "tlabel.h"
#include "tpanel.h"
#include "phonedialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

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
    void Compose(const QString &subject)
    {
        m_form->ComboBoxMail->setEditText(u"PC02"_qs);
        m_form->txtNewSubject->setText(subject);
        m_form->txtNewBody->setPlainText(u"届くかな"_qs);
    }
    // Runs a script in the webmail page and waits for its result.
    QVariant PageScript(const QString &script)
    {
        auto *view = qobject_cast<QWebEngineView *>(m_form->WebBrowser2->Engine()->View());
        QVariant result;
        bool done = false;
        view->page()->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant &v) {
            result = v;
            done = true;
        });
        WaitFor([&] { return done; }, 5000);
        return result;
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
        QVERIFY(WaitFor([this] { return !PhoneNotices(*m_form).isEmpty(); }));
        QCOMPARE(PhoneNotices(*m_form).size(), 1);
        QVERIFY2(PhoneNotices(*m_form)[0].contains(m_form->WebMailURL), qPrintable(PhoneNotices(*m_form)[0]));
        QVERIFY(m_errors.isEmpty());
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
        QCOMPARE(PhoneNotices(*m_form).size(), 1);
        QVERIFY(m_errors.isEmpty());
    }

    // The notice about a server out of reach is drawn on the phone, leaves
    // every key working, and never piles up; no box of the PC's opens.
    void noticeLeavesThePhoneWorking()
    {
        const TErrorSink recording = SetNoticeSink(nullptr); // the real box, should anything use it
        m_server->Refuse();
        Tick();
        m_form->btnMailClick();
        QVERIFY(Settle());
        m_form->btnNetClick();
        m_form->btnMailClick();
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<QMessageBox *>(w) || !w->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
        TPhoneDialog *notice = TPhoneDialog::Current(m_form->pnlNotice);
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        QVERIFY(notice->Message().contains(m_form->WebMailURL));
        QCOMPARE(PhoneNotices(*m_form).size(), 1);
        // It lies on the phone's screen.
        QCOMPARE(m_form->pnlNotice->geometry(), m_form->pnlURL->geometry());
        // A key while it is up: its screen comes all the same.
        m_form->ListBox1->SetItemIndex(1);
        m_form->ListBox1Click();
        QCOMPARE(m_form->ScreenMode, u"SM"_qs);
        notice->Answer(true);
        QVERIFY(WaitFor([this] { return m_form->pnlNotice->isHidden(); }, 2000));
        SetNoticeSink(recording);
    }

    // 終了 with a mail that has not gone asks on the phone, behind the notice
    // already up, and the window stays until the pupil answers: もどる keeps
    // the mail, which reaches the server once it is back, and 終了 then
    // closes at once; 終了 closes the phone without the mail.
    void endKeyAsksAboutWaitingMail_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<bool>("quit");
        QTest::newRow("tall, もどる") << u"tall"_qs << false;
        QTest::newRow("tall, 終了") << u"tall"_qs << true;
        QTest::newRow("compact, もどる") << u"compact"_qs << false;
        QTest::newRow("compact, 終了") << u"compact"_qs << true;
    }
    void endKeyAsksAboutWaitingMail()
    {
        QFETCH(QString, skin);
        QFETCH(bool, quit);
        // Only the window is looked at: the test's own application runs on.
        QApplication::setQuitOnLastWindowClosed(false);
        const auto restore = qScopeGuard([] { QApplication::setQuitOnLastWindowClosed(true); });
        if (skin == u"compact") {
            m_form = StartPhone(m_dir, m_server->Url(QStringLiteral("index.php")), SetupCompactSkin);
            QVERIFY(m_form);
            m_form->show();
            QVERIFY(Settle());
        }
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_server->Refuse();
        Tick();
        Compose(u"終了の前に"_qs);
        m_form->SendWebMail();
        QVERIFY(Settle());
        QCOMPARE(m_form->WebMailLink->Waiting().size(), 1);
        QCOMPARE(PhoneNotices(*m_form).size(), 1); // the server is out of reach

        m_form->btnEnd->click();
        QVERIFY(m_form->isVisible());
        QStringList notices = PhoneNotices(*m_form);
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices[1], u"送信待ちのメールが 1通あります。\n終了すると、このメールは送られません。終了しますか？"_qs);
        TPhoneDialog *first = TPhoneDialog::Current(m_form->pnlNotice);
        QTest::mouseClick(first->Button(u"閉じる"_qs), Qt::LeftButton);
        TPhoneDialog *ask = nullptr;
        QVERIFY(WaitFor([&] { return (ask = TPhoneDialog::Current(m_form->pnlNotice)) && ask != first; }, 2000));
        QVERIFY(TPhoneDialog::OnDisplay(ask));
        QCOMPARE(ask->Title(), u"終了"_qs);
        QCOMPARE(ask->Buttons(), (QStringList{u"終了"_qs, u"もどる"_qs}));
        QCOMPARE(ask->accessibleDescription(), u"携帯の画面のお知らせ"_qs);
        if (const QString shots = qEnvironmentVariable("KURIVO_SHOTS"); !shots.isEmpty())
            m_form->grab().save(QDir(shots).filePath(u"end-question-%1.png"_qs.arg(skin)));
        QVERIFY(m_form->isVisible());

        QTest::mouseClick(ask->Button(quit ? u"終了"_qs : u"もどる"_qs), Qt::LeftButton);
        if (quit) {
            QVERIFY(WaitFor([this] { return !m_form->isVisible(); }, 2000));
            QCOMPARE(StoredFrom(u"PC01"_qs, u"終了の前に"_qs), 0);
            return;
        }
        QVERIFY(WaitFor([this] { return m_form->pnlNotice->isHidden(); }, 2000));
        QVERIFY(m_form->isVisible());
        QCOMPARE(m_form->WebMailLink->Waiting().size(), 1);
        QVERIFY(m_form->lblUnsent->isVisibleTo(m_form.get()));
        // The server is back: the kept mail goes, once.
        QVERIFY(m_server->Resume());
        Tick();
        QVERIFY(WaitFor([this] { return m_form->WebMailLink->Waiting().isEmpty() && Settle(); }));
        QCOMPARE(StoredFrom(u"PC01"_qs, u"終了の前に"_qs), 1);
        QVERIFY(!m_form->lblUnsent->isVisibleTo(m_form.get()));
        // Nothing waits now: 終了 closes without a question.
        m_form->btnEnd->click();
        QVERIFY(WaitFor([this] { return !m_form->isVisible(); }, 2000));
        QVERIFY(PhoneNotices(*m_form).isEmpty());
        QCOMPARE(StoredFrom(u"PC01"_qs, u"終了の前に"_qs), 1);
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
        QCOMPARE(m_form->SentBox.Count, 1); // waiting in the outbox
        QVERIFY(m_form->WaitsToGo(m_form->SentBox.Serials[0]));
        QVERIFY(WaitFor([this] { return StoredFrom(u"PC01"_qs, u"急ぎ"_qs) == 1; }, 20000));
        QVERIFY(Settle());
        QCOMPARE(m_form->SentBox.Count, 1);
        QCOMPARE(StoredFrom(u"PC01"_qs, u"急ぎ"_qs), 1);
        QVERIFY(m_errors.isEmpty());
    }
    // A send the server stored whose answer was lost goes again with the same
    // id, and the server keeps it once; a redirect to another origin is
    // followed as a person's submit would be. Counted at the server.
    void eachMailStoredOnce_data()
    {
        QTest::addColumn<TFault>("fault");
        QTest::addColumn<bool>("sendIds");
        QTest::newRow("204 after storing") << TFault::StoredNoContent << true;
        QTest::newRow("body cut after storing") << TFault::StoredCutBody << true;
        QTest::newRow("answer slower than the time-out") << TFault::StoredSilent << true;
        // A server of another make, without send ids: the redirect alone must not repeat the send.
        QTest::newRow("303 to another origin") << TFault::RedirectOtherOrigin << false;
    }
    void eachMailStoredOnce()
    {
        QFETCH(TFault, fault);
        QFETCH(bool, sendIds);
        m_server->SendIds = sendIds;
        Tick(); // a page with the send-id element
        m_server->FailNext(fault, 1);
        Compose(u"一度だけ"_qs);
        m_form->SendWebMail();
        QVERIFY(WaitFor([this] { return StoredFrom(u"PC01"_qs, u"一度だけ"_qs) == 1; }));
        if (fault == TFault::StoredSilent)
            m_form->WebMailLink->TimedOut(); // what the minute's time-out does
        QVERIFY(Settle());
        for (int i = 0; i < 4 && !(m_form->WebMailLink->Waiting().isEmpty() && m_form->WebMailLink->InService()); ++i)
            Tick();
        QVERIFY(m_form->WebMailLink->Waiting().isEmpty());
        QVERIFY(m_form->WebMailLink->InService());
        QCOMPARE(StoredFrom(u"PC01"_qs, u"一度だけ"_qs), 1);
        QCOMPARE(m_form->SentBox.Count, 1);
        // The phone goes on from wherever the answer came, without another store.
        const int posts = m_server->Posts;
        Tick();
        Tick();
        QCOMPARE(m_server->Posts, posts + 2);
        QCOMPARE(StoredFrom(u"PC01"_qs, u"一度だけ"_qs), 1);
        QCOMPARE(m_server->Redirects, fault == TFault::RedirectOtherOrigin ? 1 : 0);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'|')));
    }

    // The page the last answer brought decides how the next request goes: a
    // switch to Shift_JIS mid-lesson still gets Japanese intact both ways,
    // and a script an answer brings runs before the next request.
    void answerDecidesTheNextRequest()
    {
        m_server->ShiftJis = true;
        m_server->Deliver(u"PC02"_qs, u"PC01"_qs, u"日本語の件名"_qs, u"本文です"_qs);
        Tick();
        QCOMPARE(m_form->RecvBox.Count, 1);
        QCOMPARE(m_form->RecvBox[0].Subject, u"日本語の件名"_qs);
        Compose(u"日本語"_qs);
        m_form->SendWebMail();
        QVERIFY(Settle());
        QCOMPARE(StoredFrom(u"PC01"_qs, u"日本語"_qs), 1);
        QCOMPARE(m_server->Mails.last().Body, u"届くかな"_qs);
        Tick();
        QVERIFY(m_server->Mails[0].Delivered);

        m_server->ShiftJis = false;
        Tick(); // back to UTF-8: its answers are put in place again
        Tick();
        QCOMPARE(PageScript(u"window.kurivoProbe = 'still'"_qs), QVariant(u"still"_qs));
        Tick();
        QCOMPARE(PageScript(u"window.kurivoProbe || 'new document'"_qs), QVariant(u"still"_qs));
        m_server->Script = true;
        Tick(); // the first answer with the script
        QCOMPARE(m_server->ScriptedPosts, 0);
        Tick(); // made on that answer: its script has run
        QCOMPARE(m_server->ScriptedPosts, 1);
        QVERIFY(m_form->WebMailLink->InService());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'|')));
    }

    // An answer that hands out mail on a page without "MailSend" is read;
    // the page is loaded again and the mail is acknowledged, listed once.
    void recordsOnAnUnusablePage()
    {
        m_server->Deliver(u"PC02"_qs, u"PC01"_qs, u"ボタンなし"_qs, u"b"_qs);
        m_server->FailNext(TFault::RecordsNoMailSend, 1);
        Tick();
        QCOMPARE(m_form->RecvBox.Count, 1);
        QCOMPARE(m_form->RecvBox[0].Subject, u"ボタンなし"_qs);
        Tick();
        Tick();
        QVERIFY(m_form->WebMailLink->InService());
        QVERIFY(m_server->Mails[0].Delivered);
        QCOMPARE(m_form->RecvBox.Count, 1);
    }

    // An answer put in place from the address a redirect led to: the next
    // request goes where that page's form points from there.
    void inPlaceAnswerFromARedirect()
    {
        QCOMPARE(PageScript(u"window.kurivoProbe = 'still'"_qs), QVariant(u"still"_qs));
        m_server->FailNext(TFault::RedirectMoved, 1);
        Tick();
        QCOMPARE(m_server->LastPostPath, u"/webmail/webmail.php"_qs);
        Tick();
        QCOMPARE(m_server->LastPostPath, u"/moved/webmail.php"_qs);
        QCOMPARE(PageScript(u"window.kurivoProbe || 'new document'"_qs), QVariant(u"still"_qs));
        QVERIFY(m_form->WebMailLink->InService());
    }

    // A fast answer: the banner still reads "メール送信中" for its two
    // ticks, then "送信しました" for one, then goes.
    void bannerForAFastAnswer()
    {
        Compose(u"速い"_qs);
        m_form->SendWebMail();
        m_form->Timer3->start(3600000); // the ticks are the test's
        QVERIFY(Settle());
        QCOMPARE(StoredFrom(u"PC01"_qs, u"速い"_qs), 1);
        QCOMPARE(m_form->lblMailSend->text(), u"メール送信中"_qs);
        m_form->Timer3Timer();
        QCOMPARE(m_form->lblMailSend->text(), u"メール送信中"_qs);
        m_form->Timer3Timer();
        QCOMPARE(m_form->lblMailSend->text(), u"送信しました"_qs);
        QVERIFY(!m_form->lblMailSend->isHidden());
        m_form->Timer3Timer();
        QVERIFY(m_form->lblMailSend->isHidden());
        QVERIFY(!m_form->Timer3->isActive());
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
