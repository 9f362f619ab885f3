#include "tphonekey.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

TPhoneKey::TPhoneKey(QWidget *parent) : QPushButton(parent)
{
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // The picture under the key shows through everywhere it paints nothing.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

void TPhoneKey::SetKeyRadius(int radius)
{
    m_radius = qMax(0, radius);
    update();
}

void TPhoneKey::paintEvent(QPaintEvent *)
{
    const bool down = isDown() || isChecked();
    const bool over = underMouse() && isEnabled();
    if (!down && !over)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    QPainterPath key;
    key.addRoundedRect(r, m_radius, m_radius);
    if (down) {
        // Pressed in: darker towards the top, where the rim hides the light,
        // and a dark inner edge along the top.
        QLinearGradient shade(0, r.top(), 0, r.bottom());
        shade.setColorAt(0, QColor(0, 0, 0, 110));
        shade.setColorAt(1, QColor(0, 0, 0, 50));
        p.fillPath(key, shade);
        p.save();
        p.setClipPath(key);
        p.setPen(QPen(QColor(0, 0, 0, 90), 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(key.translated(0, 1.5));
        p.restore();
    } else {
        p.fillPath(key, QColor(255, 255, 255, 60));
    }
}
