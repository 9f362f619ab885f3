#pragma once
// The real engine: Qt WebEngine on one off-the-record profile that every
// browser of the program shares, so nothing (cache, cookies, history) is
// written to disk.
#include "browserengine.h"

#include <QStringList>

class QWebEngineHistoryItem;
class QWebEngineProfile;
class QWebEngineView;
class TPhonePage;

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
    void WatchDocument(const QStringList &members) override;
    TDocumentSnapshot Document() const override;
    void SetFormElement(int index, const QString &value) override;
    void ClickMember(const QString &name) override;
    void SetSubmitInPlace(bool allowed) override;

    static QWebEngineProfile *SharedProfile();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TPhonePage *Page() const;
    bool Attended() const;
    void PupilInput();
    void PhoneKey();
    // Each history entry made without the pupil's doing (a script's
    // pushState, a redirect) is remembered, so that ← passes over them.
    void NoteEntry();
    void LoadFinished(bool ok);
    void AnswerShown(const QString &outcome);
    void RunScript(const QString &script);

    QWebEngineView *m_view;
    std::optional<QStringList> m_watched;
    TDocumentSnapshot m_document;
    // How the last load ended, as the engine reported it before its finish.
    int m_httpStatus = 0;
    QString m_error;
    bool m_stopped = false;
    quint64 m_loads = 0;
    QWidget *m_owner;
    bool m_pupilNavigates = true;
    bool m_failedOverPage = false;
    QStringList m_entries, m_pageMadeEntries;
};
