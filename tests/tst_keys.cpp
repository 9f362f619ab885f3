// The screen-mode machine, the web screen and the mail exchange, driven by
// the phone's keys against scripted browsers.
#include "phonefixture.h"
#include "scriptedbrowser.h"
#include "sentdate.h"
#include "skins.h"
#include "tform1.h"
#include "tlabel.h"
#include "tlistbox.h"
#include "tpanel.h"
#include "twebbrowser.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace keitai;

namespace {

// Calls the phone's key handlers directly and compares what they leave behind: the mode, the
// screen, the fields, the page loads and the writes into the webmail page. Each test starts from a
// fresh phone on the home page with one mail in its inbox, and GoTo brings it to the mode under
// test. Nothing answers by itself: a page load ends when the test calls Complete, and a mail
// request stays on its way until Answer or Receive loads a webmail page. The timers' routines are
// called by hand for the same reason. Screen names what Shown reads off the widgets, so the mode
// and the visible screen are checked apart.
enum Screen { Web, Url, Mail };

} // namespace

// Members are built in the order they are declared: the scripted engines and the environment stand
// before the phone is started, and m_errors can bind to m_phone only because m_phone comes first.
class TstKeys : public QObject
{
    Q_OBJECT

    TScriptedEngine::Install m_engines;
    // One environment serves the whole run, so what it gathers carries over from test to test
    // until init clears it.
    TPhoneTestEnvironment m_phone{QStringLiteral("PC01")};
    QStringList &m_errors = m_phone.Errors;
    QTemporaryDir m_dir;
    // Declared last, so the phone goes before the directory and the engines it was started with.
    std::unique_ptr<TForm1> m_form;

    // The engines behind the two browsers: Web1 holds the page the pupil looks at, Web2 the
    // webmail page that polls and sends are written into. Both are asked for anew on each call,
    // because init replaces the form.
    TScriptedEngine *Web1() { return qobject_cast<TScriptedEngine *>(m_form->WebBrowser1->Engine()); }
    TScriptedEngine *Web2() { return qobject_cast<TScriptedEngine *>(m_form->WebBrowser2->Engine()); }

    // Reads the screen from geometry and visibility, not from ScreenMode. The browser is never
    // hidden to make room: it is parked at x 500, while on the web screen it stands exactly where
    // the URL panel does. isVisibleTo asks whether a panel would show if the form did, so this
    // also works in tests that never show the window.
    Screen Shown()
    {
        const bool web = m_form->WebBrowser1->pos() == m_form->pnlURL->pos();
        const bool url = m_form->pnlURL->isVisibleTo(m_form.get());
        const bool mail = m_form->pnlMail->isVisibleTo(m_form.get());
        if (web && !url && !mail)
            return Web;
        if (url && !mail && m_form->WebBrowser1->x() == 500)
            return Url;
        if (mail && !url && m_form->WebBrowser1->x() == 500 && m_form->pnlMail->pos() == m_form->pnlURL->pos())
            return Mail;
        // A mixture, such as both panels visible, matches no screen. The value -1 equals none of
        // the enumerators, so the comparison in the test fails.
        return Screen(-1);
    }

    // Delivers a webmail page: the address list with PC02 and PC03, then the given mails. A mail
    // is sender, date, subject and body with #c# between them and #s# at the end. An empty string
    // brings no new mail.
    void Receive(const QString &records)
    {
        Web2()->Load(TScriptedEngine::WebMailPage(u"PC02#c#PC03#c##WebMailNameEnd#"_qs + records));
        // New mail may start the alert. Stopping its timer keeps the window still and the list as
        // it was; shake starts the timer again itself.
        m_form->Timer2->stop();
    }
    // The server answers the request on its way, if there is one.
    void Answer()
    {
        // Without a request there is nothing to answer, so tests may call this after any key,
        // whether or not it asked the server for something.
        if (m_form->WebMailLink->Request() != TWebMailLink::TRequest::None)
            Receive(QString());
    }

    // Brings the phone to a mode the way a pupil does.
    void GoTo(const QString &mode)
    {
        // Counts on the phone being in W, as init leaves it: the Net key toggles, so from WM it
        // would lead back to W.
        if (mode == u"WM")
            m_form->btnNetClick();
        else if (mode != u"W") {
            m_form->btnMailClick();
            // The menu's poll is answered before an entry is picked. Otherwise it would still be
            // on its way during the test, and a mail sent then would have to wait for it.
            Answer();
            if (mode != u"M") {
                // The menu's entries in order: 0 opens the inbox (RM), 1 the outbox (SM), 2 the
                // composer (NM).
                Pick(mode == u"RM" ? 0 : mode == u"SM" ? 1 : 2);
                Answer();
            }
        }
        QCOMPARE(m_form->ScreenMode, mode);
    }

    // The window on display and active, so that the keyboard focus is real.
    void ShowActive()
    {
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }

    // Selects first, then calls the click routine by hand, which acts on the entry selected.
    void Pick(int entry)
    {
        m_form->ListBox1->SetItemIndex(entry);
        m_form->ListBox1Click();
    }

private slots:
    void init()
    {
        // Cleared before the phone starts, so errors from the start itself still count against the
        // test.
        m_errors.clear();
        m_form = StartPhone(m_dir, QStringLiteral("http://s/index.php"), SetupTallSkin);
        QVERIFY(m_form);
        // Ends the load of the home page, which leaves the history with a single entry: back has
        // nowhere to go yet.
        Web1()->Complete();
        // The one mail that the inbox, reply and shake tests rely on: from PC02, with the subject
        // 宿題.
        Receive(u"PC02#c#2026/12/21 09:00:00#c#宿題#c#見てね http://s/a.php#s#"_qs);
        // Drops whatever the start wrote into the webmail page, so a test sees its own writes from
        // the first entry on.
        Web2()->PageWrites.clear();
    }
    // Only the phone is rebuilt for the next test; the environment and the directory live on.
    void cleanup() { m_form.reset(); }

    // Every key in every mode, with what it does besides the mode: the page
    // it navigates to, whether the recipient is emptied, whether the middle
    // soft keys are hidden, and where the keyboard focus goes.
    void transitions_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("screen");
        QTest::addColumn<QString>("navigated"); // "home", "link" or nothing
        // An empty string also means that transitions leaves the recipient unchecked, as when a
        // reply fills it in or a send empties it.
        QTest::addColumn<QString>("recipient"); // "kept", "emptied", or "" when the key sets it
        // Only true is checked. False claims nothing about the middle soft keys.
        QTest::addColumn<bool>("softKeysHidden");
        QTest::addColumn<QString>("focus");
        const struct {
            const char *from, *key, *to;
            Screen screen;
            const char *navigated, *recipient;
            bool softKeysHidden;
        } rows[] = {
            {"W", "Mail", "M", Mail, "", "kept", false},      {"W", "Net", "WM", Url, "", "kept", true},
            {"W", "Centre", "W", Web, "link", "kept", false}, {"WM", "Mail", "M", Mail, "", "kept", false},
            {"WM", "Net", "W", Web, "home", "kept", true},    {"WM", "Centre", "W", Web, "link", "kept", false},
            {"M", "Mail", "M", Mail, "", "kept", false},      {"M", "Net", "W", Web, "", "kept", true},
            {"M", "Centre", "W", Web, "link", "kept", false}, {"RM", "Mail", "NM", Mail, "", "", false},
            {"RM", "Net", "M", Mail, "", "emptied", true},    {"RM", "Centre", "W", Web, "link", "kept", false},
            {"SM", "Mail", "NM", Mail, "", "", false},        {"SM", "Net", "M", Mail, "", "emptied", true},
            {"SM", "Centre", "W", Web, "link", "kept", false}, {"NM", "Mail", "M", Mail, "", "", false},
            {"NM", "Net", "M", Mail, "", "emptied", true},    {"NM", "Centre", "W", Web, "link", "kept", false},
            {"M", "Back soft key", "W", Web, "", "kept", true}, {"RM", "Back soft key", "M", Mail, "", "emptied", true},
            {"NM", "Back soft key", "M", Mail, "", "emptied", true},
            // Back without an earlier page loads the home page; forward
            // without a later one does nothing; neither moves the screen.
            {"W", "Left", "W", Web, "home", "kept", false},   {"WM", "Left", "WM", Url, "home", "kept", false},
            {"M", "Left", "M", Mail, "home", "kept", false},  {"RM", "Left", "RM", Mail, "home", "kept", false},
            {"SM", "Left", "SM", Mail, "home", "kept", false}, {"NM", "Left", "NM", Mail, "home", "kept", false},
            // With an earlier page, back is a history move out of sight.
            {"W", "Left, earlier page", "W", Web, "", "kept", false},
            {"WM", "Left, earlier page", "WM", Url, "", "kept", false},
            {"M", "Left, earlier page", "M", Mail, "", "kept", false},
            {"RM", "Left, earlier page", "RM", Mail, "", "kept", false},
            {"NM", "Left, earlier page", "NM", Mail, "", "kept", false},
            {"W", "Right", "W", Web, "", "kept", false},      {"WM", "Right", "WM", Url, "", "kept", false},
            {"M", "Right", "M", Mail, "", "kept", false},     {"RM", "Right", "RM", Mail, "", "kept", false},
            {"SM", "Right", "SM", Mail, "", "kept", false},   {"NM", "Right", "NM", Mail, "", "kept", false},
        };
        for (const auto &r : rows) {
            const QString to = QString::fromLatin1(r.to);
            // The focus follows from the mode reached and not from the key: the three list modes
            // M, RM and SM all give it to ListBox1.
            const char *focus = to == u"W" ? "WebBrowser1" : to == u"WM" ? "txtURL" : to == u"NM" ? "ComboBoxMail" : "ListBox1";
            QTest::addRow("%s %s", r.from, r.key) << QString::fromLatin1(r.from) << QString::fromLatin1(r.key) << to
                                                 << int(r.screen) << QString::fromLatin1(r.navigated)
                                                 << QString::fromLatin1(r.recipient) << r.softKeysHidden
                                                 << QString::fromLatin1(focus);
        }
    }
    void transitions()
    {
        QFETCH(QString, from);
        QFETCH(QString, key);
        QFETCH(QString, to);
        QFETCH(int, screen);
        QFETCH(QString, navigated);
        QFETCH(QString, recipient);
        QFETCH(bool, softKeysHidden);
        QFETCH(QString, focus);
        ShowActive();
        // GoTo comes before the preparations below, because the keys it presses can themselves
        // change the recipient and the soft keys.
        GoTo(from);
        // Gives the Centre key a target that differs from the home page, so "link" and "home"
        // cannot be confused.
        m_form->MailLink = QStringLiteral("http://s/link.php");
        // A name that is not in the address list, so "kept" and "emptied" can be told apart. In NM
        // it also makes the Mail key send instead of only polling.
        m_form->ComboBoxMail->setEditText(QStringLiteral("PC09"));
        // Shown by force, so that finding them hidden afterwards is the key's doing and not the
        // state the mode began with.
        m_form->lblButtonUp->show();
        m_form->lblButtonCenter->show();
        if (key == u"Left, earlier page") {
            Web1()->Navigate(QStringLiteral("http://s/second.php"));
            Web1()->Complete();
        }
        // Taken after the extra page, so second.php does not count as the key's work. A history
        // move adds nothing to Navigations, which is why the rows with an earlier page expect
        // none.
        const int loads = Web1()->Navigations.size();
        if (key == u"Mail")
            m_form->btnMailClick();
        else if (key == u"Net")
            m_form->btnNetClick();
        else if (key == u"Centre")
            m_form->btnCenterClick();
        else if (key.startsWith(u"Left"))
            m_form->btnLeftClick();
        else if (key == u"Right")
            m_form->btnRightClick();
        else
            m_form->lblButtonRightClick();
        Answer();
        QCOMPARE(m_form->ScreenMode, to);
        QCOMPARE(int(Shown()), screen);
        const QStringList expected = navigated == u"home" ? QStringList{m_form->HomeURL}
                                     : navigated == u"link" ? QStringList{m_form->MailLink}
                                                            : QStringList();
        // Compares the whole tail of the list, so a second or unwanted load fails as well as a
        // missing one.
        QCOMPARE(Web1()->Navigations.mid(loads), expected);
        if (!recipient.isEmpty())
            QCOMPARE(m_form->ComboBoxMail->currentText(), recipient == u"kept" ? u"PC09"_qs : QString());
        if (softKeysHidden) {
            QVERIFY(!m_form->lblButtonUp->isVisibleTo(m_form->pnlMail));
            QVERIFY(!m_form->lblButtonCenter->isVisibleTo(m_form->pnlMail));
        }
        if (to == u"WM")
            QCOMPARE(m_form->txtURL->toPlainText(), m_form->HomeURL);
        // The focus settles on the screen shown once the key's routine has ended.
        QCoreApplication::processEvents();
        QWidget *focused = m_form->focusWidget();
        QWidget *wanted = m_form->findChild<QWidget *>(focus);
        // The focus may rest on a child of the widget named, such as the line edit inside the
        // recipient's combo box, so an ancestor counts as a match.
        QVERIFY2(focused && (focused == wanted || wanted->isAncestorOf(focused)),
                 qPrintable(focused ? focused->objectName() : u"none"_qs));
        QVERIFY(m_errors.isEmpty());
    }

    void urlPanelReplacesHome()
    {
        // Another page on display: the panel still opens on the home address,
        // and shows the page's address beside it with its host apart.
        Web1()->Navigate(QStringLiteral("http://xn--pypal-4ve.example/login.php"));
        Web1()->Complete();
        m_form->btnNetClick();
        QCOMPARE(m_form->txtURL->toPlainText(), u"http://s/index.php"_qs);
        QCOMPARE(m_form->lblPageHost->text(), u"xn--pypal-4ve.example"_qs);
        // U+200B, the zero-width space, is taken out first, so invisible places to break the line
        // do not disturb the comparison. The host stays in its xn-- form and is not turned into
        // look-alike letters.
        QCOMPARE(m_form->lblPageAddress->text().remove(QChar(0x200B)), u"http://xn--pypal-4ve.example/login.php"_qs);
        // The space in front and the newline behind are there to show that the address is neither
        // trimmed nor tidied, in HomeURL or on its way to the browser.
        m_form->txtURL->setPlainText(QStringLiteral(" http://s/other.php\n"));
        m_form->btnURLClick();
        QCOMPARE(m_form->HomeURL, u" http://s/other.php\n"_qs); // as typed
        QCOMPARE(Web1()->Navigations.last(), m_form->HomeURL);
        QCOMPARE(m_form->ScreenMode, u"W"_qs);
        // Leaving the panel with the Mail key drops what was typed.
        m_form->btnNetClick();
        m_form->txtURL->setPlainText(QStringLiteral("dropped"));
        m_form->btnMailClick();
        QCOMPARE(m_form->HomeURL, u" http://s/other.php\n"_qs);
    }

    void mailKeyPollsAndBuildsTheMenu()
    {
        m_form->btnMailClick();
        // A poll empties the fields a sent mail may have left in the page.
        QCOMPARE(Web2()->PageWrites, (QStringList{u"field 0=PC01"_qs, u"field 1="_qs, u"field 2="_qs, u"field 3="_qs,
                                                   u"click MailSend"_qs}));
        QCOMPARE(m_form->lblMailTitle->text(), u"メール\u3000PC01"_qs);
    }

    void mailKeyWithoutWebmailPage()
    {
        // No usable page: the menu is drawn all the same and the webmail page
        // is loaded again quietly before the poll.
        Web2()->Snapshot = TDocumentSnapshot{};
        // A marker text: the title can only become right again if the menu is really drawn.
        m_form->lblMailTitle->setText(QStringLiteral("unchanged"));
        const int loads = Web2()->Navigations.size();
        m_form->btnMailClick();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(m_form->ScreenMode, u"M"_qs);
        QVERIFY(m_form->pnlMail->isVisibleTo(m_form.get()) && !m_form->pnlURL->isVisibleTo(m_form.get()));
        QCOMPARE(m_form->WebBrowser1->x(), 500);
        QCOMPARE(m_form->lblMailTitle->text(), u"メール\u3000PC01"_qs);
        QCOMPARE(Web2()->Navigations.mid(loads), QStringList{u"http://s/webmail/webmail.php"_qs});
        // The reload has not been completed here, so the poll must still be waiting and nothing
        // may have been written.
        QVERIFY(Web2()->PageWrites.isEmpty());
    }

    // Follows one mail through both ways into the composer. A reply takes the sender as recipient
    // and puts Re: before the subject; opening the same mail from the outbox must not add a second
    // Re:.
    void replyAndReEdit()
    {
        GoTo(QStringLiteral("RM"));
        m_form->lblButtonLeftClick();
        QCOMPARE(m_form->ScreenMode, u"NM"_qs);
        QCOMPARE(m_form->txtNewSubject->text(), u"Re:宿題"_qs);
        QCOMPARE(m_form->ComboBoxMail->currentText(), u"PC02"_qs);
        QCOMPARE(m_form->txtNewBody->toPlainText(), u"見てね http://s/a.php"_qs); // the body on display

        // Sending it records it in the outbox; re-editing takes its subject as it is.
        m_form->btnMailClick();
        QCOMPARE(m_form->SentBox.Count, 1);
        // Entry 1 is the outbox. The Mail key there opens the selected mail in the composer again.
        Pick(1);
        m_form->btnMailClick();
        QCOMPARE(m_form->txtNewSubject->text(), u"Re:宿題"_qs);
        QCOMPARE(m_form->ComboBoxMail->currentText(), u"PC02"_qs);
    }

    // The inbox holds two mails while the list still shows one. Once refilled, the list has the
    // newest mail in row 0, so looking up row 0 in the new inbox too early would answer 新着 instead
    // of the 宿題 on display.
    void replyFollowsTheListWhileItLags()
    {
        GoTo(QStringLiteral("RM"));
        Receive(u"PC03#c#d#c#新着#c#b#s#"_qs); // appended, the list not yet refilled
        m_form->btnMailClick();
        QCOMPARE(m_form->txtNewSubject->text(), u"Re:宿題"_qs);
    }

    void sendRecordsEmptiesAndBanners()
    {
        GoTo(QStringLiteral("NM"));
        m_form->ComboBoxMail->setEditText(QStringLiteral("PC03"));
        m_form->txtNewSubject->setText(QStringLiteral("明日"));
        // Typed with the wave dash U+301C. The page and the outbox both get the fullwidth tilde
        // U+FF5E, so the text is converted before it is recorded and sent.
        m_form->txtNewBody->setPlainText(QStringLiteral("10時〜"));
        // GoTo has polled on its way here; without this its writes would stand before those of the
        // send.
        Web2()->PageWrites.clear();
        m_form->btnMailClick();
        QCOMPARE(Web2()->PageWrites, (QStringList{u"field 0=PC01"_qs, u"field 1=PC03"_qs, u"field 2=明日"_qs,
                                                   u"field 3=10時～"_qs, u"click MailSend"_qs}));
        QCOMPARE(m_form->SentBox.Count, 1);
        QCOMPARE(m_form->SentBox[0].Address, u"PC03"_qs);
        QCOMPARE(m_form->SentBox[0].Body, u"10時～"_qs);
        QVERIFY(!m_form->SentBox[0].Date.isEmpty());
        QVERIFY(m_form->ComboBoxMail->currentText().isEmpty());
        QVERIFY(m_form->txtNewSubject->text().isEmpty() && m_form->txtNewBody->toPlainText().isEmpty());
        QCOMPARE(m_form->ComboBoxMail->count(), 2); // the address list stays
        QCOMPARE(m_form->ScreenMode, u"M"_qs);
        // The banner runs and the menu drawn after the send leaves it shown.
        QVERIFY(m_form->lblMailSend->isVisibleTo(m_form->pnlMail));
        QCOMPARE(m_form->lblMailSend->text(), u"メール送信中"_qs);
        QVERIFY(m_form->Timer3->isActive());
        // Three ticks in all pass without an answer and the text stays. The answer changes it at
        // once, and the next tick hides the banner and stops the timer.
        m_form->Timer3Timer();
        QCOMPARE(m_form->lblMailSend->text(), u"メール送信中"_qs);
        // "送信しました" waits for the server's answer to the send.
        m_form->Timer3Timer();
        m_form->Timer3Timer();
        QCOMPARE(m_form->lblMailSend->text(), u"メール送信中"_qs);
        Answer();
        QCOMPARE(m_form->lblMailSend->text(), u"送信しました"_qs);
        m_form->Timer3Timer();
        QVERIFY(!m_form->lblMailSend->isVisibleTo(m_form->pnlMail));
        QVERIFY(!m_form->Timer3->isActive());
    }

    // The recipient decides between sending and polling. With none, the subject typed stays in the
    // composer, field 2 goes out empty, and neither the outbox nor the banner takes notice.
    void emptyRecipientOnlyPolls()
    {
        GoTo(QStringLiteral("NM"));
        m_form->txtNewSubject->setText(QStringLiteral("kept"));
        Web2()->PageWrites.clear();
        m_form->btnMailClick();
        QCOMPARE(Web2()->PageWrites, (QStringList{u"field 0=PC01"_qs, u"field 1="_qs, u"field 2="_qs, u"field 3="_qs,
                                                   u"click MailSend"_qs}));
        QCOMPARE(m_form->SentBox.Count, 0);
        QCOMPARE(m_form->txtNewSubject->text(), u"kept"_qs);
        QVERIFY(!m_form->Timer3->isActive());
    }

    void menuPickSendsTheComposedMailFirst()
    {
        GoTo(QStringLiteral("NM"));
        m_form->ComboBoxMail->setEditText(QStringLiteral("PC02"));
        // The web screen lies between composer and menu on purpose: the Mail key pressed in the
        // composer itself would send the mail at once, but from W it only polls.
        m_form->btnCenterClick(); // leaves the composer as it is
        m_form->btnMailClick();   // to the menu
        m_form->ComboBoxMail->setEditText(QStringLiteral("PC02"));
        Pick(0);
        QCOMPARE(m_form->ScreenMode, u"RM"_qs);
        // The Mail key's poll is still on its way: the mail goes right after
        // its answer, and waits in the outbox meanwhile.
        QCOMPARE(m_form->SentBox.Count, 1);
        QVERIFY(m_form->WaitsToGo(m_form->SentBox.Serials[0]));
        QVERIFY(m_form->ComboBoxMail->currentText().isEmpty());
        Answer();
        // Still one: the mail was recorded when the entry was picked, and its going out later must
        // not record it again.
        QCOMPARE(m_form->SentBox.Count, 1);
        QCOMPARE(m_form->WebMailLink->Request(), TWebMailLink::TRequest::Send);
    }

    void backAndForward()
    {
        // init has completed the home page alone, so back falls through to a fresh load of the
        // home address.
        m_form->btnLeftClick(); // no earlier page: the home page
        QCOMPARE(Web1()->Navigations.last(), u"http://s/index.php"_qs);
        Web1()->Complete();
        m_form->btnRightClick(); // no later page: nothing
        QVERIFY(m_errors.isEmpty());
        Web1()->Navigate(QStringLiteral("http://s/second.php"));
        Web1()->Complete();
        // From here on the count must stand still: back and forward change LocationURL through the
        // history without a new load.
        const int loads = Web1()->Navigations.size();
        m_form->btnLeftClick();
        QCOMPARE(m_form->WebBrowser1->LocationURL(), u"http://s/index.php"_qs);
        QCOMPARE(Web1()->Navigations.size(), loads);
        m_form->btnRightClick();
        QCOMPARE(m_form->WebBrowser1->LocationURL(), u"http://s/second.php"_qs);
    }

    // The name is looked for in the whole address, query included, and with its case. A folder
    // called spam is not enough.
    void spamTrap_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("trap");
        QTest::newRow("page name") << u"http://s/lessons/spam/send_spam_mail.php"_qs << true;
        QTest::newRow("query only") << u"http://s/member.php?next=send_spam_mail"_qs << true;
        QTest::newRow("other case") << u"http://s/Send_Spam_Mail.php"_qs << false;
        QTest::newRow("ordinary page") << u"http://s/lessons/spam/index.php"_qs << false;
    }
    void spamTrap()
    {
        QFETCH(QString, url);
        QFETCH(bool, trap);
        GoTo(QStringLiteral("RM")); // a mail screen is open meanwhile
        // Text that the trap has to replace; without it an untouched subject would go unnoticed
        // only if it happened to be right.
        m_form->txtNewSubject->setText(QStringLiteral("typed"));
        Web2()->PageWrites.clear();
        Web1()->Navigate(url);
        Web1()->Complete();
        QCOMPARE(m_form->ScreenMode, trap ? u"NM"_qs : u"RM"_qs);
        if (!trap)
            return;
        QCOMPARE(int(Shown()), int(Mail));
        QCOMPARE(m_form->ComboBoxMail->currentText(), u"spam_Mail"_qs);
        QCOMPARE(m_form->txtNewSubject->text(), u"会員登録します"_qs);
        QCOMPARE(m_form->txtNewBody->toPlainText(), u"メールを送ります"_qs);
        // The composer is left ready with its send key, so the mail goes only if the pupil presses
        // it.
        QVERIFY(m_form->lblButtonLeft->isVisibleTo(m_form->pnlMail));
        QCOMPARE(m_form->lblButtonLeft->text(), u"送信"_qs);
        QVERIFY(Web2()->PageWrites.isEmpty()); // the trap sends nothing by itself
    }

    void spamTrapFromEveryMode_data()
    {
        QTest::addColumn<QString>("from");
        // NM is the telling case: a mail with a recipient is already in the composer, and the trap
        // has to overwrite it without sending it first.
        for (const char *mode : {"W", "WM", "M", "RM", "SM", "NM"})
            QTest::newRow(mode) << QString::fromLatin1(mode);
    }
    void spamTrapFromEveryMode()
    {
        QFETCH(QString, from);
        ShowActive();
        GoTo(from);
        m_form->ComboBoxMail->setEditText(QStringLiteral("PC09"));
        m_form->txtNewSubject->setText(QStringLiteral("typed"));
        m_form->txtNewBody->setPlainText(QStringLiteral("typed"));
        Web2()->PageWrites.clear();
        Web1()->Navigate(QStringLiteral("http://s/lessons/spam/send_spam_mail.php"));
        Web1()->Complete();
        QCOMPARE(m_form->ScreenMode, u"NM"_qs);
        QCOMPARE(int(Shown()), int(Mail)); // the URL panel hidden, the browser parked
        // The list has to give way, or it would remain from M, RM or SM beside the composer's
        // fields.
        QVERIFY(m_form->ListBox1->isHidden());
        QCOMPARE(m_form->ComboBoxMail->currentText(), u"spam_Mail"_qs);
        QCOMPARE(m_form->txtNewSubject->text(), u"会員登録します"_qs);
        QCOMPARE(m_form->txtNewBody->toPlainText(), u"メールを送ります"_qs);
        QCOMPARE(m_form->lblButtonLeft->text(), u"送信"_qs);
        QVERIFY(Web2()->PageWrites.isEmpty());
        QCoreApplication::processEvents();
        QVERIFY(m_form->ComboBoxMail->isAncestorOf(m_form->focusWidget()) ||
                m_form->focusWidget() == m_form->ComboBoxMail);
    }

    // The PC keyboard where a pupil expects it; keys typed into a field stay there.
    void keyboard_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("widget");
        // No table row needs the key code 0, so it is free to mean typed text.
        QTest::addColumn<int>("key"); // 0: the text "abc" is typed
        QTest::addColumn<QString>("to");
        QTest::newRow("Enter in the URL panel") << "WM" << "txtURL" << int(Qt::Key_Return) << "W";
        QTest::newRow("typing in the URL panel") << "WM" << "txtURL" << 0 << "WM";
        // The menu opens with no entry chosen, so the first arrow lands on entry 0, the inbox, and
        // opens it. Enter does the same in the next row.
        QTest::newRow("first arrow in a fresh menu") << "M" << "ListBox1" << int(Qt::Key_Down) << "RM";
        QTest::newRow("Enter in a fresh menu") << "M" << "ListBox1" << int(Qt::Key_Return) << "RM";
        QTest::newRow("Escape in the inbox") << "RM" << "ListBox1" << int(Qt::Key_Escape) << "M";
        QTest::newRow("Escape in the recipient") << "NM" << "ComboBoxMail" << int(Qt::Key_Escape) << "M";
        QTest::newRow("Escape in the body") << "NM" << "txtNewBody" << int(Qt::Key_Escape) << "M";
        QTest::newRow("typing a subject") << "NM" << "txtNewSubject" << 0 << "NM";
        // No widget goes by this name; keyboard replaces it with the combo box's list once that is
        // open.
        QTest::newRow("Escape in the open address list") << "NM" << "popup" << int(Qt::Key_Escape) << "NM";
        QTest::newRow("Escape on the menu") << "M" << "ListBox1" << int(Qt::Key_Escape) << "W";
    }
    void keyboard()
    {
        QFETCH(QString, from);
        QFETCH(QString, widget);
        QFETCH(int, key);
        QFETCH(QString, to);
        ShowActive();
        GoTo(from);
        // The focus moves only when events are handled. Left pending, that move could come in the
        // middle of the typing.
        QCoreApplication::processEvents(); // the focus settles on the screen
        QWidget *target = m_form->findChild<QWidget *>(widget);
        // Typing goes to the line edit inside an editable combo box, not to the box itself.
        if (auto *combo = qobject_cast<QComboBox *>(target))
            target = combo->lineEdit();
        if (widget == u"popup") {
            m_form->ComboBoxMail->showPopup();
            target = m_form->ComboBoxMail->view();
            QVERIFY(target->isVisible());
        }
        const int loads = Web1()->Navigations.size();
        if (key == 0) {
            // Emptied so that the field must hold exactly "abc" afterwards. The URL panel is not a
            // line edit and keeps its address, so there the check only asks whether "abc" is
            // contained.
            if (auto *edit = qobject_cast<QLineEdit *>(target))
                edit->clear();
            QTest::keyClicks(target, QStringLiteral("abc"));
        } else {
            QTest::keyClick(target, Qt::Key(key));
        }
        Answer();
        QCOMPARE(m_form->ScreenMode, to);
        if (from == u"WM" && to == u"W")
            QCOMPARE(Web1()->Navigations.mid(loads), QStringList{m_form->HomeURL});
        // Three characters: the two of 受信 and the space after them.
        if (from == u"M" && to == u"RM")
            QCOMPARE(m_form->lblMailTitle->text().left(3), u"受信 "_qs);
        if (widget == u"txtNewSubject")
            QCOMPARE(m_form->txtNewSubject->text(), u"abc"_qs);
        if (widget == u"popup")
            QTRY_VERIFY(!m_form->ComboBoxMail->view()->isVisible()); // Escape closed the list only
        if (widget == u"txtURL" && key == 0)
            QVERIFY(m_form->txtURL->toPlainText().contains(u"abc"_qs));
        QVERIFY(m_errors.isEmpty());
    }

    void shake()
    {
        // The place the window rests at. The shake moves it 15 pixels each way around this point,
        // so the first corner is 100 + 15 and 200 - 15.
        m_form->RestLeft = 100;
        m_form->RestTop = 200;
        GoTo(QStringLiteral("RM"));
        Receive(u"PC03#c#d#c#新着#c#b#s#"_qs);
        QCOMPARE(m_form->ListBox1->count(), 1); // not refilled before the alert ends
        const QPoint corners[8] = {{115, 185}, {100, 200}, {85, 215}, {100, 200},
                                   {85, 185},  {100, 200}, {115, 215}, {100, 200}};
        // Receive has stopped the timer, so it is started again here; the ticks themselves are
        // called by hand and no event loop runs in between.
        m_form->Timer2->start();
        // Four rounds of the eight positions. The last tick, 31, falls on 31 % 8 = 7, the rest
        // position, so the window ends where it began, and only this tick stops the timer.
        for (int tick = 0; tick < 32; ++tick) {
            m_form->Timer2Timer();
            QCOMPARE(m_form->pos(), corners[tick % 8]);
            QCOMPARE(m_form->Timer2->isActive(), tick < 31);
        }
        QVERIFY(!m_form->lblMailSend->isVisibleTo(m_form->pnlMail));
        // The open inbox is rebuilt with the newest mail selected and shown.
        QCOMPARE(m_form->ListBox1->count(), 2);
        QCOMPARE(m_form->ListBox1->ItemIndex(), 0);
        QCOMPARE(m_form->ListBox1->item(0)->text(), u"新着"_qs);
        QCOMPARE(m_form->lblMailAddress->text(), u"差出人 PC03"_qs);
    }

    // The same text under every default locale of the process; CTest runs
    // this function again under other system locales (C, Arabic, German).
    void sentDate_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        for (const char *locale : {"ja_JP", "C", "en_US", "de_DE", "ar_EG"}) {
            // Builds one row per locale and case, with the locale in its name. The expected text
            // never depends on the locale, so Arabic digits or German separators would fail.
            auto row = [&](const char *name, QDate d, QTime t, const char16_t *text) {
                QTest::addRow("%s, %s", locale, name) << QString::fromLatin1(locale) << QDateTime(d, t)
                                                      << QString::fromUtf16(text);
            };
            row("midnight", QDate(2026, 12, 21), QTime(0, 0, 0), u"2026/12/21");
            // Fractions of a second are dropped before the test for midnight: 0:00:00.500 still
            // gives the date alone, while a full second brings the time back.
            row("midnight and a half second", QDate(2026, 12, 21), QTime(0, 0, 0, 500), u"2026/12/21");
            row("one second past", QDate(2026, 12, 21), QTime(0, 0, 1), u"2026/12/21 0:00:01");
            row("one minute past", QDate(2026, 12, 21), QTime(0, 1, 0), u"2026/12/21 0:01:00");
            row("morning", QDate(2026, 12, 21), QTime(9, 5, 10), u"2026/12/21 9:05:10");
            // Month and day are padded to two digits; the hour is not, as 9:05:10 above shows.
            row("afternoon, early month", QDate(2026, 1, 5), QTime(14, 7, 9), u"2026/01/05 14:07:09");
            row("last second of a leap day", QDate(2028, 2, 29), QTime(23, 59, 59), u"2028/02/29 23:59:59");
        }
    }
    void sentDate()
    {
        QFETCH(QString, locale);
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        // A default-built QLocale is the current default, kept here to be put back.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        const QString got = SentDateText(now);
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave the foreign locale to the tests that follow.
        QLocale::setDefault(before);
        QCOMPARE(got, text);
    }
};

// Supplies a main with an application object that runs the private slots as tests, with init and
// cleanup around each data row. The moc file is included below because the Q_OBJECT class is
// defined in this source and not in a header.
QTEST_MAIN(TstKeys)
#include "tst_keys.moc"
