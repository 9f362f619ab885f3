#pragma once
// The embedded browser control of the phone's form.
#include <QUrl>
#include <QWidget>

#include <functional>

class TBrowserEngine;

class TWebBrowser : public QWidget
{
    Q_OBJECT

public:
    explicit TWebBrowser(QWidget *parent = nullptr);

    // Starts loading; throws EKurivoError when the engine refuses the address.
    void Navigate(const QString &url);
    // Throw EKurivoError when there is no earlier (later) history entry.
    void GoBack();
    void GoForward();
    QString LocationURL() const;

    TBrowserEngine *Engine() const { return m_engine; }

    // A page nobody looks at (the webmail page): its dialogs get their
    // default answer at once and it opens no new pages.
    void SetUnattended(bool unattended);
    // The phone screen turns to something else: a dialog the page asks now
    // (one of a loop, say) ends, and so do the page's dialogs; a dialog the
    // page asks later waits for the screen's return.
    void LeaveScreen();
    // The keyboard focus to the page, or to its dialog when one is up.
    void TakeFocus();
    // A page asked for a mail (a mailto: link); the phone's composer opens.
    void RequestMail(const QUrl &mailto) { emit MailRequested(mailto); }

    // Which engine new browsers get; the real web engine unless replaced.
    using EngineFactory = std::function<TBrowserEngine *(TWebBrowser *owner)>;
    static EngineFactory SetEngineFactory(EngineFactory factory);

signals:
    void NavigateComplete2(TWebBrowser *sender, const QString &url);
    // The address of the top-level page changed: known before it has loaded.
    void AddressKnown(TWebBrowser *sender, const QString &url);
    void MailRequested(const QUrl &mailto);

protected:
    // A window of its own: presses on it never drag the phone.
    void mousePressEvent(QMouseEvent *event) override;

private:
    // A key's navigation ends the page's dialogs first: their script would
    // otherwise hold the page up, or ask again at once.
    void LeavePage();

    TBrowserEngine *m_engine;
};
