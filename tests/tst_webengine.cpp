// The real web engine behind the phone's browsers, headless, against a local
// PHP server: navigation and history, the webmail page driven as the phone
// drives it, and a profile that leaves nothing on disk.
#include "ansistring.h"
#include "errors.h"
#include "kurivoapp.h"
#include "phonefixture.h"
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
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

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
    // The class server's own lesson pages, with settings and records of their own.
    TClassServer m_classServer;
    QStringList m_errors;

    // Loads a lesson page into an engine shown at the phone's web screen size
    // and returns what the script gives for it.
    QVariantMap lessonPage(const QString &path, const QString &script)
    {
        QWidget owner;
        TWebEngine engine(&owner);
        engine.View()->setGeometry(0, 0, 281, 393);
        owner.resize(281, 393);
        owner.show();
        QSignalSpy done(&engine, &TBrowserEngine::NavigateComplete);
        engine.Navigate(m_classServer.Url(path));
        if (!done.wait(20000))
            return {};
        return PageScript(&engine, script).toMap();
    }

    // What a script gives in the page's own world.
    static QVariant PageScript(TBrowserEngine *engine, const QString &script)
    {
        QVariant result;
        bool ran = false;
        qobject_cast<QWebEngineView *>(engine->View())
            ->page()
            ->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant &v) {
                result = v;
                ran = true;
            });
        if (!QTest::qWaitFor([&] { return ran; }, 10000))
            return QStringLiteral("no answer from the page");
        return result;
    }
    static QVariant PageScript(TWebBrowser *browser, const QString &script)
    {
        return PageScript(browser->Engine(), script);
    }

private slots:
    void initTestCase()
    {
        SetErrorSink([this](const QString &, const QString &text) { m_errors << text; });
        WinApi().GetComputerName = [] { return QStringLiteral("PC-A"); };
        QVERIFY2(m_server.Start(QStringLiteral(KURIVO_FIXTURES "/webmail-echo")), "php -S did not start");
        QVERIFY2(m_classServer.Start(), "php -S did not start");
    }

    // Sites and the lesson pages see a phone, in the header and in scripts alike;
    // the one-click bill names the handset the request came from.
    void presentsItselfAsAPhone()
    {
        const QString agent = TWebEngine::SharedProfile()->httpUserAgent();
        QVERIFY2(agent.contains(QLatin1String("Mobile")), qPrintable(agent));
        for (const char *desktop : {"X11", "x86_64", "Windows", "Macintosh"})
            QVERIFY2(!agent.contains(QLatin1String(desktop)), qPrintable(agent));
        const QVariantMap page = lessonPage(QStringLiteral("lessons/oneclick/bill.php"), QStringLiteral(R"(
({ agent: navigator.userAgent,
   shown: (document.body.innerText.match(/端末：(.*)/) || [null, null])[1] }))"));
        QCOMPARE(page.value(QStringLiteral("agent")).toString(), agent);
        const QString model = agent.section(u'(', 1).section(u')', 0, 0);
        QVERIFY(!model.isEmpty());
        QCOMPARE(page.value(QStringLiteral("shown")).toString(), model);
    }

    // Every lesson page at the phone's 281 x 393: nothing wider than the
    // screen, and where a page scrolls, a thin bar that leaves the width to the text.
    void lessonPagesFitThePhone_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("oneScreen");
        // The lesson menu shows all its lessons without scrolling.
        QTest::newRow("index.php") << u"index.php"_qs << true;
        for (const char *page : {"lessons/spam/index.php", "lessons/spam/send_spam_mail.php",
                                 "lessons/spam/member.php", "lessons/spam/matome.php", "lessons/oneclick/index.php",
                                 "lessons/oneclick/bill.php", "lessons/oneclick/matome.php",
                                 "lessons/phishing/index.php", "lessons/phishing/login.php",
                                 "lessons/phishing/caught.php", "lessons/privacy/index.php",
                                 "lessons/privacy/posted.php", "lessons/virus/index.php", "lessons/virus/install.php",
                                 "lessons/virus/call.php", "lessons/virus/matome.php", "lessons/chain/index.php",
                                 "lessons/chain/answer.php", "lessons/chain/matome.php", "lessons/chain/prize.php",
                                 "lessons/oneclick/stop.php", "lessons/phishing/matome.php", "lessons/privacy/matome.php",
                                 "lessons/stranger/index.php", "lessons/stranger/chat.php?m=1",
                                 "lessons/stranger/chat.php?m=4", "lessons/stranger/reply.php",
                                 "lessons/stranger/matome.php", "lessons/job/index.php", "lessons/job/dm.php",
                                 "lessons/job/threat.php", "lessons/job/end.php", "lessons/job/matome.php",
                                 "lessons/parcel/index.php", "lessons/parcel/install.php", "lessons/parcel/login.php",
                                 "lessons/parcel/caught.php", "lessons/parcel/matome.php", "lessons/game/index.php",
                                 "lessons/game/stop.php", "lessons/game/code.php", "lessons/game/matome.php",
                                 "lessons/rumor/index.php", "lessons/rumor/check.php", "lessons/rumor/shared.php",
                                 "lessons/rumor/kept.php", "lessons/rumor/matome.php"})
            QTest::newRow(page) << QString::fromLatin1(page) << false;
    }
    void lessonPagesFitThePhone()
    {
        QFETCH(QString, path);
        QFETCH(bool, oneScreen);
        const QVariantMap m = lessonPage(path, QStringLiteral(R"(
(function () {
  var root = document.documentElement, widest = 0;
  var all = document.body.getElementsByTagName('*');
  var lowest = 0;
  for (var i = 0; i < all.length; i++) {
    var r = all[i].getBoundingClientRect();
    widest = Math.max(widest, r.right);
    lowest = Math.max(lowest, r.bottom);
  }
  return { styled: getComputedStyle(document.body).maxWidth, inner: innerWidth, innerHeight: innerHeight,
           client: root.clientWidth,
           scroll: root.scrollWidth, height: root.scrollHeight, widest: widest, lowest: lowest };
})())"));
        QVERIFY2(!m.isEmpty(), "the page did not load");
        QCOMPARE(m.value(QStringLiteral("styled")).toString(), u"281px"_qs); // the lesson pages' own style
        const int inner = m.value(QStringLiteral("inner")).toInt();
        const int client = m.value(QStringLiteral("client")).toInt();
        const bool scrolls = m.value(QStringLiteral("height")).toInt() > m.value(QStringLiteral("innerHeight")).toInt();
        qInfo("%s: inner %d client %d scroll %d widest %.1f height %d lowest %.1f", qPrintable(path), inner, client,
              m.value(QStringLiteral("scroll")).toInt(), m.value(QStringLiteral("widest")).toDouble(),
              m.value(QStringLiteral("height")).toInt(), m.value(QStringLiteral("lowest")).toDouble());
        QCOMPARE(inner, 281);
        if (oneScreen)
            QVERIFY2(!scrolls, "the page needs scrolling");
        QVERIFY2(m.value(QStringLiteral("scroll")).toInt() <= client, "the page scrolls sideways");
        QVERIFY2(m.value(QStringLiteral("widest")).toDouble() <= client + 0.5, "an element reaches past the screen");
        if (scrolls)
            QVERIFY2(inner - client <= 4, qPrintable(QStringLiteral("scroll bar %1 px wide").arg(inner - client)));
        else
            QCOMPARE(client, inner);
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
        // Whether the answer comes into the page in place, without a new document.
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("utf-8 page") << QString() << true;
        QTest::newRow("shift_jis page") << u"?cs=sjis"_qs << false;
        QTest::newRow("policy refuses the page's own connections") << u"?csp=strict"_qs << false;
        QTest::newRow("page with a script") << u"?script=1"_qs << false;
    }
    void phoneDrivesTheWebmailPage()
    {
        QFETCH(QString, query);
        QFETCH(bool, inPlace);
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

        // A mark in the page's window, gone when the answer is a new document.
        QCOMPARE(PageScript(form->WebBrowser2, u"window.kurivoProbe = 'still'"_qs), QVariant(u"still"_qs));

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
        QCOMPARE(QString(mail.Body).remove(u'\r'), body);
        // The form submission turns line breaks into CR LF, in place or not.
        QCOMPARE(PageScript(form->WebBrowser2, u"document.getElementById('received').textContent"_qs),
                 QVariant(u"\"一行目\\r\\n二行目　全角\""_qs));
        QCOMPARE(PageScript(form->WebBrowser2, u"window.kurivoProbe || 'new document'"_qs),
                 QVariant(inPlace ? u"still"_qs : u"new document"_qs));
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    }

    // The class server's own page lets the phone's polls come in place: a
    // poll is then no new document for the PC to build.
    void classServerAnswersInPlace()
    {
        m_errors.clear();
        QTemporaryDir folder;
        auto form = PhoneInService(folder, m_classServer.Url(QStringLiteral("index.php")), SetupTallSkin);
        QVERIFY(form);
        QCOMPARE(PageScript(form->WebBrowser2, u"window.kurivoProbe = 'still'"_qs), QVariant(u"still"_qs));
        for (int poll = 0; poll < 2; ++poll) {
            QVERIFY(PollAnswered(*form));
            QVERIFY(form->WebMailLink->InService());
            QVERIFY(form->ComboBoxMail->findText(form->PhoneName) >= 0);
        }
        QCOMPARE(PageScript(form->WebBrowser2, u"window.kurivoProbe || 'new document'"_qs), QVariant(u"still"_qs));
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    }

    // The webmail page stays for the whole lesson: the pages that answers put
    // in place replace must be free to go, or the phone grows with every
    // poll. The engine itself keeps one or two (seen: the page first loaded
    // and the one replaced last); what it keeps must not grow with the answers.
    void answersInPlaceLetTheOldPagesGo()
    {
        m_errors.clear();
        QTemporaryDir folder;
        auto form = PhoneInService(folder, m_server.Url(QStringLiteral("index.php")), SetupTallSkin);
        QVERIFY(form);
        TWebBrowser *browser = form->WebBrowser2;
        QVERIFY2(PageScript(browser, u"typeof gc"_qs) == u"function"_qs,
                 "the engine needs --js-flags=--expose-gc (CTest gives it)");
        QCOMPARE(PageScript(browser, u"window.kurivoOld = []; 'kept'"_qs), QVariant(u"kept"_qs));
        const auto polls = [&](int count) {
            for (int poll = 0; poll < count; ++poll) {
                PageScript(browser, u"kurivoOld.push(new WeakRef(document.documentElement)); 0"_qs);
                QVERIFY(PollAnswered(*form));
            }
        };
        const auto kept = [&] {
            // A weak reference holds its target until the task that made or read it ends.
            PageScript(browser, u"gc(); 0"_qs);
            return PageScript(browser, u"gc(); kurivoOld.filter(function (r) { return r.deref(); }).length"_qs).toInt();
        };
        polls(2);
        const int afterTwo = kept();
        polls(8);
        // The same window throughout: every answer came in place.
        QCOMPARE(PageScript(browser, u"kurivoOld.length"_qs), QVariant(10));
        QCOMPARE(kept(), afterTwo);
        QVERIFY(afterTwo <= 2);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    }

    // A browser that is never navigated costs the PC no process: the hidden
    // webmail browser gets a renderer only when there is a webmail page.
    void noRendererForABrowserNeverNavigated_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<bool>("webMailPage");
        // The server gives index.php for "/", but the address names no ".php".
        QTest::newRow("home without .php: no webmail page") << QString() << false;
        QTest::newRow("index.php: the webmail page") << u"index.php"_qs << true;
    }
    void noRendererForABrowserNeverNavigated()
    {
        QFETCH(QString, home);
        QFETCH(bool, webMailPage);
        m_errors.clear();
        QTemporaryDir folder;
        QFile urlTxt(folder.filePath(QStringLiteral("url.txt")));
        QVERIFY(urlTxt.open(QIODevice::WriteOnly));
        urlTxt.write(m_server.Url(home).toLatin1() + "\r\n");
        urlTxt.close();
        const QString oldDir = QDir::currentPath();
        QDir::setCurrent(folder.path());
        auto form = std::make_unique<TForm1>(SetupTallSkin, QStringLiteral("メール\u3000"));
        QSignalSpy homeLoaded(form->WebBrowser1, &TWebBrowser::NavigateComplete2);
        form->FormCreate();
        QDir::setCurrent(oldDir);
        // As the program starts it: shown right after start-up.
        form->show();
        const auto renderer = [](TWebBrowser *browser) {
            return qobject_cast<QWebEngineView *>(browser->Engine()->View())->page()->renderProcessPid();
        };

        QVERIFY(homeLoaded.wait(20000));
        QTRY_VERIFY_WITH_TIMEOUT(renderer(form->WebBrowser1) > 0, 10000);
        if (webMailPage) {
            QTRY_VERIFY_WITH_TIMEOUT(form->WebBrowser2->Engine()->Document().Loaded, 20000);
            QVERIFY(renderer(form->WebBrowser2) > 0);
            // A renderer of its own, so a dialog of the home page never holds up the mail.
            QVERIFY(renderer(form->WebBrowser2) != renderer(form->WebBrowser1));
        } else {
            // Past the moment a held first load of the hidden browser would have gone out.
            QTest::qWait(1500);
            QCOMPARE(renderer(form->WebBrowser2), 0);
            QVERIFY(!form->Timer1->isActive());
        }
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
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
    TPrivateHome home;
    PrepareProcess();
    QApplication app(argc, argv);
    SetApplicationTitle(AppTitle);
    TstWebEngine test(home.Path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webengine.moc"
