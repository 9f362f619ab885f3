#include "artwork.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace drawskins {

namespace {

// Filled from the skins' forms by loadLayouts.
SkinLayout tallLayout{Skin::Tall, "tall", QSize(400, 1000), QRect(QPoint(6, 5), QPoint(393, 993)), {}, {}, {}};
SkinLayout compactLayout{Skin::Compact, "compact", QSize(409, 762), QRect(QPoint(5, 4), QPoint(398, 759)), {}, {}, {}};

const skinform::Key &key(const SkinLayout &layout, const char *name)
{
    for (const skinform::Key &k : layout.keys)
        if (k.name == QLatin1String(name))
            return k;
    qFatal("the %s form has no key %s", layout.folder, name);
}

QRect keyRect(const SkinLayout &layout, const char *name) { return key(layout, name).rect; }

// QRect's right() is one short of left + width; the artwork works in
// continuous coordinates, where a pixel column x spans [x, x + 1).
QRectF area(const QRect &r) { return QRectF(r.x(), r.y(), r.width(), r.height()); }

QPainterPath roundRect(const QRectF &r, qreal tl, qreal tr, qreal br, qreal bl)
{
    QPainterPath p;
    p.moveTo(r.left() + tl, r.top());
    p.lineTo(r.right() - tr, r.top());
    p.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    p.lineTo(r.right(), r.bottom() - br);
    p.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    p.lineTo(r.left() + bl, r.bottom());
    p.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    p.lineTo(r.left(), r.top() + tl);
    p.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    p.closeSubpath();
    return p;
}

QPainterPath roundRect(const QRectF &r, qreal radius)
{
    return roundRect(r, radius, radius, radius, radius);
}

// A brushed-metal fill: darker at the sides, bright down the middle.
QLinearGradient sideLitMetal(const QRectF &r, const QColor &mid)
{
    QLinearGradient g(r.left(), 0, r.right(), 0);
    g.setColorAt(0.00, mid.darker(165));
    g.setColorAt(0.05, mid.darker(118));
    g.setColorAt(0.35, mid.lighter(104));
    g.setColorAt(0.55, mid.lighter(109));
    g.setColorAt(0.95, mid.darker(122));
    g.setColorAt(1.00, mid.darker(175));
    return g;
}

// A soft white sheen falling off from the top of a shape.
void sheen(QPainter &p, const QPainterPath &shape, qreal top, qreal height, int alpha)
{
    QLinearGradient g(0, top, 0, top + height);
    g.setColorAt(0, QColor(255, 255, 255, alpha));
    g.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(shape, g);
}

// The rim of a metal part: a dark line on the edge and a thin light line just
// inside it, which reads as a polished chamfer.
void rim(QPainter &p, const QPainterPath &shape, const QColor &dark, int lightAlpha)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setClipPath(shape);
    p.setPen(QPen(QColor(255, 255, 255, lightAlpha), 3.0));
    p.drawPath(shape);
    p.setPen(QPen(dark, 1.6));
    p.drawPath(shape);
    p.restore();
}

struct KeyStyle {
    QColor top;
    QColor bottom;
    QColor edge;
    int gloss;
};

const KeyStyle silverKey{QColor(250, 251, 253), QColor(196, 201, 210), QColor(96, 102, 114), 170};
const KeyStyle pearlKey{QColor(255, 255, 255), QColor(214, 214, 220), QColor(120, 118, 128), 200};
const KeyStyle endKey{QColor(232, 88, 82), QColor(168, 28, 34), QColor(96, 12, 16), 150};
const KeyStyle callKey{QColor(120, 206, 120), QColor(36, 138, 58), QColor(18, 80, 30), 150};

// A key cap standing in its own shallow well.
void keyCap(QPainter &p, const QRectF &r, qreal radius, const KeyStyle &s)
{
    const QPainterPath cap = roundRect(r, radius);
    p.fillPath(roundRect(r.translated(0, 1.6).adjusted(-0.5, 0, 0.5, 0.6), radius + 0.5),
               QColor(0, 0, 0, 70));
    QLinearGradient body(0, r.top(), 0, r.bottom());
    body.setColorAt(0, s.top);
    body.setColorAt(1, s.bottom);
    p.fillPath(cap, body);
    sheen(p, roundRect(r.adjusted(1.5, 1.2, -1.5, -r.height() * 0.45), radius - 1.5, radius - 1.5, 3, 3),
          r.top(), r.height() * 0.55, s.gloss);
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(s.edge, 1.1));
    p.drawPath(cap);
    p.restore();
}

// A recess in the face plate that one or more keys sit in.
void well(QPainter &p, const QPainterPath &shape, const QColor &floor)
{
    // light lip below, as if the face plate were lit from above
    p.fillPath(shape.translated(0, 1.2), QColor(255, 255, 255, 150));
    QLinearGradient g(0, shape.boundingRect().top(), 0, shape.boundingRect().bottom());
    g.setColorAt(0, floor.darker(150));
    g.setColorAt(0.25, floor);
    g.setColorAt(1, floor.lighter(115));
    p.fillPath(shape, g);
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 90), 1.0));
    p.drawPath(shape);
    p.restore();
}

QPainterPath unitedWells(const QVector<QRectF> &rects, qreal grow, qreal radius)
{
    QPainterPath all;
    for (const QRectF &r : rects)
        all = all.united(roundRect(r.adjusted(-grow, -grow, grow, grow), radius));
    return all.simplified();
}

void powerGlyph(QPainter &p, const QPointF &c, qreal size, const QColor &colour)
{
    p.save();
    p.setPen(QPen(colour, size * 0.16, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const qreal r = size * 0.42;
    p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 120 * 16, 300 * 16);
    p.drawLine(QPointF(c.x(), c.y() - r * 1.25), QPointF(c.x(), c.y() - r * 0.15));
    p.restore();
}

void handsetGlyph(QPainter &p, const QPointF &c, qreal size, const QColor &colour)
{
    // a receiver: two ear/mouth pieces joined by a curved grip
    p.save();
    p.translate(c);
    p.rotate(-35);
    const qreal w = size, h = size * 0.36;
    QPainterPath grip;
    grip.moveTo(-w * 0.5, -h * 0.1);
    grip.cubicTo(-w * 0.25, -h * 0.9, w * 0.25, -h * 0.9, w * 0.5, -h * 0.1);
    p.setPen(QPen(colour, size * 0.17, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(grip);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(-w * 0.62, -h * 0.25, w * 0.3, h * 0.75), 2, 2);
    p.drawRoundedRect(QRectF(w * 0.32, -h * 0.25, w * 0.3, h * 0.75), 2, 2);
    p.restore();
}

void envelopeGlyph(QPainter &p, const QRectF &r, const QColor &colour)
{
    p.save();
    p.setPen(QPen(colour, 1.3));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    p.drawPolyline(QPolygonF{r.topLeft(), QPointF(r.center().x(), r.center().y() + 1), r.topRight()});
    p.restore();
}

QFont latinFont(int px, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(px);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont kanaFont(int px)
{
    QFont f(QStringLiteral("Noto Sans CJK JP"));
    f.setPixelSize(px);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Slightly raised lettering: a light line under dark text.
void engrave(QPainter &p, const QRectF &r, int flags, const QString &text, const QFont &font,
             const QColor &colour)
{
    p.save();
    p.setFont(font);
    p.setPen(QColor(255, 255, 255, 140));
    p.drawText(r.translated(0, 1), flags, text);
    p.setPen(colour);
    p.drawText(r, flags, text);
    p.restore();
}

// The numeric keypad of a Japanese phone: digit, kana row and letters.
void numberKey(QPainter &p, const QRectF &r, const QString &digit, const QString &kana,
               const QString &latin, const KeyStyle &style, const QColor &ink)
{
    keyCap(p, r, 13, style);
    const QRectF digitBox(r.left() + 8, r.top(), r.width() * 0.42, r.height());
    engrave(p, digitBox, Qt::AlignCenter, digit, latinFont(22, true), ink);
    const QRectF right(r.left() + r.width() * 0.48, r.top() + 4, r.width() * 0.46, r.height() - 8);
    if (latin.isEmpty()) {
        engrave(p, right, Qt::AlignCenter, kana, kanaFont(14), ink.lighter(130));
    } else {
        engrave(p, QRectF(right.left(), right.top(), right.width(), right.height() * 0.55),
                Qt::AlignHCenter | Qt::AlignBottom, kana, kanaFont(14), ink.lighter(130));
        engrave(p, QRectF(right.left(), right.top() + right.height() * 0.55, right.width(), right.height() * 0.45),
                Qt::AlignHCenter | Qt::AlignTop, latin, latinFont(9), ink.lighter(150));
    }
}

// The display: black glass with a chrome frame, the status-bar and screen
// opening framed inside it. The opening is dark, as the program covers it;
// "lit" paints it as a switched-on screen, for the icons.
void display(QPainter &p, const QPainterPath &glass, const QRect &statusBar, const QRect &screen,
             bool lit, const QString &brand, const QRectF &brandBox)
{
    const QRectF gb = glass.boundingRect();
    // chrome frame around the glass
    QPainterPath frame = roundRect(gb.adjusted(-3, -3, 3, 3), 17);
    QLinearGradient chrome(0, gb.top() - 3, 0, gb.bottom() + 3);
    chrome.setColorAt(0, QColor(248, 250, 252));
    chrome.setColorAt(0.5, QColor(150, 156, 166));
    chrome.setColorAt(1, QColor(236, 238, 242));
    p.fillPath(frame, chrome);
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(70, 74, 82), 1.0));
    p.drawPath(frame);
    p.restore();

    QLinearGradient black(gb.topLeft(), gb.bottomRight());
    black.setColorAt(0, QColor(46, 50, 58));
    black.setColorAt(0.5, QColor(18, 20, 26));
    black.setColorAt(1, QColor(36, 40, 48));
    p.fillPath(glass, black);

    const QRectF opening = area(statusBar).united(area(screen));
    // a thin dark mat around the opening, as real displays have
    p.fillPath(roundRect(opening.adjusted(-4, -4, 4, 4), 3), QColor(8, 9, 12));
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(90, 96, 108), 1.0));
    p.drawPath(roundRect(opening.adjusted(-4.5, -4.5, 4.5, 4.5), 3.5));
    p.restore();

    if (lit) {
        QLinearGradient bar(0, statusBar.top(), 0, statusBar.bottom() + 1);
        bar.setColorAt(0, QColor(236, 238, 242));
        bar.setColorAt(1, QColor(186, 190, 198));
        p.fillRect(area(statusBar), bar);
        QLinearGradient page(0, screen.top(), 0, screen.bottom() + 1);
        page.setColorAt(0, QColor(210, 232, 255));
        page.setColorAt(1, QColor(120, 170, 236));
        p.fillRect(area(screen), page);
        // a few lines of "text" on the page
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 70, 130));
        for (int i = 0; i < 6; ++i)
            p.drawRect(QRectF(screen.left() + 24, screen.top() + 40 + i * 50, screen.width() - 48 - (i % 3) * 50, 18));
    } else {
        p.fillRect(opening, QColor(6, 7, 10));
    }

    // reflection across the glass, kept off the opening
    QPainterPath reflectArea = glass.subtracted(roundRect(opening.adjusted(-4, -4, 4, 4), 3));
    QLinearGradient shine(gb.topLeft(), QPointF(gb.left() + gb.width() * 0.55, gb.top() + gb.height() * 0.35));
    shine.setColorAt(0, QColor(255, 255, 255, 70));
    shine.setColorAt(0.6, QColor(255, 255, 255, 18));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(reflectArea, shine);

    if (!brand.isEmpty()) {
        p.save();
        QFont f = latinFont(12, true);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 3);
        p.setFont(f);
        p.setPen(QColor(176, 184, 198));
        p.drawText(brandBox, Qt::AlignCenter, brand);
        p.restore();
    }
}

void earpiece(QPainter &p, const QRectF &r)
{
    const QPainterPath slot = roundRect(r, r.height() / 2);
    p.fillPath(slot.translated(0, 1), QColor(255, 255, 255, 160));
    QLinearGradient g(0, r.top(), 0, r.bottom());
    g.setColorAt(0, QColor(14, 15, 18));
    g.setColorAt(1, QColor(58, 62, 70));
    p.fillPath(slot, g);
    // the grille's perforations
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0));
    for (qreal x = r.left() + r.height(); x < r.right() - r.height() * 0.8; x += 6)
        p.drawEllipse(QPointF(x, r.center().y()), 1.3, 1.3);
}

void hole(QPainter &p, const QPointF &c, qreal radius)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(c + QPointF(0, 0.8), radius, radius);
    QRadialGradient g(c - QPointF(0, radius * 0.4), radius * 1.4);
    g.setColorAt(0, QColor(10, 10, 12));
    g.setColorAt(1, QColor(70, 74, 82));
    p.setBrush(g);
    p.drawEllipse(c, radius, radius);
}

// The caption font of a key as the program sets it: the form's face and
// pixel height, with the platform's fallback for the Japanese characters.
QFont captionFont(const skinform::Key &k)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(k.pixelSize > 0 ? k.pixelSize : 11);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// A caption shrunk until it fits its key with a small margin.
QFont fittedFont(const skinform::Key &k, const QString &text, qreal room)
{
    QFont f = captionFont(k);
    while (f.pixelSize() > 9 && QFontMetricsF(f).horizontalAdvance(text) > room)
        f.setPixelSize(f.pixelSize() - 1);
    return f;
}

// The faces of the keys above the end key: each key's own caption from the
// form, so the picture says what the button says; a key without a caption
// (up, down) shows its direction.
// The number pad's keys, in the pad's order: 1 2 3 / 4 5 6 / 7 8 9 / * 0 #.
const char *const padKeys[12] = {"btn1", "btn2", "btn3", "btn4", "btn5", "btn6",
                                 "btn7", "btn8", "btn9", "btnStar", "btn0", "btnSharp"};

bool isPadKey(const QString &name)
{
    for (const char *k : padKeys)
        if (name == QLatin1String(k))
            return true;
    return false;
}

void keyFaces(QPainter &p, const SkinLayout &L, const QColor &ink, const QColor &arrowInk)
{
    for (const skinform::Key &k : L.keys) {
        // the end and call keys and the number pad have faces of their own
        if (k.name == QLatin1String("btnEnd") || k.name == QLatin1String("btnCall") || isPadKey(k.name))
            continue;
        const QRectF r = area(k.rect);
        if (k.caption.isEmpty()) {
            const bool up = k.name == QLatin1String("btnUp");
            const QPointF c = r.center();
            const qreal s = up ? 1 : -1;
            p.save();
            p.setPen(Qt::NoPen);
            p.setBrush(arrowInk);
            p.drawPolygon(QPolygonF{c + QPointF(0, -6 * s), c + QPointF(-9, 5 * s), c + QPointF(9, 5 * s)});
            p.restore();
            continue;
        }
        if (k.name == QLatin1String("btnMail")) {
            // the envelope beside the word
            const QFont f = fittedFont(k, k.caption, r.width() - 30);
            const qreal textW = QFontMetricsF(f).horizontalAdvance(k.caption);
            const qreal left = r.center().x() - (16 + 4 + textW) / 2;
            envelopeGlyph(p, QRectF(left, r.center().y() - 5.5, 16, 11), ink.lighter(140));
            engrave(p, QRectF(left + 20, r.top(), textW + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                    k.caption, f, ink);
            continue;
        }
        engrave(p, r, Qt::AlignCenter, k.caption, fittedFont(k, k.caption, r.width() - 8), ink);
    }
}

// The end key's face: its caption, with the power mark beside it where the
// key is wide enough.
void endFace(QPainter &p, const SkinLayout &L, const QColor &colour)
{
    const skinform::Key &k = key(L, "btnEnd");
    const QRectF r = area(k.rect);
    const QFont f = fittedFont(k, k.caption, r.width() - 8);
    const qreal textW = QFontMetricsF(f).horizontalAdvance(k.caption);
    p.save();
    p.setFont(f);
    if (r.width() >= textW + 34) {
        const qreal left = r.center().x() - (16 + 4 + textW) / 2;
        powerGlyph(p, QPointF(left + 8, r.center().y() + 1), 16, colour);
        p.setFont(f);
        p.setPen(colour);
        p.drawText(QRectF(left + 20, r.top(), textW + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft, k.caption);
    } else {
        p.setPen(colour);
        p.drawText(r, Qt::AlignCenter, k.caption);
    }
    p.restore();
}

// ----------------------------------------------------------------- tall ----

// The folding phone, opened: the lid with the display on top, the hinge
// barrel, and the lower half with the keys.
QPainterPath tallLid() { return roundRect(QRectF(6, 5, 388, 515), 44, 44, 18, 18); }
QPainterPath tallBarrel() { return roundRect(QRectF(20, 506, 360, 50), 24); }
QPainterPath tallBase() { return roundRect(QRectF(6, 542, 388, 452), 18, 18, 48, 48); }

QPainterPath tallSilhouette()
{
    return tallLid().united(tallBarrel()).united(tallBase()).simplified();
}

void paintTall(QPainter &p, bool lit)
{
    const SkinLayout &L = tallLayout;
    const QColor lidMetal(200, 208, 222);   // blue-tinted silver
    const QColor baseMetal(214, 218, 226);  // silver

    // hinge barrel first: lid and base overlap its ends
    {
        const QPainterPath barrel = tallBarrel();
        QLinearGradient g(0, 506, 0, 556);
        g.setColorAt(0.0, QColor(70, 74, 84));
        g.setColorAt(0.30, QColor(186, 192, 204));
        g.setColorAt(0.45, QColor(242, 245, 250));
        g.setColorAt(0.62, QColor(150, 156, 168));
        g.setColorAt(1.0, QColor(60, 64, 72));
        p.fillPath(barrel, g);
        // knuckles of the hinge
        p.setPen(QPen(QColor(60, 64, 72, 200), 1.2));
        for (qreal x : {104.0, 295.0})
            p.drawLine(QPointF(x, 518), QPointF(x, 544));
        p.setPen(QPen(QColor(255, 255, 255, 120), 1.0));
        for (qreal x : {105.5, 296.5})
            p.drawLine(QPointF(x, 518), QPointF(x, 544));
        // a side cap at each end
        for (qreal x : {20.0, 356.0}) {
            QLinearGradient cg(0, 506, 0, 556);
            cg.setColorAt(0, QColor(120, 126, 138));
            cg.setColorAt(0.45, QColor(210, 214, 222));
            cg.setColorAt(1, QColor(80, 84, 94));
            p.fillPath(roundRect(QRectF(x + 3, 510, 21, 42), 10), cg);
        }
        rim(p, barrel, QColor(44, 46, 54), 0);
        // the two halves shade the barrel where they meet it
        p.save();
        p.setClipPath(barrel);
        QLinearGradient underLid(0, 519, 0, 527);
        underLid.setColorAt(0, QColor(0, 0, 0, 120));
        underLid.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(QRectF(0, 519, 400, 8), underLid);
        QLinearGradient overBase(0, 535, 0, 543);
        overBase.setColorAt(0, QColor(0, 0, 0, 0));
        overBase.setColorAt(1, QColor(0, 0, 0, 110));
        p.fillRect(QRectF(0, 535, 400, 8), overBase);
        p.restore();
    }

    // lid
    {
        const QPainterPath lid = tallLid();
        p.fillPath(lid, sideLitMetal(lid.boundingRect(), lidMetal));
        sheen(p, lid, 5, 160, 120);
        rim(p, lid, QColor(52, 56, 66), 170);

        earpiece(p, QRectF(164, 16, 72, 9));
        const QPainterPath glass = roundRect(QRectF(36, 34, 324, 468), 14);
        display(p, glass, L.statusBar, L.screen, lit, QStringLiteral("kurivo"), QRectF(36, 484, 324, 18));
        // the small receiving lamp beside the earpiece
        QRadialGradient led(QPointF(268, 20.5), 5);
        led.setColorAt(0, QColor(170, 240, 255));
        led.setColorAt(1, QColor(40, 90, 140));
        p.setPen(QPen(QColor(40, 44, 52), 0.8));
        p.setBrush(led);
        p.drawEllipse(QPointF(268, 20.5), 3.4, 3.4);
    }

    // lower half
    {
        const QPainterPath base = tallBase();
        p.fillPath(base, sideLitMetal(base.boundingRect(), baseMetal));
        sheen(p, base, 542, 60, 90);
        // the top edge of the lower half catches the light under the hinge
        rim(p, base, QColor(52, 56, 66), 170);

        // function keys: mail and i-net at the top corners, the cross of the
        // direction keys, call and end at the bottom
        const QVector<QRectF> cross{area(keyRect(L, "btnUp")), area(keyRect(L, "btnLeft")),
                                    area(keyRect(L, "btnCenter")), area(keyRect(L, "btnRight")),
                                    area(keyRect(L, "btnDown"))};
        well(p, unitedWells(cross, 5, 12), QColor(96, 102, 116));
        const QRectF mail = area(keyRect(L, "btnMail"));
        const QRectF net = area(keyRect(L, "btnNet"));
        const QRectF end = area(keyRect(L, "btnEnd"));
        const QRectF call = area(keyRect(L, "btnCall"));
        for (const QRectF &r : {mail, net, end, call})
            well(p, roundRect(r.adjusted(-4, -4, 4, 4), 12), QColor(96, 102, 116));

        // every key button lies exactly on its cap and shows its caption
        for (const char *name : {"btnUp", "btnLeft", "btnCenter", "btnRight", "btnDown", "btnMail", "btnNet"})
            keyCap(p, area(keyRect(L, name)), key(L, name).radius, silverKey);
        // the centre key is the round "decide" key: a ring marks it
        {
            const QRectF c = cross[2];
            p.save();
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(120, 150, 200), 1.4));
            p.drawPath(roundRect(c.adjusted(2, 2, -2, -2), key(L, "btnCenter").radius - 2));
            p.restore();
        }
        const QColor ink(44, 50, 64);
        keyFaces(p, L, ink, QColor(80, 88, 104));
        // end key, and the call key across the middle from it
        keyCap(p, end, key(L, "btnEnd").radius, endKey);
        endFace(p, L, QColor(255, 240, 240));
        keyCap(p, call, key(L, "btnCall").radius, callKey);
        handsetGlyph(p, call.center(), 24, QColor(236, 255, 236));

        // numeric keypad, where the form puts its keys: each face names
        // what the key types, in kana above and in an address below
        const QString kana[12] = {"あ", "か", "さ", "た", "な", "は", "ま", "や", "ら", "゛゜小", "わ", "、。"};
        const QString latin[12] = {".@/", "ABC", "DEF", "GHI", "JKL", "MNO", "PQRS", "TUV", "WXYZ", "a/A", "", "?=&"};
        for (int i = 0; i < 12; ++i) {
            const skinform::Key &k = key(L, padKeys[i]);
            numberKey(p, area(k.rect), k.caption, kana[i], latin[i], silverKey, ink);
        }
        hole(p, QPointF(199.5, 968), 3.2);
    }
}

// -------------------------------------------------------------- compact ----

// The one-piece phone: pearl body, black glass over the upper two thirds,
// the keys below.
QPainterPath compactSilhouette() { return roundRect(QRectF(5, 4, 394, 756), 58, 58, 70, 70); }

void paintCompact(QPainter &p, bool lit)
{
    const SkinLayout &L = compactLayout;
    const QPainterPath body = compactSilhouette();
    const QColor pearl(236, 232, 236);

    p.fillPath(body, sideLitMetal(body.boundingRect(), pearl));
    // a pearl tint: faint rose to the top, faint blue to the bottom
    {
        QLinearGradient tint(0, 4, 0, 760);
        tint.setColorAt(0, QColor(255, 228, 236, 40));
        tint.setColorAt(1, QColor(210, 226, 255, 50));
        p.fillPath(body, tint);
    }
    sheen(p, body, 4, 120, 140);
    rim(p, body, QColor(84, 82, 92), 200);

    earpiece(p, QRectF(166, 22, 72, 9));
    // front camera lens beside the earpiece
    {
        QRadialGradient lens(QPointF(290, 26.5), 7);
        lens.setColorAt(0, QColor(90, 110, 160));
        lens.setColorAt(0.5, QColor(20, 24, 40));
        lens.setColorAt(1, QColor(60, 64, 74));
        p.setPen(QPen(QColor(150, 150, 160), 1.0));
        p.setBrush(lens);
        p.drawEllipse(QPointF(290, 26.5), 5.5, 5.5);
    }

    const QPainterPath glass = roundRect(QRectF(47, 46, 310, 514), 16);
    display(p, glass, L.statusBar, L.screen, lit, QStringLiteral("kurivo"), QRectF(47, 62, 310, 20));

    const QVector<QRectF> cross{area(keyRect(L, "btnUp")), area(keyRect(L, "btnLeft")),
                                area(keyRect(L, "btnCenter")), area(keyRect(L, "btnRight")),
                                area(keyRect(L, "btnDown"))};
    const QColor wellFloor(150, 146, 158);
    well(p, unitedWells(cross, 5, 12), wellFloor);
    const QRectF mail = area(keyRect(L, "btnMail"));
    const QRectF net = area(keyRect(L, "btnNet"));
    const QRectF end = area(keyRect(L, "btnEnd"));
    const QRectF call = area(keyRect(L, "btnCall"));
    for (const QRectF &r : {mail, net, end, call})
        well(p, roundRect(r.adjusted(-4, -4, 4, 4), 12), wellFloor);

    for (const char *name : {"btnUp", "btnLeft", "btnCenter", "btnRight", "btnDown", "btnMail", "btnNet"})
        keyCap(p, area(keyRect(L, name)), key(L, name).radius, pearlKey);
    keyFaces(p, L, QColor(64, 60, 78), QColor(110, 106, 122));
    keyCap(p, end, key(L, "btnEnd").radius, endKey);
    endFace(p, L, QColor(255, 240, 240));
    keyCap(p, call, key(L, "btnCall").radius, callKey);
    handsetGlyph(p, call.center(), 22, QColor(236, 255, 236));

    // microphone
    hole(p, QPointF(201.5, 742), 2.8);
}

// Renders the artwork and cuts it out: a pixel is phone if the antialiased
// silhouette covers at least half of it, else it is exactly the transparent
// colour. Edge pixels of the phone blend into a dark outline colour instead of
// into maroon, so no reddish fringe shows on the desktop. At scale 2 the
// artwork is drawn at twice the resolution, and the outline is the scale-1
// one: a pixel is phone if its scale-1 pixel is.
QImage cutOut(const QSize &size, const QPainterPath &silhouette, void (*paint)(QPainter &, bool), int scale)
{
    QImage coverage(size, QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(silhouette, Qt::black);
    }

    const QSize big = size * scale;
    QImage art(big, QImage::Format_ARGB32_Premultiplied);
    art.fill(QColor(38, 40, 46));  // outline colour
    {
        QPainter p(&art);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        p.scale(scale, scale);
        paint(p, false);
    }

    QImage out(big, QImage::Format_RGB888);
    for (int y = 0; y < big.height(); ++y) {
        const QRgb *cov = reinterpret_cast<const QRgb *>(coverage.constScanLine(y / scale));
        const QRgb *src = reinterpret_cast<const QRgb *>(art.constScanLine(y));
        uchar *dst = out.scanLine(y);
        for (int x = 0; x < big.width(); ++x) {
            QRgb c = transparentRgb;
            if (qAlpha(cov[x / scale]) >= 128) {
                c = src[x] | 0xff000000;
                // the body must never hold either special colour
                if (c == transparentRgb)
                    c = qRgb(129, 0, 0);
                else if (c == colourKeyRgb)
                    c = qRgb(254, 254, 0);
            }
            dst[3 * x] = uchar(qRed(c));
            dst[3 * x + 1] = uchar(qGreen(c));
            dst[3 * x + 2] = uchar(qBlue(c));
        }
    }
    return out;
}

SkinLayout *layoutFor(Skin skin) { return skin == Skin::Tall ? &tallLayout : &compactLayout; }

}  // namespace

bool loadLayouts(const QString &skinsDir, QStringList &faults)
{
    bool ok = true;
    for (Skin skin : {Skin::Tall, Skin::Compact}) {
        SkinLayout &L = *layoutFor(skin);
        const QString folder = QString::fromLatin1(L.folder);
        const skinform::Layout form =
            skinform::Read(skinsDir + QLatin1Char('/') + folder + QLatin1Char('/') + folder + QStringLiteral(".ui"));
        if (!form.error.isEmpty()) {
            faults << form.error;
            ok = false;
            continue;
        }
        L.statusBar = form.statusBar;
        L.screen = form.screen;
        L.keys = form.keys;
        QVector<const char *> needed{"btnUp", "btnCenter", "btnDown", "btnLeft", "btnRight",
                                     "btnMail", "btnNet", "btnEnd", "btnCall"};
        // the folding phone has the number pad
        if (skin == Skin::Tall)
            needed += QVector<const char *>(std::begin(padKeys), std::end(padKeys));
        for (const char *name : needed) {
            bool found = false;
            for (const skinform::Key &k : L.keys)
                found = found || k.name == QLatin1String(name);
            if (!found) {
                faults << QStringLiteral("%1 form: no phone key %2").arg(folder, QLatin1String(name));
                ok = false;
            }
        }
    }
    return ok;
}

const SkinLayout &layoutOf(Skin skin) { return *layoutFor(skin); }

QImage drawSkin(Skin skin, int scale)
{
    if (skin == Skin::Tall)
        return cutOut(tallLayout.bitmapSize, tallSilhouette(), paintTall, scale);
    return cutOut(compactLayout.bitmapSize, compactSilhouette(), paintCompact, scale);
}

QImage drawStatusBar(int scale)
{
    const int w = 280, h = 38;
    QImage img(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);

    QLinearGradient silver(0, 0, 0, h);
    silver.setColorAt(0.0, QColor(250, 251, 253));
    silver.setColorAt(0.12, QColor(232, 235, 240));
    silver.setColorAt(0.55, QColor(206, 210, 218));
    silver.setColorAt(0.56, QColor(196, 200, 209));
    silver.setColorAt(1.0, QColor(218, 222, 229));
    p.fillRect(QRectF(0, 0, w, h), silver);
    p.fillRect(QRectF(0, h - 1, w, 1), QColor(140, 146, 158));
    p.fillRect(QRectF(0, 0, w, 1), QColor(255, 255, 255));

    const QColor ink(44, 50, 64);

    // antenna: a mast with a triangle top, then four bars of rising height
    {
        p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        const qreal x = 14, top = 8, bottom = 30;
        p.drawLine(QPointF(x, top + 3), QPointF(x, bottom));
        p.drawPolyline(QPolygonF{QPointF(x - 6, top), QPointF(x, top + 7), QPointF(x + 6, top)});
        p.drawLine(QPointF(x - 6, top), QPointF(x + 6, top));
        p.setPen(Qt::NoPen);
        const qreal barW = 5, gap = 3;
        for (int i = 0; i < 4; ++i) {
            const qreal bh = 6 + i * 5.5;
            const QRectF bar(x + 9 + i * (barW + gap), bottom - bh, barW, bh);
            QLinearGradient g(bar.topLeft(), bar.topRight());
            g.setColorAt(0, ink.lighter(160));
            g.setColorAt(1, ink);
            p.setBrush(g);
            p.drawRoundedRect(bar, 1, 1);
        }
    }

    // battery: three charge segments in a case with its terminal on the right
    {
        const QRectF box(w - 52, 11, 38, 17);
        p.setPen(QPen(ink, 2.0));
        p.setBrush(QColor(255, 255, 255, 90));
        p.drawRoundedRect(box, 2.5, 2.5);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(box.right() + 1, box.top() + 4.5, 3.5, box.height() - 9), 1, 1);
        const qreal segW = (box.width() - 4 - 2 * 2) / 3;
        for (int i = 0; i < 3; ++i) {
            const QRectF seg(box.left() + 2 + i * (segW + 2), box.top() + 2.5, segW, box.height() - 5);
            QLinearGradient g(0, seg.top(), 0, seg.bottom());
            g.setColorAt(0, QColor(110, 200, 90));
            g.setColorAt(1, QColor(40, 130, 40));
            p.setBrush(g);
            p.drawRect(seg);
        }
    }
    p.end();

    QImage out = img.convertToFormat(QImage::Format_RGB888);
    return out;
}

QImage drawIcon(Skin skin)
{
    const SkinLayout &L = layoutOf(skin);
    QImage big(L.bitmapSize, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::transparent);
    {
        QPainter p(&big);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const QPainterPath outline = skin == Skin::Tall ? tallSilhouette() : compactSilhouette();
        p.setClipPath(outline);
        p.fillPath(outline, QColor(38, 40, 46));
        if (skin == Skin::Tall) {
            paintTall(p, true);
            // at icon size the hinge would vanish into the silver; darken it
            // so the phone still reads as a folding one
            p.fillRect(QRectF(0, 516, 400, 30), QColor(58, 62, 72));
        } else {
            paintCompact(p, true);
            // at icon size five keys in a cross read as rows of a keypad,
            // which this phone has not: draw the cross as one plus-shaped
            // pad with a heavy rim, so the small picture shows its own keys
            const SkinLayout &C = compactLayout;
            const QRectF column = area(keyRect(C, "btnUp")).united(area(keyRect(C, "btnDown")));
            const QRectF row = area(keyRect(C, "btnLeft")).united(area(keyRect(C, "btnRight")));
            const QPainterPath pad = roundRect(column, 16).united(roundRect(row, 16)).simplified();
            p.fillPath(pad, QColor(250, 248, 252));
            p.setPen(QPen(QColor(70, 66, 84), 12));
            p.setBrush(Qt::NoBrush);
            p.drawPath(pad);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(150, 170, 215));
            p.drawEllipse(area(keyRect(C, "btnCenter")).center(), 16, 16);
        }
        p.setClipping(false);
        // a heavier outline than the skin's, so the small picture keeps its shape
        p.setPen(QPen(QColor(30, 32, 38), 14));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);
    }
    const QRect crop = L.body.adjusted(-7, -7, 7, 7).intersected(big.rect());
    const QImage phone = big.copy(crop).scaled(44, 44, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    QImage icon(48, 48, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF at((48 - phone.width()) / 2.0, (48 - phone.height()) / 2.0);
    // a soft shadow under the phone
    QImage shadow = phone;
    {
        QPainter sp(&shadow);
        sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        sp.fillRect(shadow.rect(), QColor(0, 0, 0, 90));
    }
    p.drawImage(at + QPointF(1.5, 1.5), shadow);
    p.drawImage(at, phone);
    p.end();
    return icon.convertToFormat(QImage::Format_ARGB32);
}

QImage drawPreview(Skin skin, const QImage &skinPicture, const QImage &statusBar, PreviewKind kind)
{
    const SkinLayout &L = layoutOf(skin);
    const int margin = 20;
    QImage img(L.bitmapSize + QSize(2 * margin, 2 * margin), QImage::Format_RGB32);
    QPainter p(&img);
    for (int y = 0; y < img.height(); y += 10)
        for (int x = 0; x < img.width(); x += 10)
            p.fillRect(x, y, 10, 10, ((x + y) / 10) % 2 ? QColor(200, 200, 200) : QColor(120, 160, 120));
    p.translate(margin, margin);

    // the skin as the window shows it: its transparent colour is see-through
    QImage cut = skinPicture.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = cut.pixel(0, cut.height() - 1);
    for (int y = 0; y < cut.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(cut.scanLine(y));
        for (int x = 0; x < cut.width(); ++x)
            if (line[x] == key)
                line[x] = 0;
    }
    p.drawImage(0, 0, cut);
    if (kind == PreviewKind::Bare) {
        p.end();
        return img;
    }
    const bool outlines = kind == PreviewKind::Outlined;
    p.drawImage(area(L.statusBar), statusBar);
    QLinearGradient page(0, L.screen.top(), 0, L.screen.bottom());
    page.setColorAt(0, QColor(250, 250, 250));
    page.setColorAt(1, QColor(226, 232, 240));
    p.fillRect(L.screen, page);

    // the key buttons are flat: the picture's keys are what shows
    if (outlines) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 0, 255), 1));
        for (const skinform::Key &k : L.keys)
            p.drawRect(QRectF(k.rect).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (outlines) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
        p.setPen(QColor(0, 200, 255));
        p.drawRect(L.screen.adjusted(0, 0, -1, -1));
        p.drawRect(L.statusBar.adjusted(0, 0, -1, -1));
        p.setPen(QColor(255, 140, 0));
        p.drawRect(L.body);
    }
    p.end();
    return img;
}

}  // namespace drawskins
