#pragma once
// What a phone browser needs of a web engine. The programs use the real
// engine; logic tests put a scripted one in its place.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// The document as it stood when its load completed. Page scripting answers
// asynchronously; the phone decides at once whether an operation can be done,
// so it checks against this snapshot and sends its writes and clicks to the
// page in order.
struct TFormField
{
    QString Name;
    QString Type;  // "text", "hidden", "textarea", ...
    QString Value; // as the page gave it

    bool operator==(const TFormField &) const = default;
};

struct TDocumentSnapshot
{
    bool Loaded = false;          // a document has completed loading
    int FormElements = -1;        // elements of the first form; -1: no form
    QStringList Members;          // the watched members the document holds
    std::optional<QString> Text;  // innerText of the document element, if a string

    // How the load that made this snapshot ended. A failed or stopped load
    // may leave the previous document (or an error page) in place.
    bool Failed = false;
    int HttpStatus = 0;           // the answer's status when it was an HTTP error, else 0
    QString Error;                // the engine's words for a failure
    QList<TFormField> Fields;     // the first form's elements, in order
    quint64 Serial = 0;           // one number per completed load, never reused
    // The class server's hold of the phone (the teacher's text), from an
    // element of its own beside the answer; none: not held, or a server without it.
    std::optional<QString> Hold;

    bool HasMember(const QString &name) const { return Members.contains(name, Qt::CaseInsensitive); }
};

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

    // From now on every completed load is snapshotted before it is reported,
    // looking for these members (by id or name, regardless of case).
    virtual void WatchDocument(const QStringList &members) = 0;
    virtual TDocumentSnapshot Document() const = 0;
    // Sets the value of element `index` of the first form.
    virtual void SetFormElement(int index, const QString &value) = 0;
    // Clicks the member as a person would: a submit button submits its form.
    virtual void ClickMember(const QString &name) = 0;
    // Whether the page's next submits may be answered in place (an engine
    // that puts answers in place); false: they load their answer as a new
    // page, as a person's submit would, redirects and all.
    virtual void SetSubmitInPlace(bool allowed) { Q_UNUSED(allowed); }

signals:
    // A navigation of the page has completed (history moves included).
    void NavigateComplete(const QString &url);
    // The address of the top-level page changed, before its load completes.
    void AddressChanged(const QString &url);
};
