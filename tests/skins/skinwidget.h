#pragma once
// A skin's controls on a bare widget, in the phone's pixel fonts, as the
// phone's form lays them out: for the tests of what the skins draw.
#include "pixelfonts.h"
#include "skins.h"

#include <QString>
#include <QWidget>

#include <memory>

// `skin`: "tall" or "compact".
inline std::unique_ptr<QWidget> MakeSkin(const QString &skin)
{
    auto form = std::make_unique<QWidget>();
    (skin == u"tall" ? SetupTallSkin : SetupCompactSkin)(form.get());
    ApplyPixelFonts(form.get());
    return form;
}
