// The mail screens in both programs: the controls each screen arranges, the
// list and the viewer, the link in the mail on display, and deleting mail,
// also while the open inbox lags mail that has just arrived.
#include "errors.h"
#include "phonefixture.h"
#include "scriptedbrowser.h"
#include "skins.h"
#include "tform1.h"
#include "timage.h"
#include "tlabel.h"
#include "tlistbox.h"
#include "tpanel.h"
#include "twebbrowser.h"
#include "webmaillink.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace keitai;

namespace {

// Each program as it constructs its form: its skin and its menu title.
std::unique_ptr<TForm1> MakeForm(const QString &program)
{
    // Every value but "tall" gives the compact program, so a misspelt name in a data row would
    // quietly test compact.
    const bool tall = program == u"tall";
    // The menu title prefix ends in the wide space U+3000 for tall and in an ASCII space for
    // compact. ShowMailMenu puts PhoneName straight after it, and the menu rows of screens_data
    // compare the result exactly.
    auto form = std::make_unique<TForm1>(tall ? SetupTallSkin : SetupCompactSkin,
                                         tall ? u"メール\u3000"_qs : u"メール "_qs);
    form->PhoneName = u"PC01"_qs;
    // The layout leaves every timer running until start-up; no mail is being sent.
    form->Timer3->stop();
    return form;
}

// Mail n of a box: mail 2 holds a link, the others none.
TMailRec Mail(int n)
{
    // The number follows a literal 0, so n has to stay within 1 to 9: Mail(2) is from PC02 and
    // dated 2024/05/02, while 10 would give PC010. inboxLagsNewMail also relies on the single
    // digit when it builds an address from the end of a subject.
    return {u"PC0%1"_qs.arg(n), u"2024/05/0%1 10:00:00"_qs.arg(n), u"件名%1"_qs.arg(n),
            n == 2 ? u"授業のページ http://s/2.html を見て"_qs : u"本文%1"_qs.arg(n)};
}

// Appends Mail(first) up to Mail(first + mails - 1), so a box holds its oldest mail at index 0.
// `first` lets a later call go on numbering: Fill(box, 2, 4) adds mails 4 and 5. Zero mails leave
// the box as it is.
void Fill(TMailBox &box, int mails, int first = 1)
{
    for (int n = first; n < first + mails; ++n)
        AppendMail(box, Mail(n));
}

// Reads the list from top to bottom as the pupil sees it, without touching the selection. The note
// for an empty box is a label and no item, so it doesn't turn up here.
QStringList Entries(const TListBox *list)
{
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text();
    return entries;
}

// Gives the box's own order, oldest first, which is the reverse of Entries after a FillList: three
// mails read 件名1, 件名2, 件名3 here and 件名3, 件名2, 件名1 in the list.
QStringList Subjects(const TMailBox &box)
{
    QStringList subjects;
    for (int i = 0; i < box.Count; ++i)
        subjects << box[i].Subject;
    return subjects;
}

// The look one soft key gives another: its height and its whole font.
void GiveLook(TLabel *key, const TLabel *from)
{
    key->AssignFont(*from);
    // The key keeps its own width; findMailLink checks that lblButtonUp is still 73 wide after
    // taking another key's look.
    key->resize(key->width(), from->height());
}

// The colour is compared by itself because a QFont carries none. The width is left out, since
// taking a look doesn't change it.
bool HasLookOf(const TLabel *key, const TLabel *from)
{
    return key->height() == from->height() && key->font() == from->font() &&
           key->FontColor() == from->FontColor();
}

// The inbox or outbox opened as the list pick does: the screen, the list, a
// selection and the mail at it.
void OpenBox(TForm1 &form, const QString &mode, int position)
{
    const bool inbox = mode == u"RM";
    // DeleteMail goes by ScreenMode: RM removes from the inbox, SM from the outbox, and the other
    // modes tested here remove nothing. Without this line a later deletion would not reach the box
    // on display.
    form.ScreenMode = mode;
    inbox ? form.ShowInbox() : form.ShowOutbox();
    // The fill has to come before the selection, because FillList leaves the list with nothing
    // selected.
    form.FillList(inbox ? form.RecvBox : form.SentBox);
    // Positions count from the top of the list, newest mail first: with three mails, 0 is mail 3
    // and 2 is mail 1. -1 selects nothing, which makes ShowMail below blank the viewer.
    form.ListBox1->SetItemIndex(position);
    form.ShowMail(inbox ? form.RecvBox : form.SentBox);
}

} // namespace

// The tests build a new form for each data row, so boxes, lists and timers don't carry over; the
// recorded errors do, and init() clears them. m_engines lives as long as the test object and makes
// a form's browser engine a TScriptedEngine, whose page loads end when a test calls Load.
class TstMailScreens : public QObject
{
    Q_OBJECT

    TScriptedEngine::Install m_engines;
    // Filled by the error sink while a row runs and compared with an empty list in cleanup(), so a
    // reported error fails the row that caused it.
    QStringList m_errors;
    TErrorSink m_oldSink;

private slots:
    void initTestCase()
    {
        // The sink captures `this`, so it has to be taken out again before the test object goes.
        // SetErrorSink hands back the sink it replaces, which is kept for that.
        m_oldSink = SetErrorSink([this](const QString &, const QString &text) { m_errors << text; });
    }
    // Puts the earlier sink back; the lambda from initTestCase would otherwise be left holding a
    // pointer to a destroyed test object.
    void cleanupTestCase() { SetErrorSink(m_oldSink); }
    // Qt Test calls init() and cleanup() around each data row, not just once per test function, so
    // an error in one row can't fail the next.
    void init() { m_errors.clear(); }
    // Nothing on the mail screens reports an error.
    void cleanup() { QCOMPARE(m_errors, QStringList()); }

    // Seven cases for two programs and two starting states make 28 rows. Running a screen both
    // from all controls shown and from all hidden exposes a control it forgets to set: that
    // control would be right in one start and wrong in the other.
    void screens_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("start"); // every control shown, or every control hidden, before
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("recv");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("title");
        // ListBox1 lblMailAddress lblNewBody txtNewBody lblNewAddress ComboBoxMail
        // lblNewSubject txtNewSubject lblButtonLeft lblButtonUp lblButtonCenter lblButtonRight:
        // S shown, H hidden, - unchanged.
        QTest::addColumn<QString>("states");
        // Captions; null: unchanged.
        QTest::addColumn<QString>("address");
        // The caption of the label lblNewBody, not the text in txtNewBody: the label reads 日時 over
        // a mail being viewed and 本文 in the composer.
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("up");
        QTest::addColumn<bool>("upTall"); // lblButtonUp takes lblButtonLeft's height and font

        // Null and not just empty: caption() in screens() asks isNull(), so a row could still
        // expect an empty caption.
        const QString none;
        for (const char *program : {"tall", "compact"}) {
            const QString menu = QLatin1String(program) == u"tall" ? u"メール\u3000PC01"_qs : u"メール PC01"_qs;
            for (bool start : {true, false}) {
                // Fills the first two columns and returns the row, so that each call below streams
                // the remaining nine columns in the order they were added.
                auto row = [&](const char *name) -> QTestData & {
                    return QTest::addRow("%s, %s before, %s", program, start ? "shown" : "hidden", name)
                           << QString::fromLatin1(program) << start;
                };
                row("menu") << u"menu"_qs << 2 << 2 << menu << u"SHHHHHHHHHH-"_qs
                             << none << none << none << none << false;
                // Each box's screen counts its own box, never the other.
                row("inbox with mails") << u"inbox"_qs << 2 << 0 << u"受信 PC01"_qs << u"-SSSHHHHSSH-"_qs
                                         << u"差出人"_qs << u"日時"_qs << u"返信"_qs << u"削除"_qs << true;
                // The other box holds two mails, so a screen that counted the wrong one would show
                // its soft keys. With none in its own box both keys stay hidden and their captions
                // unchanged.
                row("empty inbox") << u"inbox"_qs << 0 << 2 << u"受信 PC01"_qs << u"-SSSHHHHHHH-"_qs
                                    << u"差出人"_qs << u"日時"_qs << none << none << false;
                // Here the outbox differs from the inbox: lblButtonUp gets its caption 削除 but
                // stays hidden and keeps its own look. It appears once ShowMail has run, as
                // showMail() checks.
                row("outbox with mails") << u"outbox"_qs << 0 << 2 << u"送信 PC01"_qs << u"-SSSHHHHSHH-"_qs
                                          << u"宛先"_qs << u"日時"_qs << u"再編集"_qs << u"削除"_qs << false;
                row("empty outbox") << u"outbox"_qs << 2 << 0 << u"送信 PC01"_qs << u"-SSSHHHHHHH-"_qs
                                     << u"宛先"_qs << u"日時"_qs << none << none << false;
                row("composer") << u"composer"_qs << 2 << 2 << u"新規メール作成 PC01"_qs << u"HHSSSSSSSHH-"_qs
                                 << none << u"本文"_qs << u"送信"_qs << none << false;
                // The composer's send key doesn't depend on the boxes, so this row expects exactly
                // what the one before it does.
                row("composer, boxes empty") << u"composer"_qs << 0 << 0 << u"新規メール作成 PC01"_qs
                                              << u"HHSSSSSSSHH-"_qs << none << u"本文"_qs << u"送信"_qs << none
                                              << false;
            }
        }
    }
    // Gives the form a recognisable state, calls one Show method, and then checks what it changed
    // as well as what it had to leave alone: texts, link, list and boxes.
    void screens()
    {
        QFETCH(QString, program);
        QFETCH(bool, start);
        QFETCH(QString, screen);
        QFETCH(int, recv);
        QFETCH(int, sent);
        QFETCH(QString, title);
        QFETCH(QString, states);
        QFETCH(QString, address);
        QFETCH(QString, body);
        QFETCH(QString, left);
        QFETCH(QString, up);
        QFETCH(bool, upTall);

        auto form = MakeForm(program);
        TForm1 &f = *form;
        Fill(f.RecvBox, recv);
        Fill(f.SentBox, sent);
        // The order has to match the letters of the `states` strings one for one; a control added
        // here needs a letter in each row of screens_data.
        const QList<QWidget *> controls{f.ListBox1,      f.lblMailAddress,  f.lblNewBody,
                                        f.txtNewBody,    f.lblNewAddress,   f.ComboBoxMail,
                                        f.lblNewSubject, f.txtNewSubject,   f.lblButtonLeft,
                                        f.lblButtonUp,   f.lblButtonCenter, f.lblButtonRight};
        QCOMPARE(controls.size(), states.size());
        for (QWidget *w : controls)
            w->setVisible(start);
        // MakeForm stopped Timer3, so no mail is being sent and each of the screens has to take
        // this banner down.
        f.lblMailSend->show();
        for (TLabel *l : {f.lblMailAddress, f.lblNewBody, f.lblButtonLeft, f.lblButtonUp, f.lblButtonRight})
            l->setText(u"before"_qs);
        f.ListBox1->addItems({u"a"_qs, u"b"_qs});
        f.ListBox1->SetItemIndex(1);
        f.txtNewBody->setPlainText(u"http://s/old body"_qs);
        f.txtNewSubject->setText(u"old subject"_qs);
        f.ComboBoxMail->setEditText(u"PC09"_qs);
        f.MailLink = u"http://s/earlier"_qs;
        const int upHeight = f.lblButtonUp->height();
        const QFont upFont = f.lblButtonUp->font();
        // Without this the look check for the inbox could pass although ShowInbox did nothing,
        // because the two keys would have matched from the start.
        QVERIFY(!HasLookOf(f.lblButtonUp, f.lblButtonLeft));

        if (screen == u"menu")
            f.ShowMailMenu();
        else if (screen == u"inbox")
            f.ShowInbox();
        else if (screen == u"outbox")
            f.ShowOutbox();
        else
            f.ShowComposer();

        QCOMPARE(f.pnlMail->pos(), f.pnlURL->pos());
        QVERIFY(!f.pnlMail->isHidden());
        QCOMPARE(f.lblMailTitle->text(), title);
        QVERIFY(f.lblMailSend->isHidden());
        for (int i = 0; i < controls.size(); ++i) {
            // The form itself is not shown in this test, so isVisible() would be false for every
            // control. isHidden() tells whether the control itself was shown or hidden.
            const bool shown = !controls[i]->isHidden();
            // A dash means the control keeps the state it was given above: `start` is true in half
            // of the rows and false in the others.
            const bool expected = states[i] == u'-' ? start : states[i] == u'S';
            QVERIFY2(shown == expected, qPrintable(controls[i]->objectName()));
        }
        auto caption = [](const QString &expected) { return expected.isNull() ? u"before"_qs : expected; };
        QCOMPARE(f.lblMailAddress->text(), caption(address));
        QCOMPARE(f.lblNewBody->text(), caption(body));
        QCOMPARE(f.lblButtonLeft->text(), caption(left));
        QCOMPARE(f.lblButtonUp->text(), caption(up));
        QCOMPARE(f.lblButtonRight->text(), u"before"_qs);
        if (upTall) {
            QVERIFY(HasLookOf(f.lblButtonUp, f.lblButtonLeft));
        } else {
            QCOMPARE(f.lblButtonUp->height(), upHeight);
            QCOMPARE(f.lblButtonUp->font(), upFont);
        }
        // The menu replaces the list; the other screens leave its entries and
        // selection (the composer's reply or re-edit still knows its mail).
        if (screen == u"menu") {
            // The order counts: the tests that pick by index rely on 0 being the inbox, 1 the
            // outbox and 2 the composer.
            QCOMPARE(Entries(f.ListBox1), (QStringList{u"メール受信 Box"_qs, u"メール送信 Box"_qs, u"新規メール作成"_qs}));
        } else {
            QCOMPARE(Entries(f.ListBox1), (QStringList{u"a"_qs, u"b"_qs}));
            QCOMPARE(f.ListBox1->ItemIndex(), 1);
        }
        // The Show methods only arrange controls. What a reply or re-edit has put in the body,
        // subject and address must survive ShowComposer.
        QCOMPARE(f.txtNewBody->toPlainText(), u"http://s/old body"_qs);
        QCOMPARE(f.txtNewSubject->text(), u"old subject"_qs);
        QCOMPARE(f.ComboBoxMail->currentText(), u"PC09"_qs);
        QCOMPARE(f.MailLink, u"http://s/earlier"_qs);
        QCOMPARE(f.RecvBox.Count, recv);
        QCOMPARE(f.SentBox.Count, sent);
    }

    // The status banner stays only while a mail is being sent.
    void sendingBanner_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("sending");
        QTest::addColumn<bool>("shownBefore");
        QTest::addColumn<bool>("shownAfter");
        // Three cases for each of four screens. The row with the banner down while sending shows
        // that a screen may keep the banner but doesn't raise it by itself.
        for (const char *screen : {"menu", "inbox", "outbox", "composer"}) {
            const QString s = QString::fromLatin1(screen);
            QTest::addRow("%s, sending, banner up", screen) << s << true << true << true;
            QTest::addRow("%s, sending, banner down", screen) << s << true << false << false;
            QTest::addRow("%s, not sending", screen) << s << false << true << false;
        }
    }
    void sendingBanner()
    {
        QFETCH(QString, screen);
        QFETCH(bool, sending);
        QFETCH(bool, shownBefore);
        QFETCH(bool, shownAfter);
        auto form = MakeForm(u"compact"_qs);
        // A running Timer3 is how the form knows that a mail is being sent. MakeForm left it
        // stopped, so the rows that are not sending need no step of their own.
        if (sending)
            form->Timer3->start(1000);
        form->lblMailSend->setVisible(shownBefore);
        if (screen == u"menu")
            form->ShowMailMenu();
        else if (screen == u"inbox")
            form->ShowInbox();
        else if (screen == u"outbox")
            form->ShowOutbox();
        else
            form->ShowComposer();
        QCOMPARE(!form->lblMailSend->isHidden(), shownAfter);
    }

    // While a mail the pupil sent waits, "未送信" stands in the status bar on
    // every screen the keys lead to, with nothing over it; it goes once the
    // mail is on its way, and 送信 Box lists the mail as waiting until the
    // server has answered its send.
    void unsentMarkOnEveryScreen_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("keys"); // from the mail menu: m the mail key, n the i-net key, 0-2 a pick
        QTest::addColumn<QString>("mode");
        for (const char *program : {"tall", "compact"}) {
            const auto row = [&](const char *name, const char *keys, const char *mode) {
                // The part after the comma also becomes a screenshot's file name further down,
                // where a bracketed remark such as "(web screen)" is cut off.
                QTest::addRow("%s, %s", program, name)
                    << QString::fromLatin1(program) << QString::fromLatin1(keys) << QString::fromLatin1(mode);
            };
            row("mail menu", "", "M");
            row("standby (web screen)", "n", "W");
            row("URL panel", "nn", "WM");
            row("inbox with its viewer", "0", "RM");
            row("outbox with its viewer", "1", "SM");
            row("composer", "2", "NM");
            row("reply", "0m", "NM");
            row("re-edit", "1m", "NM");
        }
    }
    void unsentMarkOnEveryScreen()
    {
        QFETCH(QString, program);
        QFETCH(QString, keys);
        QFETCH(QString, mode);
        // Declared before the form, so the folder is removed only after the form that was started
        // in it has been destroyed.
        QTemporaryDir folder;
        const bool tall = program == u"tall";
        // Started as the program starts: the webmail page's load is on its
        // way, and the scripted browser ends it only when the test says so.
        auto form = StartPhone(folder, u"http://s/index.php"_qs, tall ? SetupTallSkin : SetupCompactSkin,
                               tall ? u"メール\u3000"_qs : u"メール "_qs);
        QVERIFY(form);
        TForm1 &f = *form;
        auto *page = qobject_cast<TScriptedEngine *>(f.WebBrowser2->Engine());
        // The inbox needs a mail for the reply row, where the mail key answers the mail on
        // display. The outbox needs none put in, because the waiting mail is listed there.
        AppendMail(f.RecvBox, Mail(1));
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(f.lblUnsent->isHidden());

        // Written and sent before the page has answered: the mail waits.
        f.btnMail->click();
        // Setting the index selects the entry and ListBox1Click acts on it; entry 2 of the mail
        // menu is the composer.
        f.ListBox1->SetItemIndex(2);
        f.ListBox1Click();
        f.ComboBoxMail->setEditText(u"PC02"_qs);
        f.txtNewSubject->setText(u"待つ件名"_qs);
        f.txtNewBody->setPlainText(u"本文"_qs);
        // In the composer the mail key sends. The start-up load of the webmail page hasn't ended,
        // so the mail is queued in WebMailLink and the phone returns to the mail menu.
        f.btnMail->click();
        QCOMPARE(f.ScreenMode, u"M"_qs);
        QCOMPARE(f.WebMailLink->Waiting().size(), 1);

        // The keys start from the mail menu that the send returned to. For "1m", pick 1 opens the
        // outbox (SM), and the mail key then opens its mail in the composer (NM). An empty string
        // stays on the menu.
        for (QChar key : keys) {
            if (key == u'm') {
                f.btnMail->click();
            } else if (key == u'n') {
                f.btnNet->click();
            } else {
                f.ListBox1->SetItemIndex(key.digitValue());
                f.ListBox1Click();
            }
        }
        QCOMPARE(f.ScreenMode, mode);
        // Being visible is not enough, as a panel could cover the mark, so childAt has to find the
        // mark itself at its centre. geometry() is relative to the parent, so these checks take
        // lblUnsent and Image2 to be direct children of the form.
        const auto markShown = [&f] {
            const QRect mark = f.lblUnsent->geometry();
            return f.lblUnsent->isVisibleTo(&f) && f.Image2->geometry().contains(mark) &&
                   f.childAt(mark.center()) == f.lblUnsent;
        };
        QVERIFY(markShown());
        QCOMPARE(f.lblUnsent->text(), u"未送信"_qs);
        // The waiting mail is already in the outbox; its entry carries 【未送信】 in front of the
        // subject.
        if (mode == u"SM") {
            QCOMPARE(Entries(f.ListBox1), QStringList{u"【未送信】待つ件名"_qs});
            QCOMPARE(f.lblMailAddress->text(), u"宛先 PC02"_qs); // the viewer shows the waiting mail
        }
        // Pictures are saved only when KURIVO_SHOTS names a folder. The row "tall, standby (web
        // screen)" loses its program and its brackets and becomes unsent-tall-standby.png; blanks
        // turn into hyphens.
        if (const QString shots = qEnvironmentVariable("KURIVO_SHOTS"); !shots.isEmpty())
            f.grab().save(QDir(shots).filePath(
                u"unsent-%1-%2.png"_qs.arg(program, QString::fromLatin1(QTest::currentDataTag())
                                                                   .section(u", "_qs, 1)
                                                                   .section(u" ("_qs, 0, 0)
                                                                   .replace(u' ', u'-'))));

        // The page answers: the mail goes at once, and the mark with it.
        page->Load(TScriptedEngine::WebMailPage(u"PC02#c##WebMailNameEnd#"_qs));
        // Waiting() is empty as soon as the send is under way, so an empty queue doesn't mean that
        // the server has the mail. The outbox entry therefore keeps its 【未送信】 at this point.
        QCOMPARE(f.WebMailLink->Request(), TWebMailLink::TRequest::Send);
        QVERIFY(f.WebMailLink->Waiting().isEmpty());
        QVERIFY(f.lblUnsent->isHidden());
        QCOMPARE(f.ScreenMode, mode);
        // Sent only once the server has answered it.
        if (mode == u"SM")
            QCOMPARE(Entries(f.ListBox1), QStringList{u"【未送信】待つ件名"_qs});
        // This load is the answer to the send. It brings the same page text as the load before it,
        // so it is the finished request, not new content, that clears the entry's 【未送信】.
        page->Load(TScriptedEngine::WebMailPage(u"PC02#c##WebMailNameEnd#"_qs));
        QCOMPARE(f.WebMailLink->Request(), TWebMailLink::TRequest::None);
        if (mode == u"SM")
            QCOMPARE(Entries(f.ListBox1), QStringList{u"待つ件名"_qs});
        QVERIFY(f.lblUnsent->isHidden());
    }

    // In each program the composer's note of the characters code page 932
    // cannot carry lies on the body, uncovered, and names them; the body
    // marks each of them.
    void composerNoteInPlace_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("tall") << u"tall"_qs;
        QTest::newRow("compact") << u"compact"_qs;
    }
    void composerNoteInPlace()
    {
        QFETCH(QString, program);
        QTemporaryDir folder;
        const bool tall = program == u"tall";
        auto form = StartPhone(folder, u"http://s/index.php"_qs, tall ? SetupTallSkin : SetupCompactSkin,
                               tall ? u"メール\u3000"_qs : u"メール "_qs);
        QVERIFY(form);
        TForm1 &f = *form;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        f.btnMail->click();
        f.ListBox1->SetItemIndex(2);
        f.ListBox1Click();
        QCOMPARE(f.ScreenMode, u"NM"_qs);
        f.ComboBoxMail->setEditText(u"PC02"_qs);
        f.txtNewSubject->setText(u"今日"_qs);
        // Two characters here lie outside code page 932: U+2665 and U+1F600. The rest, such as 好,
        // can be carried and must not be named in the note.
        f.txtNewBody->setPlainText(u"大好き\u2665また明日\U0001F600"_qs);

        QVERIFY(f.lblLostChars->isVisibleTo(&f));
        const QString note = f.lblLostChars->text();
        QVERIFY2(note.contains(u"\u2665"_qs) && note.contains(u"\U0001F600"_qs) && !note.contains(u"好"_qs),
                 qPrintable(note));
        // The rectangle is in pnlMail's coordinates, like that of txtNewBody, so those two compare
        // directly. childAt and rect() belong to the form, hence the mapTo calls below.
        const QRect at = f.lblLostChars->geometry();
        QVERIFY(f.txtNewBody->geometry().contains(at));
        // What the window shows there is the note.
        QCOMPARE(f.childAt(f.pnlMail->mapTo(&f, at.center())), f.lblLostChars);
        QVERIFY(f.rect().contains(QRect(f.pnlMail->mapTo(&f, at.topLeft()), at.size())));
        // U+1F600 takes two UTF-16 units in a QString but is one character, so the body has two
        // marks and not three.
        QCOMPARE(f.txtNewBody->extraSelections().size(), 2);
        if (const QString shots = qEnvironmentVariable("KURIVO_SHOTS"); !shots.isEmpty())
            f.grab().save(QDir(shots).filePath(u"composer-lost-chars-%1.png"_qs.arg(program)));
    }

    // An empty box says so in one line over its list; the line is no entry.
    void fillList_data()
    {
        QTest::addColumn<int>("mails");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("menuAfter"); // the mail menu follows the fill
        QTest::addColumn<bool>("note");
        const QStringList three{u"件名3"_qs, u"件名2"_qs, u"件名1"_qs};
        QTest::newRow("three mails, newest first") << 3 << three << false << false;
        QTest::newRow("empty box") << 0 << QStringList() << false << true;
        QTest::newRow("empty box, then the menu") << 0 << QStringList() << true << false;
        QTest::newRow("three mails, then the menu") << 3 << three << true << false;
    }
    void fillList()
    {
        QFETCH(int, mails);
        QFETCH(QStringList, entries);
        QFETCH(bool, menuAfter);
        QFETCH(bool, note);
        auto form = MakeForm(u"tall"_qs);
        // A box emptied before, whose note must not outlive it.
        form->FillList(form->RecvBox);
        Fill(form->SentBox, mails);
        // Entries and a selection left from the menu, which FillList has to replace rather than
        // add to.
        form->ListBox1->addItems({u"メール受信 Box"_qs, u"メール送信 Box"_qs});
        form->ListBox1->SetItemIndex(1);
        // Created after the selection above, so it counts clicks from FillList alone. A refill
        // that emitted Click would look like a pick by the pupil.
        QSignalSpy picks(form->ListBox1, &TListBox::Click);
        form->FillList(form->SentBox);
        QCOMPARE(Entries(form->ListBox1), entries);
        // A fill leaves nothing selected; a caller that wants a mail in the viewer has to select
        // one before ShowMail.
        QCOMPARE(form->ListBox1->ItemIndex(), -1);
        QCOMPARE(picks.count(), 0);
        if (menuAfter)
            form->ShowMailMenu();
        // Collects the text of each visible label inside the list, so a note left over from the
        // earlier empty fill would show up here. isVisibleTo works although the form is not shown.
        QStringList shown;
        for (const QLabel *l : form->ListBox1->findChildren<QLabel *>())
            if (l->isVisibleTo(form->ListBox1))
                shown << l->text();
        QCOMPARE(shown, note ? QStringList{u"メールはありません"_qs} : QStringList());
    }

    void showMail_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("linkKey");
        // The same address that showMail() puts in MailLink beforehand: rows that expect it say
        // that a mail without a link leaves the old one in place.
        const QString earlier = u"http://s/earlier"_qs;
        QTest::newRow("inbox newest") << u"recv"_qs << 0 << u"差出人 PC03"_qs << u"日時 2024/05/03 10:00:00"_qs
                                      << u"本文3"_qs << earlier << false;
        QTest::newRow("inbox, mail with a link") << u"recv"_qs << 1 << u"差出人 PC02"_qs
                                                 << u"日時 2024/05/02 10:00:00"_qs << Mail(2).Body
                                                 << u"http://s/2.html"_qs << true;
        QTest::newRow("outbox oldest") << u"sent"_qs << 2 << u"宛先 PC01"_qs << u"日時 2024/05/01 10:00:00"_qs
                                       << u"本文1"_qs << earlier << false;
        // With no selection the labels keep their caption and its trailing blank, and the body is
        // emptied.
        QTest::newRow("inbox, nothing selected") << u"recv"_qs << -1 << u"差出人 "_qs << u"日時 "_qs << QString()
                                                 << earlier << false;
        QTest::newRow("outbox, nothing selected") << u"sent"_qs << -1 << u"宛先 "_qs << u"日時 "_qs << QString()
                                                  << earlier << false;
    }
    // Shows one mail in the viewer and checks the labels, the body, the link and the soft keys
    // together, since ShowMail has to bring them all in line with the selected mail.
    void showMail()
    {
        QFETCH(QString, box);
        QFETCH(int, position);
        QFETCH(QString, address);
        QFETCH(QString, date);
        QFETCH(QString, body);
        QFETCH(QString, link);
        QFETCH(bool, linkKey);
        auto form = MakeForm(u"tall"_qs);
        TForm1 &f = *form;
        Fill(f.RecvBox, 3);
        Fill(f.SentBox, 3);
        f.MailLink = u"http://s/earlier"_qs;
        // The old body's link, cut at the blank, equals the MailLink set above. If ShowMail
        // searched this text instead of the new mail's, MailLink would still look right, and the
        // wrongly shown 表示 key would tell.
        f.txtNewBody->setPlainText(u"http://s/earlier body"_qs);
        box == u"recv" ? f.ShowInbox() : f.ShowOutbox();
        const TMailBox &mails = box == u"recv" ? f.RecvBox : f.SentBox;
        f.FillList(mails);
        f.ListBox1->SetItemIndex(position);
        f.ShowMail(mails);

        QCOMPARE(f.lblMailAddress->text(), address);
        QCOMPARE(f.lblNewBody->text(), date);
        QCOMPARE(f.txtNewBody->toPlainText(), body);
        QCOMPARE(f.MailLink, link);
        // "削除" always, "表示" below it only for a link; the left key is the box's.
        QVERIFY(!f.lblButtonUp->isHidden());
        QCOMPARE(!f.lblButtonCenter->isHidden(), linkKey);
        // The up key copies its neighbour: lblButtonCenter when 表示 is up, lblButtonLeft otherwise.
        QVERIFY(HasLookOf(f.lblButtonUp, linkKey ? f.lblButtonCenter : f.lblButtonLeft));
        QCOMPARE(f.lblButtonLeft->text(), box == u"recv" ? u"返信"_qs : u"再編集"_qs);
        QVERIFY(!f.lblButtonLeft->isHidden());
        QCOMPARE(f.ListBox1->ItemIndex(), position);
    }

    void findMailLink_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("link"); // null: none found

        QString ascii;
        // Builds the 82 characters that may continue a link. The row adds !, which lies below the
        // range and so must be left off the result.
        for (char16_t c = u'-'; c <= u'~'; ++c)
            ascii += QChar(c);
        // & is U+0026, below the range, so a query stops after its first parameter: ?x=1&y=2 gives
        // ?x=1.
        QTest::newRow("path then &") << u"http://s/a/b.php?x=1&y=2"_qs << u"http://s/a/b.php?x=1"_qs;
        QTest::newRow("path then blank") << u"見て http://s/lesson/page.html 下さい"_qs << u"http://s/lesson/page.html"_qs;
        QTest::newRow("path then line break") << u"http://s/p?q=1\nつぎ"_qs << u"http://s/p?q=1"_qs;
        QTest::newRow("path then Japanese") << u"http://s/pageです"_qs << u"http://s/page"_qs;
        QTest::newRow("http:// alone") << u"ここ→http://\nhttp://s/next"_qs << u"http://"_qs;
        QTest::newRow("to the end of the text") << u"リンク:http://s/x"_qs << u"http://s/x"_qs;
        QTest::newRow("- to ~ all continue") << u"http://"_qs + ascii + u"!"_qs << u"http://"_qs + ascii;
        // The comma is U+002C, directly below the first accepted character; the DEL row tests
        // U+007F, directly above the last.
        QTest::newRow(", ends") << u"http://s/a,b"_qs << u"http://s/a"_qs;
        QTest::newRow("# ends") << u"http://s/a#top"_qs << u"http://s/a"_qs;
        QTest::newRow("tab ends") << u"http://s/a\tb"_qs << u"http://s/a"_qs;
        QTest::newRow("DEL ends") << u"http://s/a\u007fb"_qs << u"http://s/a"_qs;
        QTest::newRow("accented letter ends") << u"http://s/caf\u00e9"_qs << u"http://s/caf"_qs;
        QTest::newRow("two links: the first") << u"http://a/1 と http://b/2"_qs << u"http://a/1"_qs;
        QTest::newRow("secure scheme not found") << u"https://s/x"_qs << QString();
        QTest::newRow("capitals not found") << u"HTTP://S/X Http://s/y hTTP://s/z"_qs << QString();
        QTest::newRow("secure then plain") << u"https://s/x http://t/y"_qs << u"http://t/y"_qs;
        QTest::newRow("no link") << u"こんにちは"_qs << QString();
        QTest::newRow("empty body") << QString() << QString();
    }
    void findMailLink()
    {
        QFETCH(QString, body);
        QFETCH(QString, link);
        const bool found = !link.isNull();
        auto form = MakeForm(u"tall"_qs);
        TForm1 &f = *form;
        f.txtNewBody->setPlainText(body);
        // Makes sure that the edit holds the row's text unchanged, line breaks and control
        // characters included, before the finder reads it.
        QCOMPARE(f.txtNewBody->toPlainText(), body);
        f.MailLink = u"http://s/earlier"_qs;
        // The keys start out the opposite of what the body asks for.
        f.lblButtonUp->hide();
        // Starting from the opposite state means that a finder which left the keys alone would
        // fail both with and without a link.
        f.lblButtonCenter->setVisible(!found);
        GiveLook(f.lblButtonUp, found ? f.lblButtonLeft : f.lblButtonCenter);

        f.FindMailLink();

        // Without a link the old address stays, so MailLink alone doesn't tell whether the mail on
        // display has one; the 表示 key does.
        QCOMPARE(f.MailLink, found ? link : u"http://s/earlier"_qs);
        QVERIFY(!f.lblButtonUp->isHidden());
        QCOMPARE(!f.lblButtonCenter->isHidden(), found);
        QVERIFY(HasLookOf(f.lblButtonUp, found ? f.lblButtonCenter : f.lblButtonLeft));
        QCOMPARE(f.lblButtonUp->width(), 73);
        QCOMPARE(f.lblButtonUp->text(), u"削除"_qs);
        QCOMPARE(f.lblButtonCenter->text(), u"表示"_qs);
        QCOMPARE(f.txtNewBody->toPlainText(), body);
    }

    void deleteMail_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("mails");
        QTest::addColumn<int>("position");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("linkKey");

        const QString d1 = u"日時 2024/05/01 10:00:00"_qs, d2 = u"日時 2024/05/02 10:00:00"_qs;
        // The list reads 3, 2, 1. Removing position 0 leaves 2, 1 with position 0 still selected,
        // so mail 2 moves into the viewer and brings its link key.
        QTest::newRow("inbox, position 0") << u"RM"_qs << 3 << 0 << QStringList{u"件名2"_qs, u"件名1"_qs} << 0
                                           << u"差出人 PC02"_qs << d2 << Mail(2).Body << true;
        QTest::newRow("inbox, position 1") << u"RM"_qs << 3 << 1 << QStringList{u"件名3"_qs, u"件名1"_qs} << 1
                                           << u"差出人 PC01"_qs << d1 << u"本文1"_qs << false;
        // Position 2 no longer exists once the oldest mail is gone, so the selection moves up to
        // position 1, the new last entry.
        QTest::newRow("inbox, position 2 (oldest)") << u"RM"_qs << 3 << 2 << QStringList{u"件名3"_qs, u"件名2"_qs}
                                                    << 1 << u"差出人 PC02"_qs << d2 << Mail(2).Body << true;
        QTest::newRow("outbox, position 0") << u"SM"_qs << 3 << 0 << QStringList{u"件名2"_qs, u"件名1"_qs} << 0
                                            << u"宛先 PC02"_qs << d2 << Mail(2).Body << true;
        QTest::newRow("outbox, position 1") << u"SM"_qs << 3 << 1 << QStringList{u"件名3"_qs, u"件名1"_qs} << 1
                                            << u"宛先 PC01"_qs << d1 << u"本文1"_qs << false;
        // The emptied box: a blank viewer and only "もどる".
        QTest::newRow("inbox, the only mail") << u"RM"_qs << 1 << 0 << QStringList() << -1 << u"差出人"_qs
                                              << u"日時 "_qs << QString() << false;
        // The two emptied boxes differ by a blank: 差出人 is expected without one and 宛先 with one.
        // The comparison is exact, so a change to either text has to be made here as well.
        QTest::newRow("outbox, the only mail") << u"SM"_qs << 1 << 0 << QStringList() << -1 << u"宛先 "_qs
                                               << u"日時 "_qs << QString() << false;
    }
    void deleteMail()
    {
        QFETCH(QString, mode);
        QFETCH(int, mails);
        QFETCH(int, position);
        QFETCH(QStringList, entries);
        QFETCH(int, selected);
        QFETCH(QString, address);
        QFETCH(QString, date);
        QFETCH(QString, body);
        QFETCH(bool, linkKey);
        auto form = MakeForm(u"compact"_qs);
        TForm1 &f = *form;
        TMailBox &box = mode == u"RM" ? f.RecvBox : f.SentBox;
        TMailBox &other = mode == u"RM" ? f.SentBox : f.RecvBox;
        // The only mail is the one with the link, so its "表示" key is up before.
        Fill(box, mails, mails == 1 ? 2 : 1);
        // The other box gets mails as well, so that a deletion from the wrong box shows in its
        // count.
        Fill(other, 2);
        OpenBox(f, mode, position);
        const QString left = f.lblButtonLeft->text();
        // Noted after the box is open, since showing mail 2 has set it. At position 1 of three,
        // mail 2 is deleted and mail 1 shown, and the address of the deleted mail has to remain.
        const QString link = f.MailLink;
        // Created after OpenBox, so only DeleteMail is observed: it moves the selection itself and
        // must not emit Click.
        QSignalSpy picks(f.ListBox1, &TListBox::Click);

        f.DeleteMail();

        QCOMPARE(box.Count, mails - 1);
        QCOMPARE(other.Count, 2);
        QCOMPARE(Entries(f.ListBox1), entries);
        QCOMPARE(f.ListBox1->ItemIndex(), selected);
        QCOMPARE(picks.count(), 0);
        QCOMPARE(f.lblMailAddress->text(), address);
        QCOMPARE(f.lblNewBody->text(), date);
        QCOMPARE(f.txtNewBody->toPlainText(), body);
        const bool empty = mails == 1;
        // Once the box is empty there is no mail to answer, edit or delete, so these keys are
        // hidden; the left key still keeps its caption.
        QCOMPARE(f.lblButtonLeft->isHidden(), empty);
        QCOMPARE(f.lblButtonLeft->text(), left);
        QCOMPARE(f.lblButtonUp->isHidden(), empty);
        QCOMPARE(!f.lblButtonCenter->isHidden(), linkKey);
        if (!empty)
            QVERIFY(HasLookOf(f.lblButtonUp, linkKey ? f.lblButtonCenter : f.lblButtonLeft));
        // A removed or emptied mail's link stays until another link is shown.
        QCOMPARE(f.MailLink, linkKey ? u"http://s/2.html"_qs : link);
        QCOMPARE(f.ScreenMode, mode);
    }

    // No selection: nothing changes, and the link finder does not run.
    void deleteWithoutSelection_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("mails");
        QTest::newRow("inbox") << u"RM"_qs << 3;
        QTest::newRow("outbox") << u"SM"_qs << 3;
        QTest::newRow("emptied inbox, pressed again") << u"RM"_qs << 0;
        QTest::newRow("composer") << u"NM"_qs << 3;
    }
    void deleteWithoutSelection()
    {
        QFETCH(QString, mode);
        QFETCH(int, mails);
        auto form = MakeForm(u"tall"_qs);
        TForm1 &f = *form;
        Fill(f.RecvBox, mails);
        Fill(f.SentBox, mails);
        // The composer row opens the inbox first and changes the mode afterwards, so the list
        // holds entries with none selected.
        OpenBox(f, mode == u"SM" ? mode : u"RM"_qs, -1);
        f.ScreenMode = mode;
        f.txtNewBody->setPlainText(u"http://s/unseen"_qs);
        f.lblButtonUp->hide();
        f.lblButtonCenter->hide();
        f.MailLink = u"http://s/earlier"_qs;
        const QStringList entries = Entries(f.ListBox1);
        const QString address = f.lblMailAddress->text();

        f.DeleteMail();

        QCOMPARE(f.RecvBox.Count, mails);
        QCOMPARE(f.SentBox.Count, mails);
        QCOMPARE(Entries(f.ListBox1), entries);
        QCOMPARE(f.ListBox1->ItemIndex(), -1);
        QCOMPARE(f.lblMailAddress->text(), address);
        QCOMPARE(f.txtNewBody->toPlainText(), u"http://s/unseen"_qs);
        QVERIFY(f.lblButtonUp->isHidden());
        QVERIFY(f.lblButtonCenter->isHidden());
        QCOMPARE(f.MailLink, u"http://s/earlier"_qs);
    }

    // Outside the inbox and outbox the up key removes nothing and looks for
    // a link in the text being written.
    void deleteInOtherModes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("link");
        QTest::newRow("composer, link") << u"NM"_qs << u"登録は http://spam/reg?id=1 から"_qs
                                        << u"http://spam/reg?id=1"_qs;
        QTest::newRow("composer, no link") << u"NM"_qs << u"こんにちは"_qs << QString();
        // The web screen after the inbox: the list still holds the inbox.
        QTest::newRow("web screen") << u"W"_qs << u"http://s/x"_qs << u"http://s/x"_qs;
    }
    // Differs from the composer row of deleteWithoutSelection by the selected entry: with a
    // selection the up key runs the link finder, without one it does nothing.
    void deleteInOtherModes()
    {
        QFETCH(QString, mode);
        QFETCH(QString, body);
        QFETCH(QString, link);
        auto form = MakeForm(u"compact"_qs);
        TForm1 &f = *form;
        Fill(f.RecvBox, 3);
        Fill(f.SentBox, 3);
        // Replying to the newest mail: the list keeps the inbox and its selection.
        OpenBox(f, u"RM"_qs, 0);
        f.ScreenMode = mode;
        if (mode == u"NM")
            f.ShowComposer();
        // Set after the screen is arranged, so this is the text on display when the up key is
        // pressed; it has to come through unchanged.
        f.txtNewBody->setPlainText(body);
        f.MailLink = u"http://s/earlier"_qs;

        f.DeleteMail();

        // The list still has 件名3 selected, so a deletion that ignored the mode would have removed
        // it.
        QCOMPARE(Subjects(f.RecvBox), (QStringList{u"件名1"_qs, u"件名2"_qs, u"件名3"_qs}));
        QCOMPARE(f.SentBox.Count, 3);
        QCOMPARE(Entries(f.ListBox1), (QStringList{u"件名3"_qs, u"件名2"_qs, u"件名1"_qs}));
        QCOMPARE(f.ListBox1->ItemIndex(), 0);
        QCOMPARE(f.txtNewBody->toPlainText(), body);
        QCOMPARE(f.MailLink, link.isNull() ? u"http://s/earlier"_qs : link);
        QVERIFY(!f.lblButtonUp->isHidden());
        QCOMPARE(!f.lblButtonCenter->isHidden(), !link.isNull());
    }

    // Mail appended while the inbox is open has no entry until the arrival
    // alert ends: the viewer and the up key act on the entry the pupil sees.
    void inboxLagsNewMail_data()
    {
        QTest::addColumn<int>("unlisted");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("shown");      // subject of the mail at the selection
        QTest::addColumn<QStringList>("kept");   // the box after the deletion, oldest first
        QTest::addColumn<QString>("next");       // selected and shown after the deletion
        // The box holds mails 1 to 4 while the list shows 3, 2, 1. Position 0 therefore means mail
        // 3, not the newest in the box. After the deletion the refilled list reads 4, 2, 1, and
        // mail 2 is selected at position 1.
        QTest::newRow("position 0, one new") << 1 << 0 << u"件名3"_qs
                                             << QStringList{u"件名1"_qs, u"件名2"_qs, u"件名4"_qs} << u"件名2"_qs;
        QTest::newRow("position 1, one new") << 1 << 1 << u"件名2"_qs
                                             << QStringList{u"件名1"_qs, u"件名3"_qs, u"件名4"_qs} << u"件名1"_qs;
        // Position 2 of the list 3, 2, 1 is mail 1. Counted from the five mails in the box it
        // would be mail 3, so the position has to be taken against the list's length: 3 - 1 - 2 =
        // index 0.
        QTest::newRow("oldest, two new") << 2 << 2 << u"件名1"_qs
                                         << QStringList{u"件名2"_qs, u"件名3"_qs, u"件名4"_qs, u"件名5"_qs}
                                         << u"件名2"_qs;
    }
    void inboxLagsNewMail()
    {
        QFETCH(int, unlisted);
        QFETCH(int, position);
        QFETCH(QString, shown);
        QFETCH(QStringList, kept);
        QFETCH(QString, next);
        auto form = MakeForm(u"tall"_qs);
        TForm1 &f = *form;
        Fill(f.RecvBox, 3);
        OpenBox(f, u"RM"_qs, position);
        // Goes into the box without a FillList, which is the state during the arrival alert:
        // numbering starts at 4, and the list keeps its three entries.
        Fill(f.RecvBox, unlisted, 4);
        QCOMPARE(f.ListBox1->count(), 3);

        // The viewer shows the selected entry's mail, and nothing without a selection.
        f.ShowMail(f.RecvBox);
        QCOMPARE(f.ListBox1->currentItem()->text(), shown);
        // The last character of the subject is the mail's number, so 件名3 expects PC03.
        QCOMPARE(f.lblMailAddress->text(), u"差出人 PC0"_qs + shown.right(1));
        f.ListBox1->SetItemIndex(-1);
        f.ShowMail(f.RecvBox);
        QCOMPARE(f.lblMailAddress->text(), u"差出人 "_qs);
        QCOMPARE(f.txtNewBody->toPlainText(), QString());

        f.ListBox1->SetItemIndex(position);
        f.DeleteMail();
        QCOMPARE(Subjects(f.RecvBox), kept);
        // DeleteMail fills the list again, so the mails that arrived meanwhile have entries from
        // here on. The selection has to follow the neighbouring mail and not the old row number.
        QCOMPARE(f.ListBox1->count(), f.RecvBox.Count);
        QCOMPARE(f.ListBox1->currentItem()->text(), next);
        QCOMPARE(f.lblMailAddress->text(), u"差出人 PC0"_qs + next.right(1));
    }
};

// Supplies main() and the application object. The moc file is included after it because the
// Q_OBJECT class is declared in a source file rather than a header.
QTEST_MAIN(TstMailScreens)
#include "tst_mailscreens.moc"
