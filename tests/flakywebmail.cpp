/*
 * A small loopback HTTP server that plays a mail page and can fail on request. Serve gathers a
 * whole request, and Answer picks the fault, applies a POST and sends one reply before closing.
 * Page lists a phone's undelivered mails under a token in the ack field; they count as delivered
 * only when a later POST brings that token back, so a mail whose answer was lost is listed again.
 * Tokens refer to mails by their index in Mails, so entries must not be removed or reordered.
 */
#include "flakywebmail.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

QString Html(const QString &text)
{
    return text.toHtmlEscaped();
}

QByteArray Response(const QByteArray &status, const QByteArray &body, const QByteArray &extra = {})
{
    // extra must be whole header lines, each with its own line end, as in "Location: /login\r\n".
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=UTF-8\r\nCache-Control: no-store\r\n"
           + extra + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

QString Field(const QUrlQuery &form, const char *name)
{
    // A missing field and an empty one both come back as an empty string.
    return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

} // namespace

TFlakyWebMail::TFlakyWebMail(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, hence the loop.
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            Serve(socket);
    });
}

bool TFlakyWebMail::Start()
{
    if (!m_server.listen(QHostAddress::LocalHost, m_port))
        return false;
    // Kept after Refuse, so Resume listens on the same port and addresses from Url stay valid.
    m_port = m_server.serverPort();
    return true;
}

void TFlakyWebMail::Refuse()
{
    m_server.close();
}

bool TFlakyWebMail::Resume()
{
    return Start();
}

QString TFlakyWebMail::Url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
}

void TFlakyWebMail::FailNext(TFault fault, int count)
{
    // A new call replaces the fault and the count still left; they do not add up.
    m_fault = fault;
    m_faults = count;
}

void TFlakyWebMail::Deliver(const QString &from, const QString &to, const QString &subject, const QString &body)
{
    Mails.append({from, to, subject, body});
}

void TFlakyWebMail::Serve(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // One buffer per connection, as a request may arrive in pieces; it is freed with its socket.
    auto *buffer = new QByteArray;
    connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const int headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QByteArray head = buffer->left(headerEnd);
        qsizetype length = 0;
        // Splitting at '\n' leaves a '\r' that trimmed() removes. Without this header the length
        // stays 0, and the request ends at the blank line.
        for (const QByteArray &line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // The 4 is the blank line's "\r\n\r\n": with headerEnd 200 and length 12, the request is
        // complete at 216 bytes.
        if (buffer->size() < headerEnd + 4 + length)
            return;
        const QList<QByteArray> request = head.left(head.indexOf('\r')).split(' ');
        const QByteArray body = buffer->mid(headerEnd + 4, length);
        buffer->clear();
        Answer(socket, request.value(0), request.value(1), body);
    });
}

void TFlakyWebMail::Answer(QTcpSocket *socket, const QByteArray &method, const QByteArray &path,
                           const QByteArray &body)
{
    const auto send = [socket](const QByteArray &response) {
        socket->write(response);
        // Data already written is still sent before the connection closes.
        socket->disconnectFromHost();
    };
    // These paths are answered before the counters, so following the redirect to /login neither
    // uses up a fault nor raises Posts. The login form also has a MailSend member, but five
    // elements against the mail form's six.
    if (!path.startsWith("/webmail/")) {
        if (path.startsWith("/login"))
            send(Response("200 OK", "<!DOCTYPE html><html><body><p>ネットワークにログインしてください</p>"
                                    "<form method=post action=/login><input name=a><input name=b>"
                                    "<input name=c><input name=d><button id=MailSend>ログイン</button>"
                                    "</form></body></html>"));
        else
            send(Response("200 OK", "<!DOCTYPE html><html><body><p>home</p></body></html>"));
        return;
    }
    if (method == "POST")
        ++Posts;

    TFault fault = TFault::None;
    // GET and POST both use up a fault: after a count of 2, the third request here is answered
    // normally.
    if (m_faults > 0) {
        fault = m_fault;
        --m_faults;
    }
    switch (fault) {
    case TFault::Status500:
        send(Response("500 Internal Server Error", "<html><body>Internal Server Error</body></html>"));
        return;
    case TFault::Status404:
        send(Response("404 Not Found", "<html><body>Not Found</body></html>"));
        return;
    case TFault::LoginPortal:
        send(Response("302 Found", QByteArray(), "Location: /login\r\n"));
        return;
    case TFault::NoContent:
        send("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    case TFault::None:
    // These go on to the page. The faults that returned above left the POST unapplied: no mail is
    // stored and no ack is taken.
    case TFault::NoMailSend:
    case TFault::Slow:
        break;
    }

    QString phone;
    if (method == "POST") {
        // A '+' means a space in form data, but QUrlQuery leaves it alone. It is replaced before
        // decoding, so that "a+b%2Bc" reads as "a b+c".
        const QUrlQuery form(QString::fromUtf8(QByteArray(body).replace('+', ' ')));
        phone = Field(form, "from");
        if (fault != TFault::NoMailSend) {
            // The answer this phone read: its mails are delivered.
            for (int id : m_listed.take(Field(form, "ack")))
                Mails[id].Delivered = true;
            if (!phone.isEmpty() && !m_names.contains(phone))
                m_names.append(phone);
            const QString to = Field(form, "to");
            if (!phone.isEmpty() && !to.isEmpty())
                Mails.append({phone, to, Field(form, "subject"), Field(form, "body")});
        }
    }
    // Without a phone name, as for a GET, the page shows the names but no mails and makes no
    // token.
    QByteArray page = Page(fault == TFault::NoMailSend ? QString() : phone);
    // The search text must match the button's markup in Page exactly, or the button keeps its
    // name.
    if (fault == TFault::NoMailSend)
        page.replace("id=\"MailSend\" name=\"MailSend\"", "id=\"Other\" name=\"Other\"");
    const QByteArray policy = Policy.isEmpty() ? QByteArray() : "Content-Security-Policy: " + Policy + "\r\n";
    if (fault == TFault::Slow) {
        // The POST has already taken effect by now; only the reply is late. With the socket as
        // context, the timer lapses if the socket is destroyed first.
        QTimer::singleShot(SlowMs, socket, [send, page, policy] { send(Response("200 OK", page, policy)); });
        return;
    }
    send(Response("200 OK", page, policy));
}

QByteArray TFlakyWebMail::Page(const QString &phone)
{
    QString text;
    for (const QString &name : m_names)
        text += name + QStringLiteral("#c#");
    text += QStringLiteral("#WebMailNameEnd#");
    QString ack;
    if (!phone.isEmpty()) {
        // With mails 0 and 2 for this phone and 1 for another, {0, 2} is stored under a token such
        // as "t1". Listing alone does not mark them delivered.
        QList<int> listed;
        for (int id = 0; id < Mails.size(); ++id) {
            const TMail &m = Mails[id];
            if (m.To != phone || m.Delivered)
                continue;
            listed.append(id);
            text += m.From + QStringLiteral("#c#2026/12/21 09:00:00#c#") + m.Subject + QStringLiteral("#c#") + m.Body
                    + QStringLiteral("#s#");
        }
        if (!listed.isEmpty()) {
            ack = QStringLiteral("t%1").arg(++m_tokens);
            m_listed.insert(ack, listed);
        }
    }
    // Both values go in with one arg() call, so a "%2" inside a mail's text is not taken for the
    // second placeholder.
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><title>webmail</title></head><body>"
                          "<span style=\"white-space:pre-wrap\">%1</span>"
                          "<form method=\"post\" action=\"webmail.php\" accept-charset=\"UTF-8\">"
                          "<input name=\"from\"><input name=\"to\"><input name=\"subject\">"
                          "<textarea name=\"body\"></textarea><input type=\"hidden\" name=\"ack\" value=\"%2\">"
                          "<button type=\"submit\" id=\"MailSend\" name=\"MailSend\" value=\"1\">送信</button>"
                          "</form></body></html>")
        .arg(Html(text), Html(ack))
        .toUtf8();
}
