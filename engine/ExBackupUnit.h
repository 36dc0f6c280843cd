// What the program knows of the external compression module chosen in the settings
// (CompressDLL): the result of the last query, and the query itself.
#pragma once

#include <string>

namespace stowlark {

struct TExBackupInfo {
    bool Ok = false;  // the last query found a module that answered
    std::string ModuleFile;
    // The module's four information texts; after a failed query Info2 holds the reason.
    std::string Info1, Info2, Info3, Info4;
};

extern TExBackupInfo ExBackupInfo;

// Refreshes ExBackupInfo for the module named by CompressDLL; false when no run through it is
// possible, with the reason in Info2.
bool QueryModuleInfo();

}  // namespace stowlark
