/*
 * Keeps one installed user-interface service in a function-local static pointer and forwards each
 * Zip* call to it; with none installed, the calls do nothing and a question is answered false.
 */
#include "zip/ZipUserInterface.h"

namespace stowlark {

namespace {
ZipUserInterface*& Service() {
    static ZipUserInterface* service = nullptr;
    return service;
}
}  // namespace

void SetZipUserInterface(ZipUserInterface* ui) {
    Service() = ui;
}

void ZipProcessMessages() {
    if (Service()) Service()->ProcessMessages();
}

void ZipSetCursor(TZipCursor cursor) {
    if (Service()) Service()->SetCursor(cursor);
}

bool ZipAskOkCancel(const std::string& text) {
    return Service() ? Service()->AskOkCancel(text) : false;
}

void ZipShowMessage(const std::string& text) {
    if (Service()) Service()->ShowMessage(text);
}

}  // namespace stowlark
