/*
 * Registers the tall resources before setupUi needs them, then styles the form.
 */
#include "skins.h"

#include "phonestyle.h"
#include "ui_tall.h"

TSkinControls SetupTallSkin(QWidget *form)
{
    Q_INIT_RESOURCE(tall);
    Ui::TallSkin ui;
    ui.setupUi(form);
    ApplyPhoneStyle(form);
    return SkinControlsOf(ui);
}
