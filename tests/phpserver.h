#pragma once
// PHP's built-in web server on a free loopback port, for the length of a test.
#include <QProcess>
#include <QString>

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
