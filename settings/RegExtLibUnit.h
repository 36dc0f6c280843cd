// The external compression modules beside the host program: which of the libraries there
// answer as modules of this program, and the calls of a chosen module's options and
// activation. One module is loaded at a time, for the length of one call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/ExBackupUnit.h"

class QTableWidget;

namespace stowlark::settings {

// What the last query of a module reported; after a failed load or a missing entry point,
// Info2 holds the reason.
using TDllInfo = TExBackupInfo;

extern TDllInfo DllInfo;

// A library's file name: the extension ".so" in any case.
bool IsDllFile(std::string_view name);
// The full paths of the libraries in the host program's folder (not its subfolders),
// sorted by name without case, then by exact name.
std::vector<std::string> FindModuleDlls();
// Lists the libraries that answer as modules: their file name and description.
void FillModuleList(QTableWidget* list);

// Asks the module (a file name in the host program's folder) about itself.
void QueryModuleInfo(const std::string& name);
// The module's own options, and its activation (it records itself in CompressDll); a
// library that cannot be loaded or that lacks the entry point is reported in a box.
void ShowModuleOptions(const std::string& name);
void ActivateModule(const std::string& name);

}  // namespace stowlark::settings
