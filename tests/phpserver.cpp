/*
 * Runs PHP's built-in web server as a child process on a loopback port and reports success once a
 * connection is accepted. The class server writes its settings file and names it in the
 * environment before it starts php, because a child takes its environment at the start. Run goes
 * by the same variable, so its code works on the same database.
 */
#include "phpserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

bool TPhpServer::Start(const QString &root)
{
    {
        // The built-in server needs a port number; take one the system calls free.
        QTcpServer probe;
        // Port 0 lets the system choose; the probe closes at the end of this block, which frees
        // the port for php.
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        m_port = probe.serverPort();
    }
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("php"),
                    {QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("-t"), root});
    if (!m_process.waitForStarted(5000))
        return false;
    const QDeadlineTimer deadline(10000);
    // A started process may not be listening yet, so connections are tried, up to 200 ms each with
    // 50 ms between, until 10 s have passed.
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    return false;
}

TPhpServer::~TPhpServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
}

QString TPhpServer::Url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
}

bool TClassServer::Start(const QByteArray &moreSettings)
{
    QFile settings(m_dir.filePath(QStringLiteral("settings.ini")));
    if (!settings.open(QIODevice::WriteOnly)
        || settings.write("dsn = \"sqlite:" + m_dir.filePath(QStringLiteral("class.sqlite")).toUtf8() + "\"\n"
                          + moreSettings) < 0)
        return false;
    settings.close();
    qputenv("KURIVO_SETTINGS", settings.fileName().toUtf8());
    return m_server.Start(QStringLiteral(KURIVO_SERVER "/public"));
}

bool TClassServer::Run(const QString &php) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("php"),
            {QStringLiteral("-r"),
             QStringLiteral("require '" KURIVO_SERVER "/lib/bootstrap.php'; $db = Kurivo\\Store::open(Kurivo\\Settings::load());"
                            "Kurivo\\Teacher\\Schema::ensure($db); $room = Kurivo\\Room::default(); ")
                 + php});
    // An uncaught PHP exception ends the process normally but with exit code 255, so the code is
    // checked as well as the exit status.
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
