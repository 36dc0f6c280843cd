/*
 * Forwards the ZIP engine's user-interface calls to the main window while a
 * ZipWindowBridgeInstalled lives.
 */
#include "engine/ZipWindowBridge.h"

#include "engine/MainWindowServices.h"

namespace stowlark {

void ZipWindowBridge::ProcessMessages() {
    MainWindow().ProcessMessages();
}

void ZipWindowBridge::SetCursor(TZipCursor cursor) {
    // Only the hourglass sets the busy cursor; every other cursor clears it.
    MainWindow().SetBusyCursor(cursor == TZipCursor::HourGlass);
}

bool ZipWindowBridge::AskOkCancel(const std::string& text) {
    return MainWindow().AskOkCancel(text);
}

ZipWindowBridgeInstalled::ZipWindowBridgeInstalled() {
    SetZipUserInterface(&bridge_);
}

ZipWindowBridgeInstalled::~ZipWindowBridgeInstalled() {
    SetZipUserInterface(nullptr);
}

}  // namespace stowlark
