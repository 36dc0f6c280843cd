/*
 * Empties selected fields of the current group and current configuration in place, leaving every
 * other field as it was.
 */
#include "engine/CurrentSelection.h"

#include "engine/ConfigRecords.h"

namespace stowlark {

void ResetCurrentGroup() {
    CurrentGroup.GroupComment.clear();
    CurrentGroup.FolderName.clear();
    CurrentGroup.FolderPath.clear();
    CurrentGroup.QueryOnRun = false;
    CurrentGroup.ExitOnFinish = false;
}

void ClearCurrentConf() {
    CurrentConf.App.clear();
    CurrentConf.Ver.clear();
    CurrentConf.ConfType.clear();
    CurrentConf.CfgFileName.clear();
    CurrentConf.CfgFullPath.clear();
    // Valid is set false after the path fields are emptied.
    CurrentConf.Valid = false;
}

}  // namespace stowlark
