#pragma once
// Failures are exceptions. Each handler that the event loop calls runs inside
// Guarded(), so an error ends that handler at its failing step, is shown once
// by the default error handler, and the program runs on.
#include <QString>

#include <exception>
#include <functional>
#include <utility>

class QObject;

class EKurivoError : public std::exception
{
public:
    explicit EKurivoError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &Message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A failed open, read or close of a file; ErrorCode is the system's error
// number in the Windows numbering that the messages are known by.
class EInOutError : public EKurivoError
{
public:
    EInOutError(int errorCode, QString message) : EKurivoError(std::move(message)), ErrorCode(errorCode) {}
    int ErrorCode;
};

// The text the default error handler shows: the message with "." added when
// its last character sorts after ".".
QString ErrorDisplayText(const QString &message);

// Where the default error handler sends its notice: caption, text. The
// program draws it inside the phone (SetPhoneScreen); tests record instead.
using TErrorSink = std::function<void(const QString &caption, const QString &text)>;
TErrorSink SetErrorSink(TErrorSink sink);

// The phone window registers how it draws a notice on its own screen; the
// default error handler and ShowNotice use the newest phone still alive.
// Only with no phone at all (an error before the window is made, or after it
// has gone) is the notice a message box on the desktop: there is no phone
// screen then for the pupil to read it on.
void SetPhoneScreen(QObject *phone, TErrorSink show);

// The application title: the caption of the default error handler's box.
void SetApplicationTitle(const QString &title);
QString ApplicationTitle();

// A notice that must not stop the phone: shown as the default error
// handler shows its own, on the phone's screen, where the keys, timers and
// answers go on while it is up. Its own sink, so that tests can record it as
// well.
void ShowNotice(const QString &message) noexcept;
TErrorSink SetNoticeSink(TErrorSink sink);

// The default error handler.
void HandleException(const std::exception &e) noexcept;
void HandleUnknownException() noexcept;

template <class F>
void Guarded(F &&f) noexcept
{
    try {
        std::forward<F>(f)();
    } catch (const std::exception &e) {
        HandleException(e);
    } catch (...) {
        HandleUnknownException();
    }
}

