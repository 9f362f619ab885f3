// When the phone talks to the webmail page, and what the pupil sees meanwhile:
// the poll, the send with its local record and banner, and the new-mail shake.
#include "tform1.h"

#include "ansistring.h"
#include "sentdate.h"
#include "tlabel.h"
#include "tlistbox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

namespace keitai {

void TForm1::PollWebMail()
{
    SetWebMailField(0, PhoneName);
    ClickMailSend();
}

void TForm1::SendWebMail()
{
    SetWebMailField(0, PhoneName);
    const QString recipient = ComboBoxMail->currentText();
    if (!recipient.isEmpty()) {
        const QString subject = txtNewSubject->text();
        const QString body = txtNewBody->toPlainText();
        SetWebMailField(1, recipient);
        SetWebMailField(2, subject);
        SetWebMailField(3, body);
        // Recorded as sent before the request goes out, whatever the server
        // answers, in the code page the page was given.
        AppendMail(SentBox, {AnsiRoundTrip(recipient), SentDateText(QDateTime::currentDateTime()),
                             AnsiRoundTrip(subject), AnsiRoundTrip(body)});
        ComboBoxMail->setEditText(QString());
        txtNewSubject->clear();
        txtNewBody->clear();
        SendTicks = 0;
        lblMailSend->setText(QStringLiteral("メール送信中"));
        lblMailSend->show();
        Timer3->setInterval(1000);
        Timer3->start();
    }
    ClickMailSend();
}

void TForm1::Timer3Timer()
{
    ++SendTicks;
    if (SendTicks == 2) {
        lblMailSend->setText(QStringLiteral("送信しました"));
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
