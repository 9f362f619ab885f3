/*
 * Supplies the default window-system functions through one shared, replaceable table.
 */
#include "winapi.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSysInfo>

QString HostComputerName()
{
    QString name = QSysInfo::machineHostName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    // "pc7.room.lan" becomes "pc7"; a name without a dot stays whole.
    if (dot >= 0)
        name.truncate(dot);
    return name.left(15);
}

TWinApi &WinApi()
{
    // Handed out by reference, so a replaced member reaches every later caller.
    static TWinApi api{
        [] { return QCursor::pos(); },
        [] { return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton); },
        HostComputerName,
    };
    return api;
}
