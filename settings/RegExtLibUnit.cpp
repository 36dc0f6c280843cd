/*
 * Finds the shared libraries in the program folder and asks each one about itself. Only those that
 * answer well are listed. A chosen module's options and activation are entry points called with
 * the current call's window. Each query writes its answer into the shared DllInfo, which
 * FillModuleList reads right after.
 */
#include "settings/RegExtLibUnit.h"

#include <QTableWidget>

#include "engine/MsgBoxes.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "settings/LibraryCall.h"

namespace stowlark::settings {

TDllInfo DllInfo;

namespace {

TModuleWindow ModuleWindow() {
    // The host window handed to modules. It is null outside a call.
    return reinterpret_cast<TModuleWindow>(AppWindow());
}

// Calls one of the two entry points that take the window and two zeros.
void CallModuleDialog(const std::string& name, const char* entryPoint) {
    LoadedModule module(name);
    // A load failure and a missing entry point are each reported in a box, and no call is made.
    if (!module.Loaded()) return ShowInfo(LibraryLoadError(name));
    const auto entry = module.EntryPoint<TShowOptions>(entryPoint);
    if (!entry) return ShowInfo(LibraryDamagedError(name));
    // The entry point is called while the module is still in scope, before the library is
    // released.
    entry(ModuleWindow(), 0, 0);
}

}  // namespace

bool IsDllFile(std::string_view name) {
    return SameText(ExtractFileExt(name), ".so");
}

std::vector<std::string> FindModuleDlls() {
    std::vector<std::string> paths;
    const std::string folder = ProgramFolder();
    for (const DirEntry& entry : ListDirectory(folder))
        if (entry.isRegular && IsDllFile(entry.name)) paths.push_back(folder + entry.name);
    return paths;
}

void FillModuleList(QTableWidget* list) {
    list->setRowCount(0);
    for (const std::string& path : FindModuleDlls()) {
        const std::string name = ExtractFileName(path);
        QueryModuleInfo(name);
        // Libraries that do not answer as modules get no row.
        if (!DllInfo.Ok) continue;
        const int row = list->rowCount();
        list->insertRow(row);
        list->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(name)));
        list->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(DllInfo.Info2)));
    }
}

void QueryModuleInfo(const std::string& name) {
    // Set before the query so that DllInfo names the file it describes.
    DllInfo.ModuleFile = name;
    QueryLibInfo(name, ModuleWindow(), DllInfo);
}

void ShowModuleOptions(const std::string& name) {
    CallModuleDialog(name, SLW_SHOW_OPTIONS);
}

void ActivateModule(const std::string& name) {
    CallModuleDialog(name, SLW_REGISTER_PLUGIN);
}

}  // namespace stowlark::settings
