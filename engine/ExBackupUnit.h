// External compression modules: what the program knows of the module chosen in the settings
// (CompressDLL), the query that refreshes it, and one call of the module's compress function
// with the callbacks through which the module reports to the main window and the run.
#pragma once

#include <string>

#include "platform/Libraries.h"
#include "stowlark/stowlark_module.h"

namespace stowlark {

struct TExBackupInfo {
    bool Ok = false;  // the last query found a module that answered
    std::string ModuleFile;
    // The module's four information texts; after a failed query Info2 holds the reason.
    std::string Info1, Info2, Info3, Info4;
};

extern TExBackupInfo ExBackupInfo;

// A module loaded for the length of one call and given back when the call ends, whatever
// happens.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& name) : handle_(LoadLibraryFile(name)) {}
    ~LoadedModule() { FreeLibraryFile(handle_); }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    // The exported function; null when the module has none.
    template <typename Function>
    Function EntryPoint(const std::string& name) const {
        return reinterpret_cast<Function>(FindEntryPoint(handle_, name.c_str()));
    }

private:
    LibraryHandle handle_;
};

// Asks the module (a file name looked for in the program's folder only) about itself, the
// window given as its owner, and fills info with its texts, its file name and its answer
// (Ok). When it cannot be loaded, lacks the query or answers without telling about itself,
// Ok is false with the reason in Info2 and every other field stays as it was. Returns Ok.
bool QueryLibInfo(const std::string& name, TModuleWindow window, TExBackupInfo& info);

// Reloads the options and refreshes ExBackupInfo for the module named by CompressDLL, looked
// for in the program's folder only; false when no run through it is possible, with the reason
// in Info2. A failed query keeps every other field of the last successful one.
bool QueryModuleInfo();

// Calls the module's compress function once, with counts preset to 0, 0, -1. When the module
// cannot be queried or loaded, or lacks the function its query named, nothing is called: the
// reason goes to the run's problems with the error flag, counts become 0, 0, 0 and the result
// is false. True when the module was called.
bool RunModule(const std::string& cfgFullPath, const std::string& tempArchive,
               const std::string& tempLog, bool notHidden, bool unattended, bool newCycle,
               TModuleCounts& counts);

// The lines a failed load gives, with the module's file name.
std::string LibraryLoadError(const std::string& name);
std::string LibraryDamagedError(const std::string& name);

}  // namespace stowlark
