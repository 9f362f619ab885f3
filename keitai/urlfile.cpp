#include "urlfile.h"

#include "ansistring.h"
#include "errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace keitai {
namespace {

// The messages are known by the Windows error numbers; translate the ones
// that have a name there. Others keep their own number.
int SystemErrorNumber(int err)
{
    switch (err) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR: return 5;
    default: return 0; // no Windows name: the message carries the platform's own number
    }
}

// The message of the error number, then the file and the folder it was
// looked for in, so that an administrator sees where url.txt belongs. The
// closing parenthesis keeps the error box from adding a full stop to the path.
[[noreturn]] void ThrowInOut(int err, const QString &fileName)
{
    const int code = SystemErrorNumber(err);
    const QFileInfo file(fileName);
    const QString where = QStringLiteral("\n%1 (フォルダ: %2)")
                              .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()));
    // The folder goes on a line of its own after the message, which keeps the
    // full stop the error box gives it ("ファイルが見つかりません.").
    if (code > 0)
        throw EInOutError(code, ErrorDisplayText(InOutErrorMessage(code)) + where);
    throw EInOutError(err, ErrorDisplayText(QStringLiteral("I/O エラー (%1)").arg(err)) + where);
}

} // namespace

QString InOutErrorMessage(int errorCode)
{
    switch (errorCode) {
    case 2: return QStringLiteral("ファイルが見つかりません");
    case 3: return QStringLiteral("ファイル名の指定が間違っています");
    case 4: return QStringLiteral("オープンしたファイルが多すぎます");
    case 5: return QStringLiteral("ファイルへのアクセスが拒否されました");
    default: return QStringLiteral("I/O エラー (%1)").arg(errorCode);
    }
}

QByteArray ReadFirstLineBytes(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        ThrowInOut(errno, fileName);

    QByteArray line;
    char buffer[4096];
    bool ended = false;
    while (!ended) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            ThrowInOut(err, fileName);
        }
        if (n == 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            const char b = buffer[i];
            if (b == '\n' || b == '\x1A') {
                ended = true;
                break;
            }
            if (b != '\r')
                line.append(b);
        }
    }
    if (::close(fd) != 0)
        ThrowInOut(errno, fileName);
    return line;
}

QString ReadFirstLine(const QString &fileName)
{
    return FromAnsi(ReadFirstLineBytes(fileName));
}

std::optional<QString> DeriveWebMailURL(const QString &homeURL)
{
    QString url = homeURL;
    if (url.contains(QLatin1String(".php")))
        return url.replace(QLatin1String("index.php"), QLatin1String("webmail/webmail.php"));
    if (url.contains(QLatin1String(".asp")))
        return url.replace(QLatin1String("index.asp"), QLatin1String("webmail/webmail.asp"));
    return std::nullopt;
}

} // namespace keitai
