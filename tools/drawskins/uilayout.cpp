/*
 * Turns a Qt Designer form into a Layout in two stages. Read first streams through the XML with a
 * stack of open widgets; readProperty fills in the innermost one, and at its end tag the finished
 * widget is copied into its entry in controls, with missing font fields taken from the widgets
 * still open around it. Once the whole file has parsed, the finished widgets are searched for the
 * window size, the status bar, the screen and the phone keys. Failures are reported through the
 * layout's error text.
 */
#include "uilayout.h"

#include <QFile>
#include <QXmlStreamReader>

namespace skinform {

namespace {

// What has been gathered so far about one widget element. Zero sizes and an empty family mean "not
// given", which is what lets an enclosing widget supply them.
struct Widget {
    QString cls, name;
    int depth = 0;
    int index = 0;  // place in Layout::controls
    QRect geometry;
    QString text;
    int pointSize = 0;
    int radius = 0;
    QString family;
    int bold = -1;  // -1: not given
    QString color, fontColor, alignment, picture;
    bool visible = true, transparent = false, scaled = false;
};

// The text of a <string>, <set>, <enum>, <bool> or <pixmap> value.
QString readValue(QXmlStreamReader &x) { return x.readElementText(QXmlStreamReader::IncludeChildElements); }

// Accepts the four numbers in whatever order they come; one that is absent or not a number counts
// as 0.
QRect readRect(QXmlStreamReader &x)
{
    int v[4] = {0, 0, 0, 0};
    const char *names[4] = {"x", "y", "width", "height"};
    while (x.readNextStartElement()) {
        bool known = false;
        for (int i = 0; i < 4; ++i)
            if (x.name() == QLatin1String(names[i])) {
                // Reading the text leaves the reader on the end tag of the same name, which
                // matches no later entry, so the loop can run on without a break.
                v[i] = x.readElementText().toInt();
                known = true;
            }
        if (!known)
            x.skipCurrentElement();
    }
    return QRect(v[0], v[1], v[2], v[3]);
}

// A <property> of the widget being read; the reader stands on its start tag.
void readProperty(QXmlStreamReader &x, Widget &w)
{
    // Copied out now because the attributes belong to the current start tag and are gone once the
    // reader moves on.
    const QString name = x.attributes().value(QLatin1String("name")).toString();
    // Each branch must consume its value element whole. The loop then ends on the property's own
    // end tag, and the loop in Read carries on from there.
    while (x.readNextStartElement()) {
        if (name == QLatin1String("geometry") && x.name() == QLatin1String("rect")) {
            w.geometry = readRect(x);
        } else if ((name == QLatin1String("text") || name == QLatin1String("plainText"))
                   && x.name() == QLatin1String("string")) {
            w.text = x.readElementText();
        } else if (name == QLatin1String("font") && x.name() == QLatin1String("font")) {
            while (x.readNextStartElement()) {
                if (x.name() == QLatin1String("pointsize"))
                    w.pointSize = x.readElementText().toInt();
                else if (x.name() == QLatin1String("family"))
                    w.family = x.readElementText();
                else if (x.name() == QLatin1String("bold"))
                    w.bold = x.readElementText() == QLatin1String("true") ? 1 : 0;
                else
                    x.skipCurrentElement();
            }
        } else if (name == QLatin1String("Color")) {
            w.color = readValue(x);
        } else if (name == QLatin1String("FontColor")) {
            w.fontColor = readValue(x);
        } else if (name == QLatin1String("alignment")) {
            w.alignment = readValue(x);
        } else if (name == QLatin1String("pixmap")) {
            w.picture = readValue(x);
        } else if (name == QLatin1String("visible")) {
            w.visible = readValue(x) == QLatin1String("true");
        } else if (name == QLatin1String("Transparent")) {
            w.transparent = readValue(x) == QLatin1String("true");
        } else if (name == QLatin1String("scaledContents")) {
            w.scaled = readValue(x) == QLatin1String("true");
        } else if (name == QLatin1String("KeyRadius") && x.name() == QLatin1String("number")) {
            w.radius = x.readElementText().toInt();
        } else {
            // Skipping the whole subtree keeps its inner tags from being taken for further values
            // of this property.
            x.skipCurrentElement();
        }
    }
}

}  // namespace

Layout Read(const QString &uiPath)
{
    Layout layout;
    QFile file(uiPath);
    if (!file.open(QIODevice::ReadOnly)) {
        layout.error = QStringLiteral("%1: %2").arg(uiPath, file.errorString());
        return layout;
    }
    QXmlStreamReader x(&file);
    QVector<Widget> stack;  // the open <widget> elements, outermost first
    QVector<Widget> done;
    // atEnd is also true after a parse error, so malformed XML ends the loop and is reported below
    // it.
    while (!x.atEnd()) {
        const QXmlStreamReader::TokenType t = x.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (x.name() == QLatin1String("widget")) {
                Widget w;
                w.cls = x.attributes().value(QLatin1String("class")).toString();
                w.name = x.attributes().value(QLatin1String("name")).toString();
                // Taken before the push, so the form itself gets 0 and its direct children get 1.
                w.depth = int(stack.size());
                w.index = int(layout.controls.size());
                Control c;
                c.name = w.name;
                c.cls = w.cls;
                if (!stack.isEmpty())
                    c.parent = stack.back().name;
                // The entry is added at the start tag, so controls lists parents before their
                // children, while done is filled in closing order, children first.
                layout.controls.push_back(c);
                stack.push_back(w);
            } else if (x.name() == QLatin1String("property") && !stack.isEmpty()) {
                readProperty(x, stack.back());
            }
        } else if (t == QXmlStreamReader::EndElement && x.name() == QLatin1String("widget")) {
            // Once this widget is off the stack, only its ancestors remain there, which the
            // inheritance loops below rely on.
            const Widget w = stack.takeLast();
            Control &c = layout.controls[w.index];
            c.rect = w.geometry;
            c.caption = w.text;
            c.color = w.color;
            c.fontColor = w.fontColor;
            c.alignment = w.alignment;
            c.picture = w.picture;
            c.visible = w.visible;
            c.transparent = w.transparent;
            c.scaled = w.scaled;
            // a font's fields not given are the enclosing widget's, as in Qt
            c.pixelSize = w.pointSize;
            c.fontFamily = w.family;
            c.bold = w.bold == 1;
            // Goes from the nearest ancestor outwards, and the first value found wins: a label
            // with no size, in a panel with none, in a form with 9, gets 9.
            for (int i = int(stack.size()) - 1; i >= 0; --i) {
                const Widget &up = stack[i];
                if (c.pixelSize == 0)
                    c.pixelSize = up.pointSize;
                if (c.fontFamily.isEmpty())
                    c.fontFamily = up.family;
            }
            // Kept as a number because an explicit "not bold" (0) must stop the search, while -1
            // lets it go on. With -1 here, 0 in the panel and 1 in the form, the result is not
            // bold.
            int bold = w.bold;
            for (int i = int(stack.size()) - 1; i >= 0 && bold < 0; --i)
                bold = stack[i].bold;
            c.bold = bold == 1;
            done.push_back(w);
        }
    }
    if (x.hasError()) {
        layout.error = QStringLiteral("%1: line %2: %3").arg(uiPath).arg(x.lineNumber()).arg(x.errorString());
        return layout;
    }
    bool statusBar = false, screen = false;
    for (const Widget &w : done) {
        if (w.depth == 0)
            layout.window = w.geometry.size();
        // A widget's geometry is relative to its parent, so only direct children of the form have
        // rectangles in window coordinates.
        if (w.depth != 1)
            continue;
        if (w.name == QLatin1String("Image2")) {
            layout.statusBar = w.geometry;
            statusBar = true;
        } else if (w.name == QLatin1String("pnlURL")) {
            layout.screen = w.geometry;
            screen = true;
        } else if (w.cls == QLatin1String("TPhoneKey")) {
            // A key carries its own point size, 0 if not given; the inherited one goes only into
            // its control entry.
            layout.keys.push_back({w.name, w.geometry, w.text, w.pointSize, w.radius});
        }
    }
    // Gaps are collected so that one message names them all, for example "no Image2, phone keys".
    QStringList missing;
    if (layout.window.isEmpty())
        missing << QStringLiteral("the window size");
    if (!statusBar)
        missing << QStringLiteral("Image2");
    if (!screen)
        missing << QStringLiteral("pnlURL");
    if (layout.keys.isEmpty())
        missing << QStringLiteral("phone keys");
    if (!missing.isEmpty())
        layout.error = QStringLiteral("%1: no %2").arg(uiPath, missing.join(QStringLiteral(", ")));
    return layout;
}

}  // namespace skinform
