// The webmail page in a real browser engine, driven the way the phone drives
// it: fields by position, the "MailSend" member clicked, the answer read as the
// document element's innerText and cut by the phone's own parse.

#include "ansistring.h"
#include "answerparse.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>
#include <unistd.h>
#include <unicode/uchar.h>

namespace {

// Every default-ignorable and format code point, as ICU knows them.
QList<char32_t> Invisibles()
{
    QList<char32_t> cps;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Neither property covers the other: U+3164 is ignorable but counts as a letter, while
        // U+0600 is a format character that is not ignorable.
        if (u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || u_charType(UChar32(c)) == U_FORMAT_CHAR)
            cps << c;
    }
    return cps;
}

// Makes a JavaScript string literal by letting the JSON writer do the quoting. A JSON document
// needs an array or object at the top, so the string goes into an array and the brackets are cut
// off: ab becomes ["ab"], 6 bytes, of which the middle 4 are "ab" with its quotes. Quotes,
// backslashes and line breaks inside come out escaped.
QString jsString(const QString &s)
{
    const QByteArray json = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

} // namespace

// One server, one database and two views serve all the tests, sender_ speaking as PC10 and
// receiver_ as PC2. State carries over from test to test in the order of declaration: phones stay
// registered, mails stay stored, and each view keeps the page of its last answer with the
// acknowledgement in it. A new or moved test must therefore leave receiver_ in a state that the
// next one can count from.
class WebmailEngineTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QString settingsFile_;
    QProcess server_;
    quint16 port_ = 0;
    // Declared before the views so that it is destroyed after them, even when cleanupTestCase has
    // not reset them.
    std::unique_ptr<QWebEngineProfile> profile_;
    std::unique_ptr<QWebEngineView> sender_, receiver_;

    QUrl webmailUrl() const
    {
        // The phone derives the webmail page from the home address.
        QString home = QStringLiteral("http://127.0.0.1:%1/index.php").arg(port_);
        return QUrl(home.replace(QStringLiteral("index.php"), QStringLiteral("webmail/webmail.php")));
    }

    // Runs a script and waits for its value, since runJavaScript returns at once and hands the
    // result to a callback later. After 10 s without one, a warning is printed and the invalid
    // QVariant is returned, which callers see as an empty string.
    QVariant js(QWebEngineView &view, const QString &script)
    {
        QVariant result;
        bool done = false;
        view.page()->runJavaScript(script, [&](const QVariant &v) { result = v; done = true; });
        if (!QTest::qWaitFor([&] { return done; }, 10000)) {
            qWarning("script did not finish: %s", qPrintable(script));
        }
        return result;
    }

    bool waitForLoad(QWebEngineView &view, const std::function<void()> &start)
    {
        // The spy is set up before start() so that a load finishing early is not missed.
        QSignalSpy spy(view.page(), &QWebEnginePage::loadFinished);
        start();
        // wait() reports only signals that come while it waits; the second test accepts one that
        // was already recorded during start().
        if (!spy.wait(20000) && spy.isEmpty()) {
            return false;
        }
        // The signal's argument tells whether the load succeeded, so a page that failed to load
        // also gives false.
        return spy.first().first().toBool();
    }

    // The phone's request: element 0 always, 1 to 3 only for a send, then the click.
    bool request(QWebEngineView &view, const QStringList &fields)
    {
        QString script = QStringLiteral("(function(){var f=document.forms[0];");
        for (int i = 0; i < fields.size(); ++i) {
            // The position in the list is the position in the form: one field makes a poll, four
            // make a send, and a fifth overwrites the hidden acknowledgement, which otherwise goes
            // back as the page set it. The text is filled in by the last arg(), so a %1 inside it
            // is not taken for a placeholder.
            script += QStringLiteral("f.elements[%1].value=%2;").arg(i).arg(jsString(fields[i]));
        }
        // The click submits the form, and the page that comes back is the load waited for.
        script += QStringLiteral("document.all.MailSend.click();})()");
        return waitForLoad(view, [&] { view.page()->runJavaScript(script); });
    }

    // What the phone reads after a load, checked to pass code page 932 unharmed.
    QString phoneText(QWebEngineView &view)
    {
        // innerText follows the rendered layout, line breaks included, so it also tests how the
        // page's markup and styles present the mail.
        const QString text = js(view, QStringLiteral("document.documentElement.innerText")).toString();
        const QString back = keitai::AnsiRoundTrip(text);
        if (back != text) {
            qWarning("text changed by code page 932: %s", qPrintable(text));
        }
        // An empty string stands for a text that the code page would have altered; callers that
        // look for markers or mails in it then fail.
        return back == text ? back : QString();
    }

    // Reads the database through a PHP script and not through the page, so that what the phone
    // shows can be compared with an independent account. If php fails or prints no JSON object,
    // the result is an empty object and the comparisons fail.
    QJsonObject stored(const QString &phone)
    {
        QProcess dump;
        dump.start(QStringLiteral(KURIVO_PHP),
                   {QStringLiteral(KURIVO_TEST_SUPPORT "/dump_store.php"), settingsFile_, phone});
        dump.waitForFinished(20000);
        return QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    }

    static QString shownDate(qint64 secs)
    {
        // The zone matches the timezone line in settings.ini, so the result does not hang on the
        // test machine's clock settings: 0 gives 1970/01/01 09:00:00.
        return QDateTime::fromSecsSinceEpoch(secs, QTimeZone("Asia/Tokyo"))
            .toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        settingsFile_ = dir_.filePath(QStringLiteral("settings.ini"));
        QFile ini(settingsFile_);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Both views come from this one PC: names are not bound to it.
        ini.write(QStringLiteral("dsn = \"sqlite:%1\"\ntimezone = \"Asia/Tokyo\"\nbind_sender = Off\n"
                                 "max_subject_length = 200000\nmax_body_length = 200000\nmax_sends_per_minute = 100\n")
                      .arg(dir_.filePath(QStringLiteral("class.sqlite"))).toUtf8());
        // Closing writes the buffered lines out before php reads the file.
        ini.close();

        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port_ = probe.serverPort();
        // The port has to be released before php can bind it.
        probe.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KURIVO_SETTINGS"), settingsFile_);
        // With this variable set, php would fork several workers; without it a single process
        // answers the requests one after another.
        env.remove(QStringLiteral("PHP_CLI_SERVER_WORKERS"));
        server_.setProcessEnvironment(env);
        server_.setStandardOutputFile(dir_.filePath(QStringLiteral("server.log")));
        // Appending keeps the error stream from emptying the log that the output stream shares.
        server_.setStandardErrorFile(dir_.filePath(QStringLiteral("server.log")), QIODevice::Append);
        server_.start(QStringLiteral(KURIVO_PHP),
                      {QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1").arg(port_), QStringLiteral("-t"),
                       QStringLiteral(KURIVO_SERVER_DIR "/public"), QStringLiteral(KURIVO_SERVER_DIR "/router.php")});
        QVERIFY(server_.waitForStarted());
        // waitForStarted tells only that the process runs; the pages can be loaded once the port
        // accepts connections.
        QVERIFY(QTest::qWaitFor([this] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port_);
            return s.waitForConnected(200);
        }, 10000));

        profile_ = std::make_unique<QWebEngineProfile>(); // off the record
        for (auto *view : {&sender_, &receiver_}) {
            *view = std::make_unique<QWebEngineView>();
            (*view)->setPage(new QWebEnginePage(profile_.get(), view->get()));
            (*view)->resize(240, 320);
            (*view)->show();
            QVERIFY(waitForLoad(**view, [&] { (*view)->load(webmailUrl()); }));
        }
        // The page loaded at start-up, before the phone has said its name.
        const QString first = phoneText(*receiver_);
        // Addresses stand before this marker, so an answer that begins with it names no phones.
        QVERIFY2(first.startsWith(QStringLiteral("#WebMailNameEnd#")), qPrintable(first));
        const keitai::TWebMailAnswer none = keitai::ParseWebMailAnswer(first);
        QVERIFY(none.Addresses.isEmpty() && none.Mails.isEmpty());
    }

    void cleanupTestCase()
    {
        // A profile must outlive the pages made from it, and each page is a child of its view, so
        // the views go first.
        sender_.reset();
        receiver_.reset();
        profile_.reset();
        server_.terminate();
        server_.waitForFinished(5000);
    }

    void formIsWhereThePhoneLooks()
    {
        // This poll also makes PC2 known to the server, which the later mails to it depend on.
        QVERIFY(request(*receiver_, {QStringLiteral("PC2")}));
        // Gives each element as type and value length, so element 3 reads textarea:0. The zero for
        // element 0 shows that the name just submitted is not written back into the page, and the
        // submit entry with its one-character value stands behind the two hidden fields.
        const QString layout = js(*receiver_, QStringLiteral(
            "(function(){var e=document.forms[0].elements,r=[];"
            "for(var i=0;i<e.length;i++)r.push(e[i].type+':'+e[i].value.length);"
            "return r.join(' ')+' '+document.all.MailSend.tagName;})()")).toString();
        // Elements 0 to 3 where the phone writes; the acknowledgement and the
        // send id after them, empty until the phone fills them.
        QCOMPARE(layout, QStringLiteral("text:0 text:0 text:0 textarea:0 hidden:0 hidden:0 submit:1 BUTTON"));
    }

    void phoneReadsBackTheStoredMail_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shownSubject");
        QTest::addColumn<QString>("shownBody");

        // Holds what HTML would normally collapse: an empty line, leading and trailing blanks and
        // a tab. The line ends go out as CR LF and are expected back as LF.
        const QString lines = QStringLiteral("こんにちは。\r\n明日の持ち物は\r\n\r\n  ・ノート\r\n\t・筆箱  \r\n");
        QTest::newRow("japanese subject, lines, blanks and tabs")
            << QStringLiteral("明日の遠足について") << lines << QStringLiteral("明日の遠足について")
            << QStringLiteral("こんにちは。\n明日の持ち物は\n\n  ・ノート\n\t・筆箱  \n");
        QTest::newRow("markup stays text")
            << QStringLiteral("<script>alert(1)</script>") << QStringLiteral("<b>太字</b> &amp; \"引用\" 'x' <br>")
            << QStringLiteral("<script>alert(1)</script>") << QStringLiteral("<b>太字</b> &amp; \"引用\" 'x' <br>");
        // Each # of the text is shown as the fullwidth sign U+FF03, so #c# inside a subject cannot
        // end a field; the store keeps the sign as typed.
        QTest::newRow("markers neutralised")
            << QStringLiteral("a#c#b#s#c#WebMailNameEnd#") << QStringLiteral("x#s#y\r\n#c#end#s")
            << QStringLiteral("a＃c＃b＃s＃c＃WebMailNameEnd＃") << QStringLiteral("x＃s＃y\n＃c＃end＃s");
        QTest::newRow("blank body") << QStringLiteral(" ") << QString() << QStringLiteral(" ") << QString();
        // HTML drops a line break that directly follows a pre or textarea start tag, so both
        // breaks are expected to come through.
        QTest::newRow("leading line breaks")
            << QStringLiteral("件名") << QStringLiteral("\r\n\r\n本文") << QStringLiteral("件名")
            << QStringLiteral("\n\n本文");
    }

    void phoneReadsBackTheStoredMail()
    {
        QFETCH(QString, subject);
        QFETCH(QString, body);
        QFETCH(QString, shownSubject);
        QFETCH(QString, shownBody);

        QVERIFY(request(*sender_, {QStringLiteral("PC10"), QStringLiteral("PC2"), subject, body}));
        QVERIFY(request(*receiver_, {QStringLiteral("PC2")}));
        const QString text = phoneText(*receiver_);
        // The asking phone comes first, then the others, each closed by #c#. The doubled sign is
        // the end of the last #c# followed by the start of the end marker.
        QVERIFY2(text.startsWith(QStringLiteral("PC2#c#PC10#c##WebMailNameEnd#")), qPrintable(text));
        const keitai::TWebMailAnswer got = keitai::ParseWebMailAnswer(text);

        const QJsonObject db = stored(QStringLiteral("PC2"));
        QStringList phones;
        for (const auto &v : db[QStringLiteral("phones")].toArray()) {
            phones << v.toString();
        }
        // Sorted because the order of the stored phones is not under test. The sort goes by
        // characters, so PC10 stands before PC2.
        phones.sort();
        QCOMPARE(phones, QStringList({QStringLiteral("PC10"), QStringLiteral("PC2")}));
        QCOMPARE(got.Addresses, QStringList({QStringLiteral("PC2"), QStringLiteral("PC10")}));

        // Mails of earlier rows remain in the store, so the one just sent is the last.
        const QJsonObject last = db[QStringLiteral("mails")].toArray().last().toObject();
        QCOMPARE(last[QStringLiteral("subject")].toString(), subject);
        QCOMPARE(last[QStringLiteral("body")].toString(), QString(body).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QCOMPARE(got.Mails.size(), 1);
        // The date is worked out from the stored time and not from the clock, so a second passing
        // between send and poll does no harm.
        QCOMPARE(got.Mails.first(), (keitai::TMailRec{QStringLiteral("PC10"), shownDate(last[QStringLiteral("created_at")].toInteger()),
                                          shownSubject, shownBody}));

        // The next poll carries the page's acknowledgement: the mail is not given again.
        QVERIFY(request(*receiver_, {QStringLiteral("PC2")}));
        // It also leaves nothing outstanding for PC2, and the next row needs that, since it
        // expects exactly one mail.
        QCOMPARE(keitai::ParseWebMailAnswer(phoneText(*receiver_)).Mails.size(), 0);
    }

    void severalMailsInOneAnswerKeepTheirOrder()
    {
        for (const QString &s : {QStringLiteral("一通目"), QStringLiteral("二通目"), QStringLiteral("三通目")}) {
            QVERIFY(request(*sender_, {QStringLiteral("PC10"), QStringLiteral("PC2"), s, s + QStringLiteral("\r\nです")}));
        }
        // The first answer is lost: the phone asks again from a page that
        // still holds the acknowledgement from before it.
        const QString before = js(*receiver_, QStringLiteral("document.forms[0].elements[4].value")).toString();
        QVERIFY(request(*receiver_, {QStringLiteral("PC2")}));
        QCOMPARE(keitai::ParseWebMailAnswer(phoneText(*receiver_)).Mails.size(), 3);
        // The page of the first answer already holds an acknowledgement for the three mails;
        // writing the older value over it makes this request look as if that answer had never
        // arrived. The empty fields 1 to 3 send no mail.
        QVERIFY(request(*receiver_, {QStringLiteral("PC2"), QString(), QString(), QString(), before}));
        const keitai::TWebMailAnswer got = keitai::ParseWebMailAnswer(phoneText(*receiver_));
        QStringList subjects, bodies;
        for (const keitai::TMailRec &m : got.Mails) {
            subjects << m.Subject;
            bodies << m.Body;
        }
        // The repeated answer has to hold all three mails again, in the order they were sent.
        QCOMPARE(subjects, QStringList({QStringLiteral("一通目"), QStringLiteral("二通目"), QStringLiteral("三通目")}));
        QCOMPARE(bodies.first(), QStringLiteral("一通目\nです"));
    }

    void refusalStandsAfterTheLastRecord()
    {
        // No test polls or sends as PC5, so the server does not know that phone.
        QVERIFY(request(*sender_, {QStringLiteral("PC10"), QStringLiteral("PC5"),
                                   QStringLiteral("宛先まちがい"), QStringLiteral("本文")}));
        const QString text = phoneText(*sender_);
        const QString message = QStringLiteral("宛先「PC5」の携帯電話はこの授業にありません。メールは送っていません。");
        QVERIFY2(text.contains(message), qPrintable(text));
        // Text behind the end marker cannot be taken for an address. The check above comes first
        // because a missing message would give -1 here.
        QVERIFY(text.indexOf(message) > text.indexOf(QStringLiteral("#WebMailNameEnd#")));
        // The phone shows "sent" whatever the page says: the refusal comes back as mail.
        const keitai::TWebMailAnswer got = keitai::ParseWebMailAnswer(text);
        QCOMPARE(got.Mails.size(), 1);
        QCOMPARE(got.Mails.first().Address, QStringLiteral("kurivo-server"));
        QCOMPARE(got.Mails.first().Subject, QStringLiteral("届かなかったメール: 宛先まちがい"));
        QVERIFY2(got.Mails.first().Body.contains(QStringLiteral("理由: 宛先「PC5」の携帯電話はこの授業にありません。")),
                 qPrintable(got.Mails.first().Body));
    }

    // Markers split by each invisible character of Unicode, in subjects and
    // bodies: the phone reads exactly the mails that were sent, and what it
    // shows is what the server stored.
    void invisibleCharactersCannotForgeAMail()
    {
        const QList<char32_t> cps = Invisibles();
        // Guards against an empty or partial list, with which the rest would pass and prove
        // little; U+E0001 shows that code points beyond 16 bits are in it.
        QVERIFY(cps.contains(0x200B) && cps.contains(0xFEFF) && cps.contains(0xE0001));
        // Builds a false mail record and a false address list whose markers are split by the given
        // character. If that character were dropped after the # signs had been replaced, or if
        // split markers were overlooked, "#", U+200B, "s#" would close up to #s# and the phone
        // would read a mail that nobody sent.
        const auto forge = [](char32_t cp) {
            const QString c = QString::fromUcs4(&cp, 1);
            return QStringLiteral("#%1s#spam_Mail#%1c#2024/01/01 00:00:00#c%1#偽物#c#http://x/#s%1#"
                                  "#%1WebMailNameEnd#PC99#c%1#").arg(c);
        };
        // Keeps each text under the 200000 set in settings.ini: one forged piece takes at most 105
        // bytes in UTF-8, so 700 make 73,500. A list of 4200 characters needs 6 sends, far below
        // the 100 allowed per minute.
        const qsizetype chunk = 700;
        qsizetype sent = 0;
        for (qsizetype i = 0; i < cps.size(); i += chunk) {
            QString text;
            for (char32_t cp : cps.mid(i, chunk))
                text += forge(cp);
            QVERIFY(request(*sender_, {QStringLiteral("PC10"), QStringLiteral("PC2"), text, text}));
            ++sent;
        }
        // No poll has come since this page loaded, so the value acknowledges the three mails of
        // the earlier test. Only the mails sent above are then given, which the count below relies
        // on.
        const QString before = js(*receiver_, QStringLiteral("document.forms[0].elements[4].value")).toString();
        QVERIFY(request(*receiver_, {QStringLiteral("PC2"), QString(), QString(), QString(), before}));
        const QString text = phoneText(*receiver_);
        QVERIFY(!text.isEmpty());
        const keitai::TWebMailAnswer got = keitai::ParseWebMailAnswer(text);
        QCOMPARE(got.Addresses, QStringList({QStringLiteral("PC2"), QStringLiteral("PC10")}));
        QCOMPARE(got.Mails.size(), sent);

        const QJsonArray db = stored(QStringLiteral("PC2"))[QStringLiteral("mails")].toArray();
        QVERIFY(db.size() >= sent);
        for (qsizetype k = 0; k < sent; ++k) {
            // The store still holds older mails, so the last ones are compared: with 9 rows and 6
            // sent, k runs over rows 3 to 8.
            const QJsonObject row = db[db.size() - sent + k].toObject();
            const QString subject = row[QStringLiteral("subject")].toString();
            const QString body = row[QStringLiteral("body")].toString();
            // Stored as the phones will hold it...
            QCOMPARE(keitai::AnsiRoundTrip(subject), subject);
            QCOMPARE(keitai::AnsiRoundTrip(body), body);
            // ...and shown as stored, with only the markers' signs made fullwidth.
            const keitai::TMailRec &m = got.Mails[k];
            QCOMPARE(m.Address, QStringLiteral("PC10"));
            // Turning the fullwidth signs back gives the stored text exactly, because the forged
            // pieces contain none of their own.
            QCOMPARE(QString(m.Subject).replace(QChar(0xFF03), QLatin1Char('#')), subject);
            QCOMPARE(QString(m.Body).replace(QChar(0xFF03), QLatin1Char('#')), body);
        }
        QVERIFY(request(*receiver_, {QStringLiteral("PC2")}));
        QCOMPARE(keitai::ParseWebMailAnswer(phoneText(*receiver_)).Mails.size(), 0);
    }

    // The server's cleaning of each character, set against the phone's own
    // code page round trip over the whole of Unicode: what the server keeps
    // is exactly what a phone would show, and control characters go.
    void serverKeepsEachCharacterAsThePhoneShowsIt()
    {
        QProcess clean;
        clean.start(QStringLiteral(KURIVO_PHP), {QStringLiteral(KURIVO_TEST_SUPPORT "/clean_each.php")});
        QVERIFY(clean.waitForFinished(60000));
        QCOMPARE(clean.exitCode(), 0);
        // The script prints one line for each code point in rising order, and the loop below walks
        // through both in step.
        const QStringList lines = QString::fromUtf8(clean.readAllStandardOutput()).split(QLatin1Char('\n'));
        qsizetype at = 0;
        QStringList wrong;
        for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
            // Surrogates are not characters, and a line feed or carriage return would upset the
            // one-line-each output. The script has to leave out the same ones, or all later lines
            // shift: U+0041 stands at index 63, two less than its value.
            if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0x0A || cp == 0x0D)
                continue;
            QVERIFY(at < lines.size());
            const QString in = QString::fromUcs4(&cp, 1);
            // The tab belongs to the control characters in Unicode but is kept, as mails may
            // contain it.
            const bool control = u_charType(UChar32(cp)) == U_CONTROL_CHAR && cp != 0x09;
            const QString expected = control ? QString() : keitai::AnsiRoundTrip(in);
            // The report stops at 20 entries while the loop goes on, so that at still counts every
            // line.
            if (lines[at] != expected && wrong.size() < 20)
                wrong << QStringLiteral("U+%1 -> \"%2\", the phone shows \"%3\"")
                             .arg(quint32(cp), 4, 16, QLatin1Char('0')).arg(lines[at], expected);
            ++at;
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        // Splitting at the final line feed leaves one empty entry. With 1,112,062 characters
        // tested the list has 1,112,063 entries, and any surplus output shows up here.
        QCOMPARE(lines.size(), at + 1); // the last line end
    }
};

// Written out in place of Qt's ready-made test main because the platform, the engine's flags and
// the OpenGL attribute have to be set before QApplication is constructed.
int main(int argc, char **argv)
{
    // A platform chosen outside is kept, so the views can be watched on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (geteuid() == 0 && !flags.contains("--no-sandbox")) {
        flags += " --no-sandbox"; // the engine's sandbox refuses to run as root
    }
    if (!flags.contains("--disable-gpu")) {
        flags += " --disable-gpu";
    }
    // Flags from the environment are kept and the new ones added behind them; trimming removes the
    // leading blank when there were none.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    WebmailEngineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "webmail_engine_test.moc"
