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
namespace {

const QString MailSend = QStringLiteral("MailSend");

// The webmail page as WebBrowser2 last loaded it; fails when there is none.
TDocumentSnapshot LoadedPage(TWebBrowser *browser)
{
    TDocumentSnapshot page = browser->Engine()->Document();
    if (!page.Loaded)
        throw EKurivoError(QStringLiteral("メールのページが読み込まれていません"));
    return page;
}

} // namespace

void TForm1::SetWebMailField(int index, const QString &text)
{
    const TDocumentSnapshot page = LoadedPage(WebBrowser2);
    if (page.FormElements < 0)
        throw EKurivoError(QStringLiteral("メールのページに送信フォームがありません"));
    if (index < 0 || index >= page.FormElements)
        throw EKurivoError(QStringLiteral("メールのページのフォームに %1 番目の項目がありません").arg(index + 1));
    // The phone's texts live in code page 932; the page gets what that holds.
    WebBrowser2->Engine()->SetFormElement(index, AnsiRoundTrip(text));
}

void TForm1::ClickMailSend()
{
    const TDocumentSnapshot page = LoadedPage(WebBrowser2);
    if (!page.HasMember(MailSend))
        throw EKurivoError(QStringLiteral("メールのページに送信ボタン MailSend がありません"));
    WebBrowser2->Engine()->ClickMember(MailSend);
}

QString TForm1::ReadWebMailText()
{
    const TDocumentSnapshot page = LoadedPage(WebBrowser2);
    if (!page.Text)
        throw EKurivoError(QStringLiteral("メールのページの文字を読み取れません"));
    return *page.Text;
}

void TForm1::WebBrowser2NavigateComplete2()
{
    const TDocumentSnapshot page = WebBrowser2->Engine()->Document();
    // One answer document is read once, however often its load is reported.
    if (page.Serial != 0 && page.Serial == m_seenSerial)
        return;
    m_seenSerial = page.Serial;
    const TWebMailRequest finished = Request;

    // A load that failed, was stopped, or brought something other than a
    // webmail answer is never read: it would empty the address list, or read
    // the answer still in place a second time. The next request loads the
    // webmail page again first.
    if (!IsWebMailAnswer(page)) {
        m_pageStale = true;
        SetInService(false, WebMailTrouble(page));
        RequestDone(false);
        return;
    }
    m_pageStale = false;
    QList<TFormField> fields = page.Fields;
    m_returnState.clear();
    if (finished == TWebMailRequest::Load) {
        // A page loaded afresh knows nothing of the answer read last: what that
        // answer asked to be given back goes with the next request, and stays
        // remembered through further reloads.
        m_returnState = HiddenStateToReturn(m_lastAnswer, fields);
        for (const auto &[index, value] : m_returnState)
            fields[index].Value = value;
    }
    m_lastAnswer = fields;
    SetInService(true);
    // Every answer says whether the teacher holds the phone: one without the hold releases it.
    Hold->Apply(page.Hold);

    const QString text = AnsiRoundTrip(ReadWebMailText());
    const TWebMailAnswer answer = ParseWebMailAnswer(text);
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
    RequestDone(true);
    // A mail that waited, or a poll, goes right after the answer.
    PumpWebMail();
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
