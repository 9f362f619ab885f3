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
    QStringList m_names;
    int m_tokens = 0;
};
