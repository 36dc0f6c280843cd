#include "engine/ExBackupUnit.h"

#include "engine/AppOptions.h"

namespace stowlark {

TExBackupInfo ExBackupInfo;

bool QueryModuleInfo() {
    // This version runs every backup with its own ZIP engine: a module named in the settings
    // is reported, never silently passed over.
    ExBackupInfo.Ok = false;
    ExBackupInfo.Info2 = "Compression module \"" + AppOpt.CompressDLL +
                         "\" can't be used: this version runs no external compression modules";
    return false;
}

}  // namespace stowlark
