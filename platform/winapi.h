#pragma once
// The few window-system facts the phone's own logic asks for. Tests replace
// them to drive the hit test and start-up without a real mouse or host.
#include <QPoint>
#include <QString>

#include <functional>

struct TWinApi
{
    std::function<QPoint()> GetCursorPos;       // cursor in screen coordinates
    std::function<bool()> LeftButtonDown;       // the left mouse button, now
    std::function<QString()> GetComputerName;   // at most 15 characters
};

TWinApi &WinApi();

// The host's own name (before any domain), cut to 15 characters.
QString HostComputerName();
