#pragma once
// PHP's built-in web server on a free loopback port, for the length of a test.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class TPhpServer
{
public:
    // Serves `root`; false when php is missing or the server does not answer.
    bool Start(const QString &root);
    ~TPhpServer();
    QString Url(const QString &path) const;

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// The class server (server/) under php -S, with settings and a SQLite
// database of its own in a temporary folder. KURIVO_SETTINGS names those
// settings for the rest of the process, so php run from the test finds them too.
class TClassServer
{
public:
    // `moreSettings`: lines of settings.ini after the database's. False when
    // the settings cannot be written or the server does not answer.
    bool Start(const QByteArray &moreSettings = {});
    QString Url(const QString &path) const { return m_server.Url(path); }
    // Runs PHP code after the server's bootstrap with $db (its store, the
    // teacher's tables made) and $room (the default room) at hand, as the
    // teacher's page would act; true when it ends without error within 20 s.
    bool Run(const QString &php) const;

private:
    QTemporaryDir m_dir;
    TPhpServer m_server;
};
