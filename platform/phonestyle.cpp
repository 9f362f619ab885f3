#include "phonestyle.h"

#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>

namespace {

class TPhoneStyle : public QProxyStyle
{
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element != PE_Frame && element != PE_FrameLineEdit) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // The desktop style's frame colour: the window colour, darkened.
        const QColor outline = option->palette.window().color().darker(140);
        // Whole bands of one pixel along the inside of each edge.
        const QRect r = option->rect;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->fillRect(QRectF(r.x(), r.y(), r.width(), 1), outline);
        painter->fillRect(QRectF(r.x(), r.y() + r.height() - 1, r.width(), 1), outline);
        painter->fillRect(QRectF(r.x(), r.y(), 1, r.height()), outline);
        painter->fillRect(QRectF(r.x() + r.width() - 1, r.y(), 1, r.height()), outline);
        painter->restore();
    }
};

} // namespace

void ApplyPhoneStyle(QWidget *root)
{
    // One style for the process, made on first use and owned by the
    // application's lifetime like the desktop style it stands in front of.
    static QPointer<TPhoneStyle> style;
    if (!style)
        style = new TPhoneStyle;
    root->setStyle(style);
    for (QWidget *w : root->findChildren<QWidget *>())
        w->setStyle(style);
}
