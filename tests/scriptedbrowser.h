#pragma once
// A browser engine that loads nothing: it records what the phone asks of it,
// refuses addresses on request, keeps a history, and completes a navigation
// only when the test says so.
#include "browserengine.h"

#include <QStringList>

#include <functional>

class TScriptedEngine : public TBrowserEngine
{
    Q_OBJECT

public:
    using TBrowserEngine::TBrowserEngine;

    void Navigate(const QString &url) override;
    bool GoBack() override;
    bool GoForward() override;
    QString LocationURL() const override;
    void WatchDocument(const QStringList &members) override { Watched = members; }
    TDocumentSnapshot Document() const override { return Snapshot; }
    void SetFormElement(int index, const QString &value) override;
    void ClickMember(const QString &name) override;

    // Finishes the pending navigation: it becomes the current page and the
    // completion is reported.
    void Complete();
    // Loads a document: the snapshot becomes the page's and the completion is
    // reported. Each load gets a serial of its own unless the snapshot has one.
    void Load(TDocumentSnapshot document);
    // A load that ended without a new document (refused connection, aborted):
    // the old document stays, marked as the outcome of a failed load.
    void FailLoad(const QString &error);
    // A loaded webmail page of `elements` form elements whose text is `text`;
    // element 4 (when there is one) is the hidden acknowledgement `ack`.
    static TDocumentSnapshot WebMailPage(const QString &text, int elements = 5, bool mailSend = true,
                                         const QString &ack = QString());
    // A finished load of an HTTP error page without a form.
    static TDocumentSnapshot ErrorPage(int httpStatus);

    TDocumentSnapshot Snapshot;
    QStringList Watched;
    QStringList PageWrites; // "field <index>=<value>" and "click <name>", in order

    QStringList Navigations;               // every address asked for, in order
    std::function<bool(const QString &)> Refuse; // addresses refused outright

    // Installs this engine for every browser created until the guard ends.
    class Install
    {
    public:
        Install();
        ~Install();

    private:
        std::function<TBrowserEngine *(class TWebBrowser *)> m_old;
    };

private:
    QStringList m_history;
    int m_current = -1;
    QString m_pending;
    bool m_hasPending = false;
    quint64 m_serial = 0;
};
