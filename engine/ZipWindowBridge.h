// What the ZIP engine asks of the user interface while a run packs (pumping the window's
// messages, the mouse cursor, the OK/Cancel question for the next disk), answered by the
// main window's services.
#pragma once

#include <string>

#include "zip/ZipUserInterface.h"

namespace stowlark {

class ZipWindowBridge : public ZipUserInterface {
public:
    void ProcessMessages() override;
    void SetCursor(TZipCursor cursor) override;
    bool AskOkCancel(const std::string& text) override;
};

// Connects the ZIP engine to the main window for its lifetime; afterwards the engine has no
// user interface again (no pumping, every question answered Cancel).
class ZipWindowBridgeInstalled {
public:
    ZipWindowBridgeInstalled();
    ~ZipWindowBridgeInstalled();
    ZipWindowBridgeInstalled(const ZipWindowBridgeInstalled&) = delete;
    ZipWindowBridgeInstalled& operator=(const ZipWindowBridgeInstalled&) = delete;

private:
    ZipWindowBridge bridge_;
};

}  // namespace stowlark
