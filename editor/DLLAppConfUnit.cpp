// The library's entry points.
#include "editor/AliasesOptUnit.h"
#include "editor/configurator.h"
#include "stowlark/stowlark_libraries.h"
#include "widgets/LibraryCall.h"

// Both unnamed trailing integers are ignored; null group or configuration names reach ShowEditor
// as empty strings, inside RunLibraryCall.
void ShowConfForm(QWidget* appWindow, const char* groupName, const char* configName, int32_t,
                  int32_t) noexcept {
    stowlark::RunLibraryCall(appWindow, [&] {
        stowlark::ShowEditor(appWindow, groupName ? groupName : "", configName ? configName : "");
    });
}

// Here groupPath is passed on as given, with no null check and no RunLibraryCall.
void ShowGroupOpt(QWidget* appWindow, const char* groupPath, int32_t, int32_t) noexcept {
    stowlark::ShowGroupOptionsForCaller(appWindow, groupPath);
}
