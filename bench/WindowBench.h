// What the benchmarks of windows share: the offscreen platform when there is no display, and
// a program folder of their own, so that what the program writes (its INI file, the window's
// placement, logs) lands nowhere else.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <stdlib.h>

#include <string>

#include "engine/AppOptions.h"
#include "platform/Paths.h"

namespace stowlark::bench {

inline void UseOffscreenWithoutDisplay() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The folder, to be removed by the caller; empty when none could be made.
inline std::string UseOwnProgramFolder(const std::string& name) {
    std::string pattern = "/tmp/" + name + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    SetProgramFileForTesting(pattern + "/Stowlark");
    IniFileName = DefaultIniFileName();
    return pattern;
}

}  // namespace stowlark::bench
