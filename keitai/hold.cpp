/*
 * Lays a label with the teacher's text over the phone's screen and, while it is up, swallows input
 * through an event filter on the application object. Apply is the one switch: a text raises or
 * updates the cover, no text takes it down. m_held says whether the filter is installed, which
 * keeps installing and removing paired, in the destructor too.
 */
#include "hold.h"
#include "texts.h"

#include "ansistring.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>
#include <QWindow>

namespace keitai {

THold::THold(QWidget *form, std::function<QRect()> screen)
    : QObject(form), m_form(form), m_screen(std::move(screen)), m_message(new QLabel(form))
{
    m_message->setObjectName(QStringLiteral("lblHold"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setMargin(12);
    // Large and plain, so that the pupil sees at once that the teacher speaks.
    m_message->setStyleSheet(QStringLiteral("QLabel { background: #1f3b63; color: #ffffff; font-size: 20px; font-weight: bold; }"));
    m_message->setAccessibleName(text::holdName());
    m_message->hide();
}

THold::~THold()
{
    if (m_held)
        qApp->removeEventFilter(this);
}

void THold::Apply(const std::optional<QString> &text)
{
    if (!text) {
        if (m_held) {
            m_held = false;
            qApp->removeEventFilter(this);
            m_message->hide();
        }
        return;
    }
    // What the phone can show: its code page.
    const QString shown = AnsiRoundTrip(text->trimmed().isEmpty() ? text::holdDefault() : *text);
    m_message->setText(text::holdHeading() + shown);
    // The place is asked for anew at each call, so a cover already up follows a moved or resized
    // screen at the next Apply.
    m_message->setGeometry(m_screen());
    m_message->raise();
    m_message->show();
    if (!m_held) {
        m_held = true;
        qApp->installEventFilter(this);
    }
}

QString THold::Text() const
{
    // The hidden label keeps its last text, so m_held has to decide here.
    return m_held ? m_message->text() : QString();
}

// Returning true ends an event before its receiver sees it. Painting, timers and the like fall to
// the default and pass, so the phone works on under the cover.
bool THold::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
        break;
    default:
        return false;
    }
    // Only what is meant for the phone's window (its buttons, the web view inside it) is held back.
    if (auto *w = qobject_cast<QWidget *>(watched))
        return w->window() == m_form->window();
    // Qt delivers input to the native window first and then to a widget, so both kinds of receiver
    // are checked.
    if (auto *win = qobject_cast<QWindow *>(watched))
        return win == m_form->window()->windowHandle();
    return false;
}

} // namespace keitai
