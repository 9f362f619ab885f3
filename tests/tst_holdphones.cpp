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
#include "winapi.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace keitai;

class TstHoldPhones : public QObject
{
    Q_OBJECT

    TClassServer m_classServer;
    QStringList m_errors;

    // The class server's own code does what the teacher's 「画面を見て」 button does.
    bool HoldRoom(const QString &text)
    {
        return m_classServer.Run(QStringLiteral("Kurivo\\Teacher\\RoomNotes::hold($db, $room, [], '%1', time());").arg(text));
    }
    bool Release() { return m_classServer.Run(QStringLiteral("Kurivo\\Teacher\\RoomNotes::release($db, $room);")); }
    bool TeacherMails(const QString &to, const QString &subject)
    {
        return m_classServer.Run(QStringLiteral("(new Kurivo\\Teacher\\Actions($db, Kurivo\\Settings::load(), "
                                                "Kurivo\\Teacher\\Scenarios::fromArray(['scenarios' => []]), time()))"
                                                "->send('先生', ['%1'], '%2', '本文');").arg(to, subject));
    }

    std::unique_ptr<TForm1> Phone(const QTemporaryDir &folder, const QString &name)
    {
        WinApi().GetComputerName = [name] { return name; };
        auto form = PhoneInService(folder, m_classServer.Url(QStringLiteral("index.php")), SetupTallSkin);
        if (form) {
            form->show();
            (void)QTest::qWaitForWindowExposed(form.get());
        }
        return form;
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
        // Both phones run on this one PC.
        QVERIFY2(m_classServer.Start("bind_sender = Off\n"), "php -S did not start");
    }

    void heldWithinOnePollReleasedWithinOne()
    {
        QTemporaryDir a, b;
        auto pa = Phone(a, QStringLiteral("PC-A"));
        auto pb = Phone(b, QStringLiteral("PC-B"));
        QVERIFY(pa && pb);
        for (TForm1 *p : {pa.get(), pb.get()}) {
            QVERIFY(PollAnswered(*p));
            QVERIFY(!p->Hold->Held());
            QVERIFY(TakesInput(*p));
        }

        QVERIFY(HoldRoom(QStringLiteral("前を見てください")));
        for (TForm1 *p : {pa.get(), pb.get()}) {
            QVERIFY(PollAnswered(*p));
            QVERIFY2(p->Hold->Held(), qPrintable(p->PhoneName));
            QVERIFY(Shown(*p).contains(u"前を見てください"));
            QVERIFY(!TakesInput(*p));
        }

        // Mail meanwhile: kept, and the phone stays held.
        const int before = pa->RecvBox.Count;
        QVERIFY(TeacherMails(pa->PhoneName, QStringLiteral("あとで読んでね")));
        QVERIFY(PollAnswered(*pa));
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
            QVERIFY(PollAnswered(*p));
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
    TPrivateHome home;
    PrepareProcess();
    QApplication app(argc, argv);
    SetApplicationTitle(AppTitle);
    TstHoldPhones test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_holdphones.moc"
