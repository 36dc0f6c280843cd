#include "mainwindow/LibraryBindings.h"

#include <cstdio>
#include <functional>

#include "engine/AppOptions.h"
#include "engine/MsgBoxes.h"
#include "platform/Libraries.h"
#include "stowlark/stowlark_libraries.h"
#include "widgets/MessageBoxes.h"

namespace stowlark {

namespace {

// The handle of a library's last successful load; the settings dialog and the log viewer
// share the one of their library.
LibraryHandle editorLibrary = nullptr;
LibraryHandle settingsLibrary = nullptr;
// The texts the editor was given last stay valid while it runs.
std::string editorGroup, editorConfig;

// The entry point of the library the option names, loaded anew; null after the report.
void* Bind(LibraryHandle& kept, const std::string& file, const char* entryPoint,
           const std::function<void(const std::string&)>& report) {
    std::string reason;
    LibraryHandle library = LoadLibraryFile(file, &reason);
    if (!library) {
        std::fprintf(stderr, "Stowlark: %s\n", reason.c_str());
        report("Error loading library \"" + file + "\"");
        return nullptr;
    }
    void* entry = FindEntryPoint(library, entryPoint);
    if (!entry) {
        FreeLibraryFile(library);
        report("Library \"" + file + "\" is damaged or doesn't belong to \"STOWLARK\"");
        return nullptr;
    }
    kept = library;
    return entry;
}

template <typename EntryPoint>
void ShowSettingsLibrary(QWidget* appWindow, const char* entryPoint) {
    LoadAppOptions();
    // Its reports come in a box with no icon, owned by the main window.
    const auto report = [appWindow](const std::string& text) {
        QtMessageBoxService(appWindow).showPlain(text);
    };
    if (void* entry = Bind(settingsLibrary, AppOpt.AppConfigDLL, entryPoint, report))
        reinterpret_cast<EntryPoint>(entry)(appWindow, 0, 0);
}

}  // namespace

void ShowConfigEditor(QWidget* appWindow, const std::string& groupName,
                      const std::string& configName) {
    LoadAppOptions();
    void* entry = Bind(editorLibrary, AppOpt.ConfigDLL, SLW_SHOW_CONF_FORM, ShowInfo);
    if (!entry) return;
    editorGroup = groupName;
    editorConfig = groupName.empty() ? "" : configName;
    reinterpret_cast<TShowConfForm>(entry)(appWindow, editorGroup.c_str(), editorConfig.c_str(), 0,
                                           0);
}

void ShowProgramSettings(QWidget* appWindow) {
    ShowSettingsLibrary<TShowAppConfForm>(appWindow, SLW_SHOW_APP_CONF_FORM);
}

void ShowGlobalLogViewer(QWidget* appWindow) {
    ShowSettingsLibrary<TViewLog>(appWindow, SLW_VIEW_LOG);
}

void FreeLibraryBindings() {
    for (LibraryHandle* library : {&editorLibrary, &settingsLibrary}) {
        FreeLibraryFile(*library);
        *library = nullptr;
    }
}

}  // namespace stowlark
