#pragma once
// What a skin's Designer form says about the places the program covers on
// the skin picture: the window, the status bar, the phone screen and every
// phone key with its caption. The form is the one source of these places;
// the drawing tool and the picture test read them from it.
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

namespace skinform {

struct Key {
    QString name;
    QRect rect;
    QString caption;
    int pixelSize = 0;  // the caption's character height (the form's point-size field)
    int radius = 0;     // corner radius of the drawn key (KeyRadius), 0: none given
};

// Every widget of the form as the form gives it, for programs that draw the
// phone elsewhere (the browser phone).
struct Control {
    QString name, cls, parent;  // parent: the enclosing widget's name, empty for the form itself
    QRect rect;                 // in the parent's coordinates
    QString caption;            // the text (labels, buttons) or plainText (memos)
    QString fontFamily;         // inherited from the enclosing widgets when not set
    int pixelSize = 0;          // inherited like the family
    bool bold = false;          // inherited like the family
    QString color, fontColor;   // the colour names of the Color and FontColor properties
    QString alignment;          // the form's alignment set, e.g. "Qt::AlignHCenter|Qt::AlignTop"
    QString picture;            // a TImage's pixmap resource path
    bool visible = true;
    bool transparent = false;   // TImage: leaves the see-through colour unpainted
    bool scaled = false;        // TImage: scaledContents
};

struct Layout {
    QSize window;
    QRect statusBar;     // Image2
    QRect screen;        // pnlURL
    QVector<Key> keys;   // the phone keys (TPhoneKey) directly on the form
    QVector<Control> controls;  // in the form's order, which is the painting order of siblings
    QString error;       // empty when the form was read and held all of the above
};

Layout Read(const QString &uiPath);

}  // namespace skinform
