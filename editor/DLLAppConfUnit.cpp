// The library's entry points.
#include "editor/AliasesOptUnit.h"
#include "stowlark/stowlark_libraries.h"

void ShowConfForm(QWidget*, const char*, const char*, int32_t, int32_t) noexcept {}

void ShowGroupOpt(QWidget* appWindow, const char* groupPath, int32_t, int32_t) noexcept {
    stowlark::ShowGroupOptionsForCaller(appWindow, groupPath);
}
