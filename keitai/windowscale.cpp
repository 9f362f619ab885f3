#include "windowscale.h"

#include <QSettings>

#include <algorithm>
#include <cmath>

namespace keitai {
namespace {

std::optional<qreal> ParseScale(const QString &text)
{
    bool ok = false;
    const qreal scale = text.trimmed().toDouble(&ok);
    if (!ok || !(scale >= 0.25 && scale <= 4))
        return std::nullopt;
    return scale;
}

} // namespace

qreal FitScale(QSize window, QSize available)
{
    if (window.isEmpty() || available.isEmpty())
        return 1;
    const qreal fit = std::min({qreal(1), qreal(available.width()) / window.width(),
                                qreal(available.height()) / window.height()});
    // Down to a hundredth, so that the window never spills over by a pixel.
    return std::max(qreal(0.25), std::floor(fit * 100 + 1e-9) / 100);
}

std::optional<qreal> FixedScale(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--scale") && i + 1 < arguments.size())
            return ParseScale(arguments[i + 1]);
        if (a.startsWith(QLatin1String("--scale=")))
            return ParseScale(a.mid(8));
    }
    if (qEnvironmentVariableIsSet("KURIVO_SCALE"))
        return ParseScale(qEnvironmentVariable("KURIVO_SCALE"));
    // Beside url.txt's folder, not in it: one setting for the pupil's account
    // (or for every account of the PC under /etc/xdg), whichever folder the
    // phone starts in.
    const QSettings settings(QStringLiteral("kurivo"), QStringLiteral("kurivo"));
    const QVariant value = settings.value(QStringLiteral("scale"));
    if (value.isValid())
        return ParseScale(value.toString());
    return std::nullopt;
}

std::optional<qreal> ChooseWindowScale(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        return 1;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const std::optional<qreal> scale = FixedScale(arguments);
    if (scale && *scale > 1) {
        qputenv("QT_SCALE_FACTOR", QByteArray::number(*scale, 'g', 4));
        return 1;
    }
    return scale;
}

} // namespace keitai
