#pragma once
// The embedded browser control of the phone's form.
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

    // Which engine new browsers get; the real web engine unless replaced.
    using EngineFactory = std::function<TBrowserEngine *(TWebBrowser *owner)>;
    static EngineFactory SetEngineFactory(EngineFactory factory);

signals:
    void NavigateComplete2(TWebBrowser *sender, const QString &url);

protected:
    // A window of its own: presses on it never drag the phone.
    void mousePressEvent(QMouseEvent *event) override;

private:
    TBrowserEngine *m_engine;
};
