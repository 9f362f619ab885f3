/*
 * Plays the browser's part in the phone's tests by changing plain fields and emitting
 * NavigateComplete. Navigate only stores an address and Complete moves it into the history, while
 * Load and FailLoad replace the document and leave the history alone. WebMailPage and ErrorPage
 * build snapshots to hand to Load. An Install guard has to exist before the browser that should
 * use this engine is created.
 */
#include "scriptedbrowser.h"

#include "errors.h"
#include "twebbrowser.h"

#include <algorithm>

void TScriptedEngine::Navigate(const QString &url)
{
    if (Refuse && Refuse(url))
        throw EKurivoError(QStringLiteral("refused: %1").arg(url));
    // One address can be pending: a second Navigate before Complete replaces the first, though
    // both stay in Navigations.
    Navigations.append(url);
    m_pending = url;
    m_hasPending = true;
}

bool TScriptedEngine::GoBack()
{
    if (m_current <= 0)
        return false;
    --m_current;
    emit NavigateComplete(m_history[m_current]);
    return true;
}

bool TScriptedEngine::GoForward()
{
    if (m_current + 1 >= m_history.size())
        return false;
    ++m_current;
    emit NavigateComplete(m_history[m_current]);
    return true;
}

QString TScriptedEngine::LocationURL() const
{
    return m_current >= 0 ? m_history[m_current] : QString();
}

void TScriptedEngine::Complete()
{
    if (!m_hasPending)
        return;
    m_hasPending = false;
    // Drops the pages ahead of the current one, as a browser does: with a, b, c and the index at
    // 0, completing d leaves a, d and the index at 1.
    m_history.resize(m_current + 1);
    m_history.append(m_pending);
    m_current = int(m_history.size()) - 1;
    emit NavigateComplete(m_pending);
}

void TScriptedEngine::SetFormElement(int index, const QString &value)
{
    PageWrites << QStringLiteral("field %1=%2").arg(index).arg(value);
}

void TScriptedEngine::ClickMember(const QString &name)
{
    PageWrites << QStringLiteral("click %1").arg(name);
}

void TScriptedEngine::Load(TDocumentSnapshot document)
{
    if (document.Serial == 0)
        document.Serial = ++m_serial;
    // A given serial of 7 lifts a lower counter, so the next automatic one is 8.
    m_serial = std::max(m_serial, document.Serial);
    Snapshot = document;
    emit NavigateComplete(LocationURL());
}

void TScriptedEngine::FailLoad(const QString &error)
{
    TDocumentSnapshot old = Snapshot;
    old.Failed = true;
    old.Error = error;
    // Zero makes Load give a new serial, so the kept document still counts as a new outcome.
    old.Serial = 0;
    Load(old);
}

TDocumentSnapshot TScriptedEngine::WebMailPage(const QString &text, int elements, bool mailSend, const QString &ack)
{
    TDocumentSnapshot d;
    d.Loaded = true;
    d.FormElements = elements;
    if (mailSend)
        d.Members << QStringLiteral("MailSend");
    d.Text = text;
    static const char *const names[] = {"from", "to", "subject", "body", "ack"};
    for (int i = 0; i < elements; ++i)
        d.Fields.append({QString::fromLatin1(i < 5 ? names[i] : "extra"),
                         QString::fromLatin1(i == 4 ? "hidden" : "text"), i == 4 ? ack : QString()});
    return d;
}

TDocumentSnapshot TScriptedEngine::ErrorPage(int httpStatus)
{
    TDocumentSnapshot d;
    d.Loaded = true;
    d.Failed = true;
    d.HttpStatus = httpStatus;
    d.Error = QStringLiteral("HTTP %1").arg(httpStatus);
    d.Text = QStringLiteral("Internal Server Error");
    return d;
}

TScriptedEngine::Install::Install()
    : m_old(TWebBrowser::SetEngineFactory([](TWebBrowser *owner) { return new TScriptedEngine(owner); }))
{
}

TScriptedEngine::Install::~Install()
{
    TWebBrowser::SetEngineFactory(m_old);
}
