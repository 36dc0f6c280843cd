/*
 * Checks how mailslot server and slot names are vetted, mapped to UDP ports and to local socket
 * paths, and how Mailslot delivers writes. A local server (".", "*" or this computer's name) is
 * reached through a Unix datagram socket bound in the runtime folder; any other server gets one
 * UDP datagram on the slot's port. The LocalSlot fixture points XDG_RUNTIME_DIR at a temporary
 * folder and can bind a listener there. Receive reads back what arrived, and UdpListener binds the
 * loopback port the remote cases send to.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/Mailslots.h"
#include "platform/StringList.h"
#include "platform/SystemInfo.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/TempDir.h"

using namespace stowlark;
using stowlark::testing::ScopedEnv;
using stowlark::testing::TempDir;

namespace {

// Server names may be ".", "*", host names or IPv4/IPv6 addresses; path pieces, spaces,
// backslashes, doubled or edge dots and 64-character names are refused.
TEST(Mailslots, ServerAndSlotNames) {
    for (const char* good :
         {".", "*", "backup-pc", "files.example.org", "MY_PC", "10.1.2.255", "::1", "[fe80::1]"})
        EXPECT_TRUE(IsValidServerName(good)) << good;
    for (const char* bad : {"", "..", "a/b", "../etc", "host name", "a..b", ".host", "host.",
                            "x\\y", "**", "[host]", "\\\\server"})
        EXPECT_FALSE(IsValidServerName(bad)) << bad;
    EXPECT_FALSE(IsValidServerName(std::string(64, 'a')));
    for (const char* good : {"qfen", "auxqfen", "my.slot-2"}) EXPECT_TRUE(IsValidSlotName(good));
    for (const char* bad : {"", ".", "..", "a/b", "a b", "../qfen"})
        EXPECT_FALSE(IsValidSlotName(bad)) << bad;

    // Only two slot names have a port, matched without case: "AuxQfen" gives 13881, and an unknown
    // name gives 0.
    EXPECT_EQ(MailslotPort("qfen"), 13880);
    EXPECT_EQ(MailslotPort("AuxQfen"), 13881);
    EXPECT_EQ(MailslotPort("other"), 0);
    EXPECT_TRUE(IsLocalServer("."));
    EXPECT_TRUE(IsLocalServer("*"));
    // The computer's own name counts as local in upper case too, but the loopback address does
    // not, so it is reached over UDP like any other server.
    EXPECT_TRUE(IsLocalServer(UpperCase(ComputerName())));
    EXPECT_FALSE(IsLocalServer("127.0.0.1"));
}

TEST(Mailslots, LocalSlotsLiveInTheRuntimeFolderOrInTmp) {
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1234");
        // The slot name is lower-cased under the runtime folder, and a name with path parts gives
        // no path.
        EXPECT_EQ(LocalMailslotPath("QFEN"), "/run/user/1234/stowlark/mailslot/qfen");
        EXPECT_EQ(LocalMailslotPath("../x"), "");
    }
    const std::string tmp = "/tmp/stowlark-" + std::to_string(::geteuid()) + "/mailslot";
    // A relative or empty runtime folder, like an unset one, falls back to a per-user folder under
    // /tmp.
    for (const char* unusable : {"relative/dir", ""}) {
        ScopedEnv runtime("XDG_RUNTIME_DIR", std::string(unusable));
        EXPECT_EQ(LocalMailslotFolder(), tmp);
    }
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(LocalMailslotFolder(), tmp);
}

// A local slot with a listener, in a runtime folder of the test's own.
class LocalSlot : public ::testing::Test {
protected:
    // Both folders are narrowed to 0700 because Open refuses a slot folder others may write.
    void SetUp() override {
        ASSERT_TRUE(ForceDirectories(LocalMailslotFolder()));
        ::chmod((dir / "stowlark").c_str(), 0700);
        ::chmod(LocalMailslotFolder().c_str(), 0700);
    }
    void Listen(const char* slot) {
        fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = LocalMailslotPath(slot);
        std::strcpy(addr.sun_path, path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }
    void TearDown() override {
        if (fd >= 0) ::close(fd);
    }
    // dir is declared before runtime, so it exists when runtime is built from its path, before
    // SetUp runs.
    TempDir dir;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path()};
    int fd = -1;
};

// The next datagram waiting on a socket, or nothing within a second.
std::optional<std::string> Receive(int fd) {
    pollfd p{fd, POLLIN, 0};
    // A one-second poll; a timeout or failed receive gives nullopt.
    if (::poll(&p, 1, 1000) != 1) return std::nullopt;
    char buffer[1024];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    return n < 0 ? std::nullopt : std::optional<std::string>(std::string(buffer, n));
}

TEST_F(LocalSlot, EachWriteIsOneDatagramOfExactlyItsBytes) {
    Listen("qfen");
    // "." and "*" both reach the local listener, and each Write arrives as one datagram with its
    // embedded NUL kept.
    for (const char* server : {".", "*"}) {
        Mailslot slot = Mailslot::Open(server, "qfen");
        ASSERT_TRUE(slot.IsOpen()) << server;
        EXPECT_TRUE(slot.Write("0123456789"));
        EXPECT_TRUE(slot.Write(std::string("a\0b", 3)));
        EXPECT_EQ(Receive(fd), "0123456789");
        EXPECT_EQ(Receive(fd), std::string("a\0b", 3));
    }
    Mailslot moved = Mailslot::Open(ComputerName(), "QFEN");
    Mailslot slot = std::move(moved);
    // A move leaves the source closed, and the slot name matches without case.
    EXPECT_FALSE(moved.IsOpen());
    EXPECT_TRUE(slot.Write("x"));
    EXPECT_EQ(Receive(fd), "x");
}

TEST_F(LocalSlot, NoListenerOrAFolderOthersMayWriteCannotBeOpened) {
    EXPECT_FALSE(Mailslot::Open(".", "qfen").IsOpen());
    Listen("qfen");
    EXPECT_TRUE(Mailslot::Open(".", "qfen").IsOpen());
    EXPECT_FALSE(Mailslot::Open(".", "../qfen").IsOpen());
    EXPECT_FALSE(Mailslot::Open("a/b", "qfen").IsOpen());
    ::chmod(LocalMailslotFolder().c_str(), 0777);
    // Once the folder is writable by all, an existing listener no longer makes Open succeed.
    EXPECT_FALSE(Mailslot::Open(".", "qfen").IsOpen());
    Mailslot closed;
    EXPECT_FALSE(closed.Write("x"));
}

// A UDP socket on the loopback address and a slot's port; the test is skipped when another
// program holds the port.
class UdpListener {
public:
    explicit UdpListener(uint16_t port) {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~UdpListener() { ::close(fd); }
    int fd;
    bool bound;
};

TEST_F(LocalSlot, OtherServersGetOneUdpDatagramOnTheSlotsPort) {
    UdpListener udp(13881);
    // Skipped rather than failed when another program holds the port.
    if (!udp.bound) GTEST_SKIP() << "port 13881 is in use";
    Mailslot slot = Mailslot::Open("127.0.0.1", "auxqfen");
    ASSERT_TRUE(slot.IsOpen());
    EXPECT_TRUE(slot.Write("3 seconds before archiving..."));
    EXPECT_EQ(Receive(udp.fd), "3 seconds before archiving...");
    // A slot with no port cannot be opened for a remote server.
    EXPECT_FALSE(Mailslot::Open("127.0.0.1", "other").IsOpen());
}

TEST_F(LocalSlot, AllComputersAlsoGetsTheAddressGivenButTheResultIsTheLocalSlots) {
    UdpListener udp(13880);
    if (!udp.bound) GTEST_SKIP() << "port 13880 is in use";
    // The loopback address stands in for a network's broadcast address.
    Mailslot lonely = Mailslot::Open("*", "qfen", "127.0.0.1");
    ASSERT_TRUE(lonely.IsOpen());
    // The UDP copy is sent, but Write reports false because no local listener took it.
    EXPECT_FALSE(lonely.Write("nobody here"));
    EXPECT_EQ(Receive(udp.fd), "nobody here");

    Listen("qfen");
    Mailslot slot = Mailslot::Open("*", "qfen", "127.0.0.1");
    EXPECT_TRUE(slot.Write("both"));
    EXPECT_EQ(Receive(udp.fd), "both");
    EXPECT_EQ(Receive(fd), "both");
    // An address that does not parse sends nothing over UDP, and only the local slot gets the
    // datagram.
    Mailslot localOnly = Mailslot::Open("*", "qfen", "not-an-address");
    EXPECT_TRUE(localOnly.Write("local only"));
    EXPECT_EQ(Receive(fd), "local only");
    EXPECT_EQ(Receive(udp.fd), std::nullopt);
}

}  // namespace
