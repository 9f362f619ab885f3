/*
 * Turns the outcome of a page load into a title and message for the pupil, and lays them over the
 * phone's screen widget. A load's error domain and number are first sorted into a TLoadProblem,
 * which stays empty when there is nothing to report. TErrorScreen then draws that problem as a
 * child of the screen widget. No pointer to it is kept here: it is found again among the screen's
 * children, and a new one replaces the old.
 */
#include "errorscreen.h"

#include "vclcolors.h"

#include <QEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>

namespace {

// The engine's network error numbers that the pupil can tell apart.
enum : int {
    Aborted = -3,
    TimedOut = -7,
    AccessDenied = -10,
    BlockedByClient = -20,
    BlockedByAdministrator = -22,
    ConnectionClosed = -100,
    ConnectionReset = -101,
    ConnectionRefused = -102,
    ConnectionAborted = -103,
    ConnectionFailed = -104,
    NameNotResolved = -105,
    InternetDisconnected = -106,
    AddressInvalid = -108,
    AddressUnreachable = -109,
    ConnectionTimedOut = -118,
    NameResolutionFailed = -137,
    NetworkAccessDenied = -138,
    InvalidUrl = -300,
    DisallowedUrlScheme = -301,
    UnknownUrlScheme = -302,
    UnsafePort = -312,
};

const QString Back = QStringLiteral("\n\n←で前のページにもどれます。");

} // namespace

// The domain is judged before the number, because the same number means different things in
// different domains.
TLoadProblem ProblemOfLoad(int errorDomain, int errorCode)
{
    switch (errorDomain) {
    case QWebEngineLoadingInfo::NoErrorDomain:
        return {};
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        // Other answers of a server carry a page of their own, which shows.
        if (errorCode == 404 || errorCode == 410)
            return {QStringLiteral("ページが見つかりません"),
                    QStringLiteral("このアドレスのページはサーバーにありません。\nアドレスをたしかめてください。") + Back};
        return {};
    // Whatever the certificate's error number, the pupil reads the same notice.
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return {QStringLiteral("安全に接続できません"),
                QStringLiteral("このサーバーの証明書を確かめられないので、ページを表示しません。") + Back};
    default:
        break;
    }
    // Only domains not settled above get here, so a code of -102 falls into the group that tells
    // the pupil to ask the teacher.
    switch (errorCode) {
    // A load that was stopped, for instance by another navigation, is no failure to report.
    case Aborted:
        return {};
    case NameNotResolved:
    case NameResolutionFailed:
        return {QStringLiteral("サーバーが見つかりません"),
                QStringLiteral("アドレスのサーバー名が見つかりません。\nアドレスをたしかめてください。") + Back};
    case TimedOut:
    case ConnectionTimedOut:
        return {QStringLiteral("時間切れです"),
                QStringLiteral("サーバーから返事がありません。\nしばらくしてからもう一度ためしてください。") + Back};
    case UnsafePort:
    case AccessDenied:
    case BlockedByClient:
    case BlockedByAdministrator:
    case NetworkAccessDenied:
    case InvalidUrl:
    case DisallowedUrlScheme:
    case UnknownUrlScheme:
    case AddressInvalid:
        return {QStringLiteral("このアドレスは開けません"),
                QStringLiteral("この携帯では、このアドレスのページは開けません。") + Back};
    case ConnectionClosed:
    case ConnectionReset:
    case ConnectionRefused:
    case ConnectionAborted:
    case ConnectionFailed:
    case InternetDisconnected:
    case AddressUnreachable:
        return {QStringLiteral("サーバーにつながりません"),
                QStringLiteral("サーバーにつながりません。\nサーバーが動いているか先生にたずねてください。") + Back};
    // A number not listed still gets a general notice, so such a failure is not silent.
    default:
        return {QStringLiteral("ページを表示できませんでした"), QStringLiteral("ページを読み込めませんでした。") + Back};
    }
}

TLoadProblem CrashedPage()
{
    return {QStringLiteral("ページを表示できませんでした"),
            QStringLiteral("ページが途中で止まりました。") + Back};
}

TErrorScreen::TErrorScreen(QWidget *screen, const TLoadProblem &problem, const QString &address)
    : QFrame(screen), m_screen(screen)
{
    setObjectName(QStringLiteral("errorScreen"));
    setAttribute(Qt::WA_StyledBackground);
    // The # selectors match the object names given to the labels below; renaming one loses its
    // style.
    setStyleSheet(QStringLiteral("TErrorScreen { background: white; }"
                                 "#title { background: %1; font-weight: bold; font-size: 17px; padding: 4px; }"
                                 "#message { font-size: 16px; padding: 8px; }"
                                 "#address { font-size: 12px; color: #555555; padding: 0 8px; }")
                      .arg(ColorFromName(u"clSkyBlue").name()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_title = new QLabel(problem.Title, this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    m_message = new QLabel(problem.Message, this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    layout->addWidget(m_message);
    // The label ends up with a zero-width space after each character, "ab" becoming a, U+200B, b,
    // U+200B, so its text is no longer the plain address.
    auto *where = new QLabel(address, this);
    where->setObjectName(QStringLiteral("address"));
    where->setWordWrap(true);
    where->setTextFormat(Qt::PlainText);
    // An address has no blanks to wrap at: it may break anywhere.
    where->setText(QString(address).replace(QRegularExpression(QStringLiteral("(.)")), QStringLiteral("\\1\u200B")));
    where->setVisible(!address.isEmpty());
    layout->addWidget(where);
    layout->addStretch();
    setGeometry(screen->rect());
    // No layout of the screen sizes this overlay, so it watches the screen's resizes itself.
    screen->installEventFilter(this);
}

// Returns nullptr when no notice is up.
TErrorScreen *TErrorScreen::Current(QWidget *screen)
{
    return screen->findChild<TErrorScreen *>(QString(), Qt::FindDirectChildrenOnly);
}

// The screen owns the result, which the next Show or Hide discards; callers must not keep it
// beyond that.
TErrorScreen *TErrorScreen::Show(QWidget *screen, const TLoadProblem &problem, const QString &address)
{
    Hide(screen);
    auto *shown = new TErrorScreen(screen, problem, address);
    shown->show();
    shown->raise();
    // The phone's dialogs stay above it.
    for (QObject *child : screen->children())
        if (child != shown && child->inherits("TPhoneDialog"))
            static_cast<QWidget *>(child)->raise();
    return shown;
}

void TErrorScreen::Hide(QWidget *screen)
{
    while (TErrorScreen *shown = Current(screen)) {
        shown->hide();
        // Detaching must come before the next Current(): deletion waits for the event loop, and a
        // notice still attached would be found again without end.
        shown->setParent(nullptr);
        shown->deleteLater();
    }
}

QString TErrorScreen::Title() const
{
    return m_title->text();
}

QString TErrorScreen::Message() const
{
    return m_message->text();
}

bool TErrorScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_screen && event->type() == QEvent::Resize)
        setGeometry(m_screen->rect());
    // The event is passed on, so the screen still handles its own resize.
    return QFrame::eventFilter(watched, event);
}
