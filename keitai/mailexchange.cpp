// When the phone talks to the webmail page, and what the pupil sees meanwhile:
// the poll, the send with its local record and banner, and the new-mail shake.
//
// The link itself (webmaillink.cpp) carries the requests; here the form
// records the mail, runs the banner and tells the pupil.
#include "tform1.h"

#include "ansistring.h"
#include "errors.h"
#include "sentdate.h"
#include "tlabel.h"
#include "tlistbox.h"
#include "twebbrowser.h"
#include "webmailanswer.h"
#include "webmaillink.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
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
    // class server is back.
    const QString subject = txtNewSubject->text(), body = txtNewBody->toPlainText();
    ComboBoxMail->setEditText(QString());
    txtNewSubject->clear();
    txtNewBody->clear();
    WebMailLink->SetPhone(PhoneName, WebMailURL);
    WebMailLink->Send(recipient, subject, body);
    if (!WebMailLink->Waiting().isEmpty()) {
        TellPupilOnce();
        if (!WebMailLink->InService()) {
            lblMailSend->setText(QStringLiteral("圏外：送信待ち %1通").arg(WebMailLink->Waiting().size()));
            lblMailSend->show();
        }
    }
}

void TForm1::SendSubmitted(const TOutgoingMail &mail)
{
    // A mail goes into SentBox when its first submit is made; a repeat after
    // a lost answer is the same mail.
    if (!m_recorded.contains(mail.Id)) {
        m_recorded.append(mail.Id);
        AppendMail(SentBox, {mail.Recipient, SentDateText(QDateTime::currentDateTime()), mail.Subject, mail.Body});
    }
    m_sendAnswered = false;
    m_sendHeld = false;
    SendTicks = 0;
    lblMailSend->setText(QStringLiteral("メール送信中"));
    lblMailSend->show();
    Timer3->setInterval(1000);
    Timer3->start();
}

void TForm1::SendAnswered()
{
    m_sendAnswered = true;
    // The banner waited at "メール送信中" for this answer; it reads
    // "送信しました" for a tick from now.
    if (m_sendHeld && Timer3->isActive()) {
        lblMailSend->setText(QStringLiteral("送信しました"));
        SendTicks = 2;
    }
    m_sendHeld = false;
}

void TForm1::SendPutBack()
{
    Timer3->stop();
    lblMailSend->setText(QStringLiteral("圏外：送信待ち %1通").arg(WebMailLink->Waiting().size()));
    lblMailSend->show();
}

void TForm1::TellPupilOnce()
{
    // One notice an outage, naming what a teacher can check; the status bar
    // shows the rest of it.
    QString problem;
    if (WebMailURL.isEmpty() && !IsWebMailAnswer(WebBrowser2->Engine()->Document()))
        problem = QStringLiteral("メールのページのアドレスがありません（url.txt のアドレスが index.php か "
                                 "index.asp で終わっていないか、url.txt が読めませんでした）");
    else if (WebMailLink->TakeOutageNotice())
        problem = QStringLiteral("クラスのサーバー（%1）とメールをやりとりできません：%2。"
                                 "つながると、メールは自動で送受信します。先生に知らせてください")
                      .arg(WebMailURL, WebMailLink->Trouble());
    if (problem.isEmpty())
        return;
    // A notice, not a modal box: the key goes on to draw its screen, and the
    // phone keeps working from the mail in memory while the notice is up.
    ShowNotice(problem);
}

void TForm1::Timer3Timer()
{
    ++SendTicks;
    if (SendTicks == 2) {
        // "送信しました" only once the server has answered the send.
        if (m_sendAnswered) {
            lblMailSend->setText(QStringLiteral("送信しました"));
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
    m_shakeOffset = QPoint(dx[k], dy[k]);
    move(RestLeft + dx[k], RestTop + dy[k]);
    if (k == 0) {
        lblMailSend->setText(QStringLiteral("メールを受信しました"));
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
