#include "errors.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>

namespace {

// The phones that draw notices on their screen, newest last.
struct TPhoneScreen
{
    QPointer<QObject> Phone;
    TErrorSink Show;
};

QList<TPhoneScreen> &PhoneScreens()
{
    static QList<TPhoneScreen> screens;
    return screens;
}

// The newest phone still alive draws the notice; true when one did.
bool ShowOnPhone(const QString &caption, const QString &text)
{
    QList<TPhoneScreen> &screens = PhoneScreens();
    screens.removeIf([](const TPhoneScreen &s) { return !s.Phone; });
    if (screens.isEmpty())
        return false;
    // A copy: drawing the notice may register or drop a phone.
    const TErrorSink show = screens.last().Show;
    show(caption, text);
    return true;
}

void ShowMessageBox(const QString &caption, const QString &text)
{
    if (ShowOnPhone(caption, text))
        return;
    // No phone window to draw in. The box runs its own event loop, in which
    // timers and answers go on and may fail too: one box on screen at a
    // time, never a pile of them.
    static bool showing = false;
    if (showing)
        return;
    showing = true;
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.exec();
    showing = false;
}

void ShowNoticeBox(const QString &caption, const QString &text)
{
    if (ShowOnPhone(caption, text))
        return;
    static QPointer<QMessageBox> open;
    if (open)
        return;
    open = new QMessageBox(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    open->setAttribute(Qt::WA_DeleteOnClose);
    open->setWindowModality(Qt::NonModal);
    open->show();
}

TErrorSink &NoticeSink()
{
    static TErrorSink sink = ShowNoticeBox;
    return sink;
}

QString &Title()
{
    static QString title;
    return title;
}

TErrorSink &Sink()
{
    static TErrorSink sink = ShowMessageBox;
    return sink;
}

} // namespace

void SetApplicationTitle(const QString &title)
{
    Title() = title;
}

QString ApplicationTitle()
{
    return Title();
}

QString ErrorDisplayText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

TErrorSink SetErrorSink(TErrorSink sink)
{
    TErrorSink old = std::move(Sink());
    Sink() = sink ? std::move(sink) : TErrorSink(ShowMessageBox);
    return old;
}

void SetPhoneScreen(QObject *phone, TErrorSink show)
{
    QList<TPhoneScreen> &screens = PhoneScreens();
    screens.removeIf([phone](const TPhoneScreen &s) { return !s.Phone || s.Phone == phone; });
    if (phone && show)
        screens.append({phone, std::move(show)});
}

TErrorSink SetNoticeSink(TErrorSink sink)
{
    TErrorSink old = std::move(NoticeSink());
    NoticeSink() = sink ? std::move(sink) : TErrorSink(ShowNoticeBox);
    return old;
}

void ShowNotice(const QString &message) noexcept
{
    try {
        NoticeSink()(Title(), ErrorDisplayText(message));
    } catch (...) {
        // Reporting must never throw into the event loop.
    }
}

void HandleException(const std::exception &e) noexcept
{
    try {
        const auto *own = dynamic_cast<const EKurivoError *>(&e);
        const QString message = own ? own->Message() : QString::fromLocal8Bit(e.what());
        Sink()(Title(), ErrorDisplayText(message));
    } catch (...) {
        // Reporting must never throw into the event loop.
    }
}

void HandleUnknownException() noexcept
{
    try {
        Sink()(Title(), ErrorDisplayText(QStringLiteral("不明なエラーが発生しました")));
    } catch (...) {
    }
}

