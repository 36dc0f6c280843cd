/*
 * Keeps the window of the current host call in a guarded pointer that becomes null if that window
 * is destroyed. Scopes nest: each puts back the window that was current before it.
 */
#include "settings/LibraryCall.h"

#include <QGuiApplication>

#include "widgets/FormPlacement.h"

namespace stowlark::settings {

namespace {
QPointer<QWidget> appWindow;
}  // namespace

QWidget* AppWindow() {
    return appWindow.data();
}

AppWindowScope::AppWindowScope(QWidget* window) : saved_(appWindow), boxes_(window) {
    appWindow = window;
}

AppWindowScope::~AppWindowScope() {
    appWindow = saved_;
}

void CenterOnCallerScreen(QWidget* form, QWidget* appWindow) {
    // Without a caller's window, the primary screen is used.
    CenterOnScreen(form, appWindow ? appWindow->screen() : QGuiApplication::primaryScreen());
}

}  // namespace stowlark::settings
