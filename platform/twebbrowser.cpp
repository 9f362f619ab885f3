/*
 * Hosts a page engine made by a replaceable factory and turns its results into signals and
 * exceptions. A navigation first ends the page's dialogs, then goes to the engine; a refused
 * history step becomes an EKurivoError. Dialog handling looks for a TPhonePage behind the engine's
 * view, which another engine may not have.
 */
#include "twebbrowser.h"

#include "browserengine.h"
#include "errors.h"
#include "phonedialog.h"
#include "phonepage.h"
#include "webengine.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {

TWebBrowser::EngineFactory &Factory()
{
    // Shared by all browsers; each calls it once, in its constructor, so a replacement leaves
    // existing browsers as they are.
    static TWebBrowser::EngineFactory factory = [](TWebBrowser *owner) -> TBrowserEngine * {
        return new TWebEngine(owner);
    };
    return factory;
}

} // namespace

TWebBrowser::EngineFactory TWebBrowser::SetEngineFactory(EngineFactory factory)
{
    EngineFactory old = Factory();
    // An empty factory changes nothing; the call then just returns the current one.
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
    connect(m_engine, &TBrowserEngine::AddressChanged, this, [this](const QString &url) { emit AddressKnown(this, url); });
}

void TWebBrowser::LeavePage()
{
    if (auto *view = qobject_cast<QWebEngineView *>(m_engine->View()))
        if (auto *page = qobject_cast<TPhonePage *>(view->page())) {
            page->EndDialogs();
            return;
        }
    TPhoneDialog::RejectAll(this);
}

void TWebBrowser::LeaveScreen()
{
    // Unlike LeavePage, this leaves the page alone unless it is asking a dialog, and has no
    // fallback for other views.
    if (auto *view = qobject_cast<QWebEngineView *>(m_engine->View()))
        if (auto *page = qobject_cast<TPhonePage *>(view->page()); page && page->AsksDialog())
            page->EndDialogs();
}

void TWebBrowser::Navigate(const QString &url)
{
    LeavePage();
    m_engine->Navigate(url);
}

void TWebBrowser::GoBack()
{
    // Dialogs end even when there turns out to be no earlier page and this throws.
    LeavePage();
    if (!m_engine->GoBack())
        throw EKurivoError(QStringLiteral("前のページはありません"));
}

void TWebBrowser::GoForward()
{
    LeavePage();
    if (!m_engine->GoForward())
        throw EKurivoError(QStringLiteral("次のページはありません"));
}

void TWebBrowser::SetUnattended(bool unattended)
{
    if (auto *view = qobject_cast<QWebEngineView *>(m_engine->View()))
        if (auto *page = qobject_cast<TPhonePage *>(view->page()))
            page->SetUnattended(unattended);
}

void TWebBrowser::TakeFocus()
{
    if (TPhoneDialog *dialog = TPhoneDialog::Current(this))
        dialog->TakeFocus();
    else if (QWidget *view = m_engine->View())
        view->setFocus();
    else
        setFocus();
}

QString TWebBrowser::LocationURL() const
{
    return m_engine->LocationURL();
}

void TWebBrowser::mousePressEvent(QMouseEvent *event)
{
    // Left unaccepted, the press would go on to the parent widget.
    event->accept();
}
