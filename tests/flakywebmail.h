#pragma once
// A small webmail server on loopback that speaks the phones' page protocol
// (the form, "MailSend", the answer text, an acknowledgement that confirms
// delivery) and fails on demand the way a classroom network does: an error
// status, a login portal, a page without the send element, an answer that
// keeps the old page, a slow answer, a refused connection. It counts what
// reaches it, so a test can tell what was submitted, stored and delivered.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

class TFlakyWebMail : public QObject
{
    Q_OBJECT

public:
    enum class TFault {
        None,
        Status500,   // an error page without the form; the request is not handled
        Status404,   // the same with 404
        LoginPortal, // a redirect to a login page with a form but no mail text
        NoMailSend,  // the webmail page without its send element; not handled
        NoContent,   // 204: the browser keeps the old page (an aborted load)
        Slow,        // handled, the answer sent after SlowMs
        // Handled and stored, but the answer is lost on its way:
        StoredNoContent, // 204, the browser keeps the old page
        StoredCutBody,   // the connection closes halfway through the answer
        StoredSilent,    // no answer at all until the connection is dropped
        // Handled and stored, then 303 to the same page under another
        // origin (localhost for 127.0.0.1), as a server behind another name does.
        RedirectOtherOrigin,
        // Handled, then 303 to the page under another folder of the same origin.
        RedirectMoved,
        // Handled, mails listed, but the page lacks its send element.
        RecordsNoMailSend,
    };

    struct TMail
    {
        QString From, To, Subject, Body;
        bool Delivered = false;
    };

    explicit TFlakyWebMail(QObject *parent = nullptr);
    bool Start();
    QString Url(const QString &path) const;

    // The next `count` requests for the webmail page meet this fault.
    void FailNext(TFault fault, int count = 1);
    // Stops listening, so that connections are refused; Resume listens on
    // the same port again.
    void Refuse();
    bool Resume();

    // A mail that waits for `to`, as if another phone had sent it.
    void Deliver(const QString &from, const QString &to, const QString &subject, const QString &body);

    QByteArray Policy;          // a Content-Security-Policy for the webmail pages, if any
    bool SendIds = false;       // offers the hidden "sendid" and stores a send once per phone and id
    bool ShiftJis = false;      // pages and the forms they post in code page 932
    bool Script = false;        // pages carry a script that adds the field js=1 to the form
    int ScriptedPosts = 0;      // submits that came with js=1
    int Redirects = 0;          // 303s sent to another origin
    QString LastPostPath;       // where the last submit went
    QList<TMail> Mails;         // every mail stored, in order
    int Posts = 0;              // submits that reached the server, handled or not
    int SlowMs = 3000;

private:
    void Serve(QTcpSocket *socket);
    void Answer(QTcpSocket *socket, const QByteArray &method, const QByteArray &path, const QByteArray &body);
    QByteArray Page(const QString &phone);

    QTcpServer m_server;
    quint16 m_port = 0;
    TFault m_fault = TFault::None;
    int m_faults = 0;
    QHash<QString, QList<int>> m_listed; // acknowledgement token -> mails it listed
    QStringList m_sendIds;               // "phone id" of every send stored under an id
    QList<class QTcpSocket *> m_silent;  // connections that are never answered
    QStringList m_names;
    int m_tokens = 0;
};
