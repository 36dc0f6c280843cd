#include "engine/ExBackupUnit.h"

#include <cstdint>

#include "engine/AppOptions.h"
#include "engine/EngineState.h"
#include "engine/MainWindowServices.h"

namespace stowlark {

TExBackupInfo ExBackupInfo;

namespace {

std::string Text(const char* text) {
    return text ? std::string(text) : std::string();
}

// The callbacks run inside the module's call: no exception may unwind into the module.
template <typename Step>
void Guarded(Step step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

// The query in progress: the module's name and what it tells about itself goes to, and
// whether it told anything.
struct InfoQuery {
    const std::string* name = nullptr;
    TExBackupInfo* info = nullptr;
    bool received = false;
};
InfoQuery query;

void ModuleInfoCallback(const char* info1, const char* description, const char* compressFunction,
                        const char* info4, int32_t, int32_t) noexcept {
    query.received = true;
    if (!query.info) return;
    Guarded([&] {
        TExBackupInfo info;
        info.Ok = query.info->Ok;
        info.ModuleFile = *query.name;
        info.Info1 = Text(info1);
        info.Info2 = Text(description);
        info.Info3 = Text(compressFunction);
        info.Info4 = Text(info4);
        *query.info = std::move(info);
    });
}

// A progress bar takes the value's low 8 bits.
int Percent(int32_t value) {
    return static_cast<uint8_t>(value);
}

void ModuleFileProgress(int32_t percent) noexcept {
    Guarded([&] { MainWindow().SetFileProgress(Percent(percent)); });
}

void ModuleTotalProgress(int32_t percent) noexcept {
    Guarded([&] { MainWindow().SetTotalProgress(Percent(percent)); });
}

void ModuleSize(int64_t bytes) noexcept {
    Guarded([&] { MainWindow().SetStatusPanel(3, std::to_string(bytes / 1024) + " KB"); });
}

void ModuleLogLine(const char* text) noexcept {
    Guarded([&] {
        MainWindow().AddLogLine(Text(text));
        MainWindow().ScrollLogToEnd(true);
    });
}

void ModuleProblem(const char* text) noexcept {
    Guarded([&] { ProblemsList.push_back(Text(text)); });
}

int32_t Bool(bool value) {
    return value ? SLW_TRUE : SLW_FALSE;
}

void CannotRun(const std::string& line, TModuleCounts& counts) {
    AddProblem(line);
    counts = {0, 0, 0};
}

}  // namespace

std::string LibraryLoadError(const std::string& name) {
    return "Error loading library \"" + name + "\"";
}

std::string LibraryDamagedError(const std::string& name) {
    return "Library \"" + name + "\" is damaged or doesn't belong to \"STOWLARK\"";
}

bool QueryLibInfo(const std::string& name, TModuleWindow window, TExBackupInfo& info) {
    const auto fail = [&info](std::string reason) {
        info.Ok = false;
        info.Info2 = std::move(reason);
        return false;
    };
    LoadedModule module(name);
    if (!module.Loaded()) return fail(LibraryLoadError(name));
    const auto getLibInfo = module.EntryPoint<TGetLibInfo>(SLW_GET_LIB_INFO);
    if (!getLibInfo) return fail(LibraryDamagedError(name));
    query = {&name, &info, false};
    const int32_t answer = getLibInfo(window, ModuleInfoCallback, 0, 0);
    const bool received = query.received;
    query = {};
    // A module that answers without telling about itself is no module of this program: what
    // an earlier query learnt would have it pass for another module, or under its name.
    if (!received) return fail(LibraryDamagedError(name));
    info.Ok = answer != 0;
    return info.Ok;
}

bool QueryModuleInfo() {
    LoadAppOptions();
    return QueryLibInfo(AppOpt.CompressDLL, MainWindow().WindowHandle(), ExBackupInfo);
}

bool RunModule(const std::string& cfgFullPath, const std::string& tempArchive,
               const std::string& tempLog, bool notHidden, bool unattended, bool newCycle,
               TModuleCounts& counts) {
    // A module that no longer answers its query is not called with what an earlier query said.
    if (!QueryModuleInfo()) {
        CannotRun(ExBackupInfo.Info2, counts);
        return false;
    }
    LoadedModule module(ExBackupInfo.ModuleFile);
    if (!module.Loaded()) {
        CannotRun(LibraryLoadError(ExBackupInfo.ModuleFile), counts);
        return false;
    }
    const auto compress = module.EntryPoint<TModuleCompress>(ExBackupInfo.Info3);
    if (ExBackupInfo.Info3.empty() || !compress) {
        CannotRun(LibraryDamagedError(AppOpt.CompressDLL), counts);
        return false;
    }
    counts = {0, 0, -1};
    compress(ModuleFileProgress, ModuleTotalProgress, ModuleSize, ModuleLogLine, ModuleProblem,
             cfgFullPath.c_str(), tempArchive.c_str(), tempLog.c_str(), Bool(notHidden),
             Bool(unattended), Bool(newCycle), &counts, 0, 0);
    return true;
}

}  // namespace stowlark
