// The teacher's hold (「画面を見て」) as the phone's form takes it from the
// webmail answers: a full-screen message over the phone's screen, no key
// and no click taken while it stands, mail arriving meanwhile kept, and
// released by the first answer without it.
#include "hold.h"
#include "phonefixture.h"
#include "scriptedbrowser.h"
#include "skins.h"
#include "tform1.h"
#include "tpanel.h"
#include "twebbrowser.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace keitai;

class TstHold : public QObject
{
    Q_OBJECT

    TScriptedEngine::Install m_engines;
    TPhoneTestEnvironment m_phone{QStringLiteral("PC01")};
    std::unique_ptr<TForm1> m_form;

    TScriptedEngine *Page() { return qobject_cast<TScriptedEngine *>(m_form->WebBrowser2->Engine()); }
    void Answer(const QString &mails, std::optional<QString> hold)
    {
        TDocumentSnapshot page = TScriptedEngine::WebMailPage(QStringLiteral("PC02#c#PC03#c##WebMailNameEnd#") + mails);
        page.Hold = std::move(hold);
        Page()->Load(page);
        m_form->Timer2->stop();
    }
    QLabel *Message() { return m_form->findChild<QLabel *>(QStringLiteral("lblHold")); }
    // What the pupil's hands can still do: a click on the mail key opens the mail menu, typing reaches the recipient.
    bool TakesInput()
    {
        m_form->ComboBoxMail->setEditText(QString());
        QTest::keyClicks(m_form->ComboBoxMail->lineEdit(), QStringLiteral("PC"));
        const bool typed = m_form->ComboBoxMail->currentText() == u"PC";
        const QString before = m_form->ScreenMode;
        QTest::mouseClick(m_form->btnMail, Qt::LeftButton);
        const bool clicked = m_form->ScreenMode != before;
        m_form->ScreenMode = before;
        return typed || clicked;
    }

private slots:
    void init()
    {
        m_form = std::make_unique<TForm1>(SetupTallSkin, QStringLiteral("メール\u3000"));
        m_form->Timer2->stop();
        m_form->PhoneName = QStringLiteral("PC01");
        m_form->WebMailURL = QStringLiteral("http://s/webmail/webmail.php");
        m_form->ScreenMode = QStringLiteral("W");
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void cleanup() { m_form.reset(); }

    void heldKeysIgnoredMailKeptReleased()
    {
        QVERIFY(Message());
        QVERIFY(!Message()->isVisible());
        QVERIFY(TakesInput());

        // The first answer that carries the hold shows it at once, over the whole screen.
        Answer(QString(), QStringLiteral("前を見てください"));
        QVERIFY(m_form->Hold->Held());
        QVERIFY(Message()->isVisible());
        QVERIFY(Message()->text().contains(u"前を見てください"));
        QCOMPARE(Message()->geometry(), QRect(m_form->pnlURL->pos(), m_form->WebBrowser1->size()));
        QVERIFY(!TakesInput());
        // To look at: KURIVO_SHOTS names a folder for a picture of the held phone.
        if (const QByteArray shots = qgetenv("KURIVO_SHOTS"); !shots.isEmpty())
            QVERIFY(m_form->grab().save(QString::fromLocal8Bit(shots) + u"/phone-held.png"_qs));

        // Mail that arrives meanwhile is kept; the hold stands with every answer that says so.
        Answer(QStringLiteral("PC02#c#2026/12/21 10:00:00#c#見てる？#c#本文#s#"), QStringLiteral("前を見てください"));
        QCOMPARE(m_form->RecvBox.Count, 1);
        QVERIFY(m_form->Hold->Held());
        QVERIFY(!TakesInput());

        // An answer that is not the webmail page's says nothing of the hold.
        Page()->Load(TScriptedEngine::ErrorPage(500));
        QVERIFY(m_form->Hold->Held());

        // The first answer without it releases the phone; the mail is still there.
        Answer(QString(), std::nullopt);
        QVERIFY(!m_form->Hold->Held());
        QVERIFY(!Message()->isVisible());
        QVERIFY(TakesInput());
        QCOMPARE(m_form->RecvBox.Count, 1);
    }

    void theTextIsWhatThePhoneCanShow()
    {
        Answer(QString(), QStringLiteral("  "));
        QVERIFY(Message()->text().contains(u"先生の話を聞きましょう。"));
        Answer(QString(), QStringLiteral("\uD55C国"));     // a character outside the phone's code page
        QVERIFY(Message()->text().contains(u"?国"));
    }
};

QTEST_MAIN(TstHold)
#include "tst_hold.moc"
