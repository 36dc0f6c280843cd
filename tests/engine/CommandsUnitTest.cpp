/*
 * Tests the before and after commands and the archive copy against a fake main window that records
 * log lines, plug-in events and message pumps. The RunState fixture resets the process-wide
 * problem list, error flag and current configuration. It turns on the local log, so each logged
 * line also lands in a temporary log file, and it sets the configuration path used in event texts.
 * The Commands tests cover argument splitting, exit codes, a command that fails to start and the
 * unwaited after command. The ArchiveCopy tests drive CopyArchive with a TFileCopier whose events
 * CopyRecorder collects, checking the copy's bytes and time, leftovers, failures and refused
 * targets.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "engine/CommandsUnit.h"
#include "engine/EngineState.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "tests/support/FakeMainWindow.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/TempDir.h"

namespace stowlark {
namespace {

using testing::TempDir;
using testing::WaitUntil;
using testing::WriteScript;

class RunState : public ::testing::Test {
protected:
    void SetUp() override {
        ProblemsList.clear();
        ErrorFlag = false;
        CurrentConf = TConfig{};
        // With LocalLog on, each logged line is also appended to TempLogName, which TempLog reads
        // back.
        CurrentConf.LocalLog = true;
        TempLogName = dir / "~LOG0.TMP";
        conf.CfgFullPath = dir / "Aliases/Daily/Home.cfg";
    }
    void TearDown() override {
        ProblemsList.clear();
        ErrorFlag = false;
        CurrentConf = TConfig{};
        TempLogName.clear();
    }
    StringList TempLog() const { return SplitLines(ReadFileText(TempLogName).value_or("")); }
    // Builds the text every plug-in event carries: the configuration path and the temporary log,
    // separated by CRLF, then any extra lines.
    std::string EventText(const StringList& extra = {}) const {
        return "CFG_NAME=" + conf.CfgFullPath + "\r\nTMP_LOG=" + TempLogName + "\r\n" +
               JoinLines(extra);
    }
    std::vector<TPluginCommand> EventCodes() const {
        std::vector<TPluginCommand> codes;
        for (const auto& [code, data] : window.events) codes.push_back(code);
        return codes;
    }

    TempDir dir;
    testing::FakeMainWindow window;
    TConfig conf;
};

using Commands = RunState;

TEST_F(Commands, ArgumentsArriveWholeInTheFolderAndExitCodeOneCountsAsOk) {
    ASSERT_TRUE(ForceDirectories(dir / "my tools") && ForceDirectories(dir / "work"));
    const std::string out = dir / "args.txt";
    // The script sleeps so the wait spans at least one pump, prints its working folder and then
    // each argument on its own line, and exits with 1.
    WriteScript(dir / "my tools/record.sh",
                "sleep 0.1\npwd > '" + out + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                    out + "'; done\nexit 1");
    // The archive path carries spaces, quotes, a semicolon and command substitutions; had any
    // shell read it, a file named pwned would appear in the work folder.
    const std::string archive = dir / "Backups 2026/arc; $(touch pwned) \"x\" `touch pwned`.zip";
    conf.Command1 = dir / "my tools/record.sh";
    // Double quotes keep two words as one argument, and each argument on its own goes through the
    // replacement callback, so %ENDARC% becomes the whole archive path.
    conf.Param1 = "plain \"two words\" %ENDARC%";
    conf.Directory1 = dir / "work";
    conf.Wait1 = true;
    RunCommandBefore(conf, [&](const std::string& argument) {
        return argument == "%ENDARC%" ? archive : argument;
    });

    // The first line is the working folder, showing that Directory1 was used.
    EXPECT_EQ(SplitLines(*ReadFileText(out)),
              (StringList{dir / "work", "plain", "two words", archive}));
    EXPECT_FALSE(FileExists(dir / "work/pwned"));
    const StringList lines = {"EXECUTION: <" + conf.Command1 + ">", "OK..."};
    // Exit code 1 is logged as OK and adds no problem.
    EXPECT_EQ(window.log, lines);
    EXPECT_EQ(TempLog(), lines);
    EXPECT_TRUE(ProblemsList.empty());
    EXPECT_FALSE(ErrorFlag);
    EXPECT_GE(window.pumps, 1);
    // Two events bracket the command in order, each with the same text and a zero value and flag.
    ASSERT_EQ(EventCodes(), (std::vector{cmdBeforeCommand1, cmdAfterCommand1}));
    for (const auto& [code, data] : window.events) {
        EXPECT_EQ(data.Text, EventText());
        EXPECT_EQ(data.Value, 0);
        EXPECT_FALSE(data.Flag);
    }
}

TEST_F(Commands, ACommandThatCannotStartIsAnError) {
    const std::string missing = dir / "no such/program";
    // The error line shows the path upper-cased, while the EXECUTION line keeps its case.
    const std::string error = "COMMAND EXECUTION ERROR: <" + UpperCase(missing) + ">";
    for (const bool wait : {true, false}) {
        SCOPED_TRACE(wait);
        // SetUp runs again to reset the globals for the second pass; the window's records and the
        // temporary log are cleared by hand.
        SetUp();
        window.log.clear();
        window.events.clear();
        ::unlink(TempLogName.c_str());
        conf.Command2 = missing;
        conf.Wait2 = wait;
        RunCommandAfter(conf);
        const StringList lines = {"EXECUTION: <" + missing + ">", error};
        EXPECT_EQ(window.log, lines);
        EXPECT_EQ(TempLog(), lines);
        EXPECT_EQ(ProblemsList, StringList{error});
        EXPECT_TRUE(ErrorFlag);
        // Both events fire even though the command never started.
        EXPECT_EQ(EventCodes(), (std::vector{cmdBeforeCommand2, cmdAfterCommand2}));
    }
}

TEST_F(Commands, AnEmptyCommandDoesNothing) {
    conf.Param1 = conf.Param2 = "x";
    conf.Directory1 = conf.Directory2 = dir.path();
    RunCommandBefore(conf);
    RunCommandAfter(conf);
    EXPECT_TRUE(window.events.empty());
    EXPECT_TRUE(window.log.empty());
    // Nothing was logged, so the temporary log file is never created.
    EXPECT_FALSE(FileExists(TempLogName));
}

TEST_F(Commands, TheCommandAfterRunsOnItsOwnWithoutWaiting) {
    WriteScript(dir / "after.sh", "sleep 0.2\necho \"$1\" > '" + (dir / "after.txt") + "'");
    conf.Command2 = dir / "after.sh";
    conf.Param2 = "%tmplog%";
    // The callback ignores its argument and returns the temporary log's file name, which the
    // script echoes.
    RunCommandAfter(conf, [&](const std::string& a) { return ExtractFileName(TempLogName); });
    EXPECT_EQ(window.log, (StringList{"EXECUTION: <" + conf.Command2 + ">", "OK..."}));
    EXPECT_EQ(EventCodes(), (std::vector{cmdBeforeCommand2, cmdAfterCommand2}));
    // RunCommandAfter has returned while the script still sleeps, so its output appears only
    // later, and WaitUntil polls for it.
    EXPECT_FALSE(FileExists(dir / "after.txt"));
    EXPECT_TRUE(WaitUntil([&] { return ReadFileText(dir / "after.txt") == "~LOG0.TMP\n"; }));
}

// Records the copy component's events.
struct CopyRecorder {
    // Each handler captures this recorder and fileOp by reference, so both must outlive every copy
    // the copier makes.
    explicit CopyRecorder(TFileCopier& fileOp) {
        fileOp.OnStart = [&](const TFileOpInfo& i) {
            seen.push_back("start " + i.Source + " -> " + i.Target);
        };
        fileOp.OnProgress = [&](const TFileOpInfo&) {
            seen.push_back("progress " + std::to_string(fileOp.Percent()));
        };
        fileOp.OnEnd = [&](const TFileOpInfo&) { seen.push_back("end"); };
        fileOp.OnError = [&](const TFileOpInfo&, int code) {
            seen.push_back("error");
            error = code;
        };
    }
    StringList seen;
    int error = 0;
};

class ArchiveCopy : public RunState {
protected:
    void SetUp() override {
        RunState::SetUp();
        ASSERT_TRUE(ForceDirectories(dir / "target"));
        archive = dir / "target/Home 01.02.2026.zip";
        // 10000 bytes cycling through values 0 to 250, so a copy that is cut short or shifted
        // fails the comparison.
        for (int i = 0; i < 10000; ++i) data += static_cast<char>(i * 7 % 251);
        std::ofstream(archive, std::ios::binary) << data;
        // Access and modification times, the latter with nanoseconds, so the test can check that
        // the copy keeps the modification time exactly.
        const timespec times[2] = {{981100000, 0}, {981173045, 123456789}};
        ::utimensat(AT_FDCWD, archive.c_str(), times, 0);
        // Three folder levels that do not exist yet; CopyArchive must make them.
        conf.CopyArcTo = dir / "copies/deep/er";
    }
    std::string Target() const { return conf.CopyArcTo + "/" + ExtractFileName(archive); }
    StringList Names(const std::string& folder) const {
        StringList names;
        for (const DirEntry& e : ListDirectory(folder)) names.push_back(e.name);
        return names;
    }

    std::string archive, data;
    TFileCopier fileOp;
    // Declared after fileOp, so it is built from a copier that already exists.
    CopyRecorder recorder{fileOp};
};

TEST_F(ArchiveCopy, TheCopyHasTheArchivesBytesAndTimeInAFolderMadeForIt) {
    CopyArchive(conf, archive, fileOp);
    EXPECT_EQ(ReadFileText(Target()), data);
    struct stat a {
    }, c{};
    ASSERT_EQ(::stat(archive.c_str(), &a), 0);
    ASSERT_EQ(::stat(Target().c_str(), &c), 0);
    EXPECT_EQ(c.st_mtim.tv_sec, a.st_mtim.tv_sec);
    EXPECT_EQ(c.st_mtim.tv_nsec, a.st_mtim.tv_nsec);
    // 10000 bytes are three blocks of at most 4096 bytes, each followed by a pump.
    EXPECT_EQ(recorder.seen, (StringList{"start " + archive + " -> " + Target(), "progress 40",
                                         "progress 81", "progress 100", "end"}));
    // The progress percents truncate: 4096 of 10000 bytes is 40.96, giving 40, and 8192 is 81.92,
    // giving 81.
    EXPECT_GE(window.pumps, 3);
    EXPECT_EQ(Names(conf.CopyArcTo), StringList{ExtractFileName(archive)});
    // FileName is cleared once the copy is done.
    EXPECT_TRUE(fileOp.FileName.empty());
    // Exactly one event, whose text adds the copy's source and target.
    ASSERT_EQ(EventCodes(), std::vector{cmdBeforeCopy});
    EXPECT_EQ(window.events[0].second.Text,
              EventText({"COPY_SRC=" + archive, "COPY_TRG=" + Target()}));
}

TEST_F(ArchiveCopy, AnOldCopyIsGoneBeforeTheCopyEvent) {
    struct Window : testing::FakeMainWindow {
        // Replaces event dispatch to record whether the target file existed at the moment the copy
        // event fires.
        void DispatchPluginEvent(TPluginCommand code, const PluginEventData& d) override {
            targetExisted = FileExists(target);
        }
        std::string target;
        bool targetExisted = true;
    } watching;
    watching.target = Target();
    ASSERT_TRUE(ForceDirectories(conf.CopyArcTo));
    // An older file with the copy's name, which must be gone before the event.
    std::ofstream(Target()) << "an older archive";
    CopyArchive(conf, archive, fileOp);
    EXPECT_FALSE(watching.targetExisted);
    EXPECT_EQ(ReadFileText(Target()), data);
}

TEST_F(ArchiveCopy, AFailedCopyReportsItsErrorAndLeavesNoPartialFile) {
    // A folder where the copy goes, made once the copy's name was found free (one there
    // before is no name for a copy: none is begun).
    struct Window : testing::FakeMainWindow {
        void DispatchPluginEvent(TPluginCommand, const PluginEventData&) override {
            // A folder made at the target path from inside the event makes the final placement
            // fail after every byte was written.
            ForceDirectories(target + "/inside");
        }
        std::string target;
    } planting;
    planting.target = Target();
    CopyArchive(conf, archive, fileOp);
    // The error comes after a full run of progress, so the failure lies in placing the copy, not
    // in reading.
    EXPECT_EQ(recorder.seen, (StringList{"start " + archive + " -> " + Target(), "progress 40",
                                         "progress 81", "progress 100", "error"}));
    EXPECT_TRUE(DirectoryExists(Target() + "/inside"));
    // Only the planted folder remains; no temporary copy is left beside it.
    EXPECT_EQ(Names(conf.CopyArcTo), StringList{ExtractFileName(archive)});

    // The source is gone: nothing is written, and a target already there stays as it was.
    recorder.seen.clear();
    std::ofstream(dir / "old copy") << "keep";
    fileOp.FileName = dir / "missing.zip";
    // CopyTo called directly with a missing source fails at once with ENOENT, before any progress.
    EXPECT_FALSE(fileOp.CopyTo(dir / "old copy"));
    EXPECT_EQ(recorder.seen,
              (StringList{"start " + dir / "missing.zip -> " + dir / "old copy", "error"}));
    EXPECT_EQ(recorder.error, ENOENT);
    EXPECT_EQ(ReadFileText(dir / "old copy"), "keep");
}

TEST_F(ArchiveCopy, APartialCopyLeftByAKilledRunGoesWithTheNextCopy) {
    ASSERT_TRUE(ForceDirectories(conf.CopyArcTo));
    const std::string folder = conf.CopyArcTo + "/";
    // An unlocked ~CPY0.TMP counts as a leftover of a killed run and must be removed and logged.
    std::ofstream(folder + "~CPY0.TMP") << "half a copy";
    // A live copy of another run holds its file; look-alikes, a link and a folder are not
    // the copier's.
    std::ofstream(folder + "~CPY1.TMP") << "a live copy";
    // The shared lock held here keeps ~CPY1.TMP from being taken for a leftover.
    const int live = ::open((folder + "~CPY1.TMP").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(live, LOCK_SH), 0);
    // Names that differ in digits, case or suffix do not match the copier's temporary pattern and
    // stay.
    for (const char* name : {"~CPY01.TMP", "~cpy2.tmp", "~CPY2.TMP.keep"})
        std::ofstream(folder + name) << "the user's";
    ASSERT_EQ(::symlink(archive.c_str(), (folder + "~CPY3.TMP").c_str()), 0);
    ASSERT_TRUE(ForceDirectories(folder + "~CPY4.TMP"));
    // While the copy is written its file is claimed, so that no other run takes it for a
    // leftover.
    StringList claimed;
    // Replaces the recorder's progress handler to probe, once, which regular files in the folder
    // refuse a non-blocking exclusive lock because someone holds them.
    fileOp.OnProgress = [&](const TFileOpInfo&) {
        if (!claimed.empty()) return;
        for (const DirEntry& e : ListDirectory(folder)) {
            const int fd = ::open((folder + e.name).c_str(), O_RDONLY | O_CLOEXEC);
            // isRegular keeps the symlink and the folder out of the claimed list even if a lock on
            // them fails.
            if (fd >= 0 && e.isRegular && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
                claimed.push_back(e.name);
            if (fd >= 0) ::close(fd);
        }
    };

    CopyArchive(conf, archive, fileOp);
    ::close(live);

    EXPECT_EQ(ReadFileText(Target()), data);
    EXPECT_EQ(window.log, StringList{"REMOVED TEMPORARY FILE LEFT BY AN EARLIER RUN: <" + folder +
                                     "~CPY0.TMP>"});
    EXPECT_EQ(TempLog(), window.log);
    EXPECT_EQ(Names(conf.CopyArcTo),
              (StringList{ExtractFileName(archive), "~CPY01.TMP", "~CPY1.TMP", "~cpy2.tmp",
                          "~CPY2.TMP.keep", "~CPY3.TMP", "~CPY4.TMP"}));
    // The copier writes through the freed name ~CPY0.TMP and holds its lock while writing;
    // ~CPY1.TMP is the live copy.
    EXPECT_EQ(claimed, (StringList{"~CPY0.TMP", "~CPY1.TMP"}));
}

TEST_F(ArchiveCopy, AnArchiveNameOfTheLongestLengthIsCopied) {
    // The temporary copy beside the target must fit the name limit whatever the name.
    const std::string longArchive = dir / ("target/" + std::string(251, 'n') + ".zip");
    ASSERT_EQ(::rename(archive.c_str(), longArchive.c_str()), 0);
    CopyArchive(conf, longArchive, fileOp);
    EXPECT_EQ(recorder.seen.back(), "end") << "error " << recorder.error;
    EXPECT_EQ(ReadFileText(conf.CopyArcTo + "/" + ExtractFileName(longArchive)), data);
    EXPECT_EQ(Names(conf.CopyArcTo), StringList{ExtractFileName(longArchive)});
}

TEST_F(ArchiveCopy, CopyingTheArchiveOntoItselfIsAnErrorThatKeepsIt) {
    // The archive's own folder, written with and without a trailing slash, must be recognised as
    // the same file either way.
    for (const std::string& folder : {dir / "target", dir / "target/"}) {
        recorder.seen.clear();
        conf.CopyArcTo = folder;
        CopyArchive(conf, archive, fileOp);
        EXPECT_EQ(recorder.seen.back(), "error");
        EXPECT_EQ(recorder.error, TFileCopier::SameFileError);
        // The archive keeps its bytes, and no temporary file is left beside it.
        EXPECT_EQ(ReadFileText(archive), data);
        EXPECT_EQ(Names(dir / "target"), StringList{ExtractFileName(archive)});
    }
}

TEST_F(ArchiveCopy, NothingForRemovableTargetsOrWithoutACopyFolder) {
    // A removable target skips the copy, and so does an empty copy folder; neither fires an event
    // or makes the copy folder.
    conf.RemDriveOpt.ToRemovable = true;
    CopyArchive(conf, archive, fileOp);
    conf.RemDriveOpt.ToRemovable = false;
    conf.CopyArcTo.clear();
    CopyArchive(conf, archive, fileOp);
    EXPECT_TRUE(recorder.seen.empty());
    EXPECT_TRUE(window.events.empty());
    EXPECT_FALSE(DirectoryExists(dir / "copies"));
}

}  // namespace
}  // namespace stowlark
