#pragma once
// What a phone browser needs of a web engine. The programs use the real
// engine; logic tests put a scripted one in its place.
#include <QObject>
#include <QString>

class QWidget;

class TBrowserEngine : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The widget that shows the page, or nullptr when there is nothing to show.
    virtual QWidget *View() { return nullptr; }
    // Starts loading and returns at once; throws EKurivoError when the
    // address is refused outright.
    virtual void Navigate(const QString &url) = 0;
    // Moves through the engine's own history; false when there is no such entry.
    virtual bool GoBack() = 0;
    virtual bool GoForward() = 0;
    // The address of the top-level page now loaded.
    virtual QString LocationURL() const = 0;

signals:
    // A navigation of the page has completed (history moves included).
    void NavigateComplete(const QString &url);
};
