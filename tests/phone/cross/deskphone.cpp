// A desktop phone (the tall skin's TForm1 on the real web engine) that a
// browser test in node drives line by line: one JSON command a line on
// standard input, one JSON answer a line on standard output. So a room can
// hold desktop and browser phones at once, each driven where it runs.
//
//   {"cmd":"start","home":URL,"name":NAME}   the phone starts with url.txt = URL
//   {"cmd":"poll"}                           one timed poll, answered
//   {"cmd":"send","to":..,"subject":..,"body":..}   the composer's send, answered
//   {"cmd":"open","url":URL}                 the web screen loads a page
//   {"cmd":"inbox"}                          the inbox's entries as the pupil sees them
//   {"cmd":"state"}                          what the phone holds and shows
//   {"cmd":"quit"}
// Every answer carries "ok" and, when false, "error"; and "state".
#include "browserengine.h"
#include "errors.h"
#include "hold.h"
#include "kurivoapp.h"
#include "phonefixture.h"
#include "skins.h"
#include "tform1.h"
#include "tlistbox.h"
#include "twebbrowser.h"
#include "webmaillink.h"
#include "winapi.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace keitai;

namespace {

class TDeskPhone
{
public:
    QJsonObject Run(const QJsonObject &c)
    {
        const QString cmd = c.value(u"cmd").toString();
        QJsonObject answer;
        QString error;
        if (cmd == u"start")
            error = Start(c.value(u"home").toString(), c.value(u"name").toString());
        else if (!m_form)
            error = QStringLiteral("the phone has not started");
        else if (cmd == u"poll")
            error = Poll() ? QString() : QStringLiteral("the poll was not answered in 20 s");
        else if (cmd == u"send")
            error = Send(c.value(u"to").toString(), c.value(u"subject").toString(), c.value(u"body").toString());
        else if (cmd == u"open")
            error = Open(c.value(u"url").toString());
        else if (cmd == u"inbox")
            answer[u"inbox"] = Inbox(error);
        else if (cmd != u"state")
            error = QStringLiteral("unknown command ") + cmd;
        answer[u"ok"] = error.isEmpty();
        if (!error.isEmpty())
            answer[u"error"] = error;
        if (m_form)
            answer[u"state"] = State();
        return answer;
    }

private:
    QString Start(const QString &home, const QString &name)
    {
        if (m_form)
            return QStringLiteral("started already");
        m_env = std::make_unique<TPhoneTestEnvironment>(name);
        m_form = StartPhone(m_folder, home, SetupTallSkin);
        if (!m_form)
            return QStringLiteral("url.txt could not be written");
        if (!QTest::qWaitFor([&] { return m_form->WebBrowser2->Engine()->Document().Loaded && m_form->WebMailLink->InService(); },
                             20000))
            return QStringLiteral("the webmail page did not load in 20 s");
        m_form->show();
        (void)QTest::qWaitForWindowExposed(m_form.get());
        return QString();
    }

    // The phone's own 20 s tick, made now.
    bool Poll()
    {
        TBrowserEngine *engine = m_form->WebBrowser2->Engine();
        const quint64 before = engine->Document().Serial;
        m_form->Timer1Timer();
        return QTest::qWaitFor([&] { return engine->Document().Serial > before && Idle(); }, 20000);
    }

    bool Idle() const
    {
        return m_form->WebMailLink->Request() == TWebMailLink::TRequest::None && m_form->WebMailLink->Waiting().isEmpty();
    }

    // What the pupil's keys do, each request it makes answered before the next key.
    bool Key(void (TForm1::*key)())
    {
        (m_form.get()->*key)();
        return QTest::qWaitFor([&] { return Idle(); }, 20000);
    }
    bool Pick(int entry)
    {
        m_form->ListBox1->SetItemIndex(entry);
        return Key(&TForm1::ListBox1Click);
    }
    // Back to the web screen: a mail screen's net key leads to the menu, the menu's to the web;
    // the URL panel is left through the menu, for its net key would load the address.
    bool WebScreen()
    {
        for (int i = 0; i < 3 && m_form->ScreenMode != u"W"; ++i)
            if (!Key(m_form->ScreenMode == u"WM" ? &TForm1::MailKey : &TForm1::NetKey))
                return false;
        return m_form->ScreenMode == u"W";
    }
    // The mail menu, as the mail key opens it from the web screen.
    bool MailMenu() { return WebScreen() && Key(&TForm1::MailKey) && m_form->ScreenMode == u"M"; }

    // As the pupil sends: the menu's 新規メール作成, recipient, subject and body, the 送信 soft key.
    QString Send(const QString &to, const QString &subject, const QString &body)
    {
        if (!MailMenu() || !Pick(2) || m_form->ScreenMode != u"NM")
            return QStringLiteral("the composer did not open");
        m_form->ComboBoxMail->setEditText(to);
        m_form->txtNewSubject->setText(subject);
        m_form->txtNewBody->setPlainText(body);
        const int sent = m_form->SentBox.Count;
        m_form->MailKey();
        const bool answered = QTest::qWaitFor([&] { return m_form->SentBox.Count > sent && Idle(); }, 20000);
        WebScreen();
        return answered ? QString() : QStringLiteral("the send was not answered in 20 s");
    }

    // As the pupil types an address: the net key opens the URL panel, and again loads what it holds.
    QString Open(const QString &url)
    {
        if (!WebScreen())
            return QStringLiteral("the web screen did not come back");
        bool loaded = false;
        const QMetaObject::Connection done = QObject::connect(
            m_form->WebBrowser1, &TWebBrowser::NavigateComplete2, [&](TWebBrowser *, const QString &at) { loaded |= at == url; });
        m_form->NetKey();
        m_form->txtURL->setPlainText(url);
        m_form->NetKey();
        const bool ok = QTest::qWaitFor([&] { return loaded; }, 20000);
        QObject::disconnect(done);
        return ok ? QString() : QStringLiteral("the page did not load in 20 s");
    }

    // The inbox's entries as the pupil opens it (newest first); then back to the web screen.
    QJsonArray Inbox(QString &error)
    {
        QJsonArray listed;
        if (!MailMenu() || !Pick(0) || m_form->ScreenMode != u"RM") {
            error = QStringLiteral("the inbox did not open");
            return listed;
        }
        for (int i = 0; i < m_form->ListBox1->count(); ++i)
            listed.append(m_form->ListBox1->item(i)->text());
        WebScreen();
        return listed;
    }

    static QJsonArray Box(const TMailBox &box)
    {
        QJsonArray mails;
        for (int i = 0; i < box.Count; ++i)
            mails.append(QJsonObject{{u"address"_qs, box[i].Address}, {u"date"_qs, box[i].Date},
                                     {u"subject"_qs, box[i].Subject}, {u"body"_qs, QString(box[i].Body).remove(u'\r')}});
        return mails;
    }

    QJsonObject State()
    {
        const QLabel *hold = m_form->findChild<QLabel *>(QStringLiteral("lblHold"));
        QJsonArray addresses;
        for (int i = 0; i < m_form->ComboBoxMail->count(); ++i)
            addresses.append(m_form->ComboBoxMail->itemText(i));
        return QJsonObject{{u"name"_qs, m_form->PhoneName},
                           {u"received"_qs, Box(m_form->RecvBox)},
                           {u"sent"_qs, Box(m_form->SentBox)},
                           {u"screen"_qs, m_form->ScreenMode},
                           {u"page"_qs, m_form->WebBrowser1->LocationURL()},
                           {u"addresses"_qs, addresses},
                           {u"held"_qs, m_form->Hold->Held()},
                           {u"holdText"_qs, hold && hold->isVisible() ? hold->text() : QString()},
                           {u"inService"_qs, m_form->WebMailLink->InService()},
                           {u"notices"_qs, QJsonArray::fromStringList(PhoneNotices(*m_form))},
                           {u"errors"_qs, QJsonArray::fromStringList(m_env->Errors)}};
    }

    QTemporaryDir m_folder;
    std::unique_ptr<TPhoneTestEnvironment> m_env;
    std::unique_ptr<TForm1> m_form;
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    for (const char *v : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        qunsetenv(v);
    PrepareProcess();
    QApplication app(argc, argv);
    SetApplicationTitle(AppTitle);
    TDeskPhone phone;
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            QApplication::quit(); // the test has gone
            return;
        }
        pending.append(chunk, n);
        // Commands run one at a time: each waits on the event loop, which must not start the next.
        input.setEnabled(false);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            QJsonParseError parse;
            const QJsonObject command = QJsonDocument::fromJson(line, &parse).object();
            if (command.value(u"cmd").toString() == u"quit") {
                QApplication::quit();
                return;
            }
            const QJsonObject answer = parse.error == QJsonParseError::NoError
                                           ? phone.Run(command)
                                           : QJsonObject{{u"ok"_qs, false}, {u"error"_qs, parse.errorString()}};
            std::fputs(QJsonDocument(answer).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
            std::fflush(stdout);
        }
        input.setEnabled(true);
    });
    return app.exec();
}
