#pragma once
// The page of a phone browser. A phone shows one page at a time and nothing
// of the PC it runs on, so this page keeps everything on the phone screen:
// new windows load in place, script dialogs and HTTP logins are asked inside
// the screen without blocking the program, permissions are denied, files
// are neither chosen nor downloaded, and addresses the phone cannot open are
// never handed to the desktop.
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWebEnginePage>

#include <functional>

#include "phonedialog.h"

class QWebEngineUrlRequestJob;


// Addresses the phone's browser opens: http, https and about (and an empty
// text, the blank page). What the URL panel accepts.
bool IsWebAddress(const QString &typed);

// Registers the scheme the page's dialogs talk through. Call before the
// application object exists.
void RegisterPhoneSchemes();

// Keeps the desktop's URL launcher away from the addresses a page may name:
// the program calls it once, after the application object exists.
void KeepUrlsOnThePhone();

class TPhonePage : public QWebEnginePage
{
    Q_OBJECT

public:
    // screen: the widget the page is shown on, where its dialogs appear.
    TPhonePage(QWebEngineProfile *profile, QWidget *screen, QObject *parent = nullptr);
    ~TPhonePage() override;

    // A page nobody looks at (the webmail page): its dialogs are answered
    // at once with their default, and it opens no new pages. It carries none
    // of the scripts an attended page gets at each document's creation: the
    // engine's own dialog calls are answered at once, and nothing is held up
    // by a question to leave.
    void SetUnattended(bool unattended);
    bool Unattended() const { return m_unattended; }

    // A short note on the phone screen, with one button: only for what the
    // pupil has just done, and one at a time, so that a page cannot pile
    // them up.
    void ShowNotice(const QString &message);

    // The pupil pressed a key or the mouse on the page, or a phone key.
    void NotePupilInput();
    bool PupilJustActed() const;
    // A phone key leaves the page: its dialogs are answered, and the
    // documents shown so far raise no more.
    void EndDialogs();
    // One of the page's dialogs is up or waiting.
    bool AsksDialog() const { return m_pageDialog; }

    // The words a script of ours writes to the console to say that an answer
    // it fetched is in the page. Made afresh for each page, so that the
    // page's own console lines do not start with them.
    const QString &AnswerMark() const { return m_answerMark; }

    // Answers a dialog that the page's script waits for (the scheme handler
    // calls this).
    // document: the asking document's own mark, made by the dialog script.
    void ScriptDialog(QWebEngineUrlRequestJob *job, const QString &kind, const QString &message,
                      const QString &value, const QString &document);

signals:
    // A script of ours wrote the answer it fetched into the page; outcome is
    // what it says of the answer, as JSON.
    void AnswerShown(const QString &outcome);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    void Authenticate(const QUrl &url, QAuthenticator *authenticator);
    void AskToLeave(const QUrl &url, NavigationType type);
    bool Attended() const;
    void InsertScripts();
    // Whether a dialog the page asks now is answered at once, unseen.
    bool DialogsHeld(const QString &document) const;
    // Shows one of the page's dialogs; answer gets the pupil's choice.
    void OpenPageDialog(TDialogSpec spec, std::function<void(bool, const QStringList &)> answer);
    void EndPageDialog();

    QWidget *m_screen;
    bool m_unattended = false;
    QString m_token;
    QString m_answerMark;
    // The leave question was answered by the engine's dialog call just now;
    // the navigation it was asked for is held at its request and asked on
    // the phone.
    QElapsedTimer m_leaveAsked;
    // The pupil chose to leave: the navigation is let through, once.
    QElapsedTimer m_leavePermitted;
    QElapsedTimer m_lastInput;
    QElapsedTimer m_lastAnswer;
    // The page's dialog on the screen, at most one; its load serial.
    QPointer<TPhoneDialog> m_pageDialog;
    quint64 m_pageDialogLoad = 0;
    quint64 m_loads = 0;
    QPointer<TPhoneDialog> m_notice;
    // "このページのダイアログを止める": the page's site asks no more.
    bool m_dialogsStopped = false;
    QString m_stoppedOrigin;
    // Documents that asked dialogs (the latest few), and those a phone key
    // has left; the engine's own dialog calls carry no document.
    QStringList m_documents, m_ended;
    bool m_nativeEnded = false;
    // Logins the pupil typed, by host and realm, kept in memory only; a
    // login is offered to the server once, then asked again.
    struct TLogin
    {
        QString User, Password;
        bool Offered = false;
    };
    QHash<QString, TLogin> m_logins;
};
