#include "webengine.h"

#include "errors.h"
#include "phonepage.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <utility>

namespace {

// Text as a JavaScript string literal.
QString Literal(const QString &text)
{
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString Literal(const QStringList &list)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

// Finds a member by id or name, regardless of case, as the phone's pages
// were written for a browser that matched names that way. Declared inside
// each script's own function: in the page's world it leaves nothing behind.
const char FindMember[] = R"(
function kurivoFind(name) {
  var want = String(name).toLowerCase();
  var all = document.getElementsByTagName('*');
  for (var i = 0; i < all.length; i++) {
    var e = all[i];
    if ((e.id || '').toLowerCase() === want || String(e.getAttribute('name') || '').toLowerCase() === want)
      return e;
  }
  return null;
}
)";

// The webmail page is submitted for every poll, and loading each answer as
// a new document was most of what a poll cost. So on that page a submit is
// fetched by the page itself, its answer put into the same document as a load
// would show it, and the outcome reported on the console. A submit goes the
// usual way when fetch could not send it as the browser would (another origin
// or target, a code page other than UTF-8, an unusual encoding), when the
// page has scripts or style sheets of its own (an answer put in place would
// not run them, or would be read before they apply), and once the page's
// policy has refused a fetch (nothing was sent then). Installed with every
// snapshot: a new document has no listener of ours, and the same listener is
// never added twice.
const char SubmitInPlace[] = R"(
function kurivoSubmitInPlace(mark) {
  var key = Symbol.for(mark);
  var handler = window[key];
  if (!handler) {
    var log = console.log.bind(console), blocked = false;
    var report = function (outcome) { log(mark + JSON.stringify(outcome)); };
    var lines = function (v) { return String(v).replace(/\r\n|\r|\n/g, '\r\n'); };
    var show = function (r, bytes) {
      if (r.status === 204 || r.status === 205)
        return report({ status: r.status, stopped: true });
      var type = r.headers.get('content-type') || '';
      var mime = type.split(';')[0].trim().toLowerCase();
      var label = (/;\s*charset\s*=\s*"?([^";\s]+)/i.exec(type) || [])[1];
      if (!label) {
        var head = new TextDecoder('windows-1252').decode(bytes.slice(0, 1024));
        label = (/<meta[^>]+charset\s*=\s*["']?([^"'\s;\/>]+)/i.exec(head) || [])[1];
      }
      var text;
      try { text = new TextDecoder(label || 'utf-8').decode(bytes); }
      catch (e) { text = new TextDecoder('utf-8').decode(bytes); }
      if (mime && mime !== 'text/html' && mime !== 'application/xhtml+xml')
        text = '<pre>' + text.replace(/&/g, '&amp;').replace(/</g, '&lt;') + '</pre>';
      if (r.url && r.url !== location.href)
        history.replaceState(null, '', r.url);
      // The answer becomes the document's new root element: the document,
      // its window and what listens on them stay as they are.
      var answer = new DOMParser().parseFromString(text, 'text/html');
      document.replaceChild(document.adoptNode(answer.documentElement), document.documentElement);
      report({ status: r.status });
    };
    handler = function (ev) {
      var form = ev.target, s = ev.submitter;
      if (blocked || ev.defaultPrevented || !(form instanceof HTMLFormElement))
        return;
      var own = function (attr, prop, value) { return s && s.hasAttribute(attr) ? s[prop] : value; };
      var method = String(own('formmethod', 'formMethod', form.method)).toLowerCase();
      var enctype = String(own('formenctype', 'formEnctype', form.enctype)).toLowerCase();
      var target = String(own('formtarget', 'formTarget', form.target)).toLowerCase();
      var charset = form.acceptCharset.trim().split(/\s+/)[0];
      var url;
      try { url = new URL(own('formaction', 'formAction', form.action), document.baseURI); } catch (e) { return; }
      if (url.origin !== location.origin || (target && target !== '_self') || document.characterSet !== 'UTF-8'
          || (charset && !/^utf-?8$/i.test(charset)) || (method !== 'post' && method !== 'get')
          || (enctype !== 'application/x-www-form-urlencoded' && enctype !== 'multipart/form-data')
          || (s && s.type === 'image') || document.querySelector('script, link[rel~="stylesheet" i]'))
        return;
      ev.preventDefault();
      var entries = [];
      new FormData(form).forEach(function (v, k) { entries.push([k, v]); });
      if (s && s.name)
        entries.push([s.name, s.value]);
      var init = { method: method.toUpperCase(), credentials: 'same-origin', mode: 'same-origin', redirect: 'follow' };
      if (method === 'post' && enctype === 'multipart/form-data') {
        init.body = new FormData();
        entries.forEach(function (e) {
          if (typeof e[1] === 'string') init.body.append(lines(e[0]), lines(e[1]));
          else init.body.append(lines(e[0]), e[1]);
        });
      } else {
        var query = new URLSearchParams();
        entries.forEach(function (e) { query.append(lines(e[0]), lines(typeof e[1] === 'string' ? e[1] : e[1].name)); });
        if (method === 'get') {
          url.search = query.toString();
        } else {
          init.body = query.toString();
          init.headers = { 'Content-Type': 'application/x-www-form-urlencoded' };
        }
      }
      var refused = false;
      var onRefusal = function (e) { if (/^connect-src/.test(e.effectiveDirective || e.violatedDirective || '')) refused = true; };
      // The document outlives its answers: a listener left on it would keep
      // every answer's page alive through this request's form.
      var listened = function () { document.removeEventListener('securitypolicyviolation', onRefusal); };
      document.addEventListener('securitypolicyviolation', onRefusal);
      fetch(url.href, init)
        .then(function (r) { return r.arrayBuffer().then(function (bytes) { listened(); show(r, bytes); }); })
        .catch(function () {
          // The policy's report comes as an event of its own: give it its turn.
          setTimeout(function () {
            listened();
            if (!refused)
              return report({ failed: true });
            blocked = true;
            form.requestSubmit(s && s.form === form ? s : null);
          }, 0);
        });
    };
    Object.defineProperty(window, key, { value: handler });
  }
  window.addEventListener('submit', handler);
}
)";

// A page nobody sees (its view hidden) waits with its first load until a
// page on display has finished its own, or for a moment at most: loading
// both at once slows the page the pupil is waiting for.
constexpr int HiddenFirstLoadWaitMs = 1000;
bool g_shownPageLoaded = false;
QList<QPointer<QWebEngineView>> g_heldViews;
const char HeldUrl[] = "kurivoHeldUrl";

void LoadHeld(QWebEngineView *view)
{
    if (!view)
        return;
    const QUrl url = view->property(HeldUrl).toUrl();
    view->setProperty(HeldUrl, QVariant());
    if (url.isValid())
        view->load(url);
}

void LoadAllHeld()
{
    g_shownPageLoaded = true;
    const QList<QPointer<QWebEngineView>> held = std::exchange(g_heldViews, {});
    for (const QPointer<QWebEngineView> &view : held)
        LoadHeld(view);
}

// Our scripts run in a world of their own, where page scripts cannot replace
// the functions they use. The webmail page is the class server's, nobody
// looks at it, and an answer that is not put in place is a new document: a
// world of ours would be one more script context made for every such answer,
// so there they run in the page's own world.
QWebEngineScript::ScriptWorldId World(QWebEnginePage *page)
{
    const auto *phonePage = qobject_cast<const TPhonePage *>(page);
    return phonePage && phonePage->Unattended() ? QWebEngineScript::MainWorld : QWebEngineScript::ApplicationWorld;
}

} // namespace

QWebEngineProfile *TWebEngine::SharedProfile()
{
    // A profile without a storage name is off the record. Parented to the
    // application, it outlives every page that uses it.
    static QWebEngineProfile *profile = [] {
        auto *p = new QWebEngineProfile(QCoreApplication::instance());
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        p->setSpellCheckEnabled(false);
        // Sites and lesson pages see a phone: the engine's own agent, its
        // desktop platform replaced by a handset and "Mobile" before Safari.
        QString agent = p->httpUserAgent();
        const qsizetype open = agent.indexOf(u'('), close = agent.indexOf(u')', open);
        if (open >= 0 && close > open)
            agent.replace(open, close - open + 1, QStringLiteral("(Mobile; KURIVO K-01)"));
        agent.replace(QStringLiteral(" Safari/"), QStringLiteral(" Mobile Safari/"));
        p->setHttpUserAgent(agent);
        return p;
    }();
    return profile;
}

TWebEngine::TWebEngine(QWidget *owner) : TBrowserEngine(owner), m_view(new QWebEngineView(owner))
{
    m_view->setPage(new TPhonePage(SharedProfile(), owner, m_view));
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    connect(m_view->page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            m_httpStatus = 0;
            m_error.clear();
            m_stopped = false;
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            m_stopped = true;
            m_error = QStringLiteral("読み込みが中断されました");
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
                m_httpStatus = info.errorCode();
            m_error = info.errorString();
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            break;
        }
    });
    connect(m_view, &QWebEngineView::loadFinished, this, &TWebEngine::LoadFinished);
    connect(static_cast<TPhonePage *>(m_view->page()), &TPhonePage::AnswerShown, this, &TWebEngine::AnswerShown);
}

void TWebEngine::AnswerShown(const QString &outcome)
{
    // An answer the page fetched ends as the load of that answer would have.
    const QVariantMap map = QJsonDocument::fromJson(outcome.toUtf8()).toVariant().toMap();
    const int status = map.value(QStringLiteral("status")).toInt();
    m_httpStatus = status >= 400 ? status : 0;
    m_stopped = map.value(QStringLiteral("stopped")).toBool();
    m_error = m_stopped ? QStringLiteral("読み込みが中断されました") : QString();
    const bool failed = map.value(QStringLiteral("failed")).toBool();
    LoadFinished(!failed && !m_stopped && m_httpStatus == 0);
}

QWidget *TWebEngine::View()
{
    return m_view;
}

void TWebEngine::Navigate(const QString &url)
{
    if (url.isEmpty()) {
        m_view->load(QUrl(QStringLiteral("about:blank")));
        return;
    }
    const QUrl target = QUrl::fromUserInput(url);
    if (!target.isValid())
        throw EKurivoError(QStringLiteral("このアドレスは開けません: %1").arg(url));
    if (m_view->isHidden() && !g_shownPageLoaded) {
        if (!m_view->property(HeldUrl).isValid()) {
            g_heldViews.append(m_view);
            QTimer::singleShot(HiddenFirstLoadWaitMs, m_view,
                               [view = QPointer<QWebEngineView>(m_view)] { LoadHeld(view); });
        }
        m_view->setProperty(HeldUrl, target);
        return;
    }
    m_view->load(target);
}

bool TWebEngine::GoBack()
{
    if (!m_view->history()->canGoBack())
        return false;
    m_view->back();
    return true;
}

bool TWebEngine::GoForward()
{
    if (!m_view->history()->canGoForward())
        return false;
    m_view->forward();
    return true;
}

QString TWebEngine::LocationURL() const
{
    return m_view->url().toString();
}

void TWebEngine::WatchDocument(const QStringList &members)
{
    m_watched = members;
}

TDocumentSnapshot TWebEngine::Document() const
{
    return m_document;
}

void TWebEngine::RunScript(const QString &script)
{
    // The document and its events are the page's own, whichever world runs it.
    m_view->page()->runJavaScript(script, World(m_view->page()));
}

void TWebEngine::LoadFinished(bool ok)
{
    if (!m_view->isHidden() && !g_shownPageLoaded)
        LoadAllHeld();
    const quint64 serial = ++m_loads;
    if (!m_watched) {
        emit NavigateComplete(m_view->url().toString());
        return;
    }
    const auto *phonePage = qobject_cast<const TPhonePage *>(m_view->page());
    const bool inPlace = phonePage && phonePage->Unattended();
    const QString install = inPlace ? QString::fromLatin1(SubmitInPlace)
                                          + QStringLiteral("kurivoSubmitInPlace(%1);").arg(Literal(phonePage->AnswerMark()))
                                    : QString();
    const QString script = QStringLiteral("(function (members) {") + QString::fromLatin1(FindMember) + install
                           + QStringLiteral(R"(
  var form = document.forms.length ? document.forms[0] : null;
  var found = [];
  for (var i = 0; i < members.length; i++)
    if (kurivoFind(members[i])) found.push(members[i]);
  var fields = [];
  if (form)
    for (var j = 0; j < form.elements.length; j++) {
      var e = form.elements[j];
      fields.push({ name: String(e.name || ''), type: String(e.type || ''), value: String(e.value || '') });
    }
  var root = document.documentElement;
  var text = root ? root.innerText : null;
  return { elements: form ? form.elements.length : -1, members: found, fields: fields,
           text: typeof text === 'string' ? text : null };
})(%1))").arg(Literal(*m_watched));
    const QUrl url = m_view->url();
    const QPointer<TWebEngine> self(this);
    TDocumentSnapshot outcome;
    outcome.Failed = !ok || m_stopped || m_httpStatus >= 400;
    outcome.HttpStatus = m_httpStatus;
    outcome.Error = m_error;
    outcome.Serial = serial;
    m_view->page()->runJavaScript(script, World(m_view->page()),
                                  [self, url, outcome](const QVariant &result) mutable {
        // A later load has finished meanwhile: its snapshot is the one that counts.
        if (!self || self->m_loads != outcome.Serial)
            return;
        const QVariantMap map = result.toMap();
        TDocumentSnapshot &snapshot = outcome;
        snapshot.Loaded = true;
        snapshot.FormElements = map.value(QStringLiteral("elements"), -1).toInt();
        snapshot.Members = map.value(QStringLiteral("members")).toStringList();
        for (const QVariant &v : map.value(QStringLiteral("fields")).toList()) {
            const QVariantMap f = v.toMap();
            snapshot.Fields.append({f.value(QStringLiteral("name")).toString(), f.value(QStringLiteral("type")).toString(),
                                    f.value(QStringLiteral("value")).toString()});
        }
        const QVariant text = map.value(QStringLiteral("text"));
        if (text.typeId() == QMetaType::QString)
            snapshot.Text = text.toString();
        self->m_document = snapshot;
        emit self->NavigateComplete(url.toString());
    });
}

void TWebEngine::SetFormElement(int index, const QString &value)
{
    RunScript(QStringLiteral("document.forms[0].elements[%1].value = %2;").arg(index).arg(Literal(value)));
}

void TWebEngine::ClickMember(const QString &name)
{
    RunScript(QStringLiteral("(function (name) {") + QString::fromLatin1(FindMember)
              + QStringLiteral("var e = kurivoFind(name); if (e) e.click(); })(%1);").arg(Literal(name)));
}
