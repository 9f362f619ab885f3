#include "phonepage.h"

#include "pagescripts.h"
#include "phonedialog.h"
#include "twebbrowser.h"

#include <QAuthenticator>
#include <QBuffer>
#include <QStringDecoder>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QWebEngineHistory>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {

const QByteArray DialogScheme = QByteArrayLiteral("kurivo-dialog");

// Registry of live pages by the token their dialog script carries, as a
// scheme request names no page.
QHash<QString, QPointer<TPhonePage>> &Pages()
{
    static QHash<QString, QPointer<TPhonePage>> pages;
    return pages;
}

class TDialogSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        // "<token>/<kind>?m=<message>&v=<value>"
        const QString path = job->requestUrl().path();
        const qsizetype slash = path.indexOf(u'/');
        TPhonePage *page = slash > 0 ? Pages().value(path.left(slash)).data() : nullptr;
        if (!page) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        const QUrlQuery query(job->requestUrl());
        page->ScriptDialog(job, path.mid(slash + 1), query.queryItemValue(QStringLiteral("m"), QUrl::FullyDecoded),
                           query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded),
                           query.queryItemValue(QStringLiteral("d"), QUrl::FullyDecoded));
    }
};

// How long after an answer a page's next dialog counts as asked again at
// once, and how long after a press the page's doings count as the pupil's.
constexpr int AskedAgainMs = 3000;
constexpr int PupilActedMs = 1500;
// Documents remembered for their dialogs: enough for any page's frames.
constexpr int RememberedDocuments = 32;

QString Origin(const QUrl &url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString();
}

void Remember(QStringList &list, const QString &item)
{
    if (item.isEmpty() || list.contains(item))
        return;
    list.append(item);
    while (list.size() > RememberedDocuments)
        list.removeFirst();
}

// A realm arrives as the bytes the server sent, each taken for a Latin-1
// letter; a server of this country sends UTF-8.
QString RealmAsSent(const QString &realm)
{
    for (const QChar c : realm)
        if (c.unicode() > 0xFF)
            return realm;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(realm.toLatin1());
    return utf8.hasError() ? realm : decoded;
}

void Reply(QWebEngineUrlRequestJob *job, const QString &text)
{
    auto *body = new QBuffer(job);
    body->setData(text.toUtf8());
    job->reply(QByteArrayLiteral("text/plain; charset=utf-8"), body);
}

// What the phone says when a page names an address it does not open.
QString RefusalText(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"tel" || scheme == u"callto" || scheme == u"sms")
        return QStringLiteral("この携帯からは電話やSMSは使えません。");
    if (scheme == u"file")
        return QStringLiteral("パソコンのファイルは開けません。");
    return QStringLiteral("このリンク（%1:）はこの携帯では開けません。").arg(scheme);
}

// The phone's settings for a profile, made once however many pages share it.
void PrepareProfile(QWebEngineProfile *profile)
{
    if (profile->property("kurivoPrepared").toBool())
        return;
    profile->setProperty("kurivoPrepared", true);
    if (!profile->urlSchemeHandler(DialogScheme))
        profile->installUrlSchemeHandler(DialogScheme, new TDialogSchemeHandler(profile));
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest *download) {
                         download->cancel();
                         if (auto *page = qobject_cast<TPhonePage *>(download->page()))
                             page->ShowNotice(QStringLiteral("この携帯ではファイルをダウンロードできません。"));
                     });
}

// Takes what the desktop would have launched, and drops it.
class TUrlSink : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    void Drop(const QUrl &) {}
};

} // namespace

bool IsWebAddress(const QString &typed)
{
    if (typed.isEmpty())
        return true;
    const QUrl url = QUrl::fromUserInput(typed);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https" || scheme == u"about");
}

void RegisterPhoneSchemes()
{
    if (QWebEngineUrlScheme::schemeByName(DialogScheme).name() == DialogScheme)
        return;
    QWebEngineUrlScheme scheme(DialogScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Reachable from every page's origin, secure so https pages may ask too.
    scheme.setFlags(QWebEngineUrlScheme::CorsEnabled | QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void KeepUrlsOnThePhone()
{
    static TUrlSink *sink = new TUrlSink(QCoreApplication::instance());
    for (const char *scheme : {"mailto", "tel", "callto", "sms", "file", "ftp", "news", "irc", "magnet", "http",
                               "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), sink, "Drop");
}

TPhonePage::TPhonePage(QWebEngineProfile *profile, QWidget *screen, QObject *parent)
    : QWebEnginePage(profile, parent), m_screen(screen),
      m_token(QUuid::createUuid().toString(QUuid::Id128)),
      m_answerMark(QStringLiteral("kurivo-answer-%1 ").arg(QUuid::createUuid().toString(QUuid::Id128)))
{
    PrepareProfile(profile);
    Pages().insert(m_token, this);
    InsertScripts();

    // Nothing of the PC: every permission is refused as it is asked.
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::selectClientCertificate, this,
            [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
    connect(this, &QWebEnginePage::authenticationRequired, this, &TPhonePage::Authenticate);
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl &, QAuthenticator *authenticator, const QString &) { *authenticator = QAuthenticator(); });

    // A new window is the next page of this one, history and all.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        const QUrl url = request.requestedUrl();
        if (!Attended() || url.isEmpty() || url.toString() == u"about:blank")
            return;
        QTimer::singleShot(0, this, [this, url] { load(url); });
    });
    // A document that is gone asks nothing more: its dialog leaves the
    // screen once the next page is there, or when its renderer ended.
    connect(this, &QWebEnginePage::loadStarted, this, [this] { ++m_loads; });
    const auto leftBehind = [this] {
        if (m_pageDialog && m_pageDialogLoad < m_loads)
            EndPageDialog();
        m_nativeEnded = false;
    };
    connect(this, &QWebEnginePage::urlChanged, this, leftBehind);
    connect(this, &QWebEnginePage::loadFinished, this, leftBehind);
    connect(this, &QWebEnginePage::renderProcessTerminated, this, [this] { EndPageDialog(); });
}

TPhonePage::~TPhonePage()
{
    Pages().remove(m_token);
}

void TPhonePage::InsertScripts()
{
    QWebEngineScript dialogs;
    dialogs.setName(QStringLiteral("kurivo-dialogs"));
    dialogs.setSourceCode(PageScript(u"dialogs").arg(m_token));
    dialogs.setInjectionPoint(QWebEngineScript::DocumentCreation);
    dialogs.setWorldId(QWebEngineScript::MainWorld);
    dialogs.setRunsOnSubFrames(true);
    scripts().insert(dialogs);
    QWebEngineScript clicks;
    clicks.setName(QStringLiteral("kurivo-clicks"));
    clicks.setSourceCode(PageScript(u"clicks"));
    clicks.setInjectionPoint(QWebEngineScript::DocumentCreation);
    clicks.setWorldId(QWebEngineScript::ApplicationWorld);
    scripts().insert(clicks);
    QWebEngineScript clipboard;
    clipboard.setName(QStringLiteral("kurivo-clipboard"));
    clipboard.setSourceCode(PageScript(u"clipboard"));
    clipboard.setInjectionPoint(QWebEngineScript::DocumentCreation);
    clipboard.setWorldId(QWebEngineScript::ApplicationWorld);
    clipboard.setRunsOnSubFrames(true);
    scripts().insert(clipboard);
}

void TPhonePage::SetUnattended(bool unattended)
{
    if (unattended == m_unattended)
        return;
    m_unattended = unattended;
    // The phone draws its own page for a failed load on display; the
    // webmail page's failures are read, as the engine words them.
    settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, unattended);
    if (!unattended) {
        InsertScripts();
        return;
    }
    // Each answer of the webmail page is a new document: without scripts of
    // ours it is made with nothing run at its creation, in no world of ours.
    for (const QString &name :
         {QStringLiteral("kurivo-dialogs"), QStringLiteral("kurivo-clicks"), QStringLiteral("kurivo-clipboard")})
        for (const QWebEngineScript &script : scripts().find(name))
            scripts().remove(script);
}

bool TPhonePage::Attended() const
{
    return !m_unattended && m_screen;
}

void TPhonePage::ShowNotice(const QString &message)
{
    if (!Attended() || !PupilJustActed() || m_notice)
        return;
    m_notice = TPhoneDialog::Open(m_screen, {QStringLiteral("お知らせ"), message, {}, QStringLiteral("閉じる"), QString()});
}

void TPhonePage::NotePupilInput()
{
    m_lastInput.start();
}

bool TPhonePage::PupilJustActed() const
{
    return m_lastInput.isValid() && m_lastInput.elapsed() < PupilActedMs;
}

void TPhonePage::EndDialogs()
{
    for (const QString &document : std::as_const(m_documents))
        Remember(m_ended, document);
    m_documents.clear();
    m_nativeEnded = true;
    m_dialogsStopped = false;
    m_leaveAsked.invalidate();
    if (m_screen)
        TPhoneDialog::RejectAll(m_screen);
}

bool TPhonePage::DialogsHeld(const QString &document) const
{
    if (m_pageDialog)
        return true;
    if (document.isEmpty() ? m_nativeEnded : m_ended.contains(document))
        return true;
    return m_dialogsStopped && Origin(url()) == m_stoppedOrigin;
}

void TPhonePage::OpenPageDialog(TDialogSpec spec, std::function<void(bool, const QStringList &)> answer)
{
    const QPointer<TPhonePage> self(this);
    // Asked again right after an answer: the pupil may stop the page.
    if (m_lastAnswer.isValid() && m_lastAnswer.elapsed() < AskedAgainMs) {
        spec.Extra = QStringLiteral("このページのダイアログを止める");
        spec.ExtraChosen = [self] {
            if (!self)
                return;
            self->m_dialogsStopped = true;
            self->m_stoppedOrigin = Origin(self->url());
        };
    }
    m_pageDialogLoad = m_loads;
    m_pageDialog = TPhoneDialog::Open(m_screen, spec, [self, answer](bool accepted, const QStringList &texts) {
        if (self) {
            self->m_pageDialog = nullptr;
            self->m_lastAnswer.start();
        }
        if (answer)
            answer(accepted, texts);
    });
}

void TPhonePage::EndPageDialog()
{
    if (m_pageDialog)
        m_pageDialog->Answer(false);
}

void TPhonePage::ScriptDialog(QWebEngineUrlRequestJob *job, const QString &kind, const QString &message,
                              const QString &value, const QString &document)
{
    if (!Attended()) {
        // Nobody would see it: the answer an OK gives.
        Reply(job, kind == u"prompt" ? QStringLiteral("1\n") + value : QStringLiteral("1"));
        return;
    }
    if (DialogsHeld(document)) {
        // Unseen: the answer of a dismissed dialog.
        Reply(job, QStringLiteral("0"));
        return;
    }
    Remember(m_documents, document);
    TDialogSpec spec;
    spec.Message = message;
    if (kind == u"alert") {
        spec.Title = QStringLiteral("ページからのお知らせ");
        spec.Accept = QStringLiteral("閉じる");
    } else if (kind == u"confirm") {
        spec.Title = QStringLiteral("ページからの確認");
        spec.Accept = QStringLiteral("はい");
        spec.Reject = QStringLiteral("いいえ");
    } else if (kind == u"prompt") {
        spec.Title = QStringLiteral("ページからの入力");
        spec.Fields = {{QString(), value, false}};
        spec.Accept = QStringLiteral("決定");
        spec.Reject = QStringLiteral("キャンセル");
    } else {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QPointer<QWebEngineUrlRequestJob> waiting(job);
    OpenPageDialog(spec, [waiting, kind](bool accepted, const QStringList &texts) {
        if (!waiting)
            return;
        if (kind == u"prompt" && accepted)
            Reply(waiting, QStringLiteral("1\n") + texts.value(0));
        else
            Reply(waiting, accepted ? QStringLiteral("1") : QStringLiteral("0"));
    });
}

QWebEnginePage *TPhonePage::createWindow(WebWindowType)
{
    // Never a second window: newWindowRequested has loaded the page here.
    return nullptr;
}

QStringList TPhonePage::chooseFiles(FileSelectionMode, const QStringList &, const QStringList &)
{
    ShowNotice(QStringLiteral("この携帯ではファイルを選べません。"));
    return {};
}

void TPhonePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                          int lineNumber, const QString &sourceID)
{
    if (message.startsWith(m_answerMark)) {
        emit AnswerShown(message.mid(m_answerMark.size()));
        return;
    }
    QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

// The engine's own dialog calls are synchronous; on a page on display they
// are reached only when a script got past the page's dialog functions, or
// for the leave question; an unattended page, without those functions, has
// every dialog answered here. None of them waits.
void TPhonePage::javaScriptAlert(const QUrl &, const QString &msg)
{
    if (Attended() && !DialogsHeld(QString()))
        OpenPageDialog({QStringLiteral("ページからのお知らせ"), msg, {}, QStringLiteral("閉じる"), {}}, {});
}

bool TPhonePage::javaScriptConfirm(const QUrl &, const QString &msg)
{
    // Nobody would see it: the answer an OK gives.
    if (!Attended())
        return true;
    // The engine asks the leave question with this text of its own.
    static const QString leave = QCoreApplication::translate(
        "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
    if (msg != leave)
        return false;
    // Let through to the navigation's request, where its address is known:
    // asked there, and carried out from there when the pupil leaves.
    if (!m_leavePermitted.isValid())
        m_leaveAsked.start();
    return true;
}

bool TPhonePage::javaScriptPrompt(const QUrl &, const QString &, const QString &defaultValue, QString *result)
{
    if (Attended())
        return false;
    // Nobody would see it: the answer an OK gives, the value as offered.
    *result = defaultValue;
    return true;
}

void TPhonePage::AskToLeave(const QUrl &url, NavigationType type)
{
    const QPointer<TPhonePage> self(this);
    TPhoneDialog::Open(m_screen,
                       {QStringLiteral("ページの移動"),
                        QStringLiteral("このページから移動しますか？\n入力した内容は失われることがあります。"),
                        {}, QStringLiteral("移動する"), QStringLiteral("とどまる")},
                       [self, url, type](bool leave, const QStringList &) {
                           if (!self || !leave)
                               return;
                           // The navigation that was asked, whoever started it.
                           self->m_leavePermitted.start();
                           QWebEngineHistory *history = self->history();
                           if (type == NavigationTypeBackForward) {
                               // The nearest entry of that address, back first.
                               const int at = history->currentItemIndex();
                               for (int step = 1; step < history->count(); ++step)
                                   for (const int i : {at - step, at + step})
                                       if (i >= 0 && i < history->count() && history->itemAt(i).url() == url) {
                                           history->goToItem(history->itemAt(i));
                                           return;
                                       }
                           }
                           self->load(url);
                       });
}

bool TPhonePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https" || scheme == u"about") {
        if (isMainFrame && Attended()) {
            if (m_leavePermitted.isValid()) {
                const bool permitted = m_leavePermitted.elapsed() < 10000;
                m_leavePermitted.invalidate();
                m_leaveAsked.invalidate();
                if (permitted)
                    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
            }
            // A form sent keeps what was typed in it: it goes without asking.
            if (m_leaveAsked.isValid() && m_leaveAsked.elapsed() < AskedAgainMs
                && type != NavigationTypeFormSubmitted) {
                m_leaveAsked.invalidate();
                AskToLeave(url, type);
                return false;
            }
            m_leaveAsked.invalidate();
        }
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
    // Frames may hold documents the engine makes itself.
    if (!isMainFrame && (scheme == u"data" || scheme == u"blob"))
        return true;
    // Dropped quietly unless the pupil has just asked for it, so that a
    // page cannot raise notices (or the composer) without end.
    if (Attended() && PupilJustActed()) {
        auto *browser = qobject_cast<TWebBrowser *>(m_screen);
        if (scheme == u"mailto" && browser) {
            // The phone's own composer; after the engine's call has returned.
            m_lastInput.invalidate();
            QTimer::singleShot(0, browser, [browser, url] { browser->RequestMail(url); });
        } else {
            ShowNotice(RefusalText(url));
        }
    }
    return false;
}

void TPhonePage::Authenticate(const QUrl &url, QAuthenticator *authenticator)
{
    const QString key = url.host() + u':' + QString::number(url.port()) + u'\n' + authenticator->realm();
    auto typed = m_logins.find(key);
    if (typed != m_logins.end() && !typed->Offered) {
        typed->Offered = true;
        authenticator->setUser(typed->User);
        authenticator->setPassword(typed->Password);
        return;
    }
    // Cancelled now (the server's refusal page shows); asked on the phone.
    const bool refused = typed != m_logins.end();
    const QString realm = RealmAsSent(authenticator->realm());
    *authenticator = QAuthenticator();
    m_logins.remove(key);
    if (!Attended())
        return;
    QString message = QStringLiteral("%1 のユーザー名とパスワードを入れてください。").arg(url.host());
    if (!realm.isEmpty())
        message += QStringLiteral("\n（%1）").arg(realm);
    if (refused)
        message.prepend(QStringLiteral("ユーザー名かパスワードが違います。\n"));
    const QPointer<TPhonePage> self(this);
    TPhoneDialog::Open(m_screen,
                       {QStringLiteral("ログイン"), message,
                        {{QStringLiteral("ユーザー名"), QString(), false}, {QStringLiteral("パスワード"), QString(), true}},
                        QStringLiteral("ログイン"), QStringLiteral("キャンセル")},
                       [self, key, url](bool login, const QStringList &texts) {
                           if (!self || !login)
                               return;
                           self->m_logins.insert(key, {texts.value(0), texts.value(1), false});
                           // The page that asked is loaded again with the login.
                           if (self->requestedUrl() == url || self->url() == url)
                               self->load(url);
                           else
                               self->triggerAction(QWebEnginePage::Reload);
                       });
}

#include "phonepage.moc"
