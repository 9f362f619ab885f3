/*
 * Walks the widget tree from the root down, restating point sizes as pixel sizes; widgets without
 * a font of their own inherit the result.
 */
#include "pixelfonts.h"

#include <QWidget>

namespace {

void Apply(QWidget *w, bool isRoot)
{
    if (isRoot || w->testAttribute(Qt::WA_SetFont)) {
        QFont f = w->font();
        // Once a pixel size is set pointSize() is -1, so a second pass changes nothing.
        if (f.pointSize() > 0) {
            f.setPixelSize(f.pointSize());
            w->setFont(f);
        }
    }
    for (QObject *child : w->children())
        if (child->isWidgetType())
            Apply(static_cast<QWidget *>(child), false);
}

} // namespace

void ApplyPixelFonts(QWidget *root)
{
    Apply(root, true);
}
