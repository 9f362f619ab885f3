#include "webengine.h"

#include "errors.h"

#include <QCoreApplication>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

QWebEngineProfile *TWebEngine::SharedProfile()
{
    // A profile without a storage name is off the record. Parented to the
    // application, it outlives every page that uses it.
    static QWebEngineProfile *profile = [] {
        auto *p = new QWebEngineProfile(QCoreApplication::instance());
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        p->setSpellCheckEnabled(false);
        return p;
    }();
    return profile;
}

TWebEngine::TWebEngine(QWidget *owner) : TBrowserEngine(owner), m_view(new QWebEngineView(owner))
{
    m_view->setPage(new QWebEnginePage(SharedProfile(), m_view));
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    connect(m_view, &QWebEngineView::loadFinished, this,
            [this](bool) { emit NavigateComplete(m_view->url().toString()); });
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
