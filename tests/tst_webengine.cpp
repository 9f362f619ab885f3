// The real web engine behind the phone's browsers, headless, against a local
// PHP server: navigation and history, the webmail page driven as the phone
// drives it, and a profile that leaves nothing on disk.
#include "ansistring.h"
#include "errors.h"
#include "kurivoapp.h"
#include "phpserver.h"
#include "skins.h"
#include "tform1.h"
#include "twebbrowser.h"
#include "webengine.h"
#include "winapi.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>

#include <memory>

using namespace keitai;

class TstWebEngine : public QObject
{
    Q_OBJECT

public:
    explicit TstWebEngine(QString home) : m_home(std::move(home)) {}

private:
    QString m_home;
    TPhpServer m_server;
    QStringList m_errors;

private slots:
    void initTestCase()
    {
        SetErrorSink([this](const QString &, const QString &text) { m_errors << text; });
        WinApi().GetComputerName = [] { return QStringLiteral("PC-A"); };
        QVERIFY2(m_server.Start(QStringLiteral(KURIVO_FIXTURES "/webmail-echo")), "php -S did not start");
    }

    void profileIsOffTheRecord()
    {
        QWebEngineProfile *profile = TWebEngine::SharedProfile();
        QVERIFY(profile->isOffTheRecord());
        QCOMPARE(profile->httpCacheType(), QWebEngineProfile::MemoryHttpCache);
        QCOMPARE(profile->persistentCookiesPolicy(), QWebEngineProfile::NoPersistentCookies);
    }

    void navigationAndHistory()
    {
        TWebBrowser browser;
        QSignalSpy done(&browser, &TWebBrowser::NavigateComplete2);
        QVERIFY_THROWS_EXCEPTION(EKurivoError, browser.GoBack());
        QVERIFY_THROWS_EXCEPTION(EKurivoError, browser.GoForward());

        browser.Navigate(m_server.Url(QStringLiteral("index.php")));
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 20000);
        browser.Navigate(m_server.Url(QStringLiteral("second.php")));
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, 20000);
        QCOMPARE(browser.LocationURL(), m_server.Url(QStringLiteral("second.php")));

        browser.GoBack();
        QTRY_COMPARE_WITH_TIMEOUT(browser.LocationURL(), m_server.Url(QStringLiteral("index.php")), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 3, 20000); // a history move completes too
        QVERIFY_THROWS_EXCEPTION(EKurivoError, browser.GoBack());
        browser.GoForward();
        QTRY_COMPARE_WITH_TIMEOUT(browser.LocationURL(), m_server.Url(QStringLiteral("second.php")), 20000);
    }

    void phoneDrivesTheWebmailPage_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("utf-8 page") << QString();
        QTest::newRow("shift_jis page") << u"?cs=sjis"_qs;
    }
    void phoneDrivesTheWebmailPage()
    {
        QFETCH(QString, query);
        m_errors.clear();
        QTemporaryDir folder;
        QFile urlTxt(folder.filePath(QStringLiteral("url.txt")));
        QVERIFY(urlTxt.open(QIODevice::WriteOnly));
        urlTxt.write(m_server.Url(QStringLiteral("index.php") + query).toLatin1() + "\r\n");
        urlTxt.close();
        const QString oldDir = QDir::currentPath();
        QDir::setCurrent(folder.path());
        auto form = std::make_unique<TForm1>(SetupTallSkin, QStringLiteral("メール\u3000"));
        form->FormCreate();
        QDir::setCurrent(oldDir);

        // The first answer is the page start-up loads: two phones, no mail.
        QTRY_COMPARE_WITH_TIMEOUT(form->ComboBoxMail->count(), 2, 20000);
        QCOMPARE(form->ComboBoxMail->itemText(0), u"PC-A"_qs);
        QCOMPARE(form->ComboBoxMail->itemText(1), u"PC-B"_qs);
        QCOMPARE(form->RecvBox.Count, 0);

        // A send, as the phone makes it: elements by position, then "MailSend"
        // (the page spells its id in lower case).
        const QString subject = u"件名〜テスト #1 ＜重要＞ <b>"_qs;
        const QString body = u"一行目\n二行目　全角"_qs;
        form->SetWebMailField(0, form->PhoneName);
        form->SetWebMailField(1, QStringLiteral("PC-B"));
        form->SetWebMailField(2, subject);
        form->SetWebMailField(3, body);
        form->ClickMailSend();

        QTRY_COMPARE_WITH_TIMEOUT(form->RecvBox.Count, 1, 20000);
        const TMailRec &mail = form->RecvBox[0];
        QCOMPARE(mail.Address, u"PC-A"_qs);
        QCOMPARE(mail.Date, u"2026/12/21 10:00:00"_qs);
        QCOMPARE(mail.Subject, AnsiRoundTrip(subject));
        // The form submission turns line breaks into CR LF; the lines arrive whole.
        QCOMPARE(QString(mail.Body).remove(u'\r'), body);
        QVERIFY(m_errors.isEmpty());
    }

    void nothingWrittenUnderHome()
    {
        QStringList written;
        QDirIterator it(m_home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            written << it.next();
        QCOMPARE(written, QStringList());
    }
};

int main(int argc, char **argv)
{
    // A home of its own, to see what the engine would leave in a user's home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    for (const char *v : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        qunsetenv(v);
    PrepareProcess();
    QApplication app(argc, argv);
    SetApplicationTitle(AppTitle);
    TstWebEngine test(home.path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webengine.moc"
