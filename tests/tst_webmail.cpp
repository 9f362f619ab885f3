// The form's side of the webmail page against a scripted browser: the three
// document operations, their failures, and the answer parse's effects.
#include "errors.h"
#include "mailstore.h"
#include "phonefixture.h"
#include "tlabel.h"
#include "tlistbox.h"
#include "tpanel.h"
#include "scriptedbrowser.h"
#include "skins.h"
#include "tform1.h"
#include "twebbrowser.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <memory>
#include <utility>

using namespace keitai;

class TstWebMail : public QObject
{
    Q_OBJECT

    TScriptedEngine::Install m_engines;
    TPhoneTestEnvironment m_phone{QStringLiteral("PC01")};
    QStringList &m_errors = m_phone.Errors;
    std::unique_ptr<TForm1> m_form;

    TScriptedEngine *Page() { return qobject_cast<TScriptedEngine *>(m_form->WebBrowser2->Engine()); }
    const QString WebMailURL = QStringLiteral("http://s/webmail/webmail.php");
    static QString Addresses() { return QStringLiteral("PC02#c#PC03#c##WebMailNameEnd#"); }
    // The server answers the request on its way.
    void Answer(const QString &mails = QString(), const QString &ack = QString())
    {
        Page()->Load(TScriptedEngine::WebMailPage(Addresses() + mails, 5, true, ack));
        m_form->Timer2->stop();
    }
    void Compose(const QString &to, const QString &subject, const QString &body)
    {
        m_form->ComboBoxMail->setEditText(to);
        m_form->txtNewSubject->setText(subject);
        m_form->txtNewBody->setPlainText(body);
    }
    QStringList Writes() { return std::exchange(Page()->PageWrites, {}); }
    static QStringList PollWrites(const QString &name = QStringLiteral("PC01"))
    {
        return {u"field 0="_qs + name, u"field 1="_qs, u"field 2="_qs, u"field 3="_qs, u"click MailSend"_qs};
    }
    QStringList Items()
    {
        QStringList items;
        for (int i = 0; i < m_form->ComboBoxMail->count(); ++i)
            items << m_form->ComboBoxMail->itemText(i);
        return items;
    }

private slots:
    void init()
    {
        m_errors.clear();
        m_form = std::make_unique<TForm1>(SetupTallSkin, QStringLiteral("メール\u3000"));
        m_form->Timer2->stop();
        m_form->PhoneName = QStringLiteral("PC01");
        m_form->WebMailURL = WebMailURL;
        m_form->ScreenMode = QStringLiteral("W");
    }
    void cleanup() { m_form.reset(); }

    void watchesTheSendElement()
    {
        QCOMPARE(Page()->Watched, QStringList{u"MailSend"_qs});
    }

    void answerFillsListAndInbox()
    {
        m_form->ComboBoxMail->setEditText(QStringLiteral("PC0"));
        Page()->Load(TScriptedEngine::WebMailPage(
            u"PC02#c#PC10#c##WebMailNameEnd#PC02#c#2026/12/21 09:00:00#c#こんにちは#c#一行目\n二行目#s#"
            u"PC10#c#2026/12/21 09:01:00#c#\uD55C国#c#本文#s#送信"_qs));
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(Items(), (QStringList{u"PC02"_qs, u"PC10"_qs}));
        QCOMPARE(m_form->ComboBoxMail->currentText(), u"PC0"_qs); // the typed recipient stays
        QCOMPARE(m_form->RecvBox.Count, 2);
        QCOMPARE(m_form->RecvBox[0], (TMailRec{u"PC02"_qs, u"2026/12/21 09:00:00"_qs, u"こんにちは"_qs, u"一行目\n二行目"_qs}));
        // A character outside code page 932 is lost before the parse.
        QCOMPARE(m_form->RecvBox[1].Subject, u"?国"_qs);
        QVERIFY(m_form->Timer2->isActive());
        QCOMPARE(m_form->Timer2->interval(), 30);
        QCOMPARE(m_form->ShakeTicks, 0);
    }

    void answerWithoutMail()
    {
        m_form->ComboBoxMail->addItems({u"OLD"_qs});
        m_form->ShakeTicks = 7;
        Page()->Load(TScriptedEngine::WebMailPage(u"PC02#c##WebMailNameEnd#"_qs));
        QCOMPARE(Items(), QStringList{u"PC02"_qs});
        QCOMPARE(m_form->RecvBox.Count, 0);
        QVERIFY(!m_form->Timer2->isActive());
        QCOMPARE(m_form->ShakeTicks, 7);

    }

    void sameMailTwiceRestartsTheAlert()
    {
        const QString answer = u"#WebMailNameEnd#PC02#c#d#c#s#c#b#s#"_qs;
        Page()->Load(TScriptedEngine::WebMailPage(answer));
        m_form->ShakeTicks = 12;
        Page()->Load(TScriptedEngine::WebMailPage(answer));
        QCOMPARE(m_form->RecvBox.Count, 2);
        QCOMPARE(m_form->RecvBox[0], m_form->RecvBox[1]);
        QCOMPARE(m_form->ShakeTicks, 0);
    }

    void documentOperations_data()
    {
        QTest::addColumn<int>("elements"); // -2: nothing loaded, -1: no form
        QTest::addColumn<bool>("mailSend");
        QTest::addColumn<QStringList>("done");
        QTest::addColumn<QString>("error");
        const QStringList all{u"field 0=PC01"_qs, u"field 1=PC02"_qs, u"field 2=件名"_qs, u"field 3=本文"_qs,
                              u"click MailSend"_qs};
        QTest::newRow("complete page") << 5 << true << all << QString();
        QTest::newRow("exactly four elements") << 4 << true << all << QString();
        QTest::newRow("nothing loaded") << -2 << true << QStringList() << u"メールのページが読み込まれていません."_qs;
        QTest::newRow("no form") << -1 << true << QStringList() << u"メールのページに送信フォームがありません."_qs;
        QTest::newRow("three elements") << 3 << true << all.mid(0, 3)
                                        << u"メールのページのフォームに 4 番目の項目がありません."_qs;
        QTest::newRow("no MailSend") << 5 << false << all.mid(0, 4)
                                     << u"メールのページに送信ボタン MailSend がありません."_qs;
    }
    void documentOperations()
    {
        QFETCH(int, elements);
        QFETCH(bool, mailSend);
        QFETCH(QStringList, done);
        QFETCH(QString, error);
        if (elements > -2)
            Page()->Snapshot = TScriptedEngine::WebMailPage(QString(), elements, mailSend);
        // A send, as one handler: it ends at the failing step.
        Guarded([this] {
            m_form->SetWebMailField(0, m_form->PhoneName);
            m_form->SetWebMailField(1, QStringLiteral("PC02"));
            m_form->SetWebMailField(2, QStringLiteral("件名"));
            m_form->SetWebMailField(3, QStringLiteral("本文"));
            m_form->ClickMailSend();
        });
        QCOMPARE(Page()->PageWrites, done);
        QCOMPARE(m_errors, error.isNull() ? QStringList() : QStringList{error});
    }

    void writesWhatTheCodePageHolds()
    {
        Page()->Snapshot = TScriptedEngine::WebMailPage(QString());
        m_form->SetWebMailField(2, u"10\u301C20 \U0001F600"_qs);
        QCOMPARE(Page()->PageWrites, QStringList{u"field 2=10\uFF5E20 ?"_qs});
    }

    // Whatever the last load brought that is not a webmail answer, nothing is
    // read from it, the phone shows lost signal without a box, and the next
    // request loads the webmail page again before it polls.
    void pageThatIsNoAnswer_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("cause");
        enum { Refused, Aborted, Http500, Http404, NoMailSend, ThreeFields, LoginPortal, NoText };
        QTest::newRow("refused connection") << int(Refused) << u"ERR_CONNECTION_REFUSED"_qs;
        QTest::newRow("aborted, old answer still there") << int(Aborted) << u"中断"_qs;
        QTest::newRow("HTTP 500") << int(Http500) << u"500"_qs;
        QTest::newRow("HTTP 404") << int(Http404) << u"404"_qs;
        QTest::newRow("no MailSend") << int(NoMailSend) << u"メールのページではありません"_qs;
        QTest::newRow("three fields") << int(ThreeFields) << u"メールのページではありません"_qs;
        QTest::newRow("login portal") << int(LoginPortal) << u"メールのページではありません"_qs;
        QTest::newRow("unreadable text") << int(NoText) << u"メールのページではありません"_qs;
    }
    void pageThatIsNoAnswer()
    {
        QFETCH(int, kind);
        QFETCH(QString, cause);
        // A good answer with one mail, read; then a poll whose answer goes wrong.
        Answer(u"PC02#c#d#c#件名#c#本文#s#"_qs);
        QCOMPARE(m_form->RecvBox.Count, 1);
        m_form->Timer1Timer();
        QCOMPARE(Writes(), PollWrites());
        switch (kind) {
        case 0: Page()->FailLoad(u"ERR_CONNECTION_REFUSED"_qs); break;
        case 1: Page()->FailLoad(u"読み込みが中断されました"_qs); break;
        case 2: Page()->Load(TScriptedEngine::ErrorPage(500)); break;
        case 3: Page()->Load(TScriptedEngine::ErrorPage(404)); break;
        case 4: Page()->Load(TScriptedEngine::WebMailPage(Addresses(), 5, false)); break;
        case 5: Page()->Load(TScriptedEngine::WebMailPage(Addresses(), 3)); break;
        case 6: Page()->Load(TScriptedEngine::WebMailPage(u"ログイン ID パスワード"_qs, 4, true)); break;
        default: {
            TDocumentSnapshot page = TScriptedEngine::WebMailPage(Addresses());
            page.Text.reset();
            Page()->Load(page);
        }
        }
        QCOMPARE(Items(), (QStringList{u"PC02"_qs, u"PC03"_qs})); // the list stays
        QCOMPARE(m_form->RecvBox.Count, 1);                     // nothing read twice
        QVERIFY(!m_form->Timer2->isActive());
        QTest::qWait(10);
        QVERIFY(m_errors.isEmpty());
        QVERIFY(PhoneNotices(*m_form).isEmpty()); // a timed poll tells nobody
        QVERIFY(!m_form->WebMailLink->InService());
        QVERIFY(m_form->lblSignal->isVisibleTo(m_form.get()));
        QCOMPARE(m_form->lblSignal->text(), u"圏外"_qs);

        // The next tick submits nothing on that page: it loads the webmail page.
        const int loads = Page()->Navigations.size();
        m_form->Timer1Timer();
        QVERIFY(Writes().isEmpty());
        QCOMPARE(Page()->Navigations.mid(loads), QStringList{WebMailURL});
        // A pupil's key meanwhile draws its screen and says once what is wrong.
        m_form->btnMailClick();
        QCOMPARE(m_form->ListBox1->count(), 3); // the menu, drawn beside the notice
        m_form->btnNetClick();
        m_form->btnMailClick();
        QCOMPARE(m_form->ScreenMode, u"M"_qs);
        // On the phone's screen, not in a box of the PC's.
        QVERIFY(m_errors.isEmpty());
        const QStringList notices = PhoneNotices(*m_form);
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].contains(cause) && notices[0].contains(WebMailURL), qPrintable(notices[0]));
        QVERIFY(m_form->pnlNotice->isVisibleTo(m_form.get()));
        // The page is back: the poll goes right after it, and signal returns.
        Answer();
        QCOMPARE(Writes(), PollWrites());
        QVERIFY(m_form->WebMailLink->InService());
        QVERIFY(!m_form->lblSignal->isVisibleTo(m_form.get()));
        Answer(u"PC03#c#d#c#次#c#b#s#"_qs);
        QCOMPARE(m_form->RecvBox.Count, 2);
        QCOMPARE(m_form->RecvBox[1].Subject, u"次"_qs);
        QCOMPARE(PhoneNotices(*m_form).size(), 1);
    }

    void oneRequestAtATime()
    {
        Answer();
        m_form->btnMailClick(); // a poll, now on its way
        QCOMPARE(Writes(), PollWrites());
        // A timed poll, a pupil's poll and a send while its answer loads: no submit.
        m_form->Timer1Timer();
        m_form->PollWebMail();
        Compose(u"PC02"_qs, u"件名"_qs, u"本文"_qs);
        m_form->SendWebMail();
        QVERIFY(Writes().isEmpty());
        // In the outbox as waiting, and marked in the status bar.
        QCOMPARE(m_form->SentBox.Count, 1);
        QVERIFY(m_form->WaitsToGo(m_form->SentBox.Serials[0]));
        QVERIFY(m_form->lblUnsent->isVisibleTo(m_form.get()));
        QCOMPARE(m_form->WebMailLink->Waiting().size(), 1);
        QVERIFY(m_form->ComboBoxMail->currentText().isEmpty()); // not in two places
        // The answer comes: the waiting mail goes at once.
        Answer();
        QCOMPARE(Writes(), (QStringList{u"field 0=PC01"_qs, u"field 1=PC02"_qs, u"field 2=件名"_qs,
                                         u"field 3=本文"_qs, u"click MailSend"_qs}));
        QCOMPARE(m_form->SentBox.Count, 1);
        QCOMPARE(m_form->WebMailLink->Request(), TWebMailLink::TRequest::Send);
        QVERIFY(m_form->WebMailLink->Waiting().isEmpty());
        QVERIFY(!m_form->lblUnsent->isVisibleTo(m_form.get()));
        // Its answer frees the link and makes it sent; nothing more is submitted by itself.
        QVERIFY(m_form->WaitsToGo(m_form->SentBox.Serials[0]));
        Answer();
        QVERIFY(!m_form->WaitsToGo(m_form->SentBox.Serials[0]));
        QVERIFY(Writes().isEmpty());
        QCOMPARE(m_form->WebMailLink->Request(), TWebMailLink::TRequest::None);
        // A poll on that same page empties the fields the send wrote into it.
        m_form->Timer1Timer();
        QCOMPARE(Writes(), PollWrites());
    }

    void answerReadOnce()
    {
        TDocumentSnapshot page = TScriptedEngine::WebMailPage(Addresses() + u"PC02#c#d#c#s#c#b#s#"_qs);
        page.Serial = 7;
        Page()->Load(page);
        Page()->Load(page); // the same document reported again
        QCOMPARE(m_form->RecvBox.Count, 1);
    }

    void slowAnswerIsWaitedFor()
    {
        Answer();
        m_form->Timer1Timer();
        QCOMPARE(Writes(), PollWrites());
        for (int tick = 0; tick < 2; ++tick)
            m_form->Timer1Timer(); // 40 s of a slow server: the answer is not cancelled
        QVERIFY(Writes().isEmpty());
        QVERIFY(Page()->Navigations.isEmpty());
        Answer(u"PC02#c#d#c#遅い#c#b#s#"_qs);
        QCOMPARE(m_form->RecvBox.Count, 1);
        QVERIFY(m_form->WebMailLink->InService());

        // No answer in a minute: the link is freed, the page loaded again first.
        m_form->Timer1Timer();
        Writes();
        m_form->WebMailLink->TimedOut();
        QVERIFY(!m_form->WebMailLink->InService());
        m_form->Timer1Timer();
        QCOMPARE(Page()->Navigations, QStringList{WebMailURL});
        QVERIFY(Writes().isEmpty());
    }

    // The mail whose answer failed goes again before the pupil's next one,
    // whether that was written while the first was on its way (the first is
    // put back in front of it) or after.
    void sendWhoseAnswerFailsGoesAgain_data()
    {
        QTest::addColumn<bool>("secondOnTheWay");
        QTest::newRow("next mail written after the failure") << false;
        QTest::newRow("next mail written while the first was on its way") << true;
    }
    void sendWhoseAnswerFailsGoesAgain()
    {
        QFETCH(bool, secondOnTheWay);
        const auto sendSecond = [this] {
            Compose(u"PC02"_qs, u"二通目"_qs, u"b"_qs);
            m_form->SendWebMail();
        };
        Answer();
        Compose(u"PC03"_qs, u"明日"_qs, u"10時"_qs);
        m_form->SendWebMail();
        QCOMPARE(Writes().size(), 5);
        QCOMPARE(m_form->SentBox.Count, 1);
        QCOMPARE(m_form->lblMailSend->text(), u"メール送信中"_qs);
        if (secondOnTheWay)
            sendSecond();
        Page()->FailLoad(u"ERR_CONNECTION_REFUSED"_qs);
        QCOMPARE(m_form->WebMailLink->Waiting().size(), secondOnTheWay ? 2 : 1);
        QVERIFY(m_form->lblMailSend->text().contains(u"送信待ち"_qs));
        QVERIFY(!m_form->Timer3->isActive());
        QVERIFY(m_form->lblUnsent->isVisibleTo(m_form.get()));
        // Still away: the pupil's next mail waits behind it.
        if (!secondOnTheWay)
            sendSecond();
        QCOMPARE(m_form->WebMailLink->Waiting().size(), 2);
        QCOMPARE(m_form->SentBox.Count, 2);
        Page()->FailLoad(u"ERR_CONNECTION_REFUSED"_qs); // the reload fails too
        // The outbox lists both as waiting, newest first.
        m_form->ScreenMode = QStringLiteral("SM");
        m_form->ShowOutbox();
        m_form->FillList(m_form->SentBox);
        QCOMPARE(m_form->ListBox1->item(0)->text(), u"【未送信】二通目"_qs);
        QCOMPARE(m_form->ListBox1->item(1)->text(), u"【未送信】明日"_qs);
        // Back: the reload lands and the mails go one per answer, in order,
        // neither recorded twice; each is sent once its answer has come.
        m_form->Timer1Timer();
        Writes();
        Answer();
        QCOMPARE(Writes(), (QStringList{u"field 0=PC01"_qs, u"field 1=PC03"_qs, u"field 2=明日"_qs,
                                         u"field 3=10時"_qs, u"click MailSend"_qs}));
        QCOMPARE(m_form->SentBox.Count, 2);
        Answer();
        QCOMPARE(Writes().value(1), u"field 1=PC02"_qs);
        QCOMPARE(m_form->ListBox1->item(1)->text(), u"明日"_qs);
        QCOMPARE(m_form->ListBox1->item(0)->text(), u"【未送信】二通目"_qs);
        QCOMPARE(m_form->SentBox.Count, 2);
        QCOMPARE(m_form->SentBox[1].Subject, u"二通目"_qs);
        Answer();
        QCOMPARE(m_form->ListBox1->item(0)->text(), u"二通目"_qs);
        QVERIFY(m_form->WebMailLink->Waiting().isEmpty());
        QVERIFY(!m_form->lblUnsent->isVisibleTo(m_form.get()));
        QCOMPARE(m_form->WebMailLink->Request(), TWebMailLink::TRequest::None);
    }

    void reloadGivesBackTheLastAnswersState()
    {
        // The answer read carried its acknowledgement in a hidden field; the
        // poll made from it fails, so the server never learnt of it.
        Answer(u"PC02#c#d#c#s#c#b#s#"_qs, u"t1"_qs);
        m_form->Timer1Timer();
        Writes();
        Page()->FailLoad(u"ERR_CONNECTION_REFUSED"_qs);
        m_form->Timer1Timer(); // loads the page again
        QCOMPARE(m_form->WebMailLink->Request(), TWebMailLink::TRequest::Load);
        Answer(); // the fresh page, its hidden field empty
        QCOMPARE(Writes(), (QStringList{u"field 0=PC01"_qs, u"field 1="_qs, u"field 2="_qs, u"field 3="_qs,
                                         u"field 4=t1"_qs, u"click MailSend"_qs}));
        // A page that fills the field itself keeps its own value.
        Page()->FailLoad(u"ERR_CONNECTION_REFUSED"_qs);
        m_form->Timer1Timer();
        Answer(QString(), u"t2"_qs);
        QCOMPARE(Writes(), PollWrites());
    }

    void noWebmailAddress()
    {
        m_form->WebMailURL.clear();
        m_form->btnMailClick();
        QCOMPARE(m_form->ScreenMode, u"M"_qs);
        QCOMPARE(m_form->ListBox1->count(), 3); // the menu, from the mail in memory
        QStringList notices = PhoneNotices(*m_form);
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].contains(u"url.txt"_qs), qPrintable(notices[0]));
        m_form->Timer1Timer();
        m_form->btnNetClick();
        m_form->btnMailClick(); // the notice up already says it
        QTest::qWait(10);
        QCOMPARE(PhoneNotices(*m_form).size(), 1); // the timed poll stays quiet
        QVERIFY(m_errors.isEmpty());
        QVERIFY(Page()->Navigations.isEmpty());
    }

    // The recipient being typed is the pupil's: an answer never commits the
    // inline completion or moves the cursor, and an unchanged list is left be.
    void recipientFieldIsThePupils()
    {
        Answer();
        QComboBox *box = m_form->ComboBoxMail;
        m_form->show();
        m_form->pnlMail->show();
        box->show();
        QApplication::setActiveWindow(m_form.get());
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        box->setFocus();
        box->setEditText(QString());
        QTest::keyClicks(box->lineEdit(), u"PC0"_qs);
        QCOMPARE(box->lineEdit()->text(), u"PC02"_qs); // completed inline, "2" selected
        QCOMPARE(box->lineEdit()->selectedText(), u"2"_qs);
        m_form->Timer1Timer();
        Writes();
        Page()->Load(TScriptedEngine::WebMailPage(u"PC02#c#PC03#c#PC04#c##WebMailNameEnd#"_qs));
        QCOMPARE(Items(), (QStringList{u"PC02"_qs, u"PC03"_qs, u"PC04"_qs}));
        QCOMPARE(box->lineEdit()->text(), u"PC02"_qs);
        QCOMPARE(box->lineEdit()->selectedText(), u"2"_qs);
        QTest::keyClicks(box->lineEdit(), u"3"_qs);
        QCOMPARE(box->currentText(), u"PC03"_qs);

        // An input method composing: the new list waits until it has committed.
        QInputMethodEvent preedit(u"ぴ"_qs, {});
        QCoreApplication::sendEvent(box->lineEdit(), &preedit);
        m_form->Timer1Timer();
        Writes();
        Answer();
        QCOMPARE(Items().size(), 3);
        QInputMethodEvent commit;
        commit.setCommitString(u"ぴ"_qs);
        QCoreApplication::sendEvent(box->lineEdit(), &commit);
        QTRY_COMPARE(Items(), (QStringList{u"PC02"_qs, u"PC03"_qs}));
        QCOMPARE(box->currentText(), u"PC03ぴ"_qs);

        // An open drop-down keeps its entries until it closes.
        box->showPopup();
        QVERIFY(box->view()->isVisible());
        m_form->Timer1Timer();
        Writes();
        Page()->Load(TScriptedEngine::WebMailPage(u"PC05#c##WebMailNameEnd#"_qs));
        QCOMPARE(Items(), (QStringList{u"PC02"_qs, u"PC03"_qs}));
        box->hidePopup();
        QTRY_COMPARE(Items(), QStringList{u"PC05"_qs});
        QCOMPARE(box->currentText(), u"PC03ぴ"_qs);
    }

    // An envelope in the status bar from the mail's arrival until the inbox opens,
    // whatever screen is up meanwhile.
    void newMailLeavesAMark()
    {
        Answer();
        QVERIFY(!m_form->lblNewMail->isVisibleTo(m_form.get()));
        m_form->Timer1Timer();
        Answer(u"PC02#c#d#c#件名#c#本文#s#"_qs);
        QVERIFY(m_form->lblNewMail->isVisibleTo(m_form.get()));
        for (int tick = 0; tick < 32; ++tick)
            m_form->Timer2Timer(); // the shake ends on the web screen
        m_form->btnMailClick();
        Answer();                // an answer without mail leaves it
        m_form->ListBox1->SetItemIndex(1);
        m_form->ListBox1Click(); // the outbox is not the inbox
        QVERIFY(m_form->lblNewMail->isVisibleTo(m_form.get()));
        m_form->lblButtonRightClick();
        m_form->ListBox1->SetItemIndex(0);
        m_form->ListBox1Click();
        QCOMPARE(m_form->ScreenMode, u"RM"_qs);
        QVERIFY(!m_form->lblNewMail->isVisibleTo(m_form.get()));
    }

    void restPositionHoldsThroughShakes()
    {
        m_form->move(200, 20);
        m_form->WMNCHitTest();
        for (int shake = 0; shake < 3; ++shake) {
            m_form->ShakeTicks = 0;
            for (int tick = 0; tick < 32; ++tick) {
                m_form->Timer2Timer();
                m_form->WMNCHitTest(); // the mouse moves over the shaking phone
            }
        }
        QCOMPARE(QPoint(m_form->RestLeft, m_form->RestTop), QPoint(200, 20));
        QCOMPARE(m_form->pos(), QPoint(200, 20));
    }

    // With a full inbox on display, a new mail drops the oldest: the viewer,
    // the delete key and the reply still act on the mail the entry names.
    void fullInboxActsOnTheSelectedEntry()
    {
        for (int i = 0; i < MailBoxSlots; ++i)
            AppendMail(m_form->RecvBox, {u"PC02"_qs, u"d"_qs, QString::number(i), u"本文 "_qs + QString::number(i)});
        m_form->ScreenMode = QStringLiteral("RM");
        m_form->ShowInbox();
        m_form->FillList(m_form->RecvBox);
        m_form->ListBox1->SetItemIndex(5);
        const QString named = m_form->ListBox1->item(5)->text();
        Answer(u"PC03#c#d#c#new#c#b#s#"_qs);
        QCOMPARE(m_form->RecvBox.Count, MailBoxSlots);
        m_form->ShowMail(m_form->RecvBox);
        QCOMPARE(m_form->txtNewBody->toPlainText(), u"本文 "_qs + named);
        m_form->DeleteMail();
        for (int i = 0; i < m_form->RecvBox.Count; ++i)
            QVERIFY(m_form->RecvBox[i].Subject != named);
        QCOMPARE(m_form->RecvBox.Count, MailBoxSlots - 1);
        QCOMPARE(m_form->RecvBox[m_form->RecvBox.Count - 1].Subject, u"new"_qs);
    }
    // The composer names, before sending, what code page 932 cannot carry,
    // marks it in the body, and still sends the mail with "?" for it.
    void composerNamesWhatCannotGo()
    {
        Answer();
        m_form->ScreenMode = QStringLiteral("NM");
        m_form->ShowComposer();
        QVERIFY(m_form->lblLostChars->isHidden());
        Compose(u"PC02"_qs, u"\U00020BB7野家"_qs, u"好き\u2665です\U0001F600〜?"_qs);
        QVERIFY(!m_form->lblLostChars->isHidden());
        const QString text = m_form->lblLostChars->text();
        QVERIFY2(text.contains(u"\u2665"_qs) && text.contains(u"\U0001F600"_qs) && text.contains(u"\U00020BB7"_qs),
                 qPrintable(text));
        QVERIFY2(!text.contains(u"〜"_qs) && !text.contains(u"好"_qs), qPrintable(text)); // a look-alike is not lost
        const QList<QTextEdit::ExtraSelection> marks = m_form->txtNewBody->extraSelections();
        QCOMPARE(marks.size(), 2);
        QCOMPARE(marks[0].cursor.selectedText(), u"\u2665"_qs);
        QCOMPARE(marks[1].cursor.selectedText(), u"\U0001F600"_qs);
        // Changed by the pupil: the note follows.
        m_form->txtNewBody->setPlainText(u"好きです"_qs);
        m_form->txtNewSubject->setText(u"吉野家"_qs);
        QVERIFY(m_form->lblLostChars->isHidden());
        m_form->txtNewBody->setPlainText(u"好き\u2665"_qs);
        QVERIFY(!m_form->lblLostChars->isHidden());
        // Sent all the same, as the page can carry it.
        Writes();
        m_form->SendWebMail();
        QCOMPARE(Writes().value(3), u"field 3=好き?"_qs);
        m_form->ShowMailMenu();
        QVERIFY(m_form->lblLostChars->isHidden());
    }
};

QTEST_MAIN(TstWebMail)
#include "tst_webmail.moc"
