#include "settings/RegExtLibUnit.h"

#include <QTableWidget>
#include <cctype>

#include "engine/MsgBoxes.h"
#include "platform/Files.h"
#include "platform/Libraries.h"
#include "platform/Paths.h"
#include "settings/LibraryCall.h"
#include "stowlark/stowlark_module.h"

namespace stowlark::settings {

TDllInfo DllInfo;

namespace {

std::string LoadError(const std::string& name) {
    return "Error loading library \"" + name + "\"";
}

std::string ForeignLibrary(const std::string& name) {
    return "Library \"" + name + "\" is damaged or doesn't belong to \"STOWLARK\"";
}

TModuleWindow ModuleWindow() {
    return reinterpret_cast<TModuleWindow>(AppWindow());
}

// A library loaded for one call, given back when the call is over, also when it throws.
struct LoadedModule {
    explicit LoadedModule(const std::string& name) : handle(LoadLibraryFile(name)) {}
    ~LoadedModule() { FreeLibraryFile(handle); }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    LibraryHandle handle;
};

std::string Text(const char* text) {
    return text ? text : "";
}

// Whether the module told about itself during the query in progress.
bool infoReceived = false;

// The module tells about itself while _GetLibInfo runs; its texts are copied at once.
void ModuleInfoCallback(const char* info1, const char* description, const char*, const char* info4,
                        int32_t, int32_t) noexcept {
    infoReceived = true;
    try {
        DllInfo.Info1 = Text(info1);
        DllInfo.Info2 = Text(description);
        DllInfo.Info4 = Text(info4);
    } catch (...) {
        // Out of memory: the texts stay as they were; nothing may unwind into the module.
    }
}

// Calls one of the two entry points that take the window and two zeros.
void CallModuleDialog(const std::string& name, const char* entryPoint) {
    LoadedModule module(name);
    if (!module.handle) return ShowInfo(LoadError(name));
    auto* entry = reinterpret_cast<TShowOptions>(FindEntryPoint(module.handle, entryPoint));
    if (!entry) return ShowInfo(ForeignLibrary(name));
    entry(ModuleWindow(), 0, 0);
}

}  // namespace

bool IsDllFile(std::string_view name) {
    if (name.size() < 3) return false;
    const std::string_view ext = name.substr(name.size() - 3);
    return ext[0] == '.' && std::tolower(static_cast<unsigned char>(ext[1])) == 's' &&
           std::tolower(static_cast<unsigned char>(ext[2])) == 'o';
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
        if (!DllInfo.Ok) continue;
        const int row = list->rowCount();
        list->insertRow(row);
        list->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(name)));
        list->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(DllInfo.Info2)));
    }
}

void QueryModuleInfo(const std::string& name) {
    DllInfo.ModuleFile = name;
    LoadedModule module(name);
    if (!module.handle) {
        DllInfo.Ok = false;
        DllInfo.Info2 = LoadError(name);
        return;
    }
    auto* getLibInfo =
        reinterpret_cast<TGetLibInfo>(FindEntryPoint(module.handle, SLW_GET_LIB_INFO));
    if (!getLibInfo) {
        DllInfo.Ok = false;
        DllInfo.Info2 = ForeignLibrary(name);
        return;
    }
    infoReceived = false;
    const bool answer = getLibInfo(ModuleWindow(), ModuleInfoCallback, 0, 0) != 0;
    // Without its texts the list would show the description of the module asked before.
    if (!infoReceived) {
        DllInfo.Ok = false;
        DllInfo.Info2 = ForeignLibrary(name);
        return;
    }
    DllInfo.Ok = answer;
}

void ShowModuleOptions(const std::string& name) {
    CallModuleDialog(name, SLW_SHOW_OPTIONS);
}

void ActivateModule(const std::string& name) {
    CallModuleDialog(name, SLW_REGISTER_PLUGIN);
}

}  // namespace stowlark::settings
