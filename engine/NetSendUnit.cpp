/*
 * Writes short notices to mailslots of network computers, opening a slot for each message. A
 * group's notice before its run goes to every computer with a second-by-second countdown on the
 * auxiliary line and in the status line. Its notice after the run clears that line first.
 */
#include "engine/NetSendUnit.h"

#include <cstdio>

#include "engine/AppOptions.h"
#include "engine/MainWindowServices.h"
#include "platform/IniFile.h"

namespace stowlark {

namespace {

constexpr const char* MainSlot = "qfen";
constexpr const char* AuxSlot = "auxqfen";
constexpr const char* AllComputers = "*";

std::string BroadcastAddress() {
    // Without an application INI file name there is no broadcast address to read.
    if (IniFileName.empty()) return {};
    return IniFile(IniFileName).readString("Network", "Broadcast", "");
}

}  // namespace

Mailslot OpenMailslot(const std::string& server, const std::string& slot) {
    return Mailslot::Open(server, slot, server == AllComputers ? BroadcastAddress() : "");
}

bool WriteMailslot(const std::string& server, const std::string& slot, const void* buffer,
                   size_t length) {
    Mailslot mailslot = OpenMailslot(server, slot);
    return mailslot.IsOpen() &&
           mailslot.Write(std::string_view(static_cast<const char*>(buffer), length));
}

bool WriteMailslotText(const std::string& server, const std::string& slot, std::string_view text) {
    return WriteMailslot(server, slot, text.data(), text.size());
}

bool SendNotice(const std::string& server, std::string_view auxText, std::string_view mainText) {
    // The main text goes first and decides the result; a failed auxiliary write is not reported.
    const bool sent = WriteMailslotText(server, MainSlot, mainText);
    WriteMailslotText(server, AuxSlot, auxText);
    return sent;
}

void NoticeBeforeRun(const TAlias& group) {
    if (group.MessageBefore.empty()) return;
    WriteMailslotText(AllComputers, MainSlot, group.MessageBefore);
    MainWindow().AddLogLine("Message sent to Parlox");
    MainWindow().ScrollLogToEnd(true);
    // The countdown includes zero: a MessageDelay of 3 sends 3, 2, 1 and 0 with four waits of 1000
    // ms. A negative delay sends no countdown line.
    for (int n = group.MessageDelay; n >= 0; --n) {
        char text[64];
        std::snprintf(text, sizeof text, "%d seconds before archiving...", n);
        WriteMailslotText(AllComputers, AuxSlot, text);
        MainWindow().SetStatus(text);
        MainWindow().Wait(1000);
    }
    WriteMailslotText(AllComputers, AuxSlot, "Archiving, please wait...");
}

void NoticeAfterRun(const TAlias& group) {
    if (group.MessageAfter.empty()) return;
    // A single space replaces "Archiving, please wait..." as the last auxiliary text sent.
    WriteMailslotText(AllComputers, AuxSlot, " ");
    WriteMailslotText(AllComputers, MainSlot, group.MessageAfter);
}

}  // namespace stowlark
