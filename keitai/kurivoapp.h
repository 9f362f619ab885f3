#pragma once
// The program entry shared by both programs.
#include "tform1.h"

namespace keitai {

inline const QString AppTitle = QStringLiteral("携帯電話指導用ブラウザ kurivo");

// Prepares the process for the web engine: as root the engine only starts
// without its sandbox, and on a Wayland desktop the phone runs through
// XWayland, where a window may place itself and shake. Call before the
// application object exists.
void PrepareProcess();

int RunKurivo(int argc, char **argv, TSkinSetup setupSkin, const QString &mailMenuTitle,
              const char *programName);

} // namespace keitai
