// Notice slots: one-way message channels to which a program writes short texts that a
// receiver shows. On this computer a slot is a Unix datagram socket in a private folder of
// the user; another computer is reached with one UDP datagram on the slot's port. Every
// write is one datagram holding exactly the bytes given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace stowlark {

// The folder of this computer's slots: $XDG_RUNTIME_DIR/stowlark/mailslot, or
// /tmp/stowlark-<uid>/mailslot when that variable is not set to an absolute path.
std::string LocalMailslotFolder();
// The socket of one slot of this computer; empty for a name that is no valid slot name.
std::string LocalMailslotPath(std::string_view slot);

// The UDP port of a slot ("qfen" 13880, "auxqfen" 13881); 0 for any other slot.
uint16_t MailslotPort(std::string_view slot);

// Slot names: letters, digits, '_', '-' and '.', at most 64 characters, not "." or "..".
bool IsValidSlotName(std::string_view slot);
// Server names: ".", "*", a host name (labels of letters, digits, '_' and '-' joined by
// dots), an IPv4 address or an IPv6 address (bracketed or not).
bool IsValidServerName(std::string_view server);
// ".", "*" and this computer's name (without case) address the slots of this computer.
bool IsLocalServer(std::string_view server);

// A slot opened for writing. Moving keeps the open sockets; the destructor closes them.
class Mailslot {
public:
    Mailslot() = default;
    ~Mailslot();
    Mailslot(Mailslot&& other) noexcept;
    Mailslot& operator=(Mailslot&& other) noexcept;
    Mailslot(const Mailslot&) = delete;
    Mailslot& operator=(const Mailslot&) = delete;

    // Opens a slot of a server. "." and this computer's name reach the local slot, which
    // cannot be opened while nobody listens on it. "*" reaches the local slot and, when
    // broadcastAddress (an IPv4 address) is not empty, also sends every write as one UDP
    // broadcast on the slot's port; it is open when either could be opened. Any other
    // server gets one UDP datagram per write on the slot's port. Invalid names, a server
    // that cannot be resolved and a slot folder that is not the user's own cannot be
    // opened.
    static Mailslot Open(std::string_view server, std::string_view slot,
                         std::string_view broadcastAddress = {});

    bool IsOpen() const { return primary_ >= 0 || broadcast_ >= 0; }
    // Writes the bytes as one datagram (also to the broadcast address for "*"). True only
    // when the slot's receiver took every byte; the broadcast's outcome does not count. A
    // receiver that does not read for half a second makes the write fail rather than hang.
    bool Write(std::string_view bytes);
    void Close();

private:
    int primary_ = -1;    // connected socket: the local slot or the named server
    int broadcast_ = -1;  // UDP socket with the broadcast address as its peer
};

}  // namespace stowlark
