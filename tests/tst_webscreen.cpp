// The web screen on the real web engine, over small pages of the kinds
// pupils meet: new windows, script dialogs, permissions, files, downloads,
// other schemes and HTTP logins all stay on the phone screen, no other
// window appears, nothing is launched on the PC, and the mail goes on while
// a dialog is up. Keys typed after leaving the web screen never reach the
// parked page.
#include "kurivoapp.h"
#include "phonedialog.h"
#include "errors.h"
#include "phonefixture.h"
#include "phpserver.h"
#include "skins.h"
#include "tform1.h"
#include "tlistbox.h"
#include "tpanel.h"
#include "browserengine.h"
#include "errorscreen.h"
#include "formscale.h"
#include "twebbrowser.h"
#include "webengine.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTcpServer>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

#include <signal.h>
#include <optional>

using namespace keitai;

class TstWebScreen : public QObject
{
    Q_OBJECT

public:
    TstWebScreen(QString marker, QString authLog) : m_launched(std::move(marker)), m_authLog(std::move(authLog)) {}

private:
    QString m_launched; // written by the stand-in desktop launcher
    QString m_authLog;  // one line per request the login page got
    TPhpServer m_server;
    TPhoneTestEnvironment m_phone{QStringLiteral("PC01")};
    QStringList &m_errors = m_phone.Errors;
    QTemporaryDir m_folder;
    std::unique_ptr<TForm1> m_form;

    QWebEngineView *View() { return qobject_cast<QWebEngineView *>(m_form->WebBrowser1->Engine()->View()); }
    QString Page(const QString &name) { return m_server.Url(QStringLiteral("webscreen/") + name); }

    // Runs a script in the page and waits for its value.
    QVariant Js(const QString &script)
    {
        std::optional<QVariant> result;
        View()->page()->runJavaScript(script, [&](const QVariant &v) { result = v; });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
            return QStringLiteral("(no answer)");
        return *result;
    }

    bool Load(const QString &name)
    {
        m_form->WebBrowser1->Navigate(Page(name));
        return QTest::qWaitFor([&] { return m_form->WebBrowser1->LocationURL() == Page(name) && !View()->page()->isLoading(); },
                               20000) &&
               QTest::qWaitFor([&] { return Js(QStringLiteral("document.readyState")).toString() == u"complete"; }, 10000);
    }

    // A press of the mouse on the element, as a pupil clicks it.
    bool Click(const QString &id)
    {
        const QVariantList at = Js(QStringLiteral("(function () { var r = document.getElementById('%1')"
                                                  ".getBoundingClientRect(); return [r.left + r.width / 2, "
                                                  "r.top + r.height / 2]; })()")
                                       .arg(id))
                                    .toList();
        if (at.size() != 2)
            return false;
        QWidget *input = View()->focusProxy();
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(at[0].toInt(), at[1].toInt()));
        return true;
    }

    TPhoneDialog *Dialog(QWidget *screen, int timeout = 10000)
    {
        TPhoneDialog *d = nullptr;
        const bool shown =
            QTest::qWaitFor([&] { return (d = TPhoneDialog::Current(screen)) && d->isVisibleTo(screen); }, timeout);
        return shown ? d : nullptr;
    }

    QStringList OtherWindows()
    {
        QStringList others;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != m_form.get())
                others << QString::fromLatin1(w->metaObject()->className());
        return others;
    }

    // A timed poll, answered by the webmail page, while the web page waits.
    bool PollGoesOut()
    {
        QSignalSpy answered(m_form->WebBrowser2, &TWebBrowser::NavigateComplete2);
        m_form->Timer1Timer();
        return answered.wait(20000);
    }

    // The phone as it looks, for a person to look at (KURIVO_SCREENSHOTS names a folder).
    void SaveScreen(const QString &name)
    {
        const QString folder = qEnvironmentVariable("KURIVO_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        QTest::qWait(300);
        m_form->grab().save(folder + u'/' + name + QStringLiteral(".png"));
    }

    // The screen as the pupil sees it shows the phone's page alone: along its
    // right and bottom edges, where the engine draws its scroll bars, below
    // the title and within the page's margin, every pixel is its white.
    bool NothingOfTheEngineShows(const TErrorScreen *shown)
    {
        QTest::qWait(300);
        const QImage screen = m_form->WebBrowser1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int top = shown->findChild<QWidget *>(QStringLiteral("title"))->geometry().bottom() + 1;
        const int strip = Scaled(m_form->WebBrowser1, 6);
        for (int y = top; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                if ((x >= screen.width() - strip || y >= screen.height() - strip) && screen.pixel(x, y) != qRgb(255, 255, 255)) {
                    qWarning("not the phone page's white at %d, %d", x, y);
                    return false;
                }
        return true;
    }

    QStringList AuthLog()
    {
        QFile f(m_authLog);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_server.Start(QStringLiteral(KURIVO_FIXTURES)), "php -S did not start");
    }

    void init()
    {
        m_errors.clear();
        QFile::remove(m_authLog);
        // The tall phone; the compact one for a person to look at its screens.
        // KURIVO_SCREENSHOTS_SCALE: reduced, as on a small screen.
        const bool compact = qEnvironmentVariable("KURIVO_SCREENSHOTS_SKIN") == u"compact";
        const qreal scale = qEnvironmentVariableIsSet("KURIVO_SCREENSHOTS_SCALE")
                                ? qEnvironmentVariable("KURIVO_SCREENSHOTS_SCALE").toDouble()
                                : 1.0;
        m_form = StartPhone(m_folder, m_server.Url(QStringLiteral("webmail-echo/index.php")),
                            compact ? SetupCompactSkin : SetupTallSkin, QStringLiteral("メール\u3000"), scale);
        QVERIFY(m_form);
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        // The webmail page has loaded: polls can go out.
        QTRY_VERIFY_WITH_TIMEOUT(m_form->WebBrowser2->Engine()->Document().Loaded, 20000);
    }

    void cleanup()
    {
        m_form.reset();
        QVERIFY2(!QFile::exists(m_launched), "something was handed to the desktop");
    }

    void webScreen_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("click");    // element ids clicked in turn; "panel:" types into the URL panel
        QTest::addColumn<QString>("message");  // text the phone's dialog shows; empty: no dialog
        QTest::addColumn<QString>("buttons");  // its soft keys
        QTest::addColumn<QString>("fields");   // typed into its fields, "|" between them
        QTest::addColumn<QString>("answer");   // the soft key pressed
        QTest::addColumn<QString>("title");    // the page's title afterwards
        QTest::addColumn<QString>("location"); // the page on display afterwards
        QTest::addColumn<QString>("mode");

        QTest::newRow("target=_blank link") << "newwindow.html" << "go" << "" << "" << "" << "" << "target"
                                            << "target.html" << "W";
        QTest::newRow("window.open") << "windowopen.html" << "go" << "" << "" << "" << "" << "target"
                                     << "target.html?opened" << "W";
        QTest::newRow("new window to the spam trap") << "spamwindow.html" << "go" << "" << "" << "" << "" << "spam"
                                                     << "send_spam_mail.html" << "NM";
        QTest::newRow("alert") << "alert.html" << "go" << "こんにちは、<b>先生</b>" << "閉じる" << "" << "閉じる"
                               << "after" << "alert.html" << "W";
        QTest::newRow("confirm, yes") << "confirm.html" << "go" << "送信しますか？" << "はい|いいえ" << "" << "はい"
                                      << "yes" << "confirm.html" << "W";
        QTest::newRow("confirm, no") << "confirm.html" << "go" << "送信しますか？" << "はい|いいえ" << "" << "いいえ"
                                     << "no" << "confirm.html" << "W";
        QTest::newRow("prompt, typed") << "prompt.html" << "go" << "名前は？" << "決定|キャンセル" << "はなこ"
                                       << "決定" << "got:はなこ" << "prompt.html" << "W";
        QTest::newRow("prompt, cancelled") << "prompt.html" << "go" << "名前は？" << "決定|キャンセル" << ""
                                           << "キャンセル" << "null" << "prompt.html" << "W";
        QTest::newRow("leave page, leave") << "leave.html" << "go,away" << "このページから移動しますか？"
                                           << "移動する|とどまる" << "" << "移動する" << "target" << "target.html"
                                           << "W";
        QTest::newRow("leave page, stay") << "leave.html" << "go,away" << "このページから移動しますか？"
                                          << "移動する|とどまる" << "" << "とどまる" << "leave" << "leave.html" << "W";
        QTest::newRow("geolocation") << "permission.html" << "geo" << "" << "" << "" << "" << "denied"
                                     << "permission.html" << "W";
        QTest::newRow("camera") << "permission.html" << "camera" << "" << "" << "" << "" << "denied"
                                << "permission.html" << "W";
        QTest::newRow("notification") << "permission.html" << "notification" << "" << "" << "" << "" << "denied"
                                      << "permission.html" << "W";
        QTest::newRow("file field") << "file.html" << "go" << "ファイルを選べません" << "閉じる" << "" << "閉じる"
                                    << "file" << "file.html" << "W";
        QTest::newRow("download") << "download.html" << "go" << "ダウンロードできません" << "閉じる" << "" << "閉じる"
                                  << "download" << "download.html" << "W";
        QTest::newRow("mailto link") << "mailto.html" << "go" << "" << "" << "" << "" << "mailto" << "mailto.html"
                                     << "NM";
        QTest::newRow("tel link") << "tel.html" << "go" << "電話" << "閉じる" << "" << "閉じる" << "tel" << "tel.html"
                                  << "W";
        QTest::newRow("HTTP login") << "auth.php/table/" << "" << "ユーザー名とパスワード" << "ログイン|キャンセル"
                                    << "pupil|secret" << "ログイン" << "welcome" << "auth.php/table/" << "W";
        QTest::newRow("HTTP login cancelled") << "auth.php/cancelled/" << "" << "ユーザー名とパスワード"
                                              << "ログイン|キャンセル" << "" << "キャンセル" << "refused"
                                              << "auth.php/cancelled/" << "W";
        QTest::newRow("local file in the URL panel") << "target.html" << "panel:/etc/hostname" << "開けません"
                                                     << "閉じる" << "" << "閉じる" << "target" << "target.html"
                                                     << "WM";
    }
    void webScreen()
    {
        QFETCH(QString, page);
        QFETCH(QString, click);
        QFETCH(QString, message);
        QFETCH(QString, buttons);
        QFETCH(QString, fields);
        QFETCH(QString, answer);
        QFETCH(QString, title);
        QFETCH(QString, location);
        QFETCH(QString, mode);

        if (page.contains(u"auth.php")) {
            // The page asks for a login at once: no page loads before it.
            m_form->WebBrowser1->Navigate(Page(page));
        } else {
            QVERIFY(Load(page));
        }
        QWidget *screen = m_form->WebBrowser1;
        if (click.startsWith(u"panel:")) {
            m_form->btnNetClick();
            m_form->txtURL->setPlainText(click.mid(6));
            m_form->btnURLClick();
            screen = m_form->pnlURL;
        } else if (!click.isEmpty()) {
            for (const QString &id : click.split(u','))
                QVERIFY(Click(id));
        }

        if (!message.isEmpty()) {
            TPhoneDialog *dialog = Dialog(screen);
            QVERIFY2(dialog, "no dialog on the phone screen");
            QVERIFY2(dialog->Message().contains(message), qPrintable(dialog->Message()));
            QCOMPARE(dialog->Buttons().join(u'|'), buttons);
            // Inside the phone screen, and the program goes on meanwhile.
            QVERIFY(m_form->rect().contains(QRect(dialog->mapTo(m_form.get(), QPoint()), dialog->size())));
            QCOMPARE(OtherWindows(), QStringList());
            QVERIFY2(PollGoesOut(), "no poll went out while the dialog was up");
            if (!fields.isEmpty()) {
                const QStringList texts = fields.split(u'|');
                for (int i = 0; i < texts.size(); ++i) {
                    QVERIFY(dialog->Field(i));
                    dialog->Field(i)->setText(texts[i]);
                }
            }
            QVERIFY(dialog->Button(answer));
            QTest::mouseClick(dialog->Button(answer), Qt::LeftButton);
        }

        QTRY_COMPARE_WITH_TIMEOUT(View()->title(), title, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_form->ScreenMode, mode, 10000);
        QCOMPARE(m_form->WebBrowser1->LocationURL(), Page(location));
        QCOMPARE(OtherWindows(), QStringList());
        QTest::qWait(300); // a dialog or a launch that would come late
        QCOMPARE(OtherWindows(), QStringList());
        if (message.isEmpty() || page.contains(u"auth.php"))
            QVERIFY(!TPhoneDialog::Current(screen));
        QVERIFY(m_errors.isEmpty());
    }

    // Dialogs of one screen are shown oldest first, one at a time.
    void dialogsShownInTurn()
    {
        QWidget *screen = m_form->WebBrowser1;
        QStringList answered;
        for (const QString &title : {u"first"_qs, u"second"_qs, u"third"_qs})
            TPhoneDialog::Open(screen, {title, QString(), {}, QStringLiteral("閉じる"), QString()},
                               [&answered, title](bool, const QStringList &) { answered << title; });
        for (const QString &title : {u"first"_qs, u"second"_qs, u"third"_qs}) {
            TPhoneDialog *shown = Dialog(screen);
            QVERIFY(shown);
            QCOMPARE(shown->Title(), title);
            shown->Answer(true);
        }
        QCOMPARE(answered, (QStringList{u"first"_qs, u"second"_qs, u"third"_qs}));
    }

    void dialogLoopStopped()
    {
        QVERIFY(Load(QStringLiteral("dialogloop.html")));
        QVERIFY(Click(QStringLiteral("go")));
        TPhoneDialog *first = Dialog(m_form->WebBrowser1);
        QVERIFY(first);
        QCOMPARE(first->Buttons(), QStringList{u"閉じる"_qs});
        QTest::mouseClick(first->Button(QStringLiteral("閉じる")), Qt::LeftButton);
        // Asked again at once: the phone offers to stop the page's dialogs.
        TPhoneDialog *second = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (second = Dialog(m_form->WebBrowser1)) && second != first; }, 10000));
        QVERIFY2(second->Message().contains(u"まだまだ 1"_qs), qPrintable(second->Message()));
        QCOMPARE(second->Buttons(), (QStringList{u"閉じる"_qs, u"このページのダイアログを止める"_qs}));
        SaveScreen(QStringLiteral("dialog-stop"));
        QTest::mouseClick(second->Button(QStringLiteral("このページのダイアログを止める")), Qt::LeftButton);
        // The rest of the loop is answered unseen, and the page goes on.
        QTRY_COMPARE_WITH_TIMEOUT(View()->title(), u"done"_qs, 20000);
        QVERIFY(!TPhoneDialog::Current(m_form->WebBrowser1));
        QVERIFY(PollGoesOut());
    }

    void leavingKeyEndsDialogs_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("mode");
        QTest::newRow("←") << "left" << "W";
        QTest::newRow("→") << "right" << "W";
        QTest::newRow("i-net") << "net" << "WM";
        QTest::newRow("Mail") << "mail" << "M";
        QTest::newRow("centre") << "centre" << "W";
    }
    void leavingKeyEndsDialogs()
    {
        QFETCH(QString, key);
        QFETCH(QString, mode);
        if (key == u"right") {
            // The loop's page with a later one, to go forward to.
            QVERIFY(Load(QStringLiteral("dialogloop.html")));
            QVERIFY(Load(QStringLiteral("target.html")));
            m_form->btnLeftClick();
            QTRY_COMPARE_WITH_TIMEOUT(View()->title(), u"loop"_qs, 20000);
        } else {
            QVERIFY(Load(QStringLiteral("target.html")));
            QVERIFY(Load(QStringLiteral("dialogloop.html")));
        }
        QVERIFY(Click(QStringLiteral("go")));
        QVERIFY(Dialog(m_form->WebBrowser1));
        if (key == u"left")
            m_form->btnLeftClick();
        else if (key == u"right")
            m_form->btnRightClick();
        else if (key == u"net")
            m_form->btnNetClick();
        else if (key == u"mail")
            m_form->btnMailClick();
        else
            m_form->btnCenterClick();
        QCOMPARE(m_form->ScreenMode, mode);
        // The page raises no more, out of sight or not, and the next page
        // shows none of its dialogs.
        QTRY_VERIFY_WITH_TIMEOUT(View()->title() == u"done"_qs || View()->title() != u"loop"_qs, 20000);
        QTest::qWait(500);
        QVERIFY(!TPhoneDialog::Current(m_form->WebBrowser1));
        if (key == u"left" || key == u"right")
            QTRY_COMPARE_WITH_TIMEOUT(m_form->WebBrowser1->LocationURL(), Page(QStringLiteral("target.html")), 20000);
        QVERIFY(!TPhoneDialog::Current(m_form->WebBrowser1));
        QVERIFY(PollGoesOut());
        QVERIFY(m_errors.isEmpty());
    }

    // The page moves on by itself; "移動する" carries out its navigation.
    void leaveAskedForTheNavigationOfThePage()
    {
        QVERIFY(Load(QStringLiteral("leavescript.html")));
        QVERIFY(Click(QStringLiteral("go")));
        TPhoneDialog *ask = Dialog(m_form->WebBrowser1);
        QVERIFY(ask);
        QCOMPARE(ask->Buttons(), (QStringList{u"移動する"_qs, u"とどまる"_qs}));
        QTest::mouseClick(ask->Button(QStringLiteral("移動する")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_form->WebBrowser1->LocationURL(), Page(QStringLiteral("target.html?by-script")), 20000);
        QVERIFY(!TPhoneDialog::Current(m_form->WebBrowser1));
    }

    // Frames and navigations to addresses not followed go quietly.
    void refusedFramesAreQuiet()
    {
        m_form->WebBrowser1->Navigate(Page(QStringLiteral("frames.html")));
        QTRY_COMPARE_WITH_TIMEOUT(View()->title(), u"done"_qs, 20000);
        QVERIFY(!TPhoneDialog::Current(m_form->WebBrowser1));
        QCOMPARE(m_form->ScreenMode, u"W"_qs);
        QCOMPARE(OtherWindows(), QStringList());
        QVERIFY(m_errors.isEmpty());
    }

    void crashedPageShowsAPhonePage()
    {
        QVERIFY(Load(QStringLiteral("target.html")));
        QVERIFY(Load(QStringLiteral("wide.html")));
        const qint64 renderer = View()->page()->renderProcessPid();
        QVERIFY(renderer > 0);
        ::kill(pid_t(renderer), SIGKILL);
        TErrorScreen *shown = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (shown = TErrorScreen::Current(m_form->WebBrowser1)); }, 20000));
        QCOMPARE(shown->Title(), u"ページを表示できませんでした"_qs);
        QVERIFY(shown->isVisible());
        QVERIFY(NothingOfTheEngineShows(shown));
        SaveScreen(QStringLiteral("crashed"));
        m_form->btnLeftClick();
        QTRY_COMPARE_WITH_TIMEOUT(View()->title(), u"target"_qs, 20000);
        QVERIFY(!TErrorScreen::Current(m_form->WebBrowser1));
    }

    void failedLoadsShowPhonePages_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("title");
        QTest::newRow("server unreachable") << "closed" << "サーバーにつながりません";
        QTest::newRow("name not found") << "http://nothere.test/index.php" << "サーバーが見つかりません";
        QTest::newRow("refused address") << "http://127.0.0.1:6000/" << "このアドレスは開けません";
        QTest::newRow("404 of the class server") << "missing" << "ページが見つかりません";
    }
    void failedLoadsShowPhonePages()
    {
        QFETCH(QString, address);
        QFETCH(QString, title);
        QTcpServer closed;
        if (address == u"closed") {
            // A port nobody listens on: a server that is not running.
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            address = QStringLiteral("http://127.0.0.1:%1/index.php").arg(closed.serverPort());
            closed.close();
        } else if (address == u"missing") {
            address = Page(QStringLiteral("missing.html"));
        }
        // Over a page wider and longer than the screen, whose scroll bars
        // must not show through.
        QVERIFY(Load(QStringLiteral("wide.html")));
        m_form->WebBrowser1->Navigate(address);
        TErrorScreen *shown = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (shown = TErrorScreen::Current(m_form->WebBrowser1)); }, 20000));
        QCOMPARE(shown->Title(), title);
        // Drawn over the whole screen, inside the phone.
        QCOMPARE(shown->geometry(), m_form->WebBrowser1->rect());
        QVERIFY(shown->isVisible());
        QVERIFY(NothingOfTheEngineShows(shown));
        SaveScreen(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
        QCOMPARE(OtherWindows(), QStringList());
        // ← shows the page that was there.
        m_form->btnLeftClick();
        QTRY_VERIFY_WITH_TIMEOUT(!TErrorScreen::Current(m_form->WebBrowser1), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_form->WebBrowser1->LocationURL(), Page(QStringLiteral("wide.html")), 20000);
        QCOMPARE(View()->title(), u"wide"_qs);
        QVERIFY(m_errors.isEmpty());
    }

    void timeOutWorded()
    {
        // ERR_TIMED_OUT and ERR_CONNECTION_TIMED_OUT; a stopped load shows nothing.
        QCOMPARE(ProblemOfLoad(QWebEngineLoadingInfo::ConnectionErrorDomain, -7).Title, u"時間切れです"_qs);
        QCOMPARE(ProblemOfLoad(QWebEngineLoadingInfo::ConnectionErrorDomain, -118).Title, u"時間切れです"_qs);
        QVERIFY(ProblemOfLoad(QWebEngineLoadingInfo::ConnectionErrorDomain, -3).Title.isEmpty());
        QVERIFY(ProblemOfLoad(QWebEngineLoadingInfo::HttpStatusCodeDomain, 401).Title.isEmpty());
        TErrorScreen::Show(m_form->WebBrowser1, ProblemOfLoad(QWebEngineLoadingInfo::ConnectionErrorDomain, -118),
                           Page(QStringLiteral("slow.php")));
        SaveScreen(QStringLiteral("time-out"));
        TErrorScreen::Hide(m_form->WebBrowser1);
    }

    void backLeavesAPushStateFlood()
    {
        QVERIFY(Load(QStringLiteral("target.html")));
        m_form->WebBrowser1->Navigate(Page(QStringLiteral("flood.html")));
        QTRY_VERIFY_WITH_TIMEOUT(m_form->WebBrowser1->LocationURL().contains(u"later="_qs), 20000);
        for (int press = 0; press < 2 && View()->title() != u"target"; ++press) {
            m_form->btnLeftClick();
            QTest::qWait(1500);
        }
        QCOMPARE(View()->title(), u"target"_qs);
        QCOMPARE(m_form->WebBrowser1->LocationURL(), Page(QStringLiteral("target.html")));
    }

    void noWindowWithoutAClick()
    {
        QVERIFY(Load(QStringLiteral("popup.html")));
        QTest::qWait(1500);
        QCOMPARE(m_form->WebBrowser1->LocationURL(), Page(QStringLiteral("popup.html")));
        QCOMPARE(OtherWindows(), QStringList());
    }

    // The trap as soon as the address is known, while a frame still loads.
    void spamTrapBeforeTheLoad()
    {
        QSignalSpy complete(m_form->WebBrowser1, &TWebBrowser::NavigateComplete2);
        m_form->WebBrowser1->Navigate(Page(QStringLiteral("spamslow.php?send_spam_mail")));
        QTRY_COMPARE_WITH_TIMEOUT(m_form->ScreenMode, u"NM"_qs, 5000);
        QCOMPARE(m_form->ComboBoxMail->currentText(), u"spam_Mail"_qs);
        QCOMPARE(complete.count(), 0);
        QVERIFY(View()->page()->isLoading());
    }

    void loginRealmAsSent()
    {
        m_form->WebBrowser1->Navigate(Page(QStringLiteral("auth.php/utf8/")));
        TPhoneDialog *dialog = Dialog(m_form->WebBrowser1);
        QVERIFY(dialog);
        QVERIFY2(dialog->Message().contains(u"（教室のページ）"_qs), qPrintable(dialog->Message()));
        dialog->Answer(false);
    }

    void clipboardKeptFromPages()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("the PC's own"));
        QVERIFY(Load(QStringLiteral("copy.html")));
        QVERIFY(Click(QStringLiteral("go")));
        QTRY_VERIFY_WITH_TIMEOUT(View()->title().startsWith(u"copy:"_qs), 10000);
        QTest::qWait(500);
        QCOMPARE(clipboard->text(), u"the PC's own"_qs);
        // Nor is the PC's clipboard pasted into the page.
        QVERIFY(Click(QStringLiteral("field")));
        QTest::keyClick(View()->focusProxy(), Qt::Key_V, Qt::ControlModifier);
        QTest::qWait(500);
        QCOMPARE(Js(QStringLiteral("document.getElementById('field').value")).toString(), QString());
        QVERIFY(!View()->title().startsWith(u"pasted"_qs));
        QCOMPARE(clipboard->text(), u"the PC's own"_qs);
    }

    void dropIgnored()
    {
        QVERIFY(Load(QStringLiteral("drop.html")));
        QWidget *input = View()->focusProxy();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/etc/passwd"))});
        data.setText(QStringLiteral("/etc/passwd"));
        const QPoint at(50, 50);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(input, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(input, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(input, &drop);
        QTest::qWait(1000);
        QCOMPARE(View()->title(), u"drop"_qs);
        QVERIFY(!drop.isAccepted());
    }

    // The i-net key leaves a refusing URL panel, which says why only once.
    void urlPanelLeftAfterARefusal()
    {
        QVERIFY(Load(QStringLiteral("target.html")));
        const QString home = m_form->HomeURL;
        m_form->btnNetClick();
        m_form->txtURL->setPlainText(QStringLiteral("file:///etc/passwd"));
        m_form->btnNetClick();
        QCOMPARE(m_form->ScreenMode, u"WM"_qs);
        TPhoneDialog *refusal = Dialog(m_form->pnlURL);
        QVERIFY(refusal);
        m_form->btnNetClick();
        QCOMPARE(m_form->ScreenMode, u"W"_qs);
        QVERIFY(!TPhoneDialog::Current(m_form->pnlURL));
        QCOMPARE(m_form->HomeURL, home);
        QCOMPARE(m_form->WebBrowser1->LocationURL(), Page(QStringLiteral("target.html")));
        QVERIFY(m_errors.isEmpty());
    }

    void newWindowJoinsTheHistory()
    {
        QVERIFY(Load(QStringLiteral("newwindow.html")));
        QVERIFY(Click(QStringLiteral("go")));
        QTRY_COMPARE_WITH_TIMEOUT(m_form->WebBrowser1->LocationURL(), Page(QStringLiteral("target.html")), 20000);
        m_form->btnLeftClick();
        QTRY_COMPARE_WITH_TIMEOUT(m_form->WebBrowser1->LocationURL(), Page(QStringLiteral("newwindow.html")), 20000);
    }

    void mailtoFillsTheComposer()
    {
        QVERIFY(Load(QStringLiteral("mailto.html")));
        QVERIFY(Click(QStringLiteral("go")));
        QTRY_COMPARE_WITH_TIMEOUT(m_form->ScreenMode, u"NM"_qs, 10000);
        QCOMPARE(m_form->ComboBoxMail->currentText(), u"PC02"_qs);
        QCOMPARE(m_form->txtNewSubject->text(), u"宿題"_qs);
        QCOMPARE(m_form->WebBrowser1->x(), 500);
    }

    void loginIsAskedNotGuessed_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<bool>("askedAgain");
        // The page is asked for again without a login, as any first request,
        // and the typed login answers the server's question once.
        QTest::newRow("right") << "secret" << QStringList{u"(none)"_qs, u"(none)"_qs, u"pupil:ok"_qs} << false;
        QTest::newRow("wrong") << "wrong" << QStringList{u"(none)"_qs, u"(none)"_qs, u"pupil:bad"_qs} << true;
    }
    void loginIsAskedNotGuessed()
    {
        QFETCH(QString, password);
        QFETCH(QStringList, requests);
        QFETCH(bool, askedAgain);
        // A protection space per row: the engine keeps a login for the whole run.
        m_form->WebBrowser1->Navigate(Page(QStringLiteral("auth.php/%1/").arg(QString::fromLatin1(QTest::currentDataTag()))));
        TPhoneDialog *dialog = Dialog(m_form->WebBrowser1);
        QVERIFY(dialog);
        QCOMPARE(dialog->Field(1)->echoMode(), QLineEdit::Password);
        // Nothing was sent on the pupil's behalf before the question.
        QCOMPARE(AuthLog(), QStringList{u"(none)"_qs});
        dialog->Field(0)->setText(QStringLiteral("pupil"));
        dialog->Field(1)->setText(password);
        QTest::mouseClick(dialog->Button(QStringLiteral("ログイン")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(AuthLog(), requests, 20000);
        if (askedAgain) {
            TPhoneDialog *again = Dialog(m_form->WebBrowser1);
            QVERIFY(again);
            QVERIFY(again->Message().contains(u"違います"_qs));
        }
        QTest::qWait(1000); // no retries of their own
        QCOMPARE(AuthLog(), requests);
    }

    void parkedPageDialogWaits()
    {
        // The page alerts after the pupil has gone to the mail menu.
        QVERIFY(Load(QStringLiteral("later.html")));
        QVERIFY(Click(QStringLiteral("go")));
        m_form->btnMailClick();
        TPhoneDialog *dialog = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (dialog = TPhoneDialog::Current(m_form->WebBrowser1)); }, 10000));
        // Out of sight with the parked browser; the menu keeps the keys and
        // the mail goes on.
        QVERIFY(!TPhoneDialog::OnDisplay(dialog));
        QVERIFY(PollGoesOut());
        QCOMPARE(QApplication::focusWidget(), m_form->ListBox1);
        QCOMPARE(View()->title(), u"later"_qs);
        // Back on the web screen it is there, and takes the keys.
        m_form->btnNetClick();
        QCOMPARE(m_form->ScreenMode, u"W"_qs);
        QVERIFY(TPhoneDialog::OnDisplay(dialog));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isAncestorOf(QApplication::focusWidget()), 5000);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(View()->title(), u"after"_qs, 10000);
    }

    void webmailPageDialogsAnsweredAtOnce()
    {
        // Nobody sees the webmail page: its dialogs get their default answer.
        // The phone's own scripts, run in the page's world there, leave
        // nothing in it.
        auto *view = qobject_cast<QWebEngineView *>(m_form->WebBrowser2->Engine()->View());
        std::optional<QVariant> result;
        view->page()->runJavaScript(
            QStringLiteral("alert('a'); [confirm('b'), prompt('c', 'd'), prompt('e'), "
                           "Object.getOwnPropertyNames(window).filter(function (k) { return /kurivo/i.test(k); }).join()]"),
            [&](const QVariant &v) { result = v; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
        QCOMPARE(result->toList(), (QVariantList{true, u"d"_qs, QString(), QString()}));
        QVERIFY(!TPhoneDialog::Current(m_form->WebBrowser2));
        QCOMPARE(OtherWindows(), QStringList());
    }

    void parkedPageGetsNoKeys()
    {
        QVERIFY(Load(QStringLiteral("typing.html")));
        QVERIFY(Click(QStringLiteral("field")));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
        QTRY_COMPARE_WITH_TIMEOUT(Js(QStringLiteral("document.getElementById('field').value")).toString(), u"ab"_qs,
                                  10000);

        // Typed on the mail menu, wherever the focus is.
        m_form->btnMailClick();
        QTest::qWait(300);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClicks(focus, QStringLiteral("xyz"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::qWait(1000);

        // Back on the web screen: the field as it was, the form not submitted.
        while (m_form->ScreenMode != u"W")
            m_form->btnNetClick();
        QCOMPARE(Js(QStringLiteral("document.getElementById('field').value")).toString(), u"ab"_qs);
        QCOMPARE(m_form->WebBrowser1->LocationURL(), Page(QStringLiteral("typing.html")));
        QCOMPARE(focus, m_form->ListBox1); // the keys went to the menu
        QTRY_VERIFY_WITH_TIMEOUT(View()->isAncestorOf(QApplication::focusWidget()), 10000);
    }
};

int main(int argc, char **argv)
{
    // A home of its own, and a desktop launcher that only leaves a mark.
    TPrivateHome home;
    QTemporaryDir bin;
    const QString marker = bin.filePath(QStringLiteral("launched"));
    for (const char *launcher : {"xdg-open", "gio", "gnome-open", "kde-open", "kde-open5", "exo-open"}) {
        QFile script(bin.filePath(QString::fromLatin1(launcher)));
        if (!script.open(QIODevice::WriteOnly))
            return 1;
        script.write("#!/bin/sh\necho \"$0 $*\" >> '" + marker.toLocal8Bit() + "'\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    qputenv("PATH", bin.path().toLocal8Bit() + ':' + qgetenv("PATH"));
    const QString authLog = bin.filePath(QStringLiteral("auth.log"));
    qputenv("KURIVO_AUTH_LOG", authLog.toLocal8Bit());
    // No name is looked up anywhere: one that is not found, without asking.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --host-resolver-rules=\"MAP nothere.test ~NOTFOUND\"");
    PrepareProcess();
    QApplication app(argc, argv);
    SetApplicationTitle(AppTitle);
    TstWebScreen test(marker, authLog);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webscreen.moc"
