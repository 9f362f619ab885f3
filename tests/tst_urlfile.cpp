/*
 * Writes small url.txt files and checks what is read back: the first line as bytes and as decoded
 * text, and the error code and message when the file cannot be read. The readable cases share one
 * folder, where each write replaces the last. The cases that need the file missing or a folder in
 * its place build a fresh one. The remaining checks work on strings alone: error wording, the
 * closing full stop, and the webmail address derived from the home address.
 */
#include "errors.h"
#include "urlfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace keitai;

class TstUrlFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Reuses one path, so Truncate matters: a short row must not keep the tail of a longer one
    // before it. The bytes reach the disk when f closes on return, before the caller reads the
    // path. A failure aborts the run, as a helper that returns a path cannot fail the test itself.
    QString Write(const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("url.txt"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write the fixture");
        f.write(content);
        return path;
    }

private slots:
    void firstLine_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("lf") << QByteArray("http://s/index.php\nsecond\n") << QByteArray("http://s/index.php");
        QTest::newRow("crlf") << QByteArray("http://s/index.php\r\nsecond") << QByteArray("http://s/index.php");
        QTest::newRow("lone cr dropped") << QByteArray("http://s/\rindex.php\n") << QByteArray("http://s/index.php");
        QTest::newRow("no line end") << QByteArray("http://s/a b") << QByteArray("http://s/a b");
        QTest::newRow("blanks kept") << QByteArray("  http://s/index.php \t\n") << QByteArray("  http://s/index.php \t");
        QTest::newRow("bom kept") << QByteArray("\xEF\xBB\xBFhttp://s/\n") << QByteArray("\xEF\xBB\xBFhttp://s/");
        // 0x1A stops the reading before the LF is reached, so "rest" is lost as well as the second
        // line.
        QTest::newRow("0x1A ends text") << QByteArray("http://s/\x1A" "rest\nx") << QByteArray("http://s/");
        QTest::newRow("empty file") << QByteArray() << QByteArray();
        QTest::newRow("empty first line") << QByteArray("\nhttp://s/") << QByteArray();
        QString longLine(100000, QLatin1Char('a'));
        QTest::newRow("no length limit") << (longLine.toLatin1() + "\n") << longLine.toLatin1();
    }
    void firstLine()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, line);
        QCOMPARE(ReadFirstLineBytes(Write(content)), line);
    }

    void firstLineDecodesCodePage932()
    {
        // "授業" in Shift_JIS inside a path.
        QCOMPARE(ReadFirstLine(Write("http://s/\x8E\xF6\x8B\xC6/index.php\r\n")),
                 u"http://s/授業/index.php"_qs);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << u"missing"_qs << 2 << u"ファイルが見つかりません"_qs;
        QTest::newRow("folder in the way") << u"notdir"_qs << 3 << u"ファイル名の指定が間違っています"_qs;
        QTest::newRow("a folder named url.txt") << u"folder"_qs << 5 << u"ファイルへのアクセスが拒否されました"_qs;
    }
    void failures()
    {
        QFETCH(QString, what);
        QFETCH(int, code);
        QFETCH(QString, message);
        // A folder per row: in m_dir an earlier Write may have left a url.txt, and "missing" would
        // then find a file.
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("url.txt"));
        // The path runs through a plain file as if it were a folder, which gives code 3 rather
        // than the 2 of a missing file.
        if (what == u"notdir") {
            QFile f(dir.filePath(QStringLiteral("plain")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            path = dir.filePath(QStringLiteral("plain/url.txt"));
        } else if (what == u"folder") {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("url.txt")));
        }
        try {
            ReadFirstLineBytes(path);
            // QFAIL records the failure and returns without throwing, so the handler below sees
            // just what the reader raised.
            QFAIL("no error raised");
        } catch (const EInOutError &e) {
            QCOMPARE(e.ErrorCode, code);
            // The message, with the full stop the error box gives it, then the
            // file and the folder it was looked for in.
            QCOMPARE(e.Message(), message + u".\nurl.txt (フォルダ: "_qs + QFileInfo(path).absolutePath() + u")"_qs);
        }
    }

    void unreadableFileIsAccessDenied()
    {
        // Permission bits do not stop root, so the read would succeed and no error would come.
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        const QString path = Write("http://s/\n");
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        try {
            ReadFirstLineBytes(path);
            QFAIL("no error raised");
        } catch (const EInOutError &e) {
            QCOMPARE(e.ErrorCode, 5);
        }
        // The mode outlives a rewrite of the file, so without this a later read of the shared
        // url.txt would also end in code 5.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void messages_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("shown");
        // As the default error handler shows them: a full stop after the
        // named ones, none after the closing parenthesis.
        QTest::newRow("2") << 2 << u"ファイルが見つかりません."_qs;
        QTest::newRow("3") << 3 << u"ファイル名の指定が間違っています."_qs;
        QTest::newRow("4") << 4 << u"オープンしたファイルが多すぎます."_qs;
        QTest::newRow("5") << 5 << u"ファイルへのアクセスが拒否されました."_qs;
        QTest::newRow("other") << 23 << u"I/O エラー (23)"_qs;
    }
    void messages()
    {
        QFETCH(int, code);
        QFETCH(QString, shown);
        QCOMPARE(ErrorDisplayText(InOutErrorMessage(code)), shown);
    }

    // The last character decides: a stop is added if it sorts after "." (0x2E). So "c" (0x63) and
    // "/" (0x2F) get one, "-" (0x2D) and "." itself do not, and an empty message stays empty.
    void displayText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << u"abc"_qs << u"abc."_qs;
        QTest::newRow("already a stop") << u"abc."_qs << u"abc."_qs;
        QTest::newRow("sorts before the stop") << u"abc-"_qs << u"abc-"_qs;
        QTest::newRow("slash sorts after") << u"a/"_qs << u"a/."_qs;
        QTest::newRow("empty") << QString() << QString();
    }
    void displayText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorDisplayText(message), shown);
    }

    // ".php" anywhere in the address picks the php page, otherwise ".asp" the asp one; then every
    // "index" page name of that kind is replaced. With neither ending, in small letters, there is
    // no webmail page.
    void webMailURL_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("webmail"); // null: no webmail page
        QTest::newRow("php beside") << u"http://s/class/index.php"_qs << u"http://s/class/webmail/webmail.php"_qs;
        QTest::newRow("asp beside") << u"http://s/index.asp"_qs << u"http://s/webmail/webmail.asp"_qs;
        QTest::newRow("query repeats the name") << u"http://s/index.php?back=index.php"_qs
                                                << u"http://s/webmail/webmail.php?back=webmail/webmail.php"_qs;
        // ".php" is present but "index.php" is not, so the address comes back unchanged instead of
        // as no page.
        QTest::newRow("other page name") << u"http://s/top.php"_qs << u"http://s/top.php"_qs;
        QTest::newRow("capitals") << u"http://s/INDEX.PHP"_qs << QString();
        // The ".php" in the query picks php, so "index.asp" is left as it is.
        QTest::newRow("php wins over asp") << u"http://s/index.asp?x=.php"_qs << u"http://s/index.asp?x=.php"_qs;
        QTest::newRow("php in the host") << u"http://a.php.example/index.php"_qs
                                         << u"http://a.php.example/webmail/webmail.php"_qs;
        QTest::newRow("blanks and bom kept") << u"\uFEFF http://s/index.php "_qs
                                             << u"\uFEFF http://s/webmail/webmail.php "_qs;
        QTest::newRow("html") << u"http://s/index.html"_qs << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void webMailURL()
    {
        QFETCH(QString, home);
        QFETCH(QString, webmail);
        const std::optional<QString> derived = DeriveWebMailURL(home);
        // isNull, not isEmpty: a null string in the row stands for no result at all, which differs
        // from an empty address.
        QCOMPARE(derived.has_value(), !webmail.isNull());
        if (derived)
            QCOMPARE(*derived, webmail);
    }
};

QTEST_GUILESS_MAIN(TstUrlFile)
#include "tst_urlfile.moc"
