// When the phone talks to the webmail page, and what the pupil sees meanwhile:
// the poll, the send with its local record and banner, and the new-mail shake.
//
// The link itself (webmaillink.cpp) carries the requests; here the form
// records the mail, runs the banner and tells the pupil.
#include "tform1.h"
#include "texts.h"

#include "ansistring.h"
#include "errors.h"
#include "formscale.h"
#include "phonedialog.h"
#include "tpanel.h"
#include "sentdate.h"
#include "tlabel.h"
#include "tlistbox.h"
#include "twebbrowser.h"
#include "webmailanswer.h"
#include "webmaillink.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPlainTextEdit>
#include <QTimer>

namespace keitai {

void TForm1::ConnectWebMailLink()
{
    connect(WebMailLink, &TWebMailLink::AnswerText, this, &TForm1::ReadWebMailAnswer);
    connect(WebMailLink, &TWebMailLink::SendSubmitted, this, &TForm1::SendSubmitted);
    connect(WebMailLink, &TWebMailLink::SendAnswered, this, &TForm1::SendAnswered);
    connect(WebMailLink, &TWebMailLink::SendPutBack, this, &TForm1::SendPutBack);
    connect(WebMailLink, &TWebMailLink::ServiceChanged, this, [this](bool inService) {
        if (lblSignal)
            lblSignal->setVisible(!inService);
    });
}

void TForm1::PollWebMail()
{
    TellPupilOnce();
    WebMailLink->SetPhone(PhoneName, WebMailURL);
    WebMailLink->Poll();
}

void TForm1::Timer1Timer()
{
    WebMailLink->SetPhone(PhoneName, WebMailURL);
    WebMailLink->Poll();
}

void TForm1::SendWebMail()
{
    const QString recipient = ComboBoxMail->currentText();
    if (recipient.isEmpty()) {
        PollWebMail();
        return;
    }
    // The mail leaves the composer for the link's queue: it goes now if the
    // link is free, else right after the answer on its way, or when the
    // class server is back. SentBox has it from now on, marked as waiting
    // until the server has answered it.
    const QString subject = txtNewSubject->text(), body = txtNewBody->toPlainText();
    ComboBoxMail->setEditText(QString());
    txtNewSubject->clear();
    txtNewBody->clear();
    AppendMail(SentBox, {AnsiRoundTrip(recipient), SentDateText(QDateTime::currentDateTime()), AnsiRoundTrip(subject),
                         AnsiRoundTrip(body)});
    const quint64 serial = SentBox.LastSerial;
    WebMailLink->SetPhone(PhoneName, WebMailURL);
    // Its answer comes after this handler, whatever the browser.
    m_unanswered.insert(WebMailLink->Send(recipient, subject, body), serial);
    ShowUnsent();
    if (!WebMailLink->Waiting().isEmpty()) {
        TellPupilOnce();
        if (!WebMailLink->InService()) {
            lblMailSend->setText(text::bannerWaiting().arg(WebMailLink->Waiting().size()));
            lblMailSend->show();
        }
    }
}

void TForm1::SendSubmitted()
{
    ShowUnsent();
    m_sendAnswered = false;
    m_sendHeld = false;
    SendTicks = 0;
    lblMailSend->setText(text::bannerSending());
    lblMailSend->show();
    Timer3->setInterval(1000);
    Timer3->start();
}

bool TForm1::WaitsToGo(quint64 sentSerial) const
{
    for (auto it = m_unanswered.cbegin(); it != m_unanswered.cend(); ++it)
        if (it.value() == sentSerial)
            return true;
    return false;
}

void TForm1::SendAnswered(const TOutgoingMail &mail)
{
    const quint64 serial = m_unanswered.take(mail.Id);
    m_putBack.remove(mail.Id);
    ShowUnsent();
    // An open outbox shows the mail as sent from now on.
    if (ScreenMode == u"SM")
        for (int row = 0; row < ListBox1->count(); ++row)
            if (QListWidgetItem *entry = ListBox1->item(row); entry->data(Qt::UserRole).toULongLong() == serial) {
                const int index = IndexOfSerial(SentBox, serial);
                if (index >= 0)
                    entry->setText(SentBox[index].Subject);
            }
    m_sendAnswered = true;
    // The banner waited at "メール送信中" for this answer; it reads
    // "送信しました" for a tick from now.
    if (m_sendHeld && Timer3->isActive()) {
        lblMailSend->setText(text::bannerSent());
        SendTicks = 2;
    }
    m_sendHeld = false;
}

void TForm1::SendPutBack(const TOutgoingMail &mail)
{
    m_putBack.insert(mail.Id);
    ShowUnsent();
    Timer3->stop();
    lblMailSend->setText(text::bannerWaiting().arg(WebMailLink->Waiting().size()));
    lblMailSend->show();
}

void TForm1::ShowUnsent()
{
    // A mail on its first way out is not yet waiting; one queued behind
    // another, or one whose answer was lost, is.
    if (lblUnsent)
        lblUnsent->setVisible(!WebMailLink->Waiting().isEmpty() || !m_putBack.isEmpty());
}

void TForm1::TellPupilOnce()
{
    // One notice an outage, naming what a teacher can check; the status bar
    // shows the rest of it. While another dialog is up it waits for a later
    // key, so that the outage is not taken as told.
    if (TPhoneDialog::Current(pnlNotice))
        return;
    QString problem;
    if (WebMailURL.isEmpty() && !IsWebMailAnswer(WebBrowser2->Engine()->Document()))
        problem = text::noticeNoMailPage();
    else if (WebMailLink->TakeOutageNotice())
        problem = text::noticeOutage()
                      .arg(WebMailURL, WebMailLink->Trouble());
    if (problem.isEmpty())
        return;
    // On the phone, not in a box of the PC's: the key goes on to draw its
    // screen, and the phone keeps working while the notice is up.
    AskOnPhone({text::noticeTitle(), problem, {}, text::dialogClose(), QString()});
}

TPhoneDialog *TForm1::AskOnPhone(const TDialogSpec &spec, std::function<void(bool accepted)> answer)
{
    pnlNotice->setGeometry(pnlURL->geometry());
    pnlNotice->show();
    pnlNotice->raise();
    return TPhoneDialog::Open(pnlNotice, spec, [this, answer](bool accepted, const QStringList &) {
        // The cover goes with the last dialog, after this one has closed.
        QTimer::singleShot(0, this, [this] {
            if (!TPhoneDialog::Current(pnlNotice))
                pnlNotice->hide();
        });
        if (answer)
            Guarded([&] { answer(accepted); });
    });
}

void TForm1::ShowErrorOnPhone(const QString &caption, const QString &message)
{
    // The failed step has ended its handler; the phone runs on under the
    // notice. Errors while it is up are not piled on top of it.
    if (m_errorNotice)
        return;
    m_errorNotice = AskOnPhone({caption, message, {}, text::dialogOk(), QString()},
                               [this](bool) { m_errorNotice.clear(); });
}

void TForm1::Timer3Timer()
{
    ++SendTicks;
    if (SendTicks == 2) {
        // "送信しました" only once the server has answered the send.
        if (m_sendAnswered) {
            lblMailSend->setText(text::bannerSent());
        } else {
            SendTicks = 1;
            m_sendHeld = true;
        }
    } else if (SendTicks > 2) {
        lblMailSend->hide();
        Timer3->stop();
    }
}

void TForm1::Timer2Timer()
{
    // Corner offsets every other tick, back at rest in between.
    static constexpr int dx[8] = {15, 0, -15, 0, -15, 0, 15, 0};
    static constexpr int dy[8] = {-15, 0, 15, 0, -15, 0, 15, 0};
    const int k = ShakeTicks % 8;
    m_shakeOffset = Scaled(this, QPoint(dx[k], dy[k]));
    move(RestLeft + m_shakeOffset.x(), RestTop + m_shakeOffset.y());
    if (k == 0) {
        lblMailSend->setText(text::bannerReceived());
        lblMailSend->show();
    }
    ++ShakeTicks;
    if (ShakeTicks < 32)
        return;
    lblMailSend->hide();
    Timer2->stop();
    if (ScreenMode == u"RM") {
        ShowInbox();
        ListNewestFirst(RecvBox);
    }
}

} // namespace keitai
