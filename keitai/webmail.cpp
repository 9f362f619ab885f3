// The phone's side of the webmail page: writing its form, clicking its send
// element, and turning every answer into the address list and received mail.
#include "tform1.h"

#include "ansistring.h"
#include "answerparse.h"
#include "browserengine.h"
#include "errors.h"
#include "twebbrowser.h"

#include <QComboBox>
#include <QTimer>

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
    const QString text = AnsiRoundTrip(ReadWebMailText());
    const TWebMailAnswer answer = ParseWebMailAnswer(text);

    // Each answer replaces the drop-down list; the recipient being typed stays.
    const QString typed = ComboBoxMail->currentText();
    ComboBoxMail->clear();
    ComboBoxMail->addItems(answer.Addresses);
    ComboBoxMail->setEditText(typed);

    if (answer.Mails.isEmpty())
        return;
    // The alert is armed before the first mail is appended; its first tick
    // comes after this handler has finished.
    ShakeTicks = 0;
    Timer2->setInterval(30);
    Timer2->start();
    for (const TMailRec &mail : answer.Mails)
        AppendMail(RecvBox, mail);
}

} // namespace keitai
