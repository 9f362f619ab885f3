/*
 * Takes its colour by name through the palette and ends mouse events here: once accepted they go
 * no further up, including those a label on the panel has ignored.
 */
#include "tpanel.h"

#include "vclcolors.h"

#include <QMouseEvent>

TPanel::TPanel(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    SetColor(QStringLiteral("clBtnFace"));
}

void TPanel::SetColor(const QString &name)
{
    m_color = name;
    SetPaletteColor(this, QPalette::Window, name);
}

void TPanel::mousePressEvent(QMouseEvent *event) { event->accept(); }
void TPanel::mouseMoveEvent(QMouseEvent *event) { event->accept(); }
void TPanel::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
