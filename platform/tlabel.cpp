#include "tlabel.h"

#include "vclcolors.h"

#include <QMetaMethod>
#include <QMouseEvent>

TLabel::TLabel(QWidget *parent) : QLabel(parent)
{
    setWordWrap(false);
    setTextFormat(Qt::PlainText);
}

void TLabel::SetColor(const QString &name)
{
    m_color = name;
    const QColor c = ColorFromName(name);
    setAutoFillBackground(c.isValid());
    if (c.isValid()) {
        QPalette p = palette();
        p.setColor(QPalette::Window, c);
        setPalette(p);
    }
}

void TLabel::SetFontColor(const QString &name)
{
    m_fontColor = name;
    QColor c = ColorFromName(name);
    if (!c.isValid())
        c = ColorFromName(u"clWindowText");
    QPalette p = palette();
    p.setColor(QPalette::WindowText, c);
    setPalette(p);
}

void TLabel::AssignFont(const TLabel &other)
{
    setFont(other.font());
    SetFontColor(other.FontColor());
}

bool TLabel::HasClickHandler() const
{
    static const QMetaMethod click = QMetaMethod::fromSignal(&TLabel::Click);
    return isSignalConnected(click);
}

void TLabel::mousePressEvent(QMouseEvent *event)
{
    if (HasClickHandler() && event->button() == Qt::LeftButton)
        event->accept();
    else
        event->ignore();
}

void TLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (!HasClickHandler() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (rect().contains(event->position().toPoint()))
        emit Click();
}
