#pragma once
// The real engine: Qt WebEngine on one off-the-record profile that every
// browser of the program shares, so nothing (cache, cookies, history) is
// written to disk.
#include "browserengine.h"

class QWebEngineProfile;
class QWebEngineView;

class TWebEngine : public TBrowserEngine
{
    Q_OBJECT

public:
    explicit TWebEngine(QWidget *owner);

    QWidget *View() override;
    void Navigate(const QString &url) override;
    bool GoBack() override;
    bool GoForward() override;
    QString LocationURL() const override;

    static QWebEngineProfile *SharedProfile();

private:
    QWebEngineView *m_view;
};
