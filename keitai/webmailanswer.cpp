#include "webmailanswer.h"
#include "texts.h"

namespace keitai {
namespace {

const QString NamesEnd = QStringLiteral("#WebMailNameEnd#");
constexpr int PhoneFields = 4; // sender, recipient, subject, body

} // namespace

bool IsWebMailAnswer(const TDocumentSnapshot &page)
{
    return WebMailTrouble(page).isEmpty();
}

bool HoldsMailRecords(const TDocumentSnapshot &page)
{
    if (!page.Loaded || page.Failed || page.HttpStatus >= 400 || !page.Text)
        return false;
    const qsizetype end = page.Text->indexOf(NamesEnd);
    // The parse appends a record when "#s#" stands past the section's first character.
    return end >= 0 && page.Text->indexOf(QStringLiteral("#s#"), end + NamesEnd.size() + 1) > 0;
}

QString WebMailTrouble(const TDocumentSnapshot &page)
{
    if (!page.Loaded)
        return text::troubleNotLoaded();
    if (page.HttpStatus >= 400)
        return text::troubleHttp().arg(page.HttpStatus);
    if (page.Failed)
        return page.Error.isEmpty() ? text::troubleNoConnection()
                                    : text::troubleNoConnectionBecause().arg(page.Error);
    if (page.FormElements < PhoneFields || !page.HasMember(QStringLiteral("MailSend")) || !page.Text
        || !page.Text->contains(NamesEnd))
        return text::troubleNotMailPage();
    return QString();
}

QList<QPair<int, QString>> HiddenStateToReturn(const QList<TFormField> &lastAnswer,
                                               const QList<TFormField> &fresh)
{
    QList<QPair<int, QString>> back;
    // Fields pair by position: with six old and five fresh ones, only index 4 is compared, so each
    // returned index is valid in the fresh form.
    for (int i = PhoneFields; i < fresh.size() && i < lastAnswer.size(); ++i) {
        const TFormField &was = lastAnswer[i];
        const TFormField &now = fresh[i];
        // A value the fresh page fills itself (a new token, say) is the page's
        // own and stays.
        if (now.Type == u"hidden" && was.Type == now.Type && was.Name == now.Name && now.Value.isEmpty()
            && !was.Value.isEmpty())
            back.append({i, was.Value});
    }
    return back;
}

} // namespace keitai
