/*
 * Looks colour names up in a fixed table and writes the result into a widget's palette.
 */
#include "vclcolors.h"

#include <QWidget>

QColor ColorFromName(QStringView name)
{
    struct Named {
        QStringView name;
        QRgb rgb;
    };
    static constexpr Named table[] = {
        {u"clYellow", qRgb(255, 255, 0)},
        {u"clMaroon", qRgb(128, 0, 0)},
        {u"clWhite", qRgb(255, 255, 255)},
        {u"clBlack", qRgb(0, 0, 0)},
        {u"clSilver", qRgb(192, 192, 192)},
        {u"clSkyBlue", qRgb(166, 202, 240)},
        {u"clWindowText", qRgb(0, 0, 0)},
        {u"clBtnFace", qRgb(240, 240, 240)},
        {u"clHotLight", qRgb(0, 102, 204)},
        {u"clHighlight", qRgb(0, 120, 215)},
        {u"clGradientActiveCaption", qRgb(185, 209, 234)},
    };
    // The match is exact and case-sensitive: "clMaroon" gives (128, 0, 0), "clmaroon" an invalid
    // colour.
    for (const Named &n : table)
        if (n.name == name)
            return QColor::fromRgb(n.rgb);
    return {};
}

bool SetPaletteColor(QWidget *widget, QPalette::ColorRole role, QStringView name)
{
    const QColor c = ColorFromName(name);
    if (!c.isValid())
        return false;
    // The palette is a copy: it has to be set back to take effect, and the other roles keep their
    // colours.
    QPalette p = widget->palette();
    p.setColor(role, c);
    widget->setPalette(p);
    return true;
}
