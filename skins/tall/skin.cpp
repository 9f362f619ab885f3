#include "skins.h"

#include "phonestyle.h"
#include "ui_tall.h"

void SetupTallSkin(QWidget *form)
{
    Q_INIT_RESOURCE(tall);
    Ui::TallSkin().setupUi(form);
    ApplyPhoneStyle(form);
}
