#include "settings/LibraryCall.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <cstdio>

#include "engine/MsgBoxes.h"
#include "platform/Paths.h"
#include "widgets/HelpService.h"
#include "widgets/MessageBoxes.h"

namespace stowlark::settings {

namespace {
QPointer<QWidget> appWindow;
// The library's message boxes; their owner follows the application window.
QtMessageBoxService boxes;
}  // namespace

QWidget* AppWindow() {
    return appWindow.data();
}

AppWindowScope::AppWindowScope(QWidget* window) : saved_(appWindow) {
    appWindow = window;
    boxes.setOwner(window);
    SetMessageBoxService(&boxes);
}

AppWindowScope::~AppWindowScope() {
    appWindow = saved_;
    boxes.setOwner(saved_);
}

void ReportCallError(QWidget* window, const char* text) noexcept {
    try {
        AppWindowScope scope(window);
        ShowInfo(text);
    } catch (...) {
        // Not even the box could be shown: the caller still must not see the exception.
        std::fprintf(stderr, "Tessil: %s\n", text);
    }
}

bool RaiseIfOpen(QWidget* form) {
    if (!form) return false;
    form->raise();
    form->activateWindow();
    return true;
}

void CenterOnScreen(QWidget* form, QWidget* appWindow) {
    const QScreen* screen = appWindow ? appWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = form->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    form->move(frame.topLeft());
}

std::string HelpFileName() {
    return ProgramFolder() + "slwhlp.hlp";
}

void InstallHelpKey(QWidget* form, const std::string& helpFile, int context) {
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), form);
    QObject::connect(key, &QShortcut::activated,
                     [helpFile, context] { Help().showContext(helpFile, context); });
}

}  // namespace stowlark::settings
