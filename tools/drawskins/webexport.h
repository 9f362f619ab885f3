#pragma once
// The skins as the browser phone needs them: each form's controls as JSON
// and the pictures as PNG with the see-through colour made transparent.
#include <QString>
#include <QStringList>

namespace drawskins {

// Writes <genDir>/skin-<skin>.json and <genDir>/<skin>/*.png from the forms
// and pictures of the skins folder; returns the faults.
QStringList exportWeb(const QString &skinsDir, const QString &genDir);
// Exports afresh into a temporary folder and compares with genDir; returns
// every file that differs or is missing.
QStringList checkWebExport(const QString &skinsDir, const QString &genDir);

}  // namespace drawskins
