// The phone's side of the webmail page: writing its form, clicking its send
// element, and turning every answer into the address list and received mail.
#include "tform1.h"

#include "ansistring.h"
#include "answerparse.h"
#include "browserengine.h"
#include "errors.h"
#include "hold.h"
#include "twebbrowser.h"
#include "webmailanswer.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

#include <utility>

namespace keitai {
void TForm1::SetWebMailField(int index, const QString &text)
{
    WebMailLink->SetField(index, text);
}

void TForm1::ClickMailSend()
{
    WebMailLink->ClickSend();
}

QString TForm1::ReadWebMailText()
{
    return WebMailLink->ReadText();
}

void TForm1::WebBrowser2NavigateComplete2()
{
    // The link reads each answer once and hands its text to the parse below.
    WebMailLink->PageLoaded();
}

void TForm1::ReadWebMailAnswer(const QString &pageText)
{
    // Every answer says whether the teacher holds the phone: one without the hold releases it.
    Hold->Apply(WebBrowser2->Engine()->Document().Hold);
    const TWebMailAnswer answer = ParseWebMailAnswer(AnsiRoundTrip(pageText));
    SetAddressList(answer.Addresses);
    if (!answer.Mails.isEmpty()) {
        // The alert is armed before the first mail is appended; its first tick
        // comes after this handler has finished.
        ShakeTicks = 0;
        Timer2->setInterval(30);
        Timer2->start();
        for (const TMailRec &mail : answer.Mails)
            AppendMail(RecvBox, mail);
        lblNewMail->show();
    }
}

bool TForm1::AddressFieldBusy() const
{
    return ComboBoxMail->view()->isVisible() || m_composing;
}

void TForm1::SetAddressList(const QStringList &addresses)
{
    QStringList now;
    for (int i = 0; i < ComboBoxMail->count(); ++i)
        now << ComboBoxMail->itemText(i);
    if (now == addresses) {
        m_pendingAddresses.reset();
        return;
    }
    m_pendingAddresses = addresses;
    if (!AddressFieldBusy())
        ApplyPendingAddresses();
}

void TForm1::ApplyPendingAddresses()
{
    if (!m_pendingAddresses)
        return;
    const QStringList addresses = *std::exchange(m_pendingAddresses, std::nullopt);
    // The recipient being typed is the pupil's: its text, cursor and
    // selection (an inline completion, say) stand as they were.
    QLineEdit *edit = ComboBoxMail->lineEdit();
    const QString text = edit->text();
    const int cursor = edit->cursorPosition();
    const int selectionStart = edit->selectionStart();
    const int selectionLength = edit->selectionLength();
    const QSignalBlocker quiet(ComboBoxMail);
    ComboBoxMail->clear();
    ComboBoxMail->addItems(addresses);
    ComboBoxMail->setEditText(text);
    if (selectionStart >= 0 && selectionLength > 0) {
        // Keep the selection's direction: the cursor stays at its end.
        if (cursor == selectionStart)
            edit->setSelection(selectionStart + selectionLength, -selectionLength);
        else
            edit->setSelection(selectionStart, selectionLength);
    } else {
        edit->setCursorPosition(cursor);
    }
}

} // namespace keitai
