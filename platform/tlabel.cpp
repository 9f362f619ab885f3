/*
 * Makes a label act as a button only while something is connected to Click: the press and release
 * handlers both ask HasClickHandler, and events they ignore travel on to the parent. Colours are
 * kept by name and applied through the palette.
 */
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
    setAutoFillBackground(SetPaletteColor(this, QPalette::Window, name));
}

void TLabel::SetFontColor(const QString &name)
{
    m_fontColor = name;
    if (!SetPaletteColor(this, QPalette::WindowText, name))
        SetPaletteColor(this, QPalette::WindowText, u"clWindowText");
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
    // Accepting the press also brings the release here, even from outside the label.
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
    // Sliding off the label before letting go cancels the click.
    if (rect().contains(event->position().toPoint()))
        emit Click();
}
