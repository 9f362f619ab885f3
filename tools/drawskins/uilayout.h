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

struct Layout {
    QSize window;
    QRect statusBar;     // Image2
    QRect screen;        // pnlURL
    QVector<Key> keys;   // the phone keys (TPhoneKey) directly on the form
    QString error;       // empty when the form was read and held all of the above
};

Layout Read(const QString &uiPath);

}  // namespace skinform
