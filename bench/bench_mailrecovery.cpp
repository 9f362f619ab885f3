// What the phone's mail link loses or doubles when the class server goes
// away: a phone (the tall skin, its real web engine) sends a mail every
// second or so while the bundled server is killed at a random moment (a send
// may be stored and its answer lost), kept away, and started again; the
// mails the server stored are then counted against those the pupil sent.
// A benchmark, not a test: it prints figures and asserts nothing.
//   bench_mailrecovery [runs=5] [outage-seconds=10]
// Needs an X server (DISPLAY); run it under xvfb-run otherwise.
#include "kurivoapp.h"
#include "phonefixture.h"
#include "skins.h"
#include "tform1.h"
#include "webmaillink.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

class TClassServer
{
public:
    TClassServer(const QTemporaryDir &dir) : m_settings(dir.filePath(QStringLiteral("settings.ini")))
    {
        QFile ini(m_settings);
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("dsn = \"sqlite:%1\"\nbind_sender = Off\nmax_sends_per_minute = 1000\n")
                          .arg(dir.filePath(QStringLiteral("class.sqlite")))
                          .toUtf8());
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
    }
    ~TClassServer() { Stop(); }
    bool Start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KURIVO_SETTINGS"), m_settings);
        env.remove(QStringLiteral("PHP_CLI_SERVER_WORKERS"));
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("php"), {QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1").arg(m_port),
                                                QStringLiteral("-t"), QStringLiteral(KURIVO_SERVER_DIR "/public"),
                                                QStringLiteral(KURIVO_SERVER_DIR "/router.php")});
        if (!m_process.waitForStarted(5000))
            return false;
        return QTest::qWaitFor([this] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, m_port);
            return s.waitForConnected(200);
        }, 10000);
    }
    // Killed, not asked: whatever request it is handling ends with it.
    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    QString Url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path); }
    // Subjects of the mails stored from `sender`, with how often each is stored.
    QHash<QString, int> Stored(const QString &sender) const
    {
        QProcess php;
        php.start(QStringLiteral("php"),
                  {QStringLiteral("-r"),
                   QStringLiteral("$s = parse_ini_file($argv[1]); $p = new PDO($s['dsn']);"
                                  "$q = $p->prepare('SELECT subject FROM kurivo_mails WHERE sender = ?');"
                                  "$q->execute([$argv[2]]); foreach ($q as $r) echo $r[0], \"\\n\";"),
                   m_settings, sender});
        php.waitForFinished(20000);
        QHash<QString, int> count;
        for (const QString &line : QString::fromUtf8(php.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            ++count[line];
        return count;
    }

private:
    QString m_settings;
    quint16 m_port = 0;
    QProcess m_process;
};

} // namespace

int main(int argc, char **argv)
{
    keitai::PrepareProcess();
    QApplication app(argc, argv);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5;
    const int outageMs = (argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10) * 1000;
    TPhoneTestEnvironment phone(QStringLiteral("PC01"));
    QTemporaryDir dir;
    TClassServer server(dir);
    if (!dir.isValid() || !server.Start()) {
        std::fprintf(stderr, "the class server did not start\n");
        return 1;
    }
    auto form = StartPhone(dir, server.Url(QStringLiteral("index.php")), SetupTallSkin);
    form->show();
    keitai::TWebMailLink *link = form->WebMailLink;
    const auto settle = [&](int ms) {
        // The poll timer is the benchmark's: a tick every 2 s until nothing waits.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (link->Request() == keitai::TWebMailLink::TRequest::None && link->Waiting().isEmpty() && link->InService())
                return true;
            form->Timer1Timer();
            QTest::qWait(2000);
        }
        return false;
    };
    settle(30000);
    QStringList sent;
    int totalDuplicates = 0, totalLost = 0;
    QHash<QString, int> before;
    for (int run = 1; run <= runs; ++run) {
        const int killAt = QRandomGenerator::global()->bounded(1, 5);
        for (int k = 0; k < 8; ++k) {
            const QString subject = QStringLiteral("run %1 mail %2").arg(run).arg(k);
            form->ComboBoxMail->setEditText(QStringLiteral("PC01")); // to itself: always a known name
            form->txtNewSubject->setText(subject);
            form->txtNewBody->setPlainText(QStringLiteral("b"));
            form->SendWebMail();
            sent << subject;
            QTest::qWait(QRandomGenerator::global()->bounded(50, 1200));
            if (k == killAt) {
                server.Stop();
                QTest::qWait(outageMs / 2);
            }
        }
        QTest::qWait(outageMs / 2);
        server.Start();
        const bool drained = settle(180000);
        const QHash<QString, int> stored = server.Stored(QStringLiteral("PC01"));
        int duplicates = 0, lost = 0;
        for (const QString &s : sent) {
            if (before.contains(s))
                continue;
            duplicates += std::max(0, stored.value(s) - 1);
            lost += stored.value(s) == 0;
        }
        before = stored;
        totalDuplicates += duplicates;
        totalLost += lost;
        std::printf("run %d: 8 mails sent, server killed after mail %d for %d s: %d stored twice or more, %d lost%s\n",
                    run, killAt, outageMs / 1000, duplicates, lost, drained ? "" : " (the queue did not drain in 180 s)");
        std::fflush(stdout);
    }
    std::printf("over %d outages: %lld mails sent, %d duplicates, %d lost\n", runs, qlonglong(sent.size()),
                totalDuplicates, totalLost);
    form.reset();
    return 0;
}
