// The number pad and the call key on the real form: multi-tap typing into
// the composer's fields and the URL panel, the character on offer shown
// under the cursor, and what settles it.
#include "keypad.h"
#include "phonedialog.h"
#include "phonefixture.h"
#include "scriptedbrowser.h"
#include "skins.h"
#include "tform1.h"
#include "tlabel.h"
#include "tlistbox.h"
#include "tpanel.h"
#include "twebbrowser.h"
#include "webmaillink.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <memory>

using namespace keitai;

namespace {

const char *KeyName(QChar key)
{
    switch (key.unicode()) {
    case u'*': return "btnStar";
    case u'#': return "btnSharp";
    default: {
        static char name[5] = "btn0";
        name[3] = char(key.unicode());
        return name;
    }
    }
}

QString Preedit(QWidget *field)
{
    if (auto *memo = qobject_cast<QPlainTextEdit *>(field))
        return memo->textCursor().block().layout()->preeditAreaText();
    // A line edit says what it shows: its text with the candidate at the cursor.
    return field->inputMethodQuery(Qt::ImSurroundingText).toString();
}

QString Text(QWidget *field)
{
    if (auto *memo = qobject_cast<QPlainTextEdit *>(field))
        return memo->toPlainText();
    return qobject_cast<QLineEdit *>(field)->text();
}

} // namespace

class TstKeypad : public QObject
{
    Q_OBJECT

    TScriptedEngine::Install m_engines;
    TPhoneTestEnvironment m_phone{QStringLiteral("PC01")};
    QTemporaryDir m_dir;
    std::unique_ptr<TForm1> m_form;

    void Click(const char *name)
    {
        auto *key = m_form->findChild<QPushButton *>(QLatin1String(name));
        QVERIFY2(key, name);
        QTest::mouseClick(key, Qt::LeftButton);
    }
    // Presses on the pad; "|" settles as a pause does.
    void Play(const QString &presses)
    {
        for (const QChar key : presses) {
            if (key == u'|')
                m_form->Keypad->Settle();
            else
                Click(KeyName(key));
        }
    }
    void Composer()
    {
        m_form->btnMailClick();
        m_form->ListBox1->SetItemIndex(2);
        m_form->ListBox1Click();
        QCOMPARE(m_form->ScreenMode, u"NM"_qs);
        // The focus settles on the recipient once the key's routine has ended;
        // the tests then choose their field.
        QCoreApplication::processEvents();
        QCOMPARE(m_form->Keypad->Target(), m_form->ComboBoxMail->lineEdit());
        m_form->txtNewBody->setFocus();
    }

private slots:
    void init()
    {
        m_form = StartPhone(m_dir, u"http://server/index.php"_qs, SetupTallSkin);
        QVERIFY(m_form);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void cleanup() { m_form.reset(); }

    // Table of presses on the real keys, the field they go to and the text
    // they leave, with what stays on offer at the end.
    void typing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("presses");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("candidate");
        QTest::newRow("body: 5 5") << "txtNewBody" << "55" << "" << "に";
        QTest::newRow("body: 5 5, settled") << "txtNewBody" << "55|" << "に" << "";
        QTest::newRow("body: 1 1 1 *") << "txtNewBody" << "111*|" << "ぅ" << "";
        QTest::newRow("body: another key settles") << "txtNewBody" << "2255" << "き" << "に";
        QTest::newRow("body: * after a pause") << "txtNewBody" << "6|**|" << "ぱ" << "";
        QTest::newRow("body: a word") << "txtNewBody" << "2*444*22222111|" << "がっこう" << "";
        QTest::newRow("subject: kana") << "txtNewSubject" << "7|0|#|" << "まわ、" << "";
        QTest::newRow("recipient: letters and digits") << "ComboBoxMail" << "7|222|0|11111111|" << "pc01" << "";
        QTest::newRow("recipient: capitals") << "ComboBoxMail" << "7*|222*|" << "PC" << "";
    }
    void typing()
    {
        QFETCH(QString, field);
        QFETCH(QString, presses);
        QFETCH(QString, text);
        QFETCH(QString, candidate);
        Composer();
        m_form->txtNewBody->clear();
        QWidget *target = field == u"ComboBoxMail" ? m_form->ComboBoxMail->lineEdit()
                                                   : m_form->findChild<QWidget *>(field);
        QVERIFY(target);
        target->setFocus();
        QCOMPARE(m_form->Keypad->Target(), target);
        Play(presses);
        QCOMPARE(Text(target), text);
        QCOMPARE(m_form->Keypad->Candidate(), candidate);
        if (!candidate.isEmpty()) {
            // The candidate stands at the cursor, not yet in the text.
            if (qobject_cast<QPlainTextEdit *>(target))
                QCOMPARE(Preedit(target), candidate);
            else
                QVERIFY(Preedit(target).endsWith(candidate) || Preedit(target) == text);
        }
    }

    // A pause settles: the timer, not the test.
    void pauseSettles()
    {
        Composer();
        Play(u"55"_qs);
        QCOMPARE(m_form->txtNewBody->toPlainText(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(m_form->txtNewBody->toPlainText(), u"に"_qs, TKeypad::PauseMs * 3);
        QCOMPARE(Preedit(m_form->txtNewBody), QString());
        // After the pause the same key starts a new character.
        Play(u"5"_qs);
        QCOMPARE(m_form->Keypad->Candidate(), u"な"_qs);
    }

    // → settles and does nothing else; the other keys settle, then act.
    void rightKeySettles()
    {
        Composer();
        Play(u"22"_qs);
        const QString mode = m_form->ScreenMode;
        Click("btnRight");
        QCOMPARE(m_form->txtNewBody->toPlainText(), u"き"_qs);
        QCOMPARE(m_form->Keypad->Candidate(), QString());
        QCOMPARE(m_form->ScreenMode, mode);
        // The right soft key ("もどる") settles before it leaves the composer.
        Play(u"3"_qs);
        QTest::mouseClick(m_form->lblButtonRight, Qt::LeftButton);
        QCOMPARE(m_form->ScreenMode, u"M"_qs);
        QCOMPARE(m_form->txtNewBody->toPlainText(), u"きさ"_qs);
        // The send key settles before the mail goes: the character on offer
        // is part of it.
        Composer();
        m_form->ComboBoxMail->setEditText(u"PC02"_qs);
        m_form->txtNewBody->setFocus();
        Play(u"55"_qs);
        QTest::mouseClick(m_form->lblButtonLeft, Qt::LeftButton);
        QCOMPARE(m_form->ScreenMode, u"M"_qs);
        // The outbox has it from the send on, waiting or gone.
        const QString sent = m_form->SentBox[m_form->SentBox.Count - 1].Body;
        QCOMPARE(sent, u"に"_qs);
        // A key of the PC's keyboard settles too, then types.
        Composer();
        m_form->txtNewBody->setFocus();
        Play(u"4"_qs);
        QTest::keyClicks(m_form->txtNewBody, u"a"_qs);
        QCOMPARE(m_form->txtNewBody->toPlainText(), u"たa"_qs);
    }

    // The URL panel takes letters and digits, at the cursor.
    void urlPanel()
    {
        m_form->btnNetClick();
        QCOMPARE(m_form->ScreenMode, u"WM"_qs);
        m_form->txtURL->setPlainText(u"http://"_qs);
        m_form->txtURL->moveCursor(QTextCursor::End);
        QCOMPARE(m_form->Keypad->Target(), m_form->txtURL);
        Play(u"7|222|0|11111111|1|"_qs);
        QCOMPARE(m_form->txtURL->toPlainText(), u"http://pc01."_qs);
    }

    // Outside the composer and the URL panel the pad types nothing.
    void elsewhere()
    {
        QCOMPARE(m_form->ScreenMode, u"W"_qs);
        QCOMPARE(m_form->Keypad->Target(), nullptr);
        Play(u"55"_qs);
        QCOMPARE(m_form->Keypad->Candidate(), QString());
        QCOMPARE(m_form->ScreenMode, u"W"_qs);
    }

    // The call key answers on the screen shown, in every mode.
    void callKey_data()
    {
        QTest::addColumn<int>("screen");
        QTest::newRow("web") << 0;
        QTest::newRow("URL panel") << 1;
        QTest::newRow("mail") << 2;
    }
    void callKey()
    {
        QFETCH(int, screen);
        QWidget *shown = m_form->WebBrowser1;
        if (screen == 1) {
            m_form->btnNetClick();
            shown = m_form->pnlURL;
        } else if (screen == 2) {
            m_form->btnMailClick();
            shown = m_form->pnlMail;
        }
        const QString mode = m_form->ScreenMode;
        Click("btnCall");
        TPhoneDialog *notice = TPhoneDialog::Current(shown);
        QVERIFY(notice);
        QCOMPARE(notice->Title(), u"電話"_qs);
        QVERIFY(TPhoneDialog::OnDisplay(notice));
        QCOMPARE(m_form->ScreenMode, mode);
        notice->Answer(true);
        QTRY_VERIFY(!TPhoneDialog::Current(shown));
    }

    // The compact phone has no pad, but its call key answers.
    void compactCallKey()
    {
        QTemporaryDir dir;
        auto compact = StartPhone(dir, u"http://server/index.php"_qs, SetupCompactSkin, u"メール "_qs);
        QVERIFY(compact);
        QVERIFY(!compact->findChild<QPushButton *>(u"btn5"_qs));
        compact->show();
        QTest::mouseClick(compact->btnCall, Qt::LeftButton);
        QVERIFY(TPhoneDialog::Current(compact->WebBrowser1));
    }
};

QTEST_MAIN(TstKeypad)
#include "tst_keypad.moc"
