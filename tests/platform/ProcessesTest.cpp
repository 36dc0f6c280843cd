/*
 * Checks SplitArguments and RunProgram, which starts a program with an argument list, a start
 * folder, a wait flag and optional pump and stop callbacks, and reports started, finished,
 * exitCode and error in a ProcessOutcome. Most cases run small shell scripts written into a
 * TempDir that record their working folder and arguments to a file, so a check reads that file
 * back. Cases that do not wait then use waitpid to show that no child is left to reap, and poll
 * with WaitUntil for the script's late side effect.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/Processes.h"
#include "platform/StringList.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/TempDir.h"

using namespace stowlark;
using stowlark::testing::ScopedEnv;
using stowlark::testing::TempDir;
using stowlark::testing::WaitUntil;
using stowlark::testing::WriteScript;

namespace {

using Args = std::vector<std::string>;

// Quotes join with the text next to them, so "x\"y z\"w" gives one argument "xy zw". A doubled
// quote inside quotes gives one literal quote. An unclosed quote keeps the rest as text, and shell
// characters such as ; $( ` | stay plain text.
TEST(SplitArguments, BlanksSeparateAndQuotesGroup) {
    const struct {
        const char* text;
        Args expected;
    } cases[] = {
        {"", {}},
        {" \t ", {}},
        {"a b", {"a", "b"}},
        {"  a\t\tb  ", {"a", "b"}},
        {"\"two words\" c", {"two words", "c"}},
        {"x\"y z\"w", {"xy zw"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"open", {"open"}},
        {"a;b $(rm -rf x) `id` |c", {"a;b", "$(rm", "-rf", "x)", "`id`", "|c"}},
        {"C:\\dir\\ %ARC%", {"C:\\dir\\", "%ARC%"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitArguments(c.text), c.expected) << c.text;
}

// A script that writes its folder and then each argument on a line of its own into out,
// and ends with the given code.
void WriteRecorder(const std::string& script, const std::string& out, int code) {
    // Each argument is written with printf '%s\n' rather than echo, so an empty argument or one
    // starting with a dash comes out exactly as given, one per line after the pwd line.
    WriteScript(script, "pwd > '" + out + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                            out + "'; done\nexit " + std::to_string(code));
}

TEST(RunProgram, WaitingGivesTheExitCodeAndThePumpRunsWithoutSpinning) {
    TempDir dir;
    const std::string work = dir / "work dir";
    ASSERT_TRUE(ForceDirectories(work));
    WriteRecorder(dir / "rec.sh", dir / "out.txt", 3);
    // The arguments hold a space, shell syntax and an empty string. The expected file shows each
    // arrived whole, and the missing pwned file shows no shell read them.
    const Args args = {"one", "two words", "a;b $(touch pwned) \"q\"", ""};
    int pumps = 0;
    const ProcessOutcome r = RunProgram(dir / "rec.sh", args, work, true, [&] { ++pumps; });
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 3);
    StringList expected = {work};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(SplitLines(*ReadFileText(dir / "out.txt")), expected);
    EXPECT_FALSE(FileExists(work + "/pwned"));

    // A program that takes a while: the caller's messages are pumped between short sleeps,
    // a few dozen times at most, where a busy loop would pump many thousands of times.
    pumps = 0;
    // A 0.3 second run with fewer than 1000 pumps shows the wait sleeps between polls instead of
    // spinning.
    const ProcessOutcome slow = RunProgram("sleep", {"0.3"}, "", true, [&] { ++pumps; });
    EXPECT_TRUE(slow.finished);
    EXPECT_EQ(slow.exitCode, 0);
    EXPECT_GE(pumps, 1);
    EXPECT_LT(pumps, 1000);
}

TEST(RunProgram, TheProgramStartsWithTheSignalsThisProgramIgnoresAtTheirDefault) {
    // The program ignores these for itself (a full medium, a closed pipe are errors to it);
    // a command it starts must meet them as it would started from a shell.
    const auto oldXfsz = std::signal(SIGXFSZ, SIG_IGN);
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    TempDir dir;
    WriteScript(dir / "ignored.sh",
                "grep SigIgn /proc/$$/status | cut -f2 > '" + dir / "mask.txt'");
    const ProcessOutcome r = RunProgram(dir / "ignored.sh", {}, "", true);
    // Restored before the ASSERT below, so a failed assertion cannot leave the test process
    // ignoring these signals.
    std::signal(SIGXFSZ, oldXfsz);
    std::signal(SIGPIPE, oldPipe);
    ASSERT_TRUE(r.finished);
    // SigIgn in /proc/<pid>/status is a hex mask in which signal n is bit n-1, hence the shifts by
    // SIGXFSZ - 1 and SIGPIPE - 1.
    const unsigned long long ignored =
        std::stoull(Trim(ReadFileText(dir / "mask.txt").value_or("0")), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << "SIGXFSZ";
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << "SIGPIPE";
}

TEST(RunProgram, ARelativePathIsFoundInTheFolderAndABareNameInPath) {
    TempDir dir;
    ASSERT_TRUE(ForceDirectories(dir / "bin"));
    WriteRecorder(dir / "bin/rec.sh", dir / "out.txt", 0);
    // A path with a slash is taken relative to the given folder, dir here, which the recorder
    // confirms as its pwd line.
    EXPECT_EQ(RunProgram("bin/rec.sh", {"x"}, dir.path(), true).exitCode, 0);
    EXPECT_EQ(SplitLines(*ReadFileText(dir / "out.txt")), (StringList{dir.path(), "x"}));

    const ProcessOutcome r = RunProgram("sh", {"-c", "exit 7"}, "", true);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 7);
}

// Covers a missing file, a bare name not on PATH, a missing start folder, a file with an ELF
// header that cannot exec, an empty command and a script reachable only from the start folder.
// Each must give started false and a nonzero error, whether or not the call waits.
TEST(RunProgram, WhatCannotStartIsAFailure) {
    TempDir dir;
    WriteRecorder(dir / "rec.sh", dir / "out.txt", 0);
    std::ofstream(dir / "garbage") << "\x7f"
                                      "ELF not really";
    ::chmod((dir / "garbage").c_str(), 0755);
    const struct {
        std::string command, folder;
        bool wait;
    } cases[] = {
        {dir / "missing", "", true},
        {dir / "missing", "", false},
        {"no-such-program-anywhere", "", true},
        {dir / "rec.sh", dir / "no-such-folder", true},
        {dir / "rec.sh", dir / "no-such-folder", false},
        {dir / "garbage", "", true},
        {"", "", true},
        // A bare name runs from PATH only, never from the folder the command starts in.
        {"rec.sh", dir.path(), true},
        {"rec.sh", dir.path(), false},
    };
    for (const auto& c : cases) {
        const ProcessOutcome r = RunProgram(c.command, {}, c.folder, c.wait);
        EXPECT_FALSE(r.started) << c.command << " in " << c.folder;
        EXPECT_NE(r.error, 0) << c.command;
    }
    // No out.txt means neither rec.sh case ran it, not even from the start folder.
    EXPECT_FALSE(FileExists(dir / "out.txt"));
    // With WNOHANG, waitpid(-1) returns -1 with ECHILD only when this process has no children at
    // all, so failed starts leave none behind.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // nothing left to reap
    EXPECT_EQ(errno, ECHILD);
}

TEST(RunProgram, WithoutWaitingTheProgramRunsOnItsOwnAndLeavesNothingToReap) {
    TempDir dir;
    WriteScript(dir / "late.sh", "sleep 0.2\necho done > '" + (dir / "done.txt") + "'");
    const ProcessOutcome r = RunProgram(dir / "late.sh", {}, "", false);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.finished);
    // The script sleeps 0.2 seconds before writing, so the file is still absent when the call
    // returns.
    EXPECT_FALSE(FileExists(dir / "done.txt"));  // the call did not wait for it
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_TRUE(WaitUntil([&] { return FileExists(dir / "done.txt"); }));
}

TEST(RunProgram, AStoppedWaitLeavesTheProgramRunning) {
    TempDir dir;
    WriteScript(dir / "late.sh", "sleep 0.2\necho done > '" + (dir / "done.txt") + "'");
    // The stop callback returns true at once, so the wait ends with finished false while the
    // script goes on and writes its file later.
    const ProcessOutcome r = RunProgram(dir / "late.sh", {}, "", true, {}, [] { return true; });
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.finished);
    EXPECT_TRUE(WaitUntil([&] { return FileExists(dir / "done.txt"); }));
}

TEST(RunProgram, ADocumentGoesToTheDesktopOpener) {
    TempDir dir;
    ASSERT_TRUE(ForceDirectories(dir / "bin"));
    WriteRecorder(dir / "bin/xdg-open", dir / "opened.txt", 0);
    std::ofstream(dir / "notes.txt") << "text";
    // Puts dir/bin first on PATH, so the recorder named xdg-open is the opener that gets found.
    ScopedEnv path("PATH", dir / "bin" + ":/usr/bin:/bin");
    const ProcessOutcome r = RunProgram(dir / "notes.txt", {"ignored"}, dir.path(), true);
    EXPECT_TRUE(r.started);
    // The extra "ignored" argument does not reach the opener; it gets only the document path and
    // starts in the given folder.
    EXPECT_EQ(SplitLines(*ReadFileText(dir / "opened.txt")),
              (StringList{dir.path(), dir / "notes.txt"}));
}

}  // namespace
