// What one call from the host program sets up for the library's windows: the host's window,
// which owns them and the modules' windows, and the message boxes owned by it.
#pragma once

#include <QPointer>
#include <QWidget>

#include "widgets/LibraryCall.h"

namespace stowlark::settings {

// The window the library's windows belong to during the current call (null: none).
QWidget* AppWindow();

// Puts the caller's window in place of the library's for one call, message boxes included,
// and puts the previous one back when it ends.
class AppWindowScope {
public:
    explicit AppWindowScope(QWidget* appWindow);
    ~AppWindowScope();
    AppWindowScope(const AppWindowScope&) = delete;
    AppWindowScope& operator=(const AppWindowScope&) = delete;

private:
    QPointer<QWidget> saved_;
    CallerMessageBoxes boxes_;
};

// The form of one call: freed when the call ends, unless its owner went first and took it.
template <typename Form>
class CallForm {
public:
    explicit CallForm(Form* form) : form_(form) {}
    ~CallForm() { delete form_.data(); }
    CallForm(const CallForm&) = delete;
    CallForm& operator=(const CallForm&) = delete;
    Form* operator->() const { return form_.data(); }
    Form* get() const { return form_.data(); }

private:
    QPointer<Form> form_;
};

// Places the form in the middle of the screen that shows the caller's window.
void CenterOnCallerScreen(QWidget* form, QWidget* appWindow);

}  // namespace stowlark::settings
