#include "windowscale.h"

#include <QSettings>


namespace keitai {
namespace {

std::optional<qreal> ParseScale(const QString &text)
{
    bool ok = false;
    const qreal scale = text.trimmed().toDouble(&ok);
    if (!ok || !(scale >= 1 && scale <= 4))
        return std::nullopt;
    return scale;
}

} // namespace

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

void ChooseWindowScale(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        return;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<qreal> scale = FixedScale(arguments); scale && *scale != 1)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(*scale, 'g', 4));
}

} // namespace keitai
