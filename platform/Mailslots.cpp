/*
 * Opens notice slots for writing and sends each write as one datagram. Mailslot::Open checks the
 * server and slot names and then picks a route. For this computer it connects a Unix datagram
 * socket to a path in the user's private runtime folder. For another server it connects a UDP
 * socket to the slot's port on the resolved host. For "*" it also connects an IPv4 broadcast
 * socket. Write sends to the broadcast socket first, ignoring the result, then to the primary
 * socket, waiting once when the queue is full. Every socket is opened close-on-exec, and the
 * Mailslot holds it until Close or destruction.
 */
#include "platform/Mailslots.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/StringList.h"
#include "platform/SystemInfo.h"

namespace stowlark {

namespace {

// The poll timeout, in milliseconds, that Write grants a full receiver queue before its single
// retry.
constexpr int ReceiverStallMs = 500;

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// A host part in brackets is an IPv6 address; the brackets are not part of it.
std::string HostOf(std::string_view server) {
    // The size above 2 needs at least one character between the brackets: "[::1]" yields "::1",
    // while "[]" is kept as it is and then fails as an address.
    if (server.size() > 2 && server.front() == '[' && server.back() == ']')
        return std::string(server.substr(1, server.size() - 2));
    return std::string(server);
}

bool IsIPv6Address(std::string_view server) {
    in6_addr addr{};
    return inet_pton(AF_INET6, HostOf(server).c_str(), &addr) == 1;
}

// Each label must have 1 to 63 IsNameChar characters. A leading or doubled dot fails at that dot,
// "host." fails at the end because labelLength is 0, and "a..b" fails at the second dot. Digits
// count as name characters, so dotted IPv4 addresses pass here too.
bool IsHostName(std::string_view name) {
    if (name.empty() || name.size() > 253) return false;
    size_t labelLength = 0;
    for (const char c : name) {
        if (c == '.') {
            if (labelLength == 0) return false;
            labelLength = 0;
        } else if (!IsNameChar(c) || ++labelLength > 63) {
            return false;
        }
    }
    return labelLength > 0;
}

// A slot folder must be the user's own and closed to others, so that nobody else can put
// a socket of theirs where the notices go.
bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    // lstat rather than stat, so a symbolic link standing in for the folder fails S_ISDIR and is
    // refused rather than followed.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string StowlarkRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute value is used; an empty or relative XDG_RUNTIME_DIR falls back to a folder
    // under /tmp named by the effective uid.
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/stowlark";
    return "/tmp/stowlark-" + std::to_string(::geteuid());
}

int OpenLocalSlot(std::string_view slot) {
    const std::string path = LocalMailslotPath(slot);
    sockaddr_un addr{};
    // sun_path must hold the path and its terminating zero, so a path of sizeof sun_path
    // characters or more is refused; an empty path means the slot name was invalid.
    if (path.empty() || path.size() >= sizeof addr.sun_path) return -1;
    // Both the stowlark folder and its mailslot folder must pass; a parent writable by others
    // could have its child replaced.
    if (!IsPrivateFolder(StowlarkRuntimeFolder()) || !IsPrivateFolder(LocalMailslotFolder()))
        return -1;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Connecting a datagram socket to a path fails when no socket is bound there, which is how
    // Open fails while nobody listens.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);  // nobody listens
        return -1;
    }
    return fd;
}

int OpenRemoteSlot(std::string_view server, uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string host = HostOf(server);
    // AI_NUMERICSERV because the service is the port as decimal text; AF_UNSPEC lets the host
    // resolve to IPv4 or IPv6 addresses.
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    // Tries the resolved addresses in order, and the loop ends as soon as one socket has
    // connected.
    for (const addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

int OpenBroadcast(std::string_view address, uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Only a numeric IPv4 address is accepted; a name is never resolved for broadcasting.
    if (inet_pton(AF_INET, std::string(address).c_str(), &addr.sin_addr) != 1) return -1;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    // SO_BROADCAST must be set before a broadcast address can become the peer; connecting fixes
    // the peer so that Write can use send.
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

ssize_t SendNow(int fd, std::string_view bytes) {
    ssize_t n;
    do {
        // MSG_DONTWAIT keeps a full receiver queue from blocking, and MSG_NOSIGNAL makes a broken
        // peer an error return rather than SIGPIPE; interrupted sends are retried.
        n = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
}

}  // namespace

std::string LocalMailslotFolder() {
    return StowlarkRuntimeFolder() + "/mailslot";
}

std::string LocalMailslotPath(std::string_view slot) {
    if (!IsValidSlotName(slot)) return {};
    // Slot names, like the system's, are the same whatever their case.
    return LocalMailslotFolder() + "/" + LowerCase(slot);
}

uint16_t MailslotPort(std::string_view slot) {
    // Only these two slots have a port, so only they can be reached on another computer or by
    // broadcast; Open checks for 0 before opening any UDP socket.
    if (SameText(slot, "qfen")) return 13880;
    if (SameText(slot, "auxqfen")) return 13881;
    return 0;
}

bool IsValidSlotName(std::string_view slot) {
    // "." and ".." would name the slot folder or its parent rather than a socket inside it.
    if (slot.empty() || slot.size() > 64 || slot == "." || slot == "..") return false;
    for (const char c : slot)
        if (!IsNameChar(c) && c != '.') return false;
    return true;
}

bool IsValidServerName(std::string_view server) {
    return server == "." || server == "*" || IsHostName(server) || IsIPv6Address(server);
}

bool IsLocalServer(std::string_view server) {
    return server == "." || server == "*" || (!server.empty() && SameText(server, ComputerName()));
}

Mailslot::~Mailslot() {
    Close();
}

// The source is left with -1 in both descriptors, so its destructor closes nothing.
Mailslot::Mailslot(Mailslot&& other) noexcept
    : primary_(std::exchange(other.primary_, -1)),
      broadcast_(std::exchange(other.broadcast_, -1)) {}

Mailslot& Mailslot::operator=(Mailslot&& other) noexcept {
    if (this != &other) {
        // The self-check keeps self-assignment from closing the very sockets it would then keep.
        Close();
        primary_ = std::exchange(other.primary_, -1);
        broadcast_ = std::exchange(other.broadcast_, -1);
    }
    return *this;
}

Mailslot Mailslot::Open(std::string_view server, std::string_view slot,
                        std::string_view broadcastAddress) {
    // A default Mailslot has both descriptors at -1, so each early return gives one whose IsOpen
    // is false.
    Mailslot result;
    if (!IsValidServerName(server) || !IsValidSlotName(slot)) return result;
    if (IsLocalServer(server)) {
        result.primary_ = OpenLocalSlot(slot);
        // The local slot may fail while the broadcast opens; IsOpen is then still true, and Write
        // returns false while still broadcasting.
        if (server == "*" && !broadcastAddress.empty() && MailslotPort(slot) != 0)
            result.broadcast_ = OpenBroadcast(broadcastAddress, MailslotPort(slot));
    } else if (MailslotPort(slot) != 0) {
        result.primary_ = OpenRemoteSlot(server, MailslotPort(slot));
    }
    return result;
}

bool Mailslot::Write(std::string_view bytes) {
    // The broadcast's result is discarded; only the primary send decides the outcome.
    if (broadcast_ >= 0) SendNow(broadcast_, bytes);
    if (primary_ < 0) return false;
    ssize_t n = SendNow(primary_, bytes);
    // EAGAIN under MSG_DONTWAIT means the receiver's queue is full; any other error fails at once
    // without a retry.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // The receiver's queue is full: give it a moment to read, then try once more.
        pollfd p{primary_, POLLOUT, 0};
        if (::poll(&p, 1, ReceiverStallMs) > 0) n = SendNow(primary_, bytes);
    }
    // For example, n of -1 after the retry, or a count other than bytes.size(), returns false.
    return n >= 0 && static_cast<size_t>(n) == bytes.size();
}

void Mailslot::Close() {
    if (primary_ >= 0) ::close(primary_);
    if (broadcast_ >= 0) ::close(broadcast_);
    // With both at -1, a second Close, or the destructor after an explicit Close, closes nothing.
    primary_ = broadcast_ = -1;
}

}  // namespace stowlark
