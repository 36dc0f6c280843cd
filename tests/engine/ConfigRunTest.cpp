/*
 * Exercises whole backup runs of configurations, groups and run lists against a fake main window,
 * and checks what those runs leave behind: archives, logs, configuration keys, plug-in events, run
 * result blocks and the unattended exit status. Most tests use the ConfigRunTest fixture. Its
 * SetUp makes a group "Daily" with two source files and switches on the global log, and its Config
 * helper writes a configuration into that group. The tests then call RunConf, RunGroup or
 * RunConfList and inspect the window's recorded events, log lines and results. Faults are staged
 * through the window's onEvent, onPump and onWait hooks, through WithoutPermissionOverride, and
 * through StoppedRun, which forks a run, freezes it at a chosen moment and later kills it.
 * Process-wide lists and levels that runs fill are reset in SetUp and TearDown so each test starts
 * blank.
 */
#include "engine/ConfigRun.h"

#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

#include "engine/ConfigFiles.h"
#include "engine/EngineState.h"
#include "engine/GroupRun.h"
#include "engine/MsgBoxes.h"
#include "engine/RunLevels.h"
#include "platform/ArchiveFlag.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "stowlark/stowlark_api.h"
#include "tests/engine/ArchiveFolderFixture.h"
#include "tests/engine/NoticeListener.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ProcessSupport.h"

namespace stowlark {
namespace {

using testing::FileSizeLimit;
using testing::HaveTool;
using testing::OfSlot;
using testing::Receiver;
using testing::RunTool;
using testing::ScopedEnv;
using testing::ShellQuoted;

// Expected log file names are appended to this prefix directly, as in Expected + "run-local.log",
// so the build must give it with its trailing separator.
const std::string Expected = STOWLARK_ENGINE_EXPECTED;
const std::string Frame75(75, '*');

// Text that compresses somewhat, the same every time.
std::string Data(size_t size, uint32_t seed) {
    // A linear congruential generator; each step keeps bits 16 to 19 of the state, so the text
    // uses only the 16 letters 'a' to 'p'. Seed 1 gives state 1103527590, whose bits from 16 up
    // are 16838, and 16838 % 16 = 6, so the first letter is 'g'. Equal size and seed always give
    // equal text, which keeps runs repeatable.
    std::string text;
    text.reserve(size);
    while (text.size() < size) {
        seed = seed * 1103515245u + 12345u;
        text += static_cast<char>('a' + (seed >> 16) % 16);
    }
    return text;
}

// Bytes that do not compress.
std::string Noise(size_t size, uint32_t seed) {
    // A different generator whose top byte becomes each output byte, so all 256 values occur. Seed
    // 7 gives state 1025555898, whose top byte is 61, so the first byte is '='.
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// Answers the run's questions and remembers them.
class Boxes : public MessageBoxService {
public:
    // Installs itself as the process-wide message box service for its lifetime. A second live
    // Boxes would replace the first, and either destructor clears the service.
    Boxes() { SetMessageBoxService(this); }
    ~Boxes() override { SetMessageBoxService(nullptr); }
    void showInfo(const std::string& text) override { asked.push_back(text); }
    // Records every question; without an answer function, each question is answered yes.
    bool askYesNo(const std::string& text) override {
        asked.push_back(text);
        return answer ? answer(text) : true;
    }
    StringList asked;
    // Chooses the reply from the question's text; GroupRunTest uses it to refuse one
    // configuration.
    std::function<bool(const std::string&)> answer;
};

// Root passes every permission check; for its lifetime this gives up that right, so that a
// folder without write permission refuses new files, and a file of another user without
// write permission refuses a second name, as they would for any other user.
class WithoutPermissionOverride {
public:
    // Reads the thread's capability sets into saved_. If capget fails, nothing is changed and the
    // destructor restores nothing.
    WithoutPermissionOverride() {
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        // Version 3 splits each 64-bit set over two 32-bit words. All three capabilities are
        // numbered below 32, so only word 0 changes, and only its effective set, which leaves the
        // permitted set able to restore them.
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        // active_ is set only if the reduced set took effect, and it alone decides whether the
        // destructor writes saved_ back.
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutPermissionOverride() {
        if (active_) ::syscall(SYS_capset, &header_, saved_);
    }

private:
    // Version 3 with pid 0, the calling thread, so the change applies to the thread that
    // constructs the object.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// A run in a process of its own, stopped where the test says (at a pump or a wait of the
// run's window) and then killed as a power loss would end it.
class StoppedRun {
public:
    StoppedRun(testing::FakeMainWindow& window, const std::string& cfg,
               std::function<bool()> stopAtPump, std::function<bool(int)> stopAtWait = {}) {
        // The child writes one byte to this pipe when it stops; the parent reads it to learn that
        // the chosen moment was reached.
        int fds[2];
        if (::pipe(fds) != 0) return;
        // After fork the child works on its own copy of window, so the hooks set below and the
        // run's state never reach the parent process.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            // Tells the parent and then sleeps for good, so the run stays frozen with its files
            // exactly as they were at that moment. The loop resumes pause after any handled
            // signal.
            const auto stop = [fd = fds[1]] {
                const char stopped = 1;
                [[maybe_unused]] const ssize_t n = ::write(fd, &stopped, 1);
                for (;;) ::pause();
            };
            // Set only in the child; each hook asks its predicate at every pump or wait, and an
            // empty predicate never stops the run.
            window.onPump = [=] {
                if (stopAtPump && stopAtPump()) stop();
            };
            // Receives the wait's length in milliseconds, which lets a test pick the n-th pause of
            // a given length.
            window.onWait = [=](int ms) {
                if (stopAtWait && stopAtWait(ms)) stop();
            };
            // Returning from the run means no stop was reached. The exit below then closes the
            // pipe, so the parent's read returns 0 at once instead of waiting out the timeout.
            RunConf(cfg);
            ::_exit(1);  // it never came to the stop
        }
        ::close(fds[1]);
        // Waits at most 30 s for the child's byte.
        pollfd p{fds[0], POLLIN, 0};
        char stopped = 0;
        // True only when fork succeeded, poll found data and one byte was read. A child that
        // exited without stopping gives a read of 0, and a failed fork leaves pid_ at -1.
        stopped_ = pid_ > 0 && ::poll(&p, 1, 30000) == 1 && ::read(fds[0], &stopped, 1) == 1;
        ::close(fds[0]);
    }
    // Kills a still-frozen child so that none outlives the object.
    ~StoppedRun() { Kill(); }
    StoppedRun(const StoppedRun&) = delete;
    StoppedRun& operator=(const StoppedRun&) = delete;

    bool stopped() const { return stopped_; }
    // SIGKILL, like a power loss, gives the run no chance to clean up. waitpid reaps the child, so
    // its descriptors are closed before the test looks at the files, and setting pid_ to -1 makes
    // later calls do nothing.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool stopped_ = false;
};

// Takes dir, target, copy and window from ArchiveFolderTest and adds the group folder and source
// folder that every Config call uses.
class ConfigRunTest : public testing::ArchiveFolderTest {
protected:
    // ResetRunLevels clears the levels earlier tests left, so UnattendedExitStatus sees only this
    // test's runs.
    void SetUp() override {
        ArchiveFolderTest::SetUp();
        ResetRunLevels();
        // The runtime member below only sets XDG_RUNTIME_DIR, so the folder it names is made here.
        ASSERT_TRUE(ForceDirectories(dir / "run"));
        group = dir / "Aliases/Daily";
        ASSERT_TRUE(ForceDirectories(group));
        TGroupFile g;
        g.GroupComment = "Every day";
        // No delay, so group runs do not count down before their notices unless a test sets one.
        g.MessageDelay = 0;
        ASSERT_TRUE(WriteGroupFile(group, g));
        src = dir / "src";
        ASSERT_TRUE(ForceDirectories(src));
        // Two sources of 3000 and 5000 bytes from fixed seeds, which the fixed run's stored
        // expected logs are compared against.
        Put(src + "/letter.txt", Data(3000, 1));
        Put(src + "/notes.txt", Data(5000, 2));
        // Switches on the global log Stowlark.glb in the program's settings file; several tests
        // read it.
        IniFile ini(IniFileName);
        ini.writeBool("Parameters", "GlobalLog", true);
        ASSERT_TRUE(ini.flush());
    }
    // Clears the globals that runs fill before the base class removes the folders, so no group,
    // list or result carries into the next test.
    void TearDown() override {
        CurrentGroup = TAlias{};
        GroupConfList.clear();
        ConfErrorsList.clear();
        RunResults.clear();
        ArchiveFolderTest::TearDown();
    }

    // A configuration of the group "Daily": its archive is data.zip in the target folder,
    // made from the source folder's files, unless the keys say otherwise.
    std::string Config(const std::string& name,
                       std::initializer_list<std::pair<std::string, std::string>> keys = {},
                       StringList include = {}) {
        // The configuration lives in the group folder, so its runs are captioned "Daily ->
        // <name>".
        const std::string path = group + "/" + name;
        EXPECT_TRUE(WriteDefaultConfiguration(path));
        IniFile ini(path);
        ini.writeString("Parameters", "TargetPath", target);
        ini.writeString("Parameters", "ArcName", "data.zip");
        ini.writeString("Parameters", "ConfigComment", "Documents");
        ini.writeString("Parameters", "ZipComment", "Nightly documents");
        ini.writeInteger("Parameters", "CompressionLevel", 6);
        // Test keys are written after the fixed ones, so a key such as ArcName replaces the value
        // set above.
        for (const auto& [key, value] : keys) ini.writeString("Parameters", key, value);
        EXPECT_TRUE(ini.flush());
        // An empty include list means every file of the source folder.
        if (include.empty()) include = {src + "/*"};
        EXPECT_TRUE(WriteNumberedStrings(path, IncludeFilesSection, IncludeFilesPrefix, include));
        return path;
    }
    // Reads, changes and writes back, so the group keeps every field the change does not touch.
    void SetGroup(const std::function<void(TGroupFile&)>& change) {
        TGroupFile g = ReadGroupFile(group);
        change(g);
        ASSERT_TRUE(WriteGroupFile(group, g));
    }

    size_t Count(TPluginCommand code) const { return window.Count(code); }
    const PluginEventData* Event(TPluginCommand code) const { return window.Event(code); }
    // The level the last run told the plug-ins.
    int64_t Level() const {
        for (auto e = window.events.rbegin(); e != window.events.rend(); ++e)
            if (e->first == cmdAfterBackup) return e->second.Value;
        return -1;
    }
    // Exact whole-line match against the lines runs wrote to the window's log.
    bool Shown(const std::string& line) const {
        return std::find(window.log.begin(), window.log.end(), line) != window.log.end();
    }
    static bool Has(const StringList& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The temporary files a run may leave in a folder.
    static StringList Leftovers(const std::string& folder) {
        StringList found;
        for (const std::string& name : Names(folder))
            if (name.starts_with("~ARC") || name.starts_with("~LOG") || name.starts_with("SLZ"))
                found.push_back(name);
        return found;
    }
    // The files of a folder that this process holds open.
    static StringList OpenFilesIn(const std::string& folder) {
        StringList open;
        for (const std::string& fd : Names("/proc/self/fd")) {
            std::error_code error;
            const std::string file =
                std::filesystem::read_symlink("/proc/self/fd/" + fd, error).string();
            // The separator keeps a sibling folder such as <target>2 from counting as inside
            // <target>.
            if (file.starts_with(folder + "/")) open.push_back(file);
        }
        return open;
    }
    std::string ReadKey(const std::string& cfg, const std::string& key) {
        return IniFile(cfg).readString("Parameters", key, "");
    }
    // A file's lines with the test's folder written as {DIR}.
    StringList Lines(const std::string& path) {
        return SplitLines(ReplaceAll(Content(path), dir.path(), "{DIR}"));
    }
    // The names an archive holds, as Python's zipfile reads them.
    static StringList EntryNames(const std::string& zip) {
        const auto r = RunTool(
            "python3 -c 'import sys, zipfile; print(\"\\n\".join(sorted(n.split(\"/\")[-1] "
            "for n in zipfile.ZipFile(sys.argv[1]).namelist())))' " +
            ShellQuoted(zip));
        return r.status == 0 ? SplitLines(r.output) : StringList{"<unreadable>"};
    }
    // The files a folder holds, each with its content.
    static std::vector<std::pair<std::string, std::string>> Contents(const std::string& folder) {
        std::vector<std::pair<std::string, std::string>> files;
        for (const std::string& name : Names(folder))
            files.emplace_back(name, Content(folder + "/" + name));
        return files;
    }
    // Each checker runs only where its tool is installed, so on a machine with none of them the
    // archive goes unchecked. Python also prints the archive comment, and print's newline is why
    // the expected text ends with one.
    void ExpectValidArchive(const std::string& zip, const std::string& comment) {
        if (HaveTool("unzip")) {
            const auto r = RunTool("unzip -t " + ShellQuoted(zip));
            EXPECT_EQ(r.status, 0) << r.output;
        }
        if (HaveTool("7zz")) {
            const auto r = RunTool("7zz t " + ShellQuoted(zip));
            EXPECT_EQ(r.status, 0) << r.output;
        }
        if (HaveTool("python3")) {
            const auto r = RunTool(
                "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                "assert z.testzip() is None; print(z.comment.decode())' " +
                ShellQuoted(zip));
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_EQ(r.output, comment + "\n");
        }
    }

    // Points XDG_RUNTIME_DIR at the test's own folder for the fixture's lifetime; member
    // initializers run before SetUp.
    ScopedEnv runtime{"XDG_RUNTIME_DIR", dir / "run"};
    std::string group, src;
};

TEST_F(ConfigRunTest, AFixedRunWritesTheExpectedLocalLogAndGlobalLog) {
    // Command1 is a command that always succeeds, and CopyArcTo makes the run copy both archive
    // and log.
    const std::string cfg = Config("docs.cfg", {{"Command1", "true"}, {"CopyArcTo", copy}});
    EXPECT_TRUE(RunConf(cfg));

    EXPECT_EQ(Level(), 0);
    EXPECT_EQ(Lines(target + "/data.log"), Lines(Expected + "run-local.log"));
    EXPECT_EQ(Content(copy + "/data.log"), Content(target + "/data.log"));
    ExpectValidArchive(target + "/data.zip", "Nightly documents");
    EXPECT_EQ(Content(copy + "/data.zip"), Content(target + "/data.zip"));
    EXPECT_EQ(Leftovers(target), StringList{});
    // Nothing keeps the target (a removable disk, perhaps) busy once the run has ended.
    EXPECT_EQ(OpenFilesIn(target), StringList{});
    // Last takes the run's date, day first, and FirstCycle is 0 afterwards.
    EXPECT_EQ(ReadKey(cfg, "Last"), "13.12.2026");
    EXPECT_EQ(ReadKey(cfg, "FirstCycle"), "0");

    ASSERT_EQ(Count(cmdBeforeBackup), 1u);
    // The plug-in text lists KEY=value pairs, each ended by CRLF. The temporary archive and log
    // carry index 0 because the target holds no other temporary files.
    EXPECT_EQ(Event(cmdBeforeBackup)->Text,
              "CFG_NAME=" + cfg + "\r\nTMP_ARC=" + target + "/~ARC0.TMP\r\nTMP_LOG=" + target +
                  "/~LOG0.TMP\r\nFINAL_ARC=" + target + "/data.zip\r\n");
    EXPECT_FALSE(Event(cmdBeforeBackup)->Flag);
    // After the backup, only the configuration's name is passed.
    EXPECT_EQ(Event(cmdAfterBackup)->Text, "CFG_NAME=" + cfg + "\r\n");

    // An inactive configuration writes its header and problems, no archive and no local log.
    window.events.clear();
    const std::string photos = Config(
        "photos.cfg", {{"Active", "0"}, {"ArcName", "photos.zip"}, {"ConfigComment", "Photos"}});
    EXPECT_TRUE(RunConf(photos));
    // An inactive configuration still reports after-backup, with level 1, but sends no
    // before-backup event.
    EXPECT_EQ(Level(), 1);
    EXPECT_EQ(Count(cmdAfterBackup), 1u);
    EXPECT_EQ(Count(cmdBeforeBackup), 0u);
    EXPECT_FALSE(FileExists(target + "/photos.zip"));
    EXPECT_FALSE(FileExists(target + "/photos.log"));
    // Last keeps the value it had, because no archive was made.
    EXPECT_EQ(ReadKey(photos, "Last"), "01.01.1980");
    EXPECT_EQ(Leftovers(target), StringList{});
    EXPECT_TRUE(Shown("Configuration is not active"));

    EXPECT_EQ(Lines(dir / "Stowlark.glb"), Lines(Expected + "run-global.glb"));
    // One result per run. RunResults holds the lines of the latest run only, here the inactive
    // one.
    ASSERT_EQ(window.runResults.size(), 2u);
    EXPECT_EQ(window.runResults[0].caption, "Daily -> docs.cfg");
    EXPECT_EQ(window.runResults[0].image, RunImageOk);
    EXPECT_EQ(window.runResults[1].image, RunImageWarning);
    EXPECT_EQ(RunResults, window.runResults[1].lines);
    EXPECT_FALSE(RunActive());
    EXPECT_FALSE(ErrorFlag || WarningFlag);
}

TEST_F(ConfigRunTest, AnEmptyArchiveIsDeletedAndTheCommandAfterStillRuns) {
    Put(target + "/data.zip", "previous archive");
    Put(target + "/data.log", "previous log");
    // Command2 is the command after. Param2's %endarc% is replaced by the final archive name, so
    // the file it touches is after-data.zip.
    const std::string cfg = Config("docs.cfg",
                                   {{"Command2", "touch"},
                                    {"Wait2", "1"},
                                    {"Param2", dir / "after-%endarc%"},
                                    {"LocalLog", "1"}},
                                   {src + "/*.none"});
    RunConf(cfg);

    // No files give level 1, not an error, and the existing archive and log stay as they were.
    EXPECT_EQ(Level(), 1);
    EXPECT_TRUE(FileExists(dir / "after-data.zip")) << "the command after ran with its token";
    EXPECT_TRUE(Shown("NO FILES WERE ADDED TO ARCHIVE - EMPTY ARCHIVE DELETED"));
    EXPECT_EQ(Content(target + "/data.zip"), "previous archive");
    EXPECT_EQ(Content(target + "/data.log"), "previous log");
    EXPECT_EQ(Leftovers(target), StringList{});
    EXPECT_EQ(ReadKey(cfg, "Last"), "01.01.1980");
    // The result block still shows the size and count, both zero.
    const StringList& block = window.runResults.at(0).lines;
    EXPECT_TRUE(Has(block, "SIZE OF ARCHIVE:    0 KB"));
    EXPECT_TRUE(Has(block, "PROCESSED:       0 FILES"));
    EXPECT_TRUE(Has(block, "NO FILES WERE ADDED TO ARCHIVE - EMPTY ARCHIVE DELETED"));
    EXPECT_FALSE(Has(block, "PROCESS TIME:     0:00:00")) << "the naming pause was measured";
}

// Every line of a long include list is packed, and an empty first exclude line does not
// switch off the masks after it.
TEST_F(ConfigRunTest, LongListsAndListsWithEmptyLinesAreReadWhole) {
    StringList include, expected;
    // Names f1000.txt to f1299.txt have equal width, so creation order equals the sorted order
    // EntryNames returns, and expected needs no sort.
    for (int i = 0; i < 300; ++i) {
        const std::string name = "f" + std::to_string(1000 + i) + ".txt";
        Put(src + "/" + name, name);
        include.push_back(src + "/" + name);
        expected.push_back(name);
    }
    Put(src + "/key.secret", "secret");
    include.push_back(src + "/key.secret");
    const std::string cfg = Config("docs.cfg", {}, include);
    {
        IniFile ini(cfg);
        // An empty first exclude line followed by a real mask: key.secret must still stay out of
        // the archive.
        ini.writeString(ExcludeFilesSection, "@excl@0", "");
        ini.writeString(ExcludeFilesSection, "@excl@1", "*.secret");
        ASSERT_TRUE(ini.flush());
    }
    RunConf(cfg);
    EXPECT_EQ(Level(), 0);
    EXPECT_EQ(EntryNames(target + "/data.zip"), expected);
}

TEST_F(ConfigRunTest, AnUpdateThatAddsNothingKeepsTheArchive) {
    // With ArchiveMode 2, the second run updates the archive the first run made.
    const std::string cfg = Config("docs.cfg", {{"ArchiveMode", "2"}});
    RunConf(cfg);
    ASSERT_EQ(Level(), 0);
    const std::string first = Content(target + "/data.zip");

    window.runResults.clear();
    RunConf(cfg);
    EXPECT_EQ(Level(), 0);
    ExpectValidArchive(target + "/data.zip", "Nightly documents");
    // Bytes equal to the first run's show that an update adding no file leaves the archive as it
    // was.
    EXPECT_EQ(Content(target + "/data.zip"), first);
    EXPECT_EQ(Leftovers(target), StringList{});
    const StringList& block = window.runResults.at(0).lines;
    EXPECT_TRUE(Has(block, "PROCESSED:       0 FILES"));
    EXPECT_TRUE(Has(block, "TOTAL IN ARCHIVE:   2 FILES"));
}

TEST_F(ConfigRunTest, ARemovableTargetPacksUnderTheFinalNameAfterDeletingTheOldArchive) {
    Put(target + "/disk.zip", "old archive");
    // ArcName without an extension becomes disk.zip. On a removable target the temporary log goes
    // to SaveLogPath.
    const std::string cfg = Config(
        "docs.cfg", {{"ToRemovable", "1"}, {"ArcName", "disk"}, {"SaveLogPath", dir / "logs"}});
    RunConf(cfg);
    ASSERT_EQ(Count(cmdBeforeBackup), 1u);
    // TMP_ARC is empty because the archive is written under its final name, which the old archive
    // had to give up first.
    EXPECT_EQ(Event(cmdBeforeBackup)->Text,
              "CFG_NAME=" + cfg + "\r\nTMP_ARC=\r\nTMP_LOG=" + (dir / "logs/~LOG0.TMP") +
                  "\r\nFINAL_ARC=" + target + "/disk.zip\r\n");
    EXPECT_TRUE(Shown("TEMPORARY ARCHIVE: <" + target + "/disk.zip>"));
    EXPECT_NE(Content(target + "/disk.zip"), "old archive");
    EXPECT_EQ(Leftovers(target), StringList{});
    EXPECT_EQ(Leftovers(dir / "logs"), StringList{});
}

TEST_F(ConfigRunTest, MacrosInTheTargetMoveArchiveAndLog) {
    // The macros expand to 2026 and Daily, so archive and log land in arch/2026/Daily, and the
    // temporary log is made there too.
    const std::string cfg = Config("docs.cfg", {{"TargetPath", dir / "arch/%YEAR%/%GRPNAME%"}});
    RunConf(cfg);
    const std::string folder = dir / "arch/2026/Daily";
    EXPECT_EQ(Level(), 0);
    EXPECT_TRUE(FileExists(folder + "/data.zip"));
    EXPECT_TRUE(FileExists(folder + "/data.log"));
    EXPECT_NE(Event(cmdBeforeBackup)->Text.find("TMP_LOG=" + folder + "/~LOG0.TMP\r\n"),
              std::string::npos);
}

TEST_F(ConfigRunTest, ARunOverMidnightShowsAllItsHoursAndTheLaterDate) {
    // Once packing begins (Tag 1), the fake clock jumps 26 * 3600 * 1000 = 93,600,000 ms. The hook
    // then removes itself, so the jump happens once.
    window.onPump = [&] {
        if (window.Zipper().Tag != 1) return;
        window.clock.Advance(26 * 3600 * 1000);
        window.onPump = nullptr;
    };
    RunConf(Config("docs.cfg"));
    const StringList& block = window.runResults.at(0).lines;
    // 26 hours plus the run's remaining 3 s; hours are not wrapped at 24.
    EXPECT_TRUE(Has(block, "PROCESS TIME:     26:00:03"));
    EXPECT_TRUE(Has(block, "STARTING DATE:     14.12.2026"));
    EXPECT_TRUE(Has(block, "PROCESS COMPLETE: 14.12.2026 16:05:03"));
}

TEST_F(ConfigRunTest, WhatEndedRunsLeftIsRemovedAndNamedButNothingElse) {
    // What killed runs leave: a temporary archive, a temporary log, the writer's file, an
    // unfinished copy (the folder is another configuration's copy folder too).
    const StringList leftovers = {"SLZa1B2c3.TMP", "~ARC0.TMP", "~ARC12.TMP", "~CPY2.TMP",
                                  "~LOG3.TMP"};
    for (const std::string& name : leftovers) Put(target + "/" + name, "left by a killed run");
    // Names of another making stay, as do a folder and links of those names: a link left
    // where the temporary log would go must not take the log elsewhere either.
    const StringList foreign = {"SLZabc.TMP",     "notes.TMP", "~ARC01.TMP",
                                "~ARC1.tmp.keep", "~ARCx.TMP", "~arc2.tmp"};
    // Near misses of the leftover forms: a different tail after SLZ, a name without the number, a
    // leading zero, a letter for the number, an extra suffix, or lower case.
    for (const std::string& name : foreign) Put(target + "/" + name, "the user's");
    // A folder and a link under leftover names must stay; the run neither removes them nor follows
    // the link.
    ASSERT_TRUE(ForceDirectories(target + "/~ARC8.TMP"));
    Put(dir / "kept.bin", "linked to");
    ASSERT_EQ(::symlink((dir / "kept.bin").c_str(), (target + "/~ARC7.TMP").c_str()), 0);
    // A dangling link at ~LOG0.TMP. The run must not write its log through it, so elsewhere is
    // never created.
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (target + "/~LOG0.TMP").c_str()), 0);
    // A log that a live run holds, as a run does while it waits for this folder.
    Put(target + "/~LOG4.TMP", "a live run's");
    const int held = ::open((target + "/~LOG4.TMP").c_str(), O_RDONLY | O_CLOEXEC);
    // A shared flock stands for a live run holding its log, so ~LOG4.TMP must stay.
    ASSERT_EQ(::flock(held, LOCK_SH), 0);

    RunConf(Config("docs.cfg"));
    ::close(held);

    EXPECT_EQ(Level(), 0);
    StringList removed;
    for (const std::string& name : leftovers)
        removed.push_back("REMOVED TEMPORARY FILE LEFT BY AN EARLIER RUN: <{DIR}/target/" + name +
                          ">");
    // Only REMOVED lines are compared, in the leftovers list's order, which is byte order because
    // 'S' sorts before '~'.
    StringList logged = Lines(target + "/data.log");
    std::erase_if(logged, [](const std::string& line) { return !line.starts_with("REMOVED"); });
    EXPECT_EQ(logged, removed);
    StringList left = Names(target);
    std::sort(left.begin(), left.end());
    // Everything but the five leftovers remains, plus this run's archive and log.
    StringList expected = foreign;
    expected.insert(expected.end(),
                    {"data.log", "data.zip", "~ARC7.TMP", "~ARC8.TMP", "~LOG0.TMP", "~LOG4.TMP"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_EQ(Content(dir / "kept.bin"), "linked to");
    EXPECT_FALSE(FileExists(dir / "elsewhere"));
    // The run's own log takes index 1 because the link occupies ~LOG0.TMP.
    EXPECT_NE(Event(cmdBeforeBackup)->Text.find("TMP_LOG=" + target + "/~LOG1.TMP\r\n"),
              std::string::npos);
}

TEST_F(ConfigRunTest, ALiveRunsLogIsNotALeftoverWhereverItLies) {
    // A removable target keeps its temporary log in another folder: this run's target.
    const std::string disk = dir / "disk";
    ASSERT_TRUE(ForceDirectories(disk));
    // Adds 150000 incompressible bytes to the sources of both runs.
    Put(src + "/photo.raw", Noise(150000, 7));
    // The killed run's per-file temporary file of a removable target stays in the temporary
    // folder, which no run cleans: this test's own one.
    const std::string temp = dir / "tmp";
    ASSERT_TRUE(ForceDirectories(temp));
    // TMPDIR is switched only around StoppedRun's fork, so the child inherits the test folder and
    // the parent gets its old value back.
    const char* const oldTemp = std::getenv("TMPDIR");
    const std::string savedTemp = oldTemp ? oldTemp : "";
    ::setenv("TMPDIR", temp.c_str(), 1);
    StoppedRun live(
        window,
        Config("disk.cfg", {{"ToRemovable", "1"}, {"TargetPath", disk}, {"SaveLogPath", target}}),
        [&] { return window.Zipper().Tag == 1; });
    if (oldTemp)
        ::setenv("TMPDIR", savedTemp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_TRUE(live.stopped());
    // The frozen run's temporary log lies in target, the folder the next run packs into.
    ASSERT_TRUE(FileExists(target + "/~LOG0.TMP"));

    const std::string cfg = Config("docs.cfg");
    RunConf(cfg);
    EXPECT_EQ(Level(), 0);
    // The live run's log is not removed while that run lives.
    EXPECT_EQ(Leftovers(target), StringList{"~LOG0.TMP"});

    // After the kill the same file is a leftover, and the next run removes it and logs its name.
    live.Kill();
    RunConf(cfg);
    EXPECT_EQ(Level(), 0);
    EXPECT_EQ(Leftovers(target), StringList{});
    EXPECT_TRUE(Has(Lines(target + "/data.log"),
                    "REMOVED TEMPORARY FILE LEFT BY AN EARLIER RUN: <{DIR}/target/~LOG0.TMP>"));
}

TEST_F(ConfigRunTest, AFolderThatExpandsToNoFullPathIsAConfigurationError) {
    const struct {
        const char* key;
        const char* value;
        const char* problem;
    } cases[] = {
        {"TargetPath", "%GRPNAME%/backup",
         "ERROR: target directory <Daily/backup> isn't a full path"},
        {"TargetPath", "%COPYDIR%", "Error: target directory isn't defined"},
        {"CopyArcTo", "%GRPNAME%/copies", "ERROR: copy directory <Daily/copies> isn't a full path"},
    };
    // Each value expands to a relative path or to nothing. The run must stop with level 2 before
    // any before-backup event.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        window.events.clear();
        window.runResults.clear();
        RunConf(Config("docs.cfg", {{c.key, c.value}}));
        EXPECT_EQ(Level(), 2);
        EXPECT_EQ(Count(cmdBeforeBackup), 0u);
        EXPECT_TRUE(Has(window.runResults.at(0).lines, c.problem));
        EXPECT_FALSE(DirectoryExists("Daily")) << "nothing is made in the working folder";
    }
}

TEST_F(ConfigRunTest, AnArchiveThatCannotTakeItsNameIsReportedWhereItIs) {
    // The folder comes once packing begins: one there before stops the run before it writes.
    const std::string cfg = Config("docs.cfg");
    // At before-backup a non-empty folder takes the final name, so renaming the finished temporary
    // archive fails.
    window.onEvent = [&](TPluginCommand code) {
        if (code == cmdBeforeBackup) ForceDirectories(target + "/data.zip/inside");
    };
    RunConf(cfg);

    // The archive is reported under its temporary name, where it stays valid; no log is written
    // and Last is unchanged.
    EXPECT_EQ(Level(), 2);
    const std::string temp = target + "/~ARC0.TMP";
    const StringList& block = window.runResults.at(0).lines;
    EXPECT_TRUE(Has(block, "ARCHIVE:            " + temp));
    EXPECT_TRUE(Has(block, "ERROR: can't rename <" + temp + "> to <" + target + "/data.zip>"));
    EXPECT_TRUE(Shown("ARCHIVE: " + temp));
    ExpectValidArchive(temp, "Nightly documents");
    EXPECT_FALSE(FileExists(target + "/data.log"));
    EXPECT_EQ(ReadKey(cfg, "Last"), "01.01.1980");
}

TEST_F(ConfigRunTest, ALogThatCannotBeWrittenLeavesTheOtherClosingStepsDone) {
    // The temporary log becomes a folder once packing begins; the failed command gives the
    // run a problem list to append.
    const std::string cfg = Config("docs.cfg", {{"Command1", dir / "no-such-program"}});
    // The file at TempLogName is replaced by a folder, so saving the log fails.
    window.onEvent = [&](TPluginCommand code) {
        if (code != cmdBeforeBackup) return;
        DeleteFile(TempLogName);
        ForceDirectories(TempLogName);
    };
    RunConf(cfg);

    // Level 2 comes from the failed command. The log problem still reaches the result block and
    // the global log, and Last and the archive are written.
    EXPECT_EQ(Level(), 2);
    EXPECT_EQ(Count(cmdAfterBackup), 1u);
    const StringList& block = window.runResults.at(0).lines;
    EXPECT_TRUE(Has(block, "PROBLEM: error saving log file"));
    EXPECT_NE(Content(dir / "Stowlark.glb").find("PROBLEM: error saving log file"),
              std::string::npos);
    EXPECT_EQ(ReadKey(cfg, "Last"), "13.12.2026");
    EXPECT_TRUE(FileExists(target + "/data.zip"));
}

TEST_F(ConfigRunTest, NoRunStartsWhileARunIsActive) {
    const std::string cfg = Config("docs.cfg");
    const std::string other = Config("other.cfg", {{"ArcName", "other.zip"}});
    const TAlias daily = LoadGroup(group);
    bool refused = false;
    // Inside a run, a single run and a group run are both refused, and a run list starts nothing;
    // refused records the first two.
    window.onEvent = [&](TPluginCommand code) {
        if (code != cmdBeforeBackup) return;
        EXPECT_TRUE(RunActive());
        refused = !RunConf(other) && !RunGroup(daily);
        RunConfList(other.c_str());
    };
    EXPECT_TRUE(RunConf(cfg));
    EXPECT_TRUE(refused);
    EXPECT_FALSE(FileExists(target + "/other.zip"));
    EXPECT_EQ(Count(cmdAfterBackup), 1u);

    // Once the hook is gone, the same configuration runs normally.
    window.onEvent = nullptr;
    EXPECT_TRUE(RunConf(other));
    EXPECT_TRUE(FileExists(target + "/other.zip"));
}

TEST(SetupZipper, SkipsFilesWithoutTheArchiveFlagOnlyOutsideANewCycleOrOnRemovableMedia) {
    testing::FakeMainWindow window;
    // skip is true exactly when UseArcAttr is set and the run is either not a new cycle or on
    // removable media; each row checks one branch of that rule.
    const struct {
        bool useArcAttr, newCycle, removable, skip;
    } cases[] = {
        {false, false, false, false}, {true, false, false, true}, {true, true, false, false},
        {true, true, true, true},     {false, true, true, false},
    };
    for (const auto& c : cases) {
        TConfig conf;
        conf.UseArcAttr = c.useArcAttr;
        conf.RemDriveOpt.ToRemovable = c.removable;
        conf.ArchiveMode = 2;
        conf.ZipAction = zaFreshen;
        // SetupZipper configures the zipper that window.Zipper() exposes.
        SetupZipper(conf, c.newCycle);
        EXPECT_EQ(window.Zipper().SkipIfArchiveBitNotSet, c.skip)
            << c.useArcAttr << c.newCycle << c.removable;
        // Resetting the flag follows UseArcAttr alone, and a removable target turns the configured
        // zaFreshen into zaUpdate.
        EXPECT_EQ(window.Zipper().ResetArchiveBitOnZip, c.useArcAttr);
        EXPECT_EQ(window.Zipper().ZipAction, c.removable ? zaUpdate : zaFreshen);
    }
}

TEST_F(ConfigRunTest, AConfigurationThatCannotBeWrittenIsAnErrorAndStartsNoCycle) {
    const std::string renamed = group + "/renamed.cfg";
    const struct {
        const char* what;
        const char* firstCycle;
        bool renamed;
    } cases[] = {{"a first cycle asked for", "1", false},
                 {"the last date only", "0", false},
                 {"renamed during the run", "1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window.events.clear();
        window.runResults.clear();
        // The configuration before was another one, whatever its name: its archive would
        // stand in the way of this one's.
        DeleteFile(target + "/20261213.zip");
        Put(target + "/20261120.zip", "older archive", 20);
        Put(target + "/20261201.zip", "old archive", 10);
        // Date names make today's archive 20261213.zip. The cases with FirstCycle 1 ask for a
        // cycle, yet none may start, so the older dated archives must survive.
        const std::string cfg = Config("docs.cfg", {{"ArcNameAsDate", "1"},
                                                    {"DTFormat", "yyyymmdd"},
                                                    {"ArchiveMode", "1"},
                                                    {"CycleArcCount", "5"},
                                                    {"FirstCycle", c.firstCycle},
                                                    {"ConfigId", std::string(32, 'a')}});
        const std::string content = Content(cfg);
        // Once the run has read it, the file becomes one that no write may replace, or the
        // person renames it.
        window.onEvent = [&](TPluginCommand code) {
            if (code != cmdBeforeBackup) return;
            if (c.renamed) {
                ASSERT_EQ(::rename(cfg.c_str(), renamed.c_str()), 0);
                return;
            }
            DeleteFile(cfg);
            ASSERT_EQ(::mkfifo(cfg.c_str(), 0644), 0);
        };
        RunConf(cfg);
        window.onEvent = nullptr;
        // In the rename case the run must not recreate the old name, and the renamed file keeps
        // exactly what was read.
        if (c.renamed) {
            EXPECT_FALSE(FileExists(cfg)) << "the run's keys made a configuration of their own";
            EXPECT_EQ(Content(renamed), content);
            DeleteFile(renamed);
        }
        DeleteFile(cfg);

        EXPECT_EQ(Level(), 2);
        const std::string problem = "ERROR: can't write configuration <" + cfg + ">";
        const StringList& block = window.runResults.at(0).lines;
        // The write error is reported exactly once.
        EXPECT_EQ(std::count(block.begin(), block.end(), problem), 1) << JoinLines(block, "\n");
        EXPECT_EQ(Content(target + "/20261120.zip"), "older archive") << "no cycle wiped them";
        EXPECT_EQ(Content(target + "/20261201.zip"), "old archive");
        ExpectValidArchive(target + "/20261213.zip", "Nightly documents");
    }
}

TEST_F(ConfigRunTest, AConfigurationInItsOwnTargetFolderStillTakesItsKeys) {
    // The run holds the folder for itself; its own writes there go through.
    Put(group + "/data.zip", "previous archive");
    // The target is the group folder itself, so the configuration and the existing data.zip share
    // it.
    const std::string cfg =
        Config("docs.cfg", {{"TargetPath", group}, {"FirstCycle", "1"}, {"CycleArcCount", "3"}});
    RunConf(cfg);
    EXPECT_EQ(Level(), 0);
    // FirstCycle is cleared and Last written even though the run holds that folder.
    EXPECT_EQ(ReadKey(cfg, "FirstCycle"), "0");
    EXPECT_EQ(ReadKey(cfg, "Last"), "13.12.2026");
    ExpectValidArchive(group + "/data.zip", "Nightly documents");
}

TEST_F(ConfigRunTest, AnUnattendedRunTellsItsCallerTheWorstLevelAndTheProblems) {
    // SwitchS makes runs unattended; their problems go to stderr, which is captured here.
    CmdLine.Param.SwitchS = true;
    ::testing::internal::CaptureStderr();
    // Before any run the status is 2, since nothing ran.
    EXPECT_EQ(UnattendedExitStatus(), 2) << "nothing ran";
    RunConf(Config("docs.cfg"));
    EXPECT_EQ(UnattendedExitStatus(), 0);
    RunConf(Config("idle.cfg", {{"Active", "0"}, {"ArcName", "idle.zip"}}));
    EXPECT_EQ(UnattendedExitStatus(), 1);
    RunConf(Config("broken.cfg", {{"Command1", dir / "no-such-program"}, {"ArcName", "b.zip"}}));
    // The status is the worst level seen so far: 0, then 1, then 2, and a later good run leaves it
    // at 2.
    EXPECT_EQ(UnattendedExitStatus(), 2);
    RunConf(Config("docs.cfg"));
    EXPECT_EQ(UnattendedExitStatus(), 2) << "the worst level stays";
    // Names in the lines, which may hold any byte, send no control to the caller's terminal.
    RunConf(Config("title.cfg", {{"Command1", dir / "\x1b]0;owned\x07\\"}, {"ArcName", "t.zip"}}));
    // Only runs with problems print their caption. The escape and bell bytes appear as \x1b and
    // \x07 and the backslash is doubled; the escaping comes after upper-casing, which is why x1b
    // stays lower case.
    const std::string expected =
        "Stowlark: no configuration was run\n"
        "Stowlark: CONFIGURATION: Daily -> idle.cfg\n"
        "Configuration is not active\n"
        "Stowlark: CONFIGURATION: Daily -> broken.cfg\n"
        "COMMAND EXECUTION ERROR: <" +
        UpperCase(dir / "no-such-program") +
        ">\n"
        "Stowlark: CONFIGURATION: Daily -> title.cfg\n"
        "COMMAND EXECUTION ERROR: <" +
        UpperCase(dir.path()) + "/\\x1b]0;OWNED\\x07\\\\>\n";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected);
}

TEST_F(ConfigRunTest, AConfigurationThatCannotBeReadIsNamedByItsRun) {
    // /proc/self/mem exists but cannot be read from its start, even by root.
    const std::string cfg = group + "/docs.cfg";
    ASSERT_EQ(::symlink("/proc/self/mem", cfg.c_str()), 0);
    CmdLine.Param.SwitchS = true;
    ::testing::internal::CaptureStderr();
    RunConf(cfg);
    const std::string told = ::testing::internal::GetCapturedStderr();
    // The caption is printed before the error, so the caller learns which configuration failed.
    EXPECT_TRUE(
        told.starts_with("Stowlark: CONFIGURATION: Daily -> docs.cfg\n"
                         "ERROR: error initializing configuration <" +
                         cfg + ">\n"))
        << told;
    EXPECT_EQ(UnattendedExitStatus(), 2);
    // The result carries group and file name even though nothing of the file could be read.
    EXPECT_EQ(window.runResults.at(0).caption, "Daily -> docs.cfg");
}

TEST_F(ConfigRunTest, AnUnattendedRunWhoseLogsCannotBeWrittenIsNoGoodRun) {
    // The archive is made, and the run's level stays 0; its caller, who reads neither log,
    // learns that one is missing and is not told that all went well. The run log cannot be
    // written once the target folder takes no new file, after the command after.
    CmdLine.Param.SwitchS = true;
    const std::string cfg = Config("docs.cfg", {{"Command2", "true"}});
    // Dropped for the whole loop, so a read-only target refuses new files even to root.
    WithoutPermissionOverride unprivileged;
    const struct Case {
        const char* what;
        TPluginCommand when;
        std::function<void()> spoil, mend;
    } cases[] = {
        {"run log", cmdAfterCommand2, [&] { ::chmod(target.c_str(), 0555); },
         [&] { ::chmod(target.c_str(), 0755); }},
        {"global log", cmdBeforeBackup,
         [&] {
             DeleteFile(dir / "Stowlark.glb");
             ForceDirectories(dir / "Stowlark.glb");
         },
         [] {}},
    };
    // Levels are reset per case, so the second case's status does not inherit the first's.
    for (const Case& c : cases) {
        ResetRunLevels();
        // Each case spoils its log at its own moment: the run log after the command after, the
        // global log before packing.
        window.onEvent = [&](TPluginCommand code) {
            if (code == c.when) c.spoil();
        };
        ::testing::internal::CaptureStderr();
        RunConf(cfg);
        // Mended right away, so the next case can write to the target again.
        c.mend();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Stowlark: CONFIGURATION: Daily -> docs.cfg\nPROBLEM: error saving log file\n")
            << c.what;
        // Level 0 because the archive was made, yet exit status 1 tells the caller a log is
        // missing.
        EXPECT_EQ(Level(), 0) << c.what;
        EXPECT_EQ(UnattendedExitStatus(), 1) << c.what;
        EXPECT_TRUE(FileExists(target + "/data.zip")) << c.what;
    }
}

// ---- Runs that share a target folder, runs killed at any moment --------------------------

TEST_F(ConfigRunTest, ARunWaitsWhileAnotherRunWorksInItsTargetFolder) {
    Put(src + "/photo.raw", Noise(150000, 7));
    const std::string first = Config("docs.cfg");
    const std::string second = Config("other.cfg", {{"ArcName", "other.zip"}});
    // The first run stops with its archive half written and then dies.
    StoppedRun running(window, first, [&] {
        return window.Zipper().Tag == 1 && FileSize(target + "/~ARC0.TMP").value_or(0) > 0;
    });
    ASSERT_TRUE(running.stopped());
    const std::string waiting = "WAITING FOR ANOTHER RUN IN <" + target + ">";
    int waits = 0;
    // Counts the second run's waits on the folder; after the third, it kills the frozen run.
    window.onWait = [&](int) {
        if (window.status != waiting) return;
        EXPECT_EQ(window.Zipper().Tag, 1) << "Start cancels the wait";
        if (++waits == 3) running.Kill();
    };
    EXPECT_TRUE(RunConf(second));

    EXPECT_EQ(waits, 3);
    EXPECT_EQ(Level(), 0);
    // The waiting line is logged once, not once per wait.
    EXPECT_EQ(std::count(window.log.begin(), window.log.end(), waiting), 1);
    ExpectValidArchive(target + "/other.zip", "Nightly documents");
    // What the dead run left goes once this run holds the folder, and its name is free again.
    EXPECT_NE(Event(cmdBeforeBackup)->Text.find("TMP_ARC=" + target + "/~ARC0.TMP\r\n"),
              std::string::npos);
    EXPECT_NE(Event(cmdBeforeBackup)->Text.find("TMP_LOG=" + target + "/~LOG1.TMP\r\n"),
              std::string::npos);
    // Only this run's archive and log remain; both of the dead run's files were removed and named
    // in the log.
    EXPECT_EQ(Names(target), (StringList{"other.log", "other.zip"}));
    const StringList log = Lines(target + "/other.log");
    EXPECT_TRUE(
        Has(log, "REMOVED TEMPORARY FILE LEFT BY AN EARLIER RUN: <{DIR}/target/~ARC0.TMP>"));
    EXPECT_TRUE(
        Has(log, "REMOVED TEMPORARY FILE LEFT BY AN EARLIER RUN: <{DIR}/target/~LOG0.TMP>"));
}

TEST_F(ConfigRunTest, AWaitForAnotherRunCanBeCancelled) {
    // An existing other.zip gives the update something that must stay untouched.
    Put(target + "/other.zip", "previous archive");
    Put(src + "/photo.raw", Noise(150000, 7));
    StoppedRun running(window, Config("docs.cfg"), [&] { return window.Zipper().Tag == 1; });
    ASSERT_TRUE(running.stopped());
    // A snapshot that includes the frozen run's files, to show that the cancelled run changed
    // nothing.
    const auto leftovers = Contents(target);
    window.onWait = [&](int) {
        if (window.status.starts_with("WAITING FOR ANOTHER RUN")) window.Cancel();
    };
    RunConf(Config("other.cfg", {{"ArcName", "other.zip"}, {"ArchiveMode", "2"}}));

    // A cancelled wait gives level 1 and no before-backup event, but the run still reports
    // after-backup.
    EXPECT_EQ(Level(), 1);
    EXPECT_EQ(Count(cmdBeforeBackup), 0u);
    EXPECT_EQ(Count(cmdAfterBackup), 1u);
    EXPECT_TRUE(Has(window.runResults.at(0).lines, "ACTION CANCELLED!"));
    EXPECT_EQ(Contents(target), leftovers) << "nothing was touched";
}

TEST_F(ConfigRunTest, AnUpdateKilledAtAnyMomentLeavesThePreviousArchiveForTheNextRun) {
    const struct {
        const char* moment;
        std::function<bool(testing::FakeMainWindow&, const std::string&)> atPump;
        int atWait;  // the run's n-th pause of 1500 ms
    } cases[] = {
        {"packing begins", [](auto& w, auto&) { return w.Zipper().Tag == 1; }, 0},
        {"the update is half written",
         [](auto& w, const std::string& folder) {
             // SLZ files are the writer's temporary files in the target; one past 40000 bytes
             // means the update is partly written.
             for (const DirEntry& e : ListDirectory(folder))
                 if (e.name.starts_with("SLZ") && e.size > 40000) return true;
             return false;
         },
         0},
        {"the update is complete", nullptr, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        // Each case starts from an empty target and the original sources, then makes a fresh
        // baseline archive.
        for (const std::string& name : Names(target)) DeleteFile(target + "/" + name);
        Put(src + "/notes.txt", Data(5000, 2));
        Put(src + "/letter.txt", Data(3000, 1));
        Put(src + "/photo.raw", Noise(150000, 7));
        const std::string cfg = Config("docs.cfg", {{"ArchiveMode", "2"}});
        RunConf(cfg);
        ASSERT_EQ(Level(), 0);
        const std::string previous = Content(target + "/data.zip");
        // A file deleted since exists in the previous archive only; another has changed.
        DeleteFile(src + "/notes.txt");
        Put(src + "/letter.txt", Data(4000, 3), -1);
        Put(src + "/photo.raw", Noise(150001, 8), -1);

        int pauses = 0;
        // atWait 0 never matches, because pauses is at least 1 after the increment, so only the
        // pump predicate stops those cases. The third case has no pump predicate and stops at the
        // second 1500 ms pause.
        StoppedRun killed(
            window, cfg, [&] { return c.atPump && c.atPump(window, target); },
            [&](int ms) { return ms == 1500 && ++pauses == c.atWait; });
        ASSERT_TRUE(killed.stopped());
        killed.Kill();
        EXPECT_EQ(Content(target + "/data.zip"), previous) << "the previous archive kept its name";

        window.events.clear();
        // A normal run afterwards must finish the update from the previous archive.
        RunConf(cfg);
        EXPECT_EQ(Level(), 0);
        ExpectValidArchive(target + "/data.zip", "Nightly documents");
        // notes.txt remains because the update keeps entries whose source is gone.
        EXPECT_EQ(EntryNames(target + "/data.zip"),
                  (StringList{"letter.txt", "notes.txt", "photo.raw"}));
        EXPECT_NE(Content(target + "/data.zip"), previous) << "the changed files went in";
        EXPECT_EQ(Leftovers(target), StringList{}) << "the killed run's files are gone";
    }
}

TEST_F(ConfigRunTest, AFileIsMarkedArchivedOnlyOnceTheArchiveThatHoldsItHasItsName) {
    const std::string letter = src + "/letter.txt";
    // The text of letter.txt in the archive, as Python's zipfile reads it.
    const auto archived = [&] {
        return RunTool(
                   "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                   "print(z.read([n for n in z.namelist() if n.endswith(\"/letter.txt\")]"
                   "[0]).decode(), end=\"\")' " +
                   ShellQuoted(target + "/data.zip"))
            .output;
    };
    // Archive modes 0 and 2 are both checked.
    for (const char* mode : {"0", "2"}) {
        SCOPED_TRACE(std::string("archive mode ") + mode);
        for (const std::string& name : Names(target)) DeleteFile(target + "/" + name);
        Put(letter, "first version");
        const std::string cfg = Config("docs.cfg", {{"ArchiveMode", mode}, {"UseArcAttr", "1"}});
        RunConf(cfg);
        ASSERT_EQ(Level(), 0);
        // A flag still set after a good run means the file system cannot store it, so the test is
        // skipped.
        if (IsArchiveBitSet(letter)) GTEST_SKIP() << "no user extended attributes here";
        Put(letter, "second version", -1);

        // Killed in the pause before the previous archive is touched: the new archive is
        // complete, but only under its temporary name, which no later run looks at.
        int pauses = 0;
        StoppedRun killed(window, cfg, nullptr,
                          [&](int ms) { return ms == 1500 && ++pauses == 2; });
        ASSERT_TRUE(killed.stopped());
        killed.Kill();
        EXPECT_TRUE(IsArchiveBitSet(letter)) << "the changed file stays marked for the next run";

        RunConf(cfg);
        EXPECT_EQ(Level(), 0);
        // The completed run clears the flag, and its archive holds the second version.
        EXPECT_FALSE(IsArchiveBitSet(letter));
        EXPECT_EQ(archived(), "second version");
    }
}

TEST_F(ConfigRunTest, WithoutAHardLinkAnUpdateWorksOnACopyOfThePreviousArchive) {
    const std::string cfg = Config("docs.cfg", {{"ArchiveMode", "2"}});
    RunConf(cfg);
    ASSERT_EQ(Level(), 0);
    // A previous archive that this process may read but not link to (the system refuses
    // a second name of another user's file that one may not write).
    const std::string archive = target + "/data.zip";
    // Owner 4242 and mode 0640 leave this process, once its override is dropped, read access only.
    // Changing an owner needs root, hence the skip.
    if (::chown(archive.c_str(), 4242, 0) != 0) GTEST_SKIP() << "files of other users need root";
    ASSERT_EQ(::chmod(archive.c_str(), 0640), 0);
    DeleteFile(src + "/notes.txt");
    Put(src + "/letter.txt", Data(4000, 3), -1);
    WithoutPermissionOverride unprivileged;
    // If the probe link succeeds, this system allows the second name and the situation under test
    // cannot arise here.
    if (::link(archive.c_str(), (dir / "probe").c_str()) == 0)
        GTEST_SKIP() << "this system makes second names of any file";

    RunConf(cfg);
    EXPECT_EQ(Level(), 0);
    ExpectValidArchive(archive, "Nightly documents");
    EXPECT_EQ(EntryNames(archive), (StringList{"letter.txt", "notes.txt"}));
    struct stat st {};
    ASSERT_EQ(::stat(archive.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the update keeps the archive's permissions";
    EXPECT_EQ(Leftovers(target), StringList{});
}

// ---- Faults: the previous archive and its log stay as they were ---------------------------

enum class Fault { DiskFull, SourceGone, UnwritableTarget, TemporaryArchiveGone, Cancel };

// One fault scenario: the fault to stage, the ArchiveMode, the expected level, and a prefix that
// some result line must start with.
struct FaultCase {
    const char* name;
    Fault fault;
    int mode;
    int level;
    const char* problem;  // a problem line, or the start of one
};

// Lets gtest print a case by its name.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class RunFaultTest : public ConfigRunTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RunFaultTest, LeavesThePreviousArchiveAndLogAndNoTemporaryFiles) {
    const FaultCase& c = GetParam();
    // Sources that do not compress, so that the archive is larger than a full disk takes.
    Put(src + "/photo.raw", Noise(150000, 7));
    const std::string mode = std::to_string(c.mode);
    // ZipAction 1 and a copy folder give the baseline run an archive, log and copy that the fault
    // must leave intact.
    std::string cfg =
        Config("docs.cfg", {{"ArchiveMode", mode}, {"ZipAction", "1"}, {"CopyArcTo", copy}});
    RunConf(cfg);
    ASSERT_EQ(Level(), 0);
    const std::string archive = Content(target + "/data.zip");
    const std::string log = Content(target + "/data.log");
    ASSERT_EQ(Content(copy + "/data.zip"), archive);
    window.events.clear();
    window.runResults.clear();

    // Held in pointers so that each fault can install its guard and all guards are released right
    // after the run.
    std::unique_ptr<FileSizeLimit> limit;
    std::unique_ptr<WithoutPermissionOverride> unprivileged;
    switch (c.fault) {
    // 64 * 1024 = 65536 bytes, well below the 150000 incompressible bytes the archive must hold.
    case Fault::DiskFull: limit = std::make_unique<FileSizeLimit>(64 * 1024); break;
    case Fault::SourceGone:
        // Rewrites the configuration so that Command1 deletes the source folder, leaving nothing
        // to pack.
        cfg = Config("docs.cfg", {{"ArchiveMode", mode},
                                  {"CopyArcTo", copy},
                                  {"Command1", "rm"},
                                  {"Param1", "-rf " + src}});
        break;
    case Fault::UnwritableTarget:
        ASSERT_EQ(::chmod(target.c_str(), 0555), 0);
        unprivileged = std::make_unique<WithoutPermissionOverride>();
        break;
    case Fault::TemporaryArchiveGone:
        // As when the folder that holds it goes away while the writer still writes.
        window.onPump = [&] {
            // Deletes the temporary archive at every pump during packing, so the later rename
            // finds nothing.
            if (window.Zipper().Tag == 1) DeleteFile(target + "/~ARC0.TMP");
        };
        break;
    case Fault::Cancel:
        window.onPump = [&] {
            if (window.Zipper().Tag == 1) window.Cancel();
        };
        break;
    }
    RunConf(cfg);
    // Guards are released before the checks, and the target is made writable again whatever the
    // fault.
    unprivileged.reset();
    limit.reset();
    ::chmod(target.c_str(), 0755);

    // Every fault still ends with exactly one after-backup report.
    EXPECT_EQ(Count(cmdAfterBackup), 1u);
    EXPECT_EQ(Level(), c.level);
    // The previous archive, log and copy are byte for byte as before.
    EXPECT_EQ(Content(target + "/data.zip"), archive);
    EXPECT_EQ(Content(target + "/data.log"), log);
    EXPECT_EQ(Content(copy + "/data.zip"), archive) << "the previous copy stays";
    EXPECT_EQ(Leftovers(target), StringList{});
    const StringList& block = window.runResults.at(0).lines;
    EXPECT_TRUE(std::any_of(block.begin(), block.end(), [&](const std::string& line) {
        return line.starts_with(c.problem);
    })) << JoinLines(block, "\n");
    EXPECT_FALSE(std::any_of(block.begin(), block.end(), [](const std::string& line) {
        return line.starts_with("PROCESS TIME:     0:00:00");
    })) << "the time until the failure was measured";
}

// The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Faults, RunFaultTest,
    ::testing::Values(FaultCase{"DiskFullNewArchive", Fault::DiskFull, 1, 2,
                                "ERROR: Not enough room to write archive"},
                      FaultCase{"DiskFullUpdate", Fault::DiskFull, 2, 2,
                                "ERROR: Not enough room to write archive"},
                      FaultCase{"SourceGone", Fault::SourceGone, 1, 1,
                                "NO FILES WERE ADDED TO ARCHIVE - EMPTY ARCHIVE DELETED"},
                      FaultCase{"UnwritableTarget", Fault::UnwritableTarget, 1, 2,
                                "ERROR: probably media not ready"},
                      FaultCase{"TemporaryArchiveGone", Fault::TemporaryArchiveGone, 1, 2,
                                "ERROR: can't rename <"},
                      FaultCase{"CancelNewArchive", Fault::Cancel, 1, 1, "ACTION CANCELLED!"},
                      FaultCase{"CancelUpdate", Fault::Cancel, 2, 1, "ACTION CANCELLED!"}),
    [](const ::testing::TestParamInfo<FaultCase>& p) { return std::string(p.param.name); });

// ---- Group runs and run lists -----------------------------------------------------------

class GroupRunTest : public ConfigRunTest {
protected:
    // The group gets notices before and after, and three configurations writing a.zip, b.zip and
    // c.zip into the same target.
    void SetUp() override {
        ConfigRunTest::SetUp();
        SetGroup([](TGroupFile& g) {
            g.MessageBefore = "Backup starts";
            g.MessageAfter = "Backup done";
        });
        a = Config("a.cfg", {{"ArcName", "a.zip"}});
        b = Config("b.cfg", {{"ArcName", "b.zip"}});
        c = Config("c.cfg", {{"ArcName", "c.zip"}});
    }
    // Caption and image number of each result, in run order.
    StringList Images() const {
        StringList images;
        for (const auto& r : window.runResults)
            images.push_back(r.caption + " " + std::to_string(r.image));
        return images;
    }
    std::string a, b, c;
};

TEST_F(GroupRunTest, EveryConfigurationRunsOnItsOwnBetweenOneNoticeBeforeAndOneAfter) {
    // Rewrites b.cfg as inactive.
    Config("b.cfg", {{"ArcName", "b.zip"}, {"Active", "0"}});
    Receiver receiver(dir / "notices", {"qfen"});
    CurrentGroup = LoadGroup(group);
    EXPECT_TRUE(RunGroup(CurrentGroup));

    // b still gets a result, with a different image, while a and c run normally.
    EXPECT_EQ(Images(), (StringList{"Daily -> a.cfg 0", "Daily -> b.cfg 20", "Daily -> c.cfg 0"}));
    EXPECT_EQ(Count(cmdAfterBackup), 3u);
    // One notice goes out before and one after the whole group, not per configuration.
    EXPECT_EQ(receiver.Drain(), (StringList{"qfen 13 Backup starts", "qfen 11 Backup done"}));
    EXPECT_TRUE(FileExists(target + "/a.zip") && FileExists(target + "/c.zip"));
    EXPECT_FALSE(FileExists(target + "/b.zip"));
    // No configuration stays current once the group has ended.
    EXPECT_TRUE(CurrentConf.CfgFullPath.empty());
    const std::string glb = Content(dir / "Stowlark.glb");
    // The inactive configuration is still named in the global log, with the group name in lower
    // case.
    EXPECT_NE(glb.find("CONFIGURATION:     daily -> b.cfg"), std::string::npos);
}

TEST_F(GroupRunTest, ACancelStopsTheGroupAfterItsConfigurationAndTheNoticeAfterGoesOut) {
    Receiver receiver(dir / "notices", {"qfen"});
    // Cancels as soon as a's packing begins.
    window.onPump = [&] {
        if (window.Zipper().Tag == 1) window.Cancel();
    };
    CurrentGroup = LoadGroup(group);
    RunGroup(CurrentGroup);

    // The group stops after a; b and c never run, and the target stays empty.
    EXPECT_EQ(Images(), StringList{"Daily -> a.cfg 20"});
    EXPECT_EQ(Count(cmdAfterBackup), 1u);
    EXPECT_TRUE(Shown("ACTION CANCELLED!")) << "the log window keeps the cancelled run";
    // The notice after goes out even though the group was cancelled.
    EXPECT_EQ(receiver.Drain(), (StringList{"qfen 13 Backup starts", "qfen 11 Backup done"}));
    EXPECT_EQ(Names(target), StringList{});
}

TEST_F(GroupRunTest, AGroupStoppedDuringItsCountdownEndsAsCancelled) {
    // A termination signal while the notice counts down: the program empties the list.
    SetGroup([](TGroupFile& g) { g.MessageDelay = 5; });
    // With a 5 s delay the group waits before its first configuration, and this hook empties the
    // list during that wait.
    window.onWait = [](int) { GroupConfList.clear(); };
    CurrentGroup = LoadGroup(group);
    RunGroup(CurrentGroup);

    // No configuration ran, yet the run counts as ended once, with status 1.
    EXPECT_EQ(Count(cmdAfterBackup), 0u);
    EXPECT_EQ(Names(target), StringList{});
    EXPECT_EQ(RunsEnded(), 1);
    EXPECT_EQ(UnattendedExitStatus(), 1) << "cancelled, not an error";
}

TEST_F(GroupRunTest, AConfigurationAnsweredNoIsSkippedWithoutATrace) {
    SetGroup([](TGroupFile& g) { g.QueryOnRun = true; });
    Boxes boxes;
    // Questions name files in upper case, so only B.CFG is refused.
    boxes.answer = [](const std::string& text) { return text.find("B.CFG") == std::string::npos; };
    CurrentGroup = LoadGroup(group);
    RunGroup(CurrentGroup);

    EXPECT_EQ(boxes.asked,
              (StringList{"Execute configuration \"A.CFG\"?", "Execute configuration \"B.CFG\"?",
                          "Execute configuration \"C.CFG\"?"}));
    // The refused configuration leaves no result, no after-backup event and no entry in the global
    // log.
    EXPECT_EQ(Images(), (StringList{"Daily -> a.cfg 0", "Daily -> c.cfg 0"}));
    EXPECT_EQ(Count(cmdAfterBackup), 2u);
    EXPECT_EQ(Content(dir / "Stowlark.glb").find("b.cfg"), std::string::npos);
}

TEST_F(GroupRunTest, AGroupFolderThatIsGoneRaisesBeforeAnythingRuns) {
    Receiver receiver(dir / "notices", {"qfen"});
    TAlias gone = LoadGroup(group);
    // Points the group at a folder that does not exist.
    gone.FolderPath = dir / "Aliases/Gone";
    // The error is thrown before the run becomes active, before any event and before any notice.
    EXPECT_THROW(RunGroup(gone), EStreamError);
    EXPECT_FALSE(RunActive());
    EXPECT_TRUE(window.events.empty());
    EXPECT_EQ(receiver.Drain(), StringList{});
}

TEST_F(GroupRunTest, ARunListRunsEachLineAloneAndLeavesNothingCurrent) {
    {
        Receiver receiver(dir / "notices", {"qfen"});
        // Lines ended by CRLF and by LF alike; the middle one names a missing configuration.
        const std::string text = a + "\r\n" + (dir / "missing.cfg") + "\n" + c + "\r\n";
        RunConfList(text.c_str());
        // Each existing configuration gets its own notice pair; the missing one gets none.
        EXPECT_EQ(receiver.Drain(), (StringList{"qfen 13 Backup starts", "qfen 11 Backup done",
                                                "qfen 13 Backup starts", "qfen 11 Backup done"}));
    }
    // The missing configuration has no group, so its caption starts with " -> ", and its result
    // shows 2.
    EXPECT_EQ(Images(), (StringList{"Daily -> a.cfg 0", " -> missing.cfg 2", "Daily -> c.cfg 0"}));
    // The list clears the window's selection and leaves no valid current configuration.
    EXPECT_TRUE(Has(window.calls, "clearSelection"));
    EXPECT_TRUE(CurrentConf.CfgFileName.empty());
    EXPECT_FALSE(CurrentConf.Valid);

    // Inside a current group, the list is a group member and sends no notices; afterwards
    // the group is no longer current.
    CurrentGroup = LoadGroup(group);
    window.runResults.clear();
    Receiver receiver(dir / "notices2", {"qfen"});
    RunConfList(b.c_str());
    EXPECT_EQ(Images(), StringList{"Daily -> b.cfg 0"});
    EXPECT_EQ(receiver.Drain(), StringList{});
    // FolderName is emptied, while the group's other fields, such as MessageBefore, stay.
    EXPECT_TRUE(CurrentGroup.FolderName.empty());
    EXPECT_EQ(CurrentGroup.MessageBefore, "Backup starts");
}

TEST_F(GroupRunTest, ARunListWithoutAMainWindowRunsNothing) {
    // As when a library's clean-up asks at the program's end.
    SetMainWindowServices(nullptr);
    // Without main window services the list returns without running. The window is set again right
    // after for the rest of the test.
    RunConfList(a.c_str());
    SetMainWindowServices(&window);
    // No archive and no result lines show that nothing ran.
    EXPECT_FALSE(std::filesystem::exists(target + "/a.zip"));
    EXPECT_TRUE(RunResults.empty());
}

}  // namespace
}  // namespace stowlark
