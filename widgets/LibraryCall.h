// The edge between the host program and one of the program's libraries when the host calls
// an entry point: for the length of the call the library's message boxes belong to the
// caller's window, and nothing the call throws goes back to the caller.
#pragma once

#include <cstdio>
#include <exception>

#include <QWidget>

#include "widgets/MessageBoxes.h"

namespace stowlark {

// For one call the library's message boxes belong to the caller's window; afterwards the
// library's boxes are what they were before.
class CallerMessageBoxes {
public:
    explicit CallerMessageBoxes(QWidget* appWindow);
    ~CallerMessageBoxes();
    CallerMessageBoxes(const CallerMessageBoxes&) = delete;
    CallerMessageBoxes& operator=(const CallerMessageBoxes&) = delete;

private:
    MessageBoxService* previous_;
    QtMessageBoxService boxes_;
};

// True when a form of an earlier call is still open (a call made while it shows): it is
// brought to the front in place of a second one.
bool RaiseIfOpen(QWidget* form);

// Shows what ended a call in the information box (standard error when even that fails).
void ReportCallError(const char* text) noexcept;

// Runs one entry point's work with the caller's message boxes; an exception ends it with
// the information box over the caller's window instead of passing on to the caller.
template <typename Work>
void RunLibraryCall(QWidget* appWindow, Work&& work,
                    const char* unknownError = "Unknown error") noexcept {
    try {
        CallerMessageBoxes boxes(appWindow);
        try {
            work();
        } catch (const std::exception& e) {
            ReportCallError(e.what());
        } catch (...) {
            ReportCallError(unknownError);
        }
    } catch (...) {
        // Not even the boxes could be set up: the caller still must not see the exception.
        std::fprintf(stderr, "Stowlark: %s\n", unknownError);
    }
}

}  // namespace stowlark
