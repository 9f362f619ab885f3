#include "twebbrowser.h"

#include "browserengine.h"
#include "errors.h"
#include "webengine.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

TWebBrowser::EngineFactory &Factory()
{
    static TWebBrowser::EngineFactory factory = [](TWebBrowser *owner) -> TBrowserEngine * {
        return new TWebEngine(owner);
    };
    return factory;
}

} // namespace

TWebBrowser::EngineFactory TWebBrowser::SetEngineFactory(EngineFactory factory)
{
    EngineFactory old = Factory();
    if (factory)
        Factory() = std::move(factory);
    return old;
}

TWebBrowser::TWebBrowser(QWidget *parent) : QWidget(parent), m_engine(Factory()(this))
{
    if (QWidget *view = m_engine->View()) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
    }
    connect(m_engine, &TBrowserEngine::NavigateComplete, this,
            [this](const QString &url) { emit NavigateComplete2(this, url); });
}

void TWebBrowser::Navigate(const QString &url)
{
    m_engine->Navigate(url);
}

void TWebBrowser::GoBack()
{
    if (!m_engine->GoBack())
        throw EKurivoError(QStringLiteral("前のページはありません"));
}

void TWebBrowser::GoForward()
{
    if (!m_engine->GoForward())
        throw EKurivoError(QStringLiteral("次のページはありません"));
}

QString TWebBrowser::LocationURL() const
{
    return m_engine->LocationURL();
}

void TWebBrowser::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}
