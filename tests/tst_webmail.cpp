// The form's side of the webmail page against a scripted browser: the three
// document operations, their failures, and the answer parse's effects.
#include "errors.h"
#include "scriptedbrowser.h"
#include "skins.h"
#include "tform1.h"
#include "twebbrowser.h"

#include <QComboBox>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace keitai;

class TstWebMail : public QObject
{
    Q_OBJECT

    TScriptedEngine::Install m_engines;
    QStringList m_errors;
    TErrorSink m_oldSink;
    std::unique_ptr<TForm1> m_form;

    TScriptedEngine *Page() { return qobject_cast<TScriptedEngine *>(m_form->WebBrowser2->Engine()); }
    QStringList Items()
    {
        QStringList items;
        for (int i = 0; i < m_form->ComboBoxMail->count(); ++i)
            items << m_form->ComboBoxMail->itemText(i);
        return items;
    }

private slots:
    void initTestCase()
    {
        m_oldSink = SetErrorSink([this](const QString &, const QString &text) { m_errors << text; });
    }
    void cleanupTestCase() { SetErrorSink(m_oldSink); }
    void init()
    {
        m_errors.clear();
        m_form = std::make_unique<TForm1>(SetupTallSkin, QStringLiteral("メール\u3000"));
        m_form->Timer2->stop();
        m_form->PhoneName = QStringLiteral("PC01");
    }
    void cleanup() { m_form.reset(); }

    void watchesTheSendElement()
    {
        QCOMPARE(Page()->Watched, QStringList{u"MailSend"_qs});
    }

    void answerFillsListAndInbox()
    {
        m_form->ComboBoxMail->setEditText(QStringLiteral("PC0"));
        Page()->Load(TScriptedEngine::WebMailPage(
            u"PC02#c#PC10#c##WebMailNameEnd#PC02#c#2026/12/21 09:00:00#c#こんにちは#c#一行目\n二行目#s#"
            u"PC10#c#2026/12/21 09:01:00#c#\uD55C国#c#本文#s#送信"_qs));
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(Items(), (QStringList{u"PC02"_qs, u"PC10"_qs}));
        QCOMPARE(m_form->ComboBoxMail->currentText(), u"PC0"_qs); // the typed recipient stays
        QCOMPARE(m_form->RecvBox.Count, 2);
        QCOMPARE(m_form->RecvBox[0], (TMailRec{u"PC02"_qs, u"2026/12/21 09:00:00"_qs, u"こんにちは"_qs, u"一行目\n二行目"_qs}));
        // A character outside code page 932 is lost before the parse.
        QCOMPARE(m_form->RecvBox[1].Subject, u"?国"_qs);
        QVERIFY(m_form->Timer2->isActive());
        QCOMPARE(m_form->Timer2->interval(), 30);
        QCOMPARE(m_form->ShakeTicks, 0);
    }

    void answerWithoutMail()
    {
        m_form->ComboBoxMail->addItems({u"OLD"_qs});
        m_form->ShakeTicks = 7;
        Page()->Load(TScriptedEngine::WebMailPage(u"PC02#c##WebMailNameEnd#"_qs));
        QCOMPARE(Items(), QStringList{u"PC02"_qs});
        QCOMPARE(m_form->RecvBox.Count, 0);
        QVERIFY(!m_form->Timer2->isActive());
        QCOMPARE(m_form->ShakeTicks, 7);

        // An error page: the list is emptied, nothing received.
        Page()->Load(TScriptedEngine::WebMailPage(u"This site can't be reached"_qs, -1, false));
        QVERIFY(m_errors.isEmpty());
        QVERIFY(Items().isEmpty());
        QCOMPARE(m_form->RecvBox.Count, 0);
    }

    void sameMailTwiceRestartsTheAlert()
    {
        const QString answer = u"#WebMailNameEnd#PC02#c#d#c#s#c#b#s#"_qs;
        Page()->Load(TScriptedEngine::WebMailPage(answer));
        m_form->ShakeTicks = 12;
        Page()->Load(TScriptedEngine::WebMailPage(answer));
        QCOMPARE(m_form->RecvBox.Count, 2);
        QCOMPARE(m_form->RecvBox[0], m_form->RecvBox[1]);
        QCOMPARE(m_form->ShakeTicks, 0);
    }

    void documentOperations_data()
    {
        QTest::addColumn<int>("elements"); // -2: nothing loaded, -1: no form
        QTest::addColumn<bool>("mailSend");
        QTest::addColumn<QStringList>("done");
        QTest::addColumn<QString>("error");
        const QStringList all{u"field 0=PC01"_qs, u"field 1=PC02"_qs, u"field 2=件名"_qs, u"field 3=本文"_qs,
                              u"click MailSend"_qs};
        QTest::newRow("complete page") << 5 << true << all << QString();
        QTest::newRow("exactly four elements") << 4 << true << all << QString();
        QTest::newRow("nothing loaded") << -2 << true << QStringList() << u"メールのページが読み込まれていません."_qs;
        QTest::newRow("no form") << -1 << true << QStringList() << u"メールのページに送信フォームがありません."_qs;
        QTest::newRow("three elements") << 3 << true << all.mid(0, 3)
                                        << u"メールのページのフォームに 4 番目の項目がありません."_qs;
        QTest::newRow("no MailSend") << 5 << false << all.mid(0, 4)
                                     << u"メールのページに送信ボタン MailSend がありません."_qs;
    }
    void documentOperations()
    {
        QFETCH(int, elements);
        QFETCH(bool, mailSend);
        QFETCH(QStringList, done);
        QFETCH(QString, error);
        if (elements > -2)
            Page()->Snapshot = TScriptedEngine::WebMailPage(QString(), elements, mailSend);
        // A send, as one handler: it ends at the failing step.
        Guarded([this] {
            m_form->SetWebMailField(0, m_form->PhoneName);
            m_form->SetWebMailField(1, QStringLiteral("PC02"));
            m_form->SetWebMailField(2, QStringLiteral("件名"));
            m_form->SetWebMailField(3, QStringLiteral("本文"));
            m_form->ClickMailSend();
        });
        QCOMPARE(Page()->PageWrites, done);
        QCOMPARE(m_errors, error.isNull() ? QStringList() : QStringList{error});
    }

    void writesWhatTheCodePageHolds()
    {
        Page()->Snapshot = TScriptedEngine::WebMailPage(QString());
        m_form->SetWebMailField(2, u"10\u301C20 \U0001F600"_qs);
        QCOMPARE(Page()->PageWrites, QStringList{u"field 2=10\uFF5E20 ?"_qs});
    }

    void unreadableTextEndsTheParse()
    {
        m_form->ComboBoxMail->addItems({u"PC02"_qs});
        TDocumentSnapshot page = TScriptedEngine::WebMailPage(QString());
        page.Text.reset();
        Page()->Load(page);
        QCOMPARE(m_errors, QStringList{u"メールのページの文字を読み取れません."_qs});
        QCOMPARE(Items(), QStringList{u"PC02"_qs}); // nothing done before the failing step
    }
};

QTEST_MAIN(TstWebMail)
#include "tst_webmail.moc"
