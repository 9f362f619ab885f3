#include "pagescripts.h"

#include <QFile>
#include <QHash>

QString PageScript(QStringView name)
{
    // Read once: the snapshot script is put together after every load.
    static QHash<QString, QString> cache;
    const QString key = name.toString();
    auto it = cache.find(key);
    if (it == cache.end()) {
        QFile file(QStringLiteral(":/kurivo/scripts/%1.js").arg(key));
        // A missing script is a build fault, not something a lesson can cause.
        if (!file.open(QIODevice::ReadOnly))
            qFatal("page script %s is not in the program", qPrintable(key));
        it = cache.insert(key, QString::fromUtf8(file.readAll()));
    }
    return *it;
}
