#include "webengine.h"

#include "errors.h"
#include "errorscreen.h"
#include "pagescripts.h"
#include "phonepage.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QCoreApplication>
#include <QDropEvent>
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
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <utility>

#include <dlfcn.h>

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

// A phone has no files to drop: nothing dragged from the PC (a file, its
// path or name, a text) reaches the page.
class TPhoneView : public QWebEngineView
{
public:
    explicit TPhoneView(QWidget *parent) : QWebEngineView(parent) { setAcceptDrops(false); }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override { event->ignore(); }
    void dragMoveEvent(QDragMoveEvent *event) override { event->ignore(); }
    void dragLeaveEvent(QDragLeaveEvent *event) override { event->ignore(); }
    void dropEvent(QDropEvent *event) override { event->ignore(); }
};

} // namespace

// The desktop's clipboard and selection are the PC's, not a page's. The
// engine offers every text selected on a page (by a script too, in answer
// to a click) to the desktop's selection, which a middle click pastes in
// any program, and reads the desktop's clipboard for a paste; taking the
// selection back afterwards would empty it, losing what another program
// held there. So the engine's calls into Qt's clipboard are taken here,
// before Qt's own (a definition in the program comes first for the calls
// of the engine's library): while none of the phone's own fields has the
// focus, what is offered is dropped, nothing is cleared and nothing is read.
namespace {

template <class F>
F QtOwn(const char *symbol)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

bool PhoneFieldHasFocus()
{
    const QWidget *focus = QApplication::focusWidget();
    return qobject_cast<const QLineEdit *>(focus) || qobject_cast<const QPlainTextEdit *>(focus)
           || qobject_cast<const QTextEdit *>(focus);
}

} // namespace

void QClipboard::setMimeData(QMimeData *src, Mode mode)
{
    static const auto qtOwn =
        QtOwn<void (*)(QClipboard *, QMimeData *, Mode)>("_ZN10QClipboard11setMimeDataEP9QMimeDataNS_4ModeE");
    if (qtOwn && PhoneFieldHasFocus())
        qtOwn(this, src, mode);
    else
        delete src;
}

void QClipboard::clear(Mode mode)
{
    static const auto qtOwn = QtOwn<void (*)(QClipboard *, Mode)>("_ZN10QClipboard5clearENS_4ModeE");
    if (qtOwn && PhoneFieldHasFocus())
        qtOwn(this, mode);
}

const QMimeData *QClipboard::mimeData(Mode mode) const
{
    static const auto qtOwn =
        QtOwn<const QMimeData *(*)(const QClipboard *, Mode)>("_ZNK10QClipboard8mimeDataENS_4ModeE");
    static const QMimeData nothing;
    return qtOwn && PhoneFieldHasFocus() ? qtOwn(this, mode) : &nothing;
}

namespace {

// Entries remembered for ←: the engine keeps fifty.
constexpr int RememberedEntries = 64;

QString EntryKey(const QWebEngineHistoryItem &item)
{
    return QString::number(item.lastVisited().toMSecsSinceEpoch()) + u' ' + item.url().toString();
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

TWebEngine::TWebEngine(QWidget *owner) : TBrowserEngine(owner), m_view(new TPhoneView(owner)), m_owner(owner)
{
    m_view->setPage(new TPhonePage(SharedProfile(), owner, m_view));
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    QWebEngineSettings *settings = m_view->page()->settings();
    // Nothing of the PC's clipboard for scripts (see clipboard.js for the
    // rest), and a new window only from a click.
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // The pupil's presses on the page, wherever the engine puts its widget.
    qApp->installEventFilter(this);
    connect(m_view->page(), &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        NoteEntry();
        emit AddressChanged(url.toString());
    });
    connect(m_view->page(), &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status) {
                if (status != QWebEnginePage::NormalTerminationStatus && Attended())
                    TErrorScreen::Show(m_owner, CrashedPage(), m_view->url().toString());
            });
    connect(m_view->page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            m_httpStatus = 0;
            m_error.clear();
            m_stopped = false;
            TErrorScreen::Hide(m_owner);
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            m_stopped = true;
            m_error = QStringLiteral("読み込みが中断されました");
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
                m_httpStatus = info.errorCode();
            m_error = info.errorString();
            if (Attended()) {
                const TLoadProblem problem = ProblemOfLoad(info.errorDomain(), info.errorCode());
                if (!problem.Title.isEmpty()) {
                    TErrorScreen::Show(m_owner, problem, info.url().toString());
                    m_failedOverPage = m_view->history()->currentItem().url() != info.url();
                }
            }
            NoteEntry();
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            NoteEntry();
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

TPhonePage *TWebEngine::Page() const
{
    return qobject_cast<TPhonePage *>(m_view->page());
}

bool TWebEngine::Attended() const
{
    const TPhonePage *page = Page();
    return page && !page->Unattended();
}

bool TWebEngine::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && (widget == m_view || m_view->isAncestorOf(widget)))
            PupilInput();
        break;
    default:
        break;
    }
    return TBrowserEngine::eventFilter(watched, event);
}

void TWebEngine::PupilInput()
{
    m_pupilNavigates = true;
    if (TPhonePage *page = Page())
        page->NotePupilInput();
}

void TWebEngine::PhoneKey()
{
    // The pupil's navigation, but nothing the page does after it is.
    m_pupilNavigates = true;
}

void TWebEngine::NoteEntry()
{
    const QWebEngineHistoryItem item = m_view->history()->currentItem();
    if (!item.isValid())
        return;
    const QString key = EntryKey(item);
    if (m_entries.contains(key))
        return;
    m_entries.append(key);
    if (!m_pupilNavigates)
        m_pageMadeEntries.append(key);
    m_pupilNavigates = false;
    for (QStringList *list : {&m_entries, &m_pageMadeEntries})
        while (list->size() > RememberedEntries)
            list->removeFirst();
}

void TWebEngine::Navigate(const QString &url)
{
    PhoneKey();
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
    // Back past the entries the page made itself, to one the pupil came by;
    // none left: no earlier page.
    // A load that failed before it had an entry of its own: ← shows the page
    // that was there.
    if (m_failedOverPage && TErrorScreen::Current(m_owner)) {
        m_failedOverPage = false;
        TErrorScreen::Hide(m_owner);
        return true;
    }
    QWebEngineHistory *history = m_view->history();
    int back = history->currentItemIndex() - 1;
    while (back >= 0 && m_pageMadeEntries.contains(EntryKey(history->itemAt(back))))
        --back;
    if (back < 0)
        return false;
    PhoneKey();
    history->goToItem(history->itemAt(back));
    return true;
}

bool TWebEngine::GoForward()
{
    PhoneKey();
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
    // The webmail page's answers are put in place (see submitinplace.js).
    const QString install = inPlace ? PageScript(u"submitinplace")
                                          + QStringLiteral("kurivoSubmitInPlace(%1);").arg(Literal(phonePage->AnswerMark()))
                                    : QString();
    const QString script = QStringLiteral("(function (members) {") + PageScript(u"findmember") + install
                           + PageScript(u"snapshot")
                           + QStringLiteral("return kurivoSnapshot(members); })(%1)").arg(Literal(*m_watched));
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
        const QVariant hold = map.value(QStringLiteral("hold"));
        if (hold.typeId() == QMetaType::QString)
            snapshot.Hold = hold.toString();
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
    RunScript(QStringLiteral("(function (name) {") + PageScript(u"findmember")
              + QStringLiteral("var e = kurivoFind(name); if (e) e.click(); })(%1);").arg(Literal(name)));
}

void TWebEngine::SetSubmitInPlace(bool allowed)
{
    const auto *phonePage = qobject_cast<const TPhonePage *>(m_view->page());
    if (!phonePage || !phonePage->Unattended())
        return;
    // Read by the submit listener of submitinplace.js, which every snapshot installs.
    RunScript(QStringLiteral("(function (mark, ordinary) { var h = window[Symbol.for(mark)]; if (h) h.ordinary = ordinary; })"
                             "(%1, %2);")
                  .arg(Literal(phonePage->AnswerMark()), allowed ? QStringLiteral("false") : QStringLiteral("true")));
}
