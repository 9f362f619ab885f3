/*
 * Answers browser requests over loopback as a scripted webmail site. Serve gathers a whole request
 * from a socket, Answer picks the fault and updates the mail records, and Page writes the names
 * and waiting mails into HTML. Where Answer looks at the fault decides what a test finds
 * afterwards: faults met before the form is read change no mail record, later ones lose or spoil
 * only the reply. A mail stays waiting until a later post returns the token of the page that
 * listed it. Start must succeed before Url gives a usable address.
 */
#include "flakywebmail.h"

#include "ansistring.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

QString Html(const QString &text)
{
    return text.toHtmlEscaped();
}

// The length counts bytes, so body must already be encoded in the named charset. Each header line
// passed in extra must end with its own CRLF, because the next header follows directly.
QByteArray Response(const QByteArray &status, const QByteArray &body, const QByteArray &extra = {},
                    const QByteArray &charset = "UTF-8")
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=" + charset + "\r\nCache-Control: no-store\r\n"
           + extra + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A urlencoded form, its values decoded from the code page it was sent in.
QHash<QString, QString> Form(const QByteArray &body, bool shiftJis)
{
    QHash<QString, QString> form;
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        // Plus signs become spaces before the percent escapes are decoded, so an escaped plus
        // survives: "a%2Bb+c" gives "a+b c". The other order would turn it into a space too.
        const QByteArray key = QByteArray::fromPercentEncoding(QByteArray(pair.left(eq)).replace('+', ' '));
        const QByteArray value = QByteArray::fromPercentEncoding(QByteArray(pair.mid(eq + 1)).replace('+', ' '));
        form.insert(QString::fromLatin1(key), shiftJis ? keitai::FromAnsi(value) : QString::fromUtf8(value));
    }
    return form;
}

// A field the form lacks reads as an empty string, so callers treat missing and blank alike.
QString Field(const QHash<QString, QString> &form, const char *name)
{
    return form.value(QString::fromLatin1(name));
}

} // namespace

TFlakyWebMail::TFlakyWebMail(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            Serve(socket);
    });
}

bool TFlakyWebMail::Start()
{
    if (!m_server.listen(QHostAddress::LocalHost, m_port))
        return false;
    // The first call listens on port 0, which lets the system choose; keeping the choice makes a
    // later Resume reuse it, so addresses already handed out by Url stay good.
    m_port = m_server.serverPort();
    return true;
}

void TFlakyWebMail::Refuse()
{
    // Only the listening ends here; connections already accepted can still get their answers.
    m_server.close();
}

bool TFlakyWebMail::Resume()
{
    return Start();
}

QString TFlakyWebMail::Url(const QString &path) const
{
    // The path is filled in last, so percent escapes inside it are not taken for placeholders.
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
}

void TFlakyWebMail::FailNext(TFault fault, int count)
{
    // A new call replaces whatever faults were left from the previous one; they do not queue.
    m_fault = fault;
    m_faults = count;
}

void TFlakyWebMail::Deliver(const QString &from, const QString &to, const QString &subject, const QString &body)
{
    // The sender is not added to the list of names, which grows only through posts.
    Mails.append({from, to, subject, body});
}

void TFlakyWebMail::Serve(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // A request may arrive in several pieces, so each socket has its own buffer, which lives until
    // the socket is destroyed.
    auto *buffer = new QByteArray;
    connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const int headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QByteArray head = buffer->left(headerEnd);
        qsizetype length = 0;
        for (const QByteArray &line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // The 4 is the blank line's CRLF CRLF: with headerEnd 100 and a length of 20, nothing is
        // answered before 124 bytes are in. Without a Content-Length the body counts as empty.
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
    // disconnectFromHost lets the written bytes go out before it closes, and the disconnect then
    // deletes the socket.
    const auto send = [socket](const QByteArray &response) {
        socket->write(response);
        socket->disconnectFromHost();
    };
    // Other pages are answered before the counting, so they neither use up a fault nor add to
    // Posts.
    if (!path.startsWith("/webmail/") && !path.startsWith("/moved/")) {
        if (path.startsWith("/login"))
            send(Response("200 OK", "<!DOCTYPE html><html><body><p>ネットワークにログインしてください</p>"
                                    "<form method=post action=/login><input name=a><input name=b>"
                                    "<input name=c><input name=d><button id=MailSend>ログイン</button>"
                                    "</form></body></html>"));
        else
            send(Response("200 OK", "<!DOCTYPE html><html><body><p>home</p></body></html>"));
        return;
    }
    if (method == "POST") {
        ++Posts;
        LastPostPath = QString::fromLatin1(path);
    }

    TFault fault = TFault::None;
    // GET requests use up faults as well, including the one a browser makes after a redirect. With
    // a count of 2, the redirected request meets the second fault.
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
    case TFault::None:
    case TFault::NoMailSend:
    case TFault::NoContent:
    case TFault::Slow:
    case TFault::StoredNoContent:
    case TFault::StoredCutBody:
    case TFault::StoredSilent:
    case TFault::RedirectOtherOrigin:
    case TFault::RecordsNoMailSend:
    case TFault::RedirectMoved:
        break;
    }
    if (fault == TFault::NoContent) {
        send("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }

    // Stays empty for a GET, so such a page lists names but no mails.
    QString phone;
    if (method == "POST") {
        const QHash<QString, QString> form = Form(body, ShiftJis);
        phone = Field(form, "from");
        ScriptedPosts += Field(form, "js") == u"1";
        if (fault != TFault::NoMailSend) {
            // The answer this phone read: its mails are delivered.
            for (int id : m_listed.take(Field(form, "ack")))
                Mails[id].Delivered = true;
            if (!phone.isEmpty() && !m_names.contains(phone))
                m_names.append(phone);
            const QString to = Field(form, "to");
            const QString sendId = SendIds ? Field(form, "sendid") : QString();
            const QString key = phone + u' ' + sendId;
            // A post without a recipient is just a poll. With SendIds on, the same phone repeating
            // an id stores nothing new, while an empty id is stored every time.
            if (!phone.isEmpty() && !to.isEmpty() && (sendId.isEmpty() || !m_sendIds.contains(key))) {
                Mails.append({phone, to, Field(form, "subject"), Field(form, "body")});
                if (!sendId.isEmpty())
                    m_sendIds.append(key);
            }
        }
    }
    switch (fault) {
    case TFault::StoredNoContent:
        send("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    case TFault::StoredSilent:
        m_silent.append(socket); // the phone gives up on it; it goes with the server
        return;
    case TFault::RedirectMoved:
        send(Response("303 See Other", QByteArray(), "Location: /moved/webmail.php\r\n"));
        return;
    case TFault::RedirectOtherOrigin:
        ++Redirects;
        send(Response("303 See Other", QByteArray(),
                      "Location: http://localhost:" + QByteArray::number(m_port) + "/webmail/webmail.php\r\n"));
        return;
    default:
        break;
    }
    // The mail is stored by now, so one a phone sends to itself is already listed in this answer.
    QByteArray page = Page(fault == TFault::NoMailSend ? QString() : phone);
    if (fault == TFault::NoMailSend || fault == TFault::RecordsNoMailSend)
        page.replace("id=\"MailSend\" name=\"MailSend\"", "id=\"Other\" name=\"Other\"");
    const QByteArray policy = Policy.isEmpty() ? QByteArray() : "Content-Security-Policy: " + Policy + "\r\n";
    const QByteArray charset = ShiftJis ? "Shift_JIS" : "UTF-8";
    if (fault == TFault::StoredCutBody) {
        // The whole length announced, half the page sent, the connection closed.
        const QByteArray full = Response("200 OK", page, policy, charset);
        // Only the body is cut: with 200 header bytes and a 1000-byte page, 700 of 1200 bytes go
        // out.
        send(full.left(full.size() - page.size() / 2));
        return;
    }
    if (fault == TFault::Slow) {
        // The page is built before the wait, so mails arriving meanwhile are not in it. Tying the
        // timer to the socket drops the answer if the connection goes first.
        QTimer::singleShot(SlowMs, socket, [send, page, policy, charset] { send(Response("200 OK", page, policy, charset)); });
        return;
    }
    send(Response("200 OK", page, policy, charset));
}

QByteArray TFlakyWebMail::Page(const QString &phone)
{
    QString text;
    for (const QString &name : m_names)
        text += name + QStringLiteral("#c#");
    text += QStringLiteral("#WebMailNameEnd#");
    QString ack;
    if (!phone.isEmpty()) {
        QList<int> listed;
        for (int id = 0; id < Mails.size(); ++id) {
            const TMail &m = Mails[id];
            if (m.To != phone || m.Delivered)
                continue;
            // The token remembers positions in Mails, so stored mails must not be removed or
            // reordered.
            listed.append(id);
            text += m.From + QStringLiteral("#c#2026/12/21 09:00:00#c#") + m.Subject + QStringLiteral("#c#") + m.Body
                    + QStringLiteral("#s#");
        }
        if (!listed.isEmpty()) {
            // Each listing gets a fresh token, t1, then t2; a mail whose page was lost is simply
            // listed again under the next one.
            ack = QStringLiteral("t%1").arg(++m_tokens);
            m_listed.insert(ack, listed);
        }
    }
    // A Shift_JIS page names no charset on its form: it posts in the page's own.
    const QString html =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"%3\"><title>webmail</title></head><body>"
                       "<span style=\"white-space:pre-wrap\">%1</span>"
                       "<form method=\"post\" action=\"webmail.php\"%4>"
                       "<input name=\"from\"><input name=\"to\"><input name=\"subject\">"
                       "<textarea name=\"body\"></textarea><input type=\"hidden\" name=\"ack\" value=\"%2\">%5"
                       "<button type=\"submit\" id=\"MailSend\" name=\"MailSend\" value=\"1\">送信</button>"
                       "</form>%6</body></html>")
            .arg(Html(text), Html(ack), ShiftJis ? u"Shift_JIS"_qs : u"UTF-8"_qs,
                 ShiftJis ? QString() : u" accept-charset=\"UTF-8\""_qs,
                 SendIds ? u"<input type=\"hidden\" name=\"sendid\" value=\"\">"_qs : QString(),
                 Script ? u"<script>document.forms[0].insertAdjacentHTML('beforeend', "
                          u"'<input type=\"hidden\" name=\"js\" value=\"1\">');</script>"_qs
                        : QString());
    // The bytes must match the charset named in the page and in the response header; ShiftJis
    // switches all of them, and the decoding of posted forms.
    return ShiftJis ? keitai::ToAnsi(html) : html.toUtf8();
}
