#include "skins.h"

#include "phonestyle.h"
#include "ui_compact.h"

void SetupCompactSkin(QWidget *form)
{
    Q_INIT_RESOURCE(compact);
    Ui::CompactSkin().setupUi(form);
    ApplyPhoneStyle(form);
}
