// The library's entry points.
#include "editor/AliasesOptUnit.h"
#include "editor/CallerMessageBoxes.h"
#include "editor/configurator.h"
#include "stowlark/stowlark_libraries.h"

void ShowConfForm(QWidget* appWindow, const char* groupName, const char* configName, int32_t,
                  int32_t) noexcept {
    stowlark::editor::RunForCaller(appWindow, "Unknown error", [&] {
        stowlark::ShowEditor(appWindow, groupName ? groupName : "", configName ? configName : "");
    });
}

void ShowGroupOpt(QWidget* appWindow, const char* groupPath, int32_t, int32_t) noexcept {
    stowlark::ShowGroupOptionsForCaller(appWindow, groupPath);
}
