// A classroom network fails now and then: the class server restarts, an answer
// is lost or slow. So the browser carries one request at a time; a page that
// is not a webmail answer is never read and is loaded again before the next
// request; a mail counts as sent only when the server has answered it; a mail
// that cannot go out waits and goes by itself once the server answers again.
#include "webmaillink.h"
#include "texts.h"

#include "ansistring.h"
#include "errors.h"
#include "twebbrowser.h"
#include "webmailanswer.h"

#include <QTimer>
#include <QUuid>

#include <utility>

namespace keitai {
namespace {

const QString MailSend = QStringLiteral("MailSend");

TDocumentSnapshot LoadedPage(const TWebBrowser *browser)
{
    TDocumentSnapshot page = browser->Engine()->Document();
    if (!page.Loaded)
        throw EKurivoError(QStringLiteral("メールのページが読み込まれていません"));
    return page;
}

} // namespace

int TWebMailLink::RefreshEvery()
{
    // A setting of the environment's, for the benchmark to compare others.
    const int every = qEnvironmentVariableIntValue("KURIVO_REFRESH_EVERY");
    return every > 0 ? every : 40;
}

TWebMailLink::TWebMailLink(TWebBrowser *browser, QObject *parent)
    : QObject(parent), m_browser(browser), m_timeout(new QTimer(this))
{
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, [this] { Guarded([this] { TimedOut(); }); });
    m_browser->Engine()->WatchDocument({MailSend});
}

void TWebMailLink::Start(const QString &url)
{
    m_url = url;
    if (m_url.isEmpty())
        return;
    m_browser->Navigate(m_url);
    m_request = TRequest::Load;
    m_timeout->start(RequestTimeoutMs);
}

void TWebMailLink::SetField(int index, const QString &text)
{
    const TDocumentSnapshot page = LoadedPage(m_browser);
    if (page.FormElements < 0)
        throw EKurivoError(QStringLiteral("メールのページに送信フォームがありません"));
    if (index < 0 || index >= page.FormElements)
        throw EKurivoError(QStringLiteral("メールのページのフォームに %1 番目の項目がありません").arg(index + 1));
    // The phone's texts live in code page 932; the page gets what that holds.
    m_browser->Engine()->SetFormElement(index, AnsiRoundTrip(text));
}

void TWebMailLink::ClickSend()
{
    const TDocumentSnapshot page = LoadedPage(m_browser);
    if (!page.HasMember(MailSend))
        throw EKurivoError(QStringLiteral("メールのページに送信ボタン MailSend がありません"));
    m_browser->Engine()->ClickMember(MailSend);
}

QString TWebMailLink::ReadText() const
{
    const TDocumentSnapshot page = LoadedPage(m_browser);
    if (!page.Text)
        throw EKurivoError(QStringLiteral("メールのページの文字を読み取れません"));
    return *page.Text;
}

void TWebMailLink::Poll()
{
    if (m_request != TRequest::None)
        return; // the answer on its way brings the mail as well
    m_pollWanted = true;
    Pump();
}

QString TWebMailLink::Send(const QString &recipient, const QString &subject, const QString &body)
{
    // In the code page the page is given, so that every attempt carries the same text.
    TOutgoingMail mail{AnsiRoundTrip(recipient), AnsiRoundTrip(subject), AnsiRoundTrip(body),
                       QUuid::createUuid().toString(QUuid::WithoutBraces)};
    m_waiting.append(mail);
    Pump();
    return mail.Id;
}

bool TWebMailLink::TakeOutageNotice()
{
    if (m_inService || m_troubleTold)
        return false;
    m_troubleTold = true;
    return true;
}

void TWebMailLink::Pump()
{
    if (m_request != TRequest::None)
        return;
    if (m_waiting.isEmpty() && !m_pollWanted)
        return;
    const TDocumentSnapshot page = m_browser->Engine()->Document();
    // Every answer put in place leaves a little garbage in the renderer that
    // no collection reaches for hours; a fresh document now and then, when
    // no mail waits, lets the engine drop it.
    const bool refresh = m_waiting.isEmpty() && m_answersInPlace >= RefreshEvery();
    if (m_pageStale || refresh || !IsWebMailAnswer(page)) {
        // Without a derived address there is nothing to load.
        if (!m_url.isEmpty())
            StartLoad();
        return;
    }
    if (!m_waiting.isEmpty())
        SubmitSend(m_waiting.takeFirst());
    else
        SubmitPoll();
}

void TWebMailLink::StartLoad()
{
    try {
        m_browser->Navigate(m_url);
    } catch (const EKurivoError &e) {
        SetInService(false, e.Message());
        return;
    }
    m_request = TRequest::Load;
    m_answersInPlace = 0;
    m_timeout->start(RequestTimeoutMs);
}

void TWebMailLink::ReturnHiddenState()
{
    for (const auto &[index, value] : m_returnState)
        m_browser->Engine()->SetFormElement(index, value);
}

void TWebMailLink::WriteSendId(const QString &id)
{
    // Only a page that offers the element gets an id: for any other the
    // request is the same as ever. A poll empties it, so that the id of a
    // mail sent from this page never comes with a poll.
    const QList<TFormField> fields = m_browser->Engine()->Document().Fields;
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields[i].Name == SendIdField && fields[i].Type == u"hidden") {
            m_browser->Engine()->SetFormElement(int(i), id);
            return;
        }
}

void TWebMailLink::SubmitPoll()
{
    // The page may still hold the fields of a mail sent from it: a poll
    // empties them, so that no mail is ever submitted twice.
    SetField(0, m_phoneName);
    SetField(1, QString());
    SetField(2, QString());
    SetField(3, QString());
    ReturnHiddenState();
    WriteSendId(QString());
    // A poll stores nothing: its answer may be put in place.
    m_browser->Engine()->SetSubmitInPlace(true);
    m_pollWanted = false;
    m_request = TRequest::Poll;
    m_timeout->start(RequestTimeoutMs);
    ClickSend();
}

void TWebMailLink::SubmitSend(const TOutgoingMail &mail)
{
    m_sending = mail;
    try {
        SetField(0, m_phoneName);
        SetField(1, mail.Recipient);
        SetField(2, mail.Subject);
        SetField(3, mail.Body);
    } catch (...) {
        // Checked against the page just now: only a fault of ours gets here.
        m_waiting.prepend(mail);
        throw;
    }
    ReturnHiddenState();
    WriteSendId(mail.Id);
    // A send is submitted as a person's would be: a redirect to another
    // origin is followed by the browser, never answered by a second submit.
    m_browser->Engine()->SetSubmitInPlace(false);
    // A send brings this phone's mail too.
    m_pollWanted = false;
    m_request = TRequest::Send;
    m_timeout->start(RequestTimeoutMs);
    emit SendSubmitted(mail);
    ClickSend();
}

void TWebMailLink::Done(bool answered)
{
    const TRequest finished = std::exchange(m_request, TRequest::None);
    m_timeout->stop();
    if (finished != TRequest::Send)
        return;
    if (answered) {
        emit SendAnswered(m_sending);
        return;
    }
    // The submit was made but no answer came: nothing says the server kept
    // the mail, so it goes again, first, with the same id.
    m_waiting.prepend(m_sending);
    emit SendPutBack(m_sending);
}

void TWebMailLink::TimedOut()
{
    // No answer in time: the page is loaded again before the next request.
    m_pageStale = true;
    SetInService(false, text::troubleNoAnswer());
    Done(false);
}

void TWebMailLink::SetInService(bool inService, const QString &cause)
{
    if (!inService)
        m_trouble = cause;
    else
        m_troubleTold = false;
    const bool changed = m_inService != inService;
    m_inService = inService;
    if (changed)
        emit ServiceChanged(inService);
}

void TWebMailLink::PageLoaded()
{
    const TDocumentSnapshot page = m_browser->Engine()->Document();
    // One answer document is read once, however often its load is reported.
    if (page.Serial != 0 && page.Serial == m_seenSerial)
        return;
    m_seenSerial = page.Serial;
    const TRequest finished = m_request;

    // A load that failed, was stopped, or brought something other than a
    // webmail answer is never read: it would empty the address list, or read
    // the answer still in place a second time. The next request loads the
    // webmail page again first.
    if (!IsWebMailAnswer(page)) {
        m_pageStale = true;
        SetInService(false, WebMailTrouble(page));
        // Mail the server handed out is read all the same, even on a page
        // that cannot take the next request; that page's hidden state goes
        // back with the next one, so the server learns the mail arrived.
        if (HoldsMailRecords(page)) {
            m_lastAnswer = page.Fields;
            m_returnState.clear();
            emit AnswerText(*page.Text);
        }
        Done(false);
        return;
    }
    m_pageStale = false;
    QList<TFormField> fields = page.Fields;
    m_returnState.clear();
    if (finished == TRequest::Load) {
        // A page loaded afresh knows nothing of the answer read last: what that
        // answer asked to be given back goes with the next request, and stays
        // remembered through further reloads.
        m_returnState = HiddenStateToReturn(m_lastAnswer, fields);
        for (const auto &[index, value] : m_returnState)
            fields[index].Value = value;
    }
    m_lastAnswer = fields;
    // A send's answer is a new document already.
    m_answersInPlace = finished == TRequest::Poll ? m_answersInPlace + 1 : 0;
    SetInService(true);
    emit AnswerText(ReadText());
    Done(true);
    // A mail that waited, or a poll, goes right after the answer.
    Pump();
}

} // namespace keitai
