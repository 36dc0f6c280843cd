// The library's entry points: the global settings dialog, the viewer of the global log and
// the viewer of any text file.
#include "settings/RegFormUnit.h"
#include "settings/ViewLogUnit.h"
#include "stowlark/stowlark_libraries.h"
#include "widgets/LibraryCall.h"

using stowlark::RunLibraryCall;

void ShowAppConfForm(QWidget* appWindow, int32_t, int32_t) noexcept {
    RunLibraryCall(appWindow, [appWindow] { stowlark::settings::ShowAppConfForm(appWindow); });
}

void _ViewLog(QWidget* appWindow, int32_t, int32_t) noexcept {
    RunLibraryCall(appWindow, [appWindow] { stowlark::settings::ViewLog(appWindow); });
}

void _CustomView(QWidget* appWindow, const char* fileName, int32_t, int32_t) noexcept {
    RunLibraryCall(appWindow, [appWindow, fileName] {
        stowlark::settings::CustomView(appWindow, fileName ? fileName : "");
    });
}
