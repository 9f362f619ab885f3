// The teacher's hold on two real phones (the web engine) against the real
// class server under php -S: held within one poll, keys and clicks ignored,
// mail arriving meanwhile kept, released within one poll; a phone that
// starts while the room is held shows it at once.
#include "errors.h"
#include "hold.h"
#include "kurivoapp.h"
#include "phonefixture.h"
#include "phpserver.h"
#include "skins.h"
#include "tform1.h"
#include "twebbrowser.h"
#include "webmaillink.h"
#include "browserengine.h"
#include "winapi.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace keitai;

class TstHoldPhones : public QObject
{
    Q_OBJECT

    QTemporaryDir m_classDir;
    TPhpServer m_classServer;
    QStringList m_errors;

    // The class server's own code does what the teacher's 「画面を見て」 button does.
    bool Server(const QString &php)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral("php"), {QStringLiteral("-r"),
            QStringLiteral("require '" KURIVO_SERVER "/lib/bootstrap.php'; $db = Kurivo\\Store::open(Kurivo\\Settings::load());"
                           "Kurivo\\Teacher\\Schema::ensure($db); $room = Kurivo\\Room::default(); ") + php});
        return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    bool HoldRoom(const QString &text)
    {
        return Server(QStringLiteral("Kurivo\\Teacher\\RoomNotes::hold($db, $room, [], '%1', time());").arg(text));
    }
    bool Release() { return Server(QStringLiteral("Kurivo\\Teacher\\RoomNotes::release($db, $room);")); }
    bool TeacherMails(const QString &to, const QString &subject)
    {
        return Server(QStringLiteral("(new Kurivo\\Teacher\\Actions($db, Kurivo\\Settings::load(), "
                                     "Kurivo\\Teacher\\Scenarios::fromArray(['scenarios' => []]), time()))"
                                     "->send('先生', ['%1'], '%2', '本文');").arg(to, subject));
    }

    std::unique_ptr<TForm1> Phone(const QTemporaryDir &folder, const QString &name)
    {
        WinApi().GetComputerName = [name] { return name; };
        auto form = StartPhone(folder, m_classServer.Url(QStringLiteral("index.php")), SetupTallSkin);
        if (form && !QTest::qWaitFor(
                        [&] { return form->WebBrowser2->Engine()->Document().Loaded && form->WebMailLink->InService(); }, 20000))
            form.reset();
        if (form) {
            form->show();
            (void)QTest::qWaitForWindowExposed(form.get());
        }
        return form;
    }
    // One timed poll, answered.
    static bool Poll(TForm1 &form)
    {
        TBrowserEngine *engine = form.WebBrowser2->Engine();
        const quint64 before = engine->Document().Serial;
        form.Timer1Timer();
        return QTest::qWaitFor(
            [&] { return engine->Document().Serial > before && form.WebMailLink->Request() == TWebMailLink::TRequest::None; },
            20000);
    }
    // Whether a click on the mail key or typing into the recipient reaches the phone.
    static bool TakesInput(TForm1 &form)
    {
        form.ComboBoxMail->setEditText(QString());
        QTest::keyClicks(form.ComboBoxMail->lineEdit(), QStringLiteral("PC"));
        const bool typed = form.ComboBoxMail->currentText() == u"PC";
        const QString before = form.ScreenMode;
        QTest::mouseClick(form.btnMail, Qt::LeftButton);
        const bool clicked = form.ScreenMode != before;
        if (clicked)
            QTest::mouseClick(form.btnNet, Qt::LeftButton);  // back to the web screen
        return typed || clicked;
    }
    static QString Shown(TForm1 &form)
    {
        QLabel *l = form.findChild<QLabel *>(QStringLiteral("lblHold"));
        return l && l->isVisible() ? l->text() : QString();
    }

private slots:
    void initTestCase()
    {
        SetErrorSink([this](const QString &, const QString &text) { m_errors << text; });
        QFile settings(m_classDir.filePath(QStringLiteral("settings.ini")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        // Both phones run on this one PC.
        settings.write("dsn = \"sqlite:" + m_classDir.filePath(QStringLiteral("class.sqlite")).toUtf8()
                       + "\"\nbind_sender = Off\n");
        settings.close();
        qputenv("KURIVO_SETTINGS", settings.fileName().toUtf8());
        QVERIFY2(m_classServer.Start(QStringLiteral(KURIVO_SERVER "/public")), "php -S did not start");
    }

    void heldWithinOnePollReleasedWithinOne()
    {
        QTemporaryDir a, b;
        auto pa = Phone(a, QStringLiteral("PC-A"));
        auto pb = Phone(b, QStringLiteral("PC-B"));
        QVERIFY(pa && pb);
        for (TForm1 *p : {pa.get(), pb.get()}) {
            QVERIFY(Poll(*p));
            QVERIFY(!p->Hold->Held());
            QVERIFY(TakesInput(*p));
        }

        QVERIFY(HoldRoom(QStringLiteral("前を見てください")));
        for (TForm1 *p : {pa.get(), pb.get()}) {
            QVERIFY(Poll(*p));
            QVERIFY2(p->Hold->Held(), qPrintable(p->PhoneName));
            QVERIFY(Shown(*p).contains(u"前を見てください"));
            QVERIFY(!TakesInput(*p));
        }

        // Mail meanwhile: kept, and the phone stays held.
        const int before = pa->RecvBox.Count;
        QVERIFY(TeacherMails(pa->PhoneName, QStringLiteral("あとで読んでね")));
        QVERIFY(Poll(*pa));
        QCOMPARE(pa->RecvBox.Count, before + 1);
        QCOMPARE(pa->RecvBox[before].Subject, u"あとで読んでね"_qs);
        QVERIFY(pa->Hold->Held());

        // A phone that starts while the room is held shows it with its first page.
        QTemporaryDir c;
        auto pc = Phone(c, QStringLiteral("PC-C"));
        QVERIFY(pc);
        QVERIFY(pc->Hold->Held());

        QVERIFY(Release());
        for (TForm1 *p : {pa.get(), pb.get(), pc.get()}) {
            QVERIFY(Poll(*p));
            QVERIFY2(!p->Hold->Held(), qPrintable(p->PhoneName));
            QVERIFY(Shown(*p).isEmpty());
            QVERIFY(TakesInput(*p));
        }
        QCOMPARE(pa->RecvBox.Count, before + 1);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    }
};

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    for (const char *v : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        qunsetenv(v);
    PrepareProcess();
    QApplication app(argc, argv);
    SetApplicationTitle(AppTitle);
    TstHoldPhones test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_holdphones.moc"
