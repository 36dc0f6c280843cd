// The main window's functions plug-ins call by name. Each acts on the main window when there
// is one and does nothing otherwise; nothing is thrown back into the caller.
#include <string>

#include "mainwindow/ExportBoundary.h"
#include "stowlark/stowlark_api.h"

using stowlark::OnWindow;
using stowlark::TMainForm;

extern "C" SLW_API const char* GetSelectedItems(void) noexcept {
    // Each call replaces the text the call before handed out.
    static std::string text;
    const char* result = nullptr;
    OnWindow("GetSelectedItems", [&](TMainForm& form) {
        if (auto items = form.GetSelectedItems()) {
            text = std::move(*items);
            result = text.c_str();
        }
    });
    return result;
}

extern "C" SLW_API void ShowRunResults(void) noexcept {
    OnWindow("ShowRunResults", [](TMainForm& form) { form.ShowRunResults(); });
}

extern "C" SLW_API void HideRunResults(void) noexcept {
    OnWindow("HideRunResults", [](TMainForm& form) { form.HideRunResults(); });
}

extern "C" SLW_API void ClearRunResults(void) noexcept {
    OnWindow("ClearRunResults", [](TMainForm& form) { form.ClearRunResults(); });
}

extern "C" SLW_API void DisableAllControls(void) noexcept {
    OnWindow("DisableAllControls", [](TMainForm& form) { form.DisableAllControls(); });
}

extern "C" SLW_API void EnableAllControls(void) noexcept {
    OnWindow("EnableAllControls", [](TMainForm& form) { form.EnableAllControls(); });
}

extern "C" SLW_API void ShowTrayControls(SLW_BOOL show) noexcept {
    // Only the low byte carries the value.
    OnWindow("ShowTrayControls",
             [&](TMainForm& form) { form.ShowTrayControls((show & 0xFF) != 0); });
}
