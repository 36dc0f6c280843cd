// Network notices: short texts that a group sends to the receivers on the network before
// its archiving starts (with a countdown) and when it is over, and that plug-ins can send
// to any computer. Main notices go to the slot "qfen", the receiver's auxiliary line to
// "auxqfen"; the server "*" means every computer.
#pragma once

#include <string>
#include <string_view>

#include "engine/ConfigRecords.h"
#include "platform/Mailslots.h"

namespace stowlark {

// Opens a slot of a server for writing; for "*" the broadcast address is key "Broadcast"
// of section "Network" of the application INI file (none when the key is not set).
Mailslot OpenMailslot(const std::string& server, const std::string& slot);
// Opens the slot, writes the bytes as one message and closes it; true only when the slot
// could be opened and took every byte.
bool WriteMailslot(const std::string& server, const std::string& slot, const void* buffer,
                   size_t length);
bool WriteMailslotText(const std::string& server, const std::string& slot, std::string_view text);

// Writes the main text to "qfen" of the server, then the auxiliary text to its "auxqfen";
// the result is that of the main text.
bool SendNotice(const std::string& server, std::string_view auxText, std::string_view mainText);

// The group's notice before its run, with a countdown of MessageDelay seconds on the
// auxiliary line and in the status line; nothing without a MessageBefore text.
void NoticeBeforeRun(const TAlias& group);
// The group's notice after its run; nothing without a MessageAfter text.
void NoticeAfterRun(const TAlias& group);

}  // namespace stowlark
