// The notice receiver program, started for a test: it listens on some of this computer's
// slots and records what arrives.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/NetSendUnit.h"
#include "platform/Files.h"
#include "platform/StringList.h"
#include "tests/support/ProcessSupport.h"

extern char** environ;

namespace stowlark::testing {

// The notice receiver program, listening on some of this computer's slots and recording
// what arrives as "<slot> <length> <text>" lines.
class Receiver {
public:
    Receiver(const std::string& out, StringList slots) : out_(out), slots_(std::move(slots)) {
        std::vector<std::string> args = {STOWLARK_NOTICE_RECEIVER, "--out", out_};
        for (const std::string& slot : slots_) {
            args.push_back("--slot");
            args.push_back(slot);
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        EXPECT_TRUE(WaitUntil([&] {
            for (const std::string& slot : slots_) {
                struct stat st {};
                if (::lstat(LocalMailslotPath(slot).c_str(), &st) != 0) return false;
            }
            return true;
        }));
    }
    ~Receiver() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

    // Everything that arrived before this call: an end mark goes to each slot, and the
    // lines are read once every mark is in (each slot keeps the order of its messages).
    StringList Drain() {
        for (const std::string& slot : slots_) WriteMailslotText(".", slot, "END");
        StringList lines;
        EXPECT_TRUE(WaitUntil([&] {
            lines = SplitLines(ReadFileText(out_).value_or(""));
            size_t marks = 0;
            for (const std::string& line : lines) marks += line.ends_with(" 3 END");
            return marks == slots_.size();
        }));
        std::erase_if(lines, [](const std::string& line) { return line.ends_with(" 3 END"); });
        return lines;
    }

private:
    std::string out_;
    StringList slots_;
    pid_t pid_ = -1;
};

inline StringList OfSlot(const StringList& lines, const std::string& slot) {
    StringList result;
    for (const std::string& line : lines)
        if (line.starts_with(slot + " ")) result.push_back(line);
    return result;
}

}  // namespace stowlark::testing
