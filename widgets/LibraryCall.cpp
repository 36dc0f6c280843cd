/*
 * Swaps in a message box service owned by the caller's window for the length of one call and puts
 * the previous one back, and reports what ended a call without letting any exception escape.
 */
#include "widgets/LibraryCall.h"

#include <cstdio>

namespace stowlark {

CallerMessageBoxes::CallerMessageBoxes(QWidget* appWindow)
    : previous_(GetMessageBoxService()), boxes_(appWindow) {
    SetMessageBoxService(&boxes_);
}

CallerMessageBoxes::~CallerMessageBoxes() {
    SetMessageBoxService(previous_);
}

bool RaiseIfOpen(QWidget* form) {
    if (!form) return false;
    form->raise();
    form->activateWindow();
    return true;
}

void ReportCallError(const char* text) noexcept {
    try {
        ShowInfo(text);
    } catch (...) {
        std::fprintf(stderr, "Stowlark: %s\n", text);
    }
}

}  // namespace stowlark
