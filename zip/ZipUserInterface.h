// What the ZIP engine needs of the user interface while it works: pumping the window's
// event queue (so that a cancel command gets through), the mouse cursor, a question with
// OK and Cancel (the prompt for the next disk of a set) and a message with OK. The engine has no
// windows of its own: the program installs the service; tests install a fake.
#pragma once

#include <cstdint>
#include <string>

namespace stowlark {

enum class TZipCursor : uint8_t { Default, HourGlass };

class ZipUserInterface {
public:
    virtual ~ZipUserInterface() = default;
    virtual void ProcessMessages() = 0;
    virtual void SetCursor(TZipCursor cursor) = 0;
    // A message box without owner window and with an empty title; true for OK.
    virtual bool AskOkCancel(const std::string& text) = 0;
    // A message box with OK; a service that shows none may leave it out.
    virtual void ShowMessage(const std::string& text) { (void)text; }
};

// nullptr removes the service: pumping and the cursor then do nothing and every question is
// answered Cancel, so that an unattended program never waits for a disk.
void SetZipUserInterface(ZipUserInterface* ui);

void ZipProcessMessages();
void ZipSetCursor(TZipCursor cursor);
bool ZipAskOkCancel(const std::string& text);
void ZipShowMessage(const std::string& text);

}  // namespace stowlark
