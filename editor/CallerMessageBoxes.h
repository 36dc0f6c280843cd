// What one call of the library's entry points sets up around its work: the message boxes
// belong to the caller's window, and nothing that escapes the work unwinds into the caller.
#pragma once

#include <exception>

#include "engine/MsgBoxes.h"
#include "widgets/MessageBoxes.h"

namespace stowlark::editor {

// For one call the library's message boxes belong to the caller's window; afterwards the
// library's boxes are what they were before.
class CallerMessageBoxes {
public:
    explicit CallerMessageBoxes(QWidget* appWindow)
        : previous_(GetMessageBoxService()), boxes_(appWindow) {
        SetMessageBoxService(&boxes_);
    }
    ~CallerMessageBoxes() { SetMessageBoxService(previous_); }
    CallerMessageBoxes(const CallerMessageBoxes&) = delete;
    CallerMessageBoxes& operator=(const CallerMessageBoxes&) = delete;

private:
    MessageBoxService* previous_;
    QtMessageBoxService boxes_;
};

// Runs the work of one call with the caller's message boxes. What escapes it is shown in the
// information box (unknownError for what is no std::exception) and goes no further.
template <typename Work>
void RunForCaller(QWidget* appWindow, const char* unknownError, Work&& work) noexcept {
    try {
        CallerMessageBoxes boxes(appWindow);
        try {
            work();
        } catch (const std::exception& e) {
            ShowInfo(e.what());
        } catch (...) {
            ShowInfo(unknownError);
        }
    } catch (...) {
        // Not even the report could be shown: the caller goes on as before.
    }
}

}  // namespace stowlark::editor
