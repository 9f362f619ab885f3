#pragma once
// The phone's link to the class server's webmail page in WebBrowser2: one
// request at a time, the mails the pupil sent waiting in order until the
// server has answered them, the page loaded again after an answer that is no
// webmail page or never came, and the choice of how each request is
// submitted. It knows no screen: the form asks it for polls and sends and
// draws what its signals report.
#include "browserengine.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QString>

class QTimer;
class TWebBrowser;

namespace keitai {

// A mail the pupil sent. Id names it at the server for every attempt, so that
// a server offering the send-id element stores a repeat once.
struct TOutgoingMail
{
    QString Recipient, Subject, Body;
    QString Id;
};

class TWebMailLink : public QObject
{
    Q_OBJECT

public:
    enum class TRequest { None, Load, Poll, Send };
    // An answer slower than this counts as lost; the page is loaded again.
    static constexpr int RequestTimeoutMs = 60000;
    // The hidden element of the request form that takes a send's id.
    static inline const QString SendIdField = QStringLiteral("sendid");

    explicit TWebMailLink(TWebBrowser *browser, QObject *parent = nullptr);

    // The phone's name, written as element 0 of every request, and the
    // webmail page's address, loaded whenever the page held is unusable.
    void SetPhone(const QString &name, const QString &url)
    {
        m_phoneName = name;
        m_url = url;
    }
    // Loads the webmail page for the first time; throws EKurivoError when the
    // browser refuses the address. An empty address: nothing is ever loaded.
    void Start(const QString &url);
    QString Url() const { return m_url; }

    // The three operations on the page now held. Each throws EKurivoError
    // when the page cannot take it.
    void SetField(int index, const QString &text);
    void ClickSend();
    QString ReadText() const;

    // A poll, made as soon as the link is free. The answer on its way, if
    // any, brings the mail as well.
    void Poll();
    // Polls answered in place after which the page is loaded afresh, when no
    // mail waits: the garbage the answers leave in the renderer goes with it.
    static int RefreshEvery();
    // Queues a mail behind those already waiting; it goes when the link is
    // free. Returns its id.
    QString Send(const QString &recipient, const QString &subject, const QString &body);

    TRequest Request() const { return m_request; }
    // Mails not yet submitted in this attempt, oldest first (the one on its way excluded).
    const QList<TOutgoingMail> &Waiting() const { return m_waiting; }
    // The mail whose send is on its way, if a send is.
    const TOutgoingMail *Sending() const { return m_request == TRequest::Send ? &m_sending : nullptr; }
    // Whether the server answered the last request, and why not.
    bool InService() const { return m_inService; }
    QString Trouble() const { return m_trouble; }
    // True once per outage: the pupil is to be told now.
    bool TakeOutageNotice();

    // Every completed load of the browser: reads an answer, ends the request.
    void PageLoaded();
    // The request's answer has not come in time.
    void TimedOut();

signals:
    // An answer's text, as the page shows it, to be parsed.
    void AnswerText(const QString &text);
    // A send has been submitted (first attempt or a repeat).
    void SendSubmitted(const TOutgoingMail &mail);
    // The server answered the send of this mail.
    void SendAnswered(const TOutgoingMail &mail);
    // A send got no answer: the mail is back in front of the queue.
    void SendPutBack(const TOutgoingMail &mail);
    void ServiceChanged(bool inService);

private:
    void Pump();
    void StartLoad();
    void SubmitPoll();
    void SubmitSend(const TOutgoingMail &mail);
    void ReturnHiddenState();
    void WriteSendId(const QString &id);
    void Done(bool answered);
    void SetInService(bool inService, const QString &cause = QString());

    TWebBrowser *m_browser;
    QTimer *m_timeout;
    QString m_url, m_phoneName;
    TRequest m_request = TRequest::None;
    QList<TOutgoingMail> m_waiting;
    TOutgoingMail m_sending;
    bool m_inService = true;
    QString m_trouble;
    bool m_troubleTold = false;
    quint64 m_seenSerial = 0;          // the last document looked at
    bool m_pollWanted = false;         // a poll waits for the link to be free
    bool m_pageStale = false;          // the page must be loaded again before use
    int m_answersInPlace = 0;          // polls answered in the document since its load
    QList<TFormField> m_lastAnswer;    // the form of the last answer read
    QList<QPair<int, QString>> m_returnState; // what the next request gives back
};

} // namespace keitai

Q_DECLARE_METATYPE(keitai::TOutgoingMail)
