#pragma once

#include <QString>
#include <QStringView>

// The scripts the phone runs in pages, kept as resource files of their own
// (platform/scripts/NAME.js) so that they can be linted and tested apart
// from the program.
QString PageScript(QStringView name);
