// The screen-mode machine: every phone key, soft key and list pick, and the
// web screen's back, forward and spam trap.
#include "tform1.h"
#include "texts.h"

#include "ansistring.h"
#include "phonedialog.h"
#include "tlabel.h"
#include "tlistbox.h"
#include "tpanel.h"
#include "twebbrowser.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace keitai {
namespace {

// Beyond the right edge of both skins: out of sight, still loading.
constexpr int ParkingLeft = 500;

const TMailRec NoMail;

} // namespace

void TForm1::WebArrangement()
{
    pnlURL->hide();
    pnlMail->hide();
    WebBrowser1->move(pnlURL->x(), pnlURL->y());
}

void TForm1::ParkWebBrowser1()
{
    WebBrowser1->LeaveScreen();
    WebBrowser1->move(ParkingLeft, WebBrowser1->y());
}

void TForm1::URLArrangement()
{
    pnlURL->show();
    pnlMail->hide();
    ParkWebBrowser1();
}

void TForm1::MailArrangement()
{
    pnlURL->hide();
    pnlMail->show();
    ParkWebBrowser1();
}

void TForm1::NetKey()
{
    lblButtonUp->hide();
    lblButtonCenter->hide();
    if (ScreenMode == u"M") {
        WebArrangement();
        ScreenMode = QStringLiteral("W");
    } else if (ScreenMode == u"W") {
        URLArrangement();
        txtURL->setPlainText(HomeURL);
        ScreenMode = QStringLiteral("WM");
    } else if (ScreenMode == u"WM") {
        // A local file or another program's address stays on the panel,
        // which says why; pressed again with that said, the key leaves the
        // panel for the page on display, loading nothing.
        const bool refusedBefore = TPhoneDialog::Current(pnlURL) != nullptr;
        if (!WebAddressTyped()) {
            if (!refusedBefore)
                return;
            TPhoneDialog::RejectAll(pnlURL);
            WebArrangement();
            ScreenMode = QStringLiteral("W");
            return;
        }
        WebArrangement();
        // Taken as typed: no trimming, line breaks included.
        HomeURL = AnsiRoundTrip(txtURL->toPlainText());
        WebBrowser1->Navigate(HomeURL);
        ScreenMode = QStringLiteral("W");
    } else {
        ScreenMode = QStringLiteral("M");
        ComboBoxMail->setEditText(QString());
        ShowMailMenu();
    }
}

const TMailRec &TForm1::SelectedMail(const TMailBox &box) const
{
    // The mail the selected entry names, though the list may lag the box;
    // without a selection, or once the box no longer holds it, no mail.
    const int index = IndexOfSerial(box, SelectedSerial());
    return index < 0 ? NoMail : box[index];
}

void TForm1::ListNewestFirst(const TMailBox &box)
{
    FillList(box);
    if (ListBox1->count() > 0) {
        ListBox1->SetItemIndex(0);
        ShowMail(box);
    }
}

void TForm1::MailKey()
{
    MailArrangement();
    if (ScreenMode == u"W" || ScreenMode == u"WM") {
        ScreenMode = QStringLiteral("M");
        PollWebMail();
        ShowMailMenu();
    } else if (ScreenMode == u"RM") {
        const TMailRec &mail = SelectedMail(RecvBox);
        ShowComposer();
        txtNewSubject->setText(text::replyPrefix() + mail.Subject);
        ScreenMode = QStringLiteral("NM");
        ComboBoxMail->setEditText(mail.Address);
    } else if (ScreenMode == u"SM") {
        const TMailRec &mail = SelectedMail(SentBox);
        txtNewSubject->setText(mail.Subject);
        ShowComposer();
        ScreenMode = QStringLiteral("NM");
        ComboBoxMail->setEditText(mail.Address);
    } else if (ScreenMode == u"NM") {
        SendWebMail();
        ShowMailMenu();
        ScreenMode = QStringLiteral("M");
    }
}

void TForm1::OpenMailLink()
{
    WebArrangement();
    WebBrowser1->Navigate(MailLink);
    ScreenMode = QStringLiteral("W");
}

void TForm1::ListBox1Click()
{
    if (ScreenMode == u"M") {
        const int picked = ListBox1->ItemIndex();
        if (picked < 0)
            return;
        // Every pick exchanges with the webmail page first: a send of the
        // mail in the composer when it has a recipient, else a poll.
        SendWebMail();
        switch (picked) {
        case 0:
            ShowInbox();
            ScreenMode = QStringLiteral("RM");
            ListNewestFirst(RecvBox);
            break;
        case 1:
            ShowOutbox();
            ScreenMode = QStringLiteral("SM");
            ListNewestFirst(SentBox);
            break;
        case 2:
            txtNewSubject->clear();
            txtNewBody->clear();
            ShowComposer();
            ScreenMode = QStringLiteral("NM");
            break;
        default:
            break;
        }
    } else if (ScreenMode == u"RM") {
        ShowMail(RecvBox);
    } else if (ScreenMode == u"SM") {
        ShowMail(SentBox);
    }
}

void TForm1::btnLeftClick()
{
    try {
        WebBrowser1->GoBack();
    } catch (...) {
        // No earlier page: the home page instead, without a word.
        WebBrowser1->Navigate(HomeURL);
    }
}

void TForm1::btnRightClick()
{
    try {
        WebBrowser1->GoForward();
    } catch (...) {
        // No later page: nothing happens.
    }
}

void TForm1::WebBrowser1NavigateComplete2()
{
    if (!AnsiRoundTrip(WebBrowser1->LocationURL()).contains(QLatin1String("send_spam_mail")))
        return;
    pnlURL->hide();
    pnlMail->show();
    ShowComposer();
    ParkWebBrowser1();
    ScreenMode = QStringLiteral("NM");
    ComboBoxMail->setEditText(text::spamTo());
    txtNewSubject->setText(text::spamSubject());
    txtNewBody->setPlainText(text::spamBody());
}

} // namespace keitai
