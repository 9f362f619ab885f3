/*
 * Registers the compact resources before setupUi needs them, then styles the form.
 */
#include "skins.h"

#include "phonestyle.h"
#include "ui_compact.h"

TSkinControls SetupCompactSkin(QWidget *form)
{
    Q_INIT_RESOURCE(compact);
    Ui::CompactSkin ui;
    ui.setupUi(form);
    ApplyPhoneStyle(form);
    return SkinControlsOf(ui);
}
