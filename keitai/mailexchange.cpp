// When the phone talks to the webmail page, and what the pupil sees meanwhile:
// the poll, the send with its local record and banner, and the new-mail shake.
//
// A classroom network fails now and then: the class server restarts, an answer
// is lost or slow. So WebBrowser2 carries one request at a time; a page that
// is not a webmail answer is never read and is loaded again before the next
// request; a mail goes into SentBox only when its submit is made, and shows as
// sent only when the server has answered it; a mail that cannot go out waits
// and goes by itself once the server answers again.
#include "tform1.h"

#include "ansistring.h"
#include "errors.h"
#include "sentdate.h"
#include "tlabel.h"
#include "tlistbox.h"
#include "twebbrowser.h"
#include "webmailanswer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

namespace keitai {

void TForm1::PollWebMail()
{
    WantPoll(true);
}

void TForm1::Timer1Timer()
{
    // A poll while an answer is still on its way would cancel it or submit
    // the old page again: this tick is skipped, the answer brings the mail.
    if (Request != TWebMailRequest::None)
        return;
    WantPoll(false);
}

void TForm1::WantPoll(bool byPupil)
{
    if (byPupil)
        TellPupilOnce();
    if (Request != TWebMailRequest::None)
        return; // the answer on its way brings the mail as well
    m_pollWanted = true;
    PumpWebMail();
}

void TForm1::SendWebMail()
{
    const QString recipient = ComboBoxMail->currentText();
    if (recipient.isEmpty()) {
        PollWebMail();
        return;
    }
    // The mail leaves the composer for the queue, in the code page the page
    // is given: it goes now if the link is free, else right after the answer
    // on its way, or when the class server is back.
    Unsent.append({AnsiRoundTrip(recipient), AnsiRoundTrip(txtNewSubject->text()),
                   AnsiRoundTrip(txtNewBody->toPlainText())});
    ComboBoxMail->setEditText(QString());
    txtNewSubject->clear();
    txtNewBody->clear();
    PumpWebMail();
    if (!Unsent.isEmpty() && Request != TWebMailRequest::Send) {
        TellPupilOnce();
        if (!InService) {
            lblMailSend->setText(QStringLiteral("圏外：送信待ち %1通").arg(Unsent.size()));
            lblMailSend->show();
        }
    }
}

void TForm1::PumpWebMail()
{
    if (Request != TWebMailRequest::None)
        return;
    if (Unsent.isEmpty() && !m_pollWanted)
        return;
    const TDocumentSnapshot page = WebBrowser2->Engine()->Document();
    if (m_pageStale || !IsWebMailAnswer(page)) {
        // Without a derived address there is nothing to load; the pupil has
        // been told by TellPupilOnce.
        if (!WebMailURL.isEmpty())
            StartWebMailLoad();
        return;
    }
    if (!Unsent.isEmpty())
        SubmitSend(Unsent.takeFirst());
    else
        SubmitPoll();
}

void TForm1::StartWebMailLoad()
{
    try {
        WebBrowser2->Navigate(WebMailURL);
    } catch (const EKurivoError &e) {
        SetInService(false, e.Message());
        return;
    }
    Request = TWebMailRequest::Load;
    RequestTimeout->start(RequestTimeoutMs);
}

void TForm1::ReturnHiddenState()
{
    for (const auto &[index, value] : m_returnState)
        WebBrowser2->Engine()->SetFormElement(index, value);
}

void TForm1::SubmitPoll()
{
    // The page may still hold the fields of a mail sent from it: a poll
    // empties them, so that no mail is ever submitted twice.
    SetWebMailField(0, PhoneName);
    SetWebMailField(1, QString());
    SetWebMailField(2, QString());
    SetWebMailField(3, QString());
    ReturnHiddenState();
    m_pollWanted = false;
    Request = TWebMailRequest::Poll;
    RequestTimeout->start(RequestTimeoutMs);
    ClickMailSend();
}

void TForm1::SubmitSend(const TUnsentMail &mail)
{
    SetWebMailField(0, PhoneName);
    SetWebMailField(1, mail.Recipient);
    SetWebMailField(2, mail.Subject);
    SetWebMailField(3, mail.Body);
    ReturnHiddenState();
    if (!mail.Recorded)
        AppendMail(SentBox, {mail.Recipient, SentDateText(QDateTime::currentDateTime()), mail.Subject, mail.Body});
    m_sending = mail;
    m_sending.Recorded = true;
    m_sendAnswered = false;
    m_sendHeld = false;
    SendTicks = 0;
    lblMailSend->setText(QStringLiteral("メール送信中"));
    lblMailSend->show();
    Timer3->setInterval(1000);
    Timer3->start();
    // A send brings this phone's mail too.
    m_pollWanted = false;
    Request = TWebMailRequest::Send;
    RequestTimeout->start(RequestTimeoutMs);
    ClickMailSend();
}

void TForm1::RequestDone(bool answered)
{
    const TWebMailRequest finished = Request;
    Request = TWebMailRequest::None;
    RequestTimeout->stop();
    if (finished != TWebMailRequest::Send)
        return;
    if (answered) {
        m_sendAnswered = true;
        // The banner waited at "メール送信中" for this answer; it reads
        // "送信しました" for a tick from now.
        if (m_sendHeld && Timer3->isActive()) {
            lblMailSend->setText(QStringLiteral("送信しました"));
            SendTicks = 2;
        }
        m_sendHeld = false;
        return;
    }
    // The submit was made but no answer came: nothing says the server kept
    // the mail, so it goes again, first, without a second record.
    Unsent.prepend(m_sending);
    Timer3->stop();
    lblMailSend->setText(QStringLiteral("圏外：送信待ち %1通").arg(Unsent.size()));
    lblMailSend->show();
}

void TForm1::SetInService(bool inService, const QString &cause)
{
    if (!inService)
        m_trouble = cause;
    if (inService)
        m_troubleTold = false;
    InService = inService;
    if (lblSignal)
        lblSignal->setVisible(!inService);
}

void TForm1::TellPupilOnce()
{
    // One box an outage, naming what a teacher can check; the status bar
    // shows the rest of it.
    QString problem;
    if (WebMailURL.isEmpty() && !IsWebMailAnswer(WebBrowser2->Engine()->Document()))
        problem = QStringLiteral("メールのページのアドレスがありません（url.txt のアドレスが index.php か "
                                 "index.asp で終わっていないか、url.txt が読めませんでした）");
    else if (!InService && !m_troubleTold)
        problem = QStringLiteral("クラスのサーバー（%1）とメールをやりとりできません：%2。"
                                 "つながると、メールは自動で送受信します。先生に知らせてください")
                      .arg(WebMailURL, m_trouble);
    if (problem.isEmpty())
        return;
    m_troubleTold = true;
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
