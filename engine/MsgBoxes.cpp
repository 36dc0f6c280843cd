/*
 * Holds the installed message-box service and routes information and questions to it, or to
 * standard error and No without one.
 */
#include "engine/MsgBoxes.h"

#include <cstdio>

namespace stowlark {

namespace {
// A function-local static starts null before any code uses it.
MessageBoxService*& Service() {
    static MessageBoxService* service = nullptr;
    return service;
}
}  // namespace

void SetMessageBoxService(MessageBoxService* service) {
    Service() = service;
}

MessageBoxService* GetMessageBoxService() {
    return Service();
}

void ShowInfo(const std::string& text) {
    if (Service())
        Service()->showInfo(text);
    else
        std::fprintf(stderr, "Stowlark: %s\n", text.c_str());
}

bool AskYesNo(const std::string& text) {
    return Service() ? Service()->askYesNo(text) : false;
}

}  // namespace stowlark
