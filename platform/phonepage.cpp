#include "phonepage.h"

#include "pagescripts.h"
#include "phonedialog.h"
#include "twebbrowser.h"

#include <QAuthenticator>
#include <QBuffer>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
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
                           query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded));
    }
};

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
    // A phone navigation that went ahead needs no repeating.
    connect(this, &QWebEnginePage::loadStarted, this, [this] {
        if (auto *browser = qobject_cast<TWebBrowser *>(m_screen))
            browser->TakeHeldNavigation();
    });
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
}

void TPhonePage::SetUnattended(bool unattended)
{
    if (unattended == m_unattended)
        return;
    m_unattended = unattended;
    if (!unattended) {
        InsertScripts();
        return;
    }
    // Each answer of the webmail page is a new document: without scripts of
    // ours it is made with nothing run at its creation, in no world of ours.
    for (const QString &name : {QStringLiteral("kurivo-dialogs"), QStringLiteral("kurivo-clicks")})
        for (const QWebEngineScript &script : scripts().find(name))
            scripts().remove(script);
}

bool TPhonePage::Attended() const
{
    return !m_unattended && m_screen;
}

void TPhonePage::ShowNotice(const QString &message)
{
    if (!Attended())
        return;
    TPhoneDialog::Open(m_screen, {QStringLiteral("お知らせ"), message, {}, QStringLiteral("閉じる"), QString()});
}

void TPhonePage::ScriptDialog(QWebEngineUrlRequestJob *job, const QString &kind, const QString &message,
                              const QString &value)
{
    if (!Attended()) {
        // Nobody would see it: the answer an OK gives.
        Reply(job, kind == u"prompt" ? QStringLiteral("1\n") + value : QStringLiteral("1"));
        return;
    }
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
    TPhoneDialog::Open(m_screen, spec, [waiting, kind](bool accepted, const QStringList &texts) {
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
    if (Attended())
        TPhoneDialog::Open(m_screen, {QStringLiteral("ページからのお知らせ"), msg, {}, QStringLiteral("閉じる"), {}});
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
    if (m_leaveOnce) {
        m_leaveOnce = false;
        return true;
    }
    AskToLeave();
    return false;
}

bool TPhonePage::javaScriptPrompt(const QUrl &, const QString &, const QString &defaultValue, QString *result)
{
    if (Attended())
        return false;
    // Nobody would see it: the answer an OK gives, the value as offered.
    *result = defaultValue;
    return true;
}

void TPhonePage::AskToLeave()
{
    // Held up for now; the pupil's "移動する" repeats what was held: the
    // phone's key, or else the link or button last clicked on the page.
    auto *browser = qobject_cast<TWebBrowser *>(m_screen);
    std::function<void()> held = browser ? browser->TakeHeldNavigation() : std::function<void()>();
    const QPointer<TPhonePage> self(this);
    TPhoneDialog::Open(m_screen,
                       {QStringLiteral("ページの移動"),
                        QStringLiteral("このページから移動しますか？\n入力した内容は失われることがあります。"),
                        {}, QStringLiteral("移動する"), QStringLiteral("とどまる")},
                       [self, held](bool leave, const QStringList &) {
                           if (!self || !leave)
                               return;
                           self->m_leaveOnce = true;
                           if (held)
                               held();
                           else
                               self->runJavaScript(
                                   QStringLiteral("if (window.kurivoLastClicked) window.kurivoLastClicked.click();"),
                                   QWebEngineScript::ApplicationWorld);
                       });
}

bool TPhonePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https" || scheme == u"about")
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    // Frames may hold documents the engine makes itself.
    if (!isMainFrame && (scheme == u"data" || scheme == u"blob"))
        return true;
    if (Attended()) {
        auto *browser = qobject_cast<TWebBrowser *>(m_screen);
        if (scheme == u"mailto" && browser) {
            // The phone's own composer; after the engine's call has returned.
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
    const QString realm = authenticator->realm();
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
