/*
 * Tests the log unit against expected files in the folder named by STOWLARK_ENGINE_EXPECTED. The
 * fixture sets the configuration that WriteGlobalLog puts into run-result captions, and writes the
 * GlobalLog option to the ini file, which WriteGlobalLog reads again on each call. Each
 * WriteGlobalLog call adds one entry to window.runResults, whose image follows ErrorFlag and
 * WarningFlag, and returns false when the global log cannot be written. The run-log functions
 * append to a temporary log only while CurrentConf.LocalLog is set, escape line breaks, and raise
 * on write failures for lists.
 */
#include "engine/LogsUnit.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/AppOptions.h"
#include "engine/ConfigRecords.h"
#include "engine/EngineState.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "tests/engine/ArchiveFolderFixture.h"

using namespace stowlark;

namespace {

// Folder prefix: expected files are found by appending their names to it.
const std::string Expected = STOWLARK_ENGINE_EXPECTED;

class LogsUnitTest : public stowlark::testing::ArchiveFolderTest {
protected:
    void SetUp() override {
        ArchiveFolderTest::SetUp();
        // LocalLog on by default so the run-log appends write; one test turns it off.
        CurrentConf.LocalLog = true;
        // Group and configuration names make the caption "Daily -> docs.cfg".
        CurrentConf.GrpFolderName = "Daily";
        CurrentConf.CfgFileName = "docs.cfg";
        glb = dir / "Stowlark.glb";
    }
    // An ASSERT failure here returns only from this helper, not from the test.
    void SetGlobalLog(bool on) {
        IniFile ini(IniFileName);
        ini.writeBool("Parameters", "GlobalLog", on);
        ASSERT_TRUE(ini.flush());
    }
    // Reads an expected block file and splits it into the lines WriteGlobalLog takes.
    static StringList Block(const std::string& name) {
        return SplitLines(Content(Expected + name));
    }
    std::string glb;
};

TEST_F(LogsUnitTest, GlobalLogStartsWithItsHeaderAndFramesEachBlock) {
    SetGlobalLog(true);
    EXPECT_EQ(GlobalLogFileName(), glb);
    const StringList first = Block("global-log-block-one.txt");
    ASSERT_EQ(first.size(), 10u);
    // The first call creates the file, so the header comes before this block.
    EXPECT_TRUE(WriteGlobalLog(first));
    EXPECT_EQ(Content(glb), Content(Expected + "global-log-first-run.glb"));

    // ErrorFlag makes the second run result show RunImageError.
    ErrorFlag = true;
    CurrentConf.CfgFileName = "photos.cfg";
    EXPECT_TRUE(WriteGlobalLog(Block("global-log-block-two.txt")));
    EXPECT_EQ(Content(glb), Content(Expected + "global-log-two-runs.glb"));

    ASSERT_EQ(window.runResults.size(), 2u);
    EXPECT_EQ(window.runResults[0].caption, "Daily -> docs.cfg");
    EXPECT_EQ(window.runResults[0].image, RunImageOk);
    EXPECT_EQ(window.runResults[0].lines, first);
    EXPECT_EQ(window.runResults[1].caption, "Daily -> photos.cfg");
    EXPECT_EQ(window.runResults[1].image, RunImageError);
}

TEST_F(LogsUnitTest, EmptyBlockOnlyCreatesTheHeader) {
    SetGlobalLog(true);
    // An empty block writes only the header, and a second call adds nothing more.
    EXPECT_TRUE(WriteGlobalLog({}));
    EXPECT_EQ(Content(glb), Content(Expected + "global-log-header-only.glb"));
    EXPECT_TRUE(WriteGlobalLog({}));
    EXPECT_EQ(Content(glb), Content(Expected + "global-log-header-only.glb"));
}

TEST_F(LogsUnitTest, GlobalLogOffStillRecordsTheRunResult) {
    SetGlobalLog(false);
    WarningFlag = true;
    EXPECT_TRUE(WriteGlobalLog(Block("global-log-block-one.txt")));
    EXPECT_FALSE(FileExists(glb));
    ASSERT_EQ(window.runResults.size(), 1u);
    EXPECT_EQ(window.runResults[0].image, RunImageWarning);
    // The option is read again from the ini file, not kept from an earlier load.
    EXPECT_FALSE(AppOpt.GlobalLog) << "the options were reloaded";
}

TEST_F(LogsUnitTest, UnwritableGlobalLogGivesFalseAfterTheRunResult) {
    SetGlobalLog(true);
    // A folder in the file's place cannot be opened; a full device takes no line.
    ASSERT_TRUE(ForceDirectories(glb));
    EXPECT_FALSE(WriteGlobalLog(Block("global-log-block-one.txt")));
    ASSERT_TRUE(RemoveDir(glb));
    ASSERT_EQ(::symlink("/dev/full", glb.c_str()), 0);
    EXPECT_FALSE(WriteGlobalLog(Block("global-log-block-one.txt")));
    // Both failed writes still added their run result.
    EXPECT_EQ(window.runResults.size(), 2u);
}

TEST_F(LogsUnitTest, RunLogLinesAppendOnlyWhenTheConfigurationKeepsALog) {
    TempLogName = target + "/~LOG0.TMP";
    AppendLogLine("COMPUTER:    TESTHOST", TempLogName);
    AppendLogLines({"PROBLEMS:", "ERROR: one", ""}, TempLogName);
    // An empty list appends nothing.
    AppendLogLines({}, TempLogName);
    EXPECT_EQ(Content(TempLogName), "COMPUTER:    TESTHOST\nPROBLEMS:\nERROR: one\n\n");

    const std::string local = target + "/data.log";
    Put(local, "older log");
    // The copy replaces the older contents with the temporary log.
    CopyLocalLog(local);
    EXPECT_EQ(Content(local), Content(TempLogName));

    // With LocalLog off, the appends create no file while LogRunLine still shows its line in the
    // window.
    CurrentConf.LocalLog = false;
    const std::string other = target + "/~LOG1.TMP";
    AppendLogLine("line", other);
    AppendLogLines({"line"}, other);
    LogRunLine("shown only");
    EXPECT_FALSE(FileExists(other));
    EXPECT_EQ(window.log, StringList{"shown only"});
}

// A file's name may hold line breaks; in a log file it never makes a line of its own, so no
// name can forge a line such as "ERROR: ..." in the run log or the global log.
TEST_F(LogsUnitTest, ALineBreakInALineNeverMakesALineOfItsOwn) {
    SetGlobalLog(true);
    TempLogName = target + "/~LOG0.TMP";
    // Holds both "\n" and "\r\n" to show each is escaped.
    const std::string name = "PROCESSING: <a\nERROR: forged\r\nb>";
    LogRunLine(name);
    AppendLogLines({"PROBLEMS:", "WARNING: <c\nd>"}, TempLogName);
    EXPECT_EQ(Content(TempLogName),
              "PROCESSING: <a\\nERROR: forged\\r\\nb>\nPROBLEMS:\nWARNING: <c\\nd>\n");
    EXPECT_EQ(window.log, StringList{name}) << "the window shows the line as it is";
    EXPECT_TRUE(WriteGlobalLog({"RUN:", name}));
    const StringList glbLines = SplitLines(Content(glb));
    EXPECT_EQ(std::count(glbLines.begin(), glbLines.end(), "ERROR: forged"), 0);
    // Escaped, the name stays one line, and the next line starts with the frame's '*'.
    EXPECT_NE(Content(glb).find("RUN:\nPROCESSING: <a\\nERROR: forged\\r\\nb>\n*"),
              std::string::npos);
}

TEST_F(LogsUnitTest, LogFailures) {
    // A single line that cannot be written is lost quietly; a list raises.
    const std::string folder = target + "/~LOG0.TMP";
    ASSERT_TRUE(ForceDirectories(folder));
    AppendLogLine("lost", folder);
    EXPECT_THROW(AppendLogLines({"PROBLEMS:"}, folder), EWriteError);
    EXPECT_THROW(AppendLogLines({"PROBLEMS:"}, "/dev/full"), EWriteError);

    // No temporary log exists here, so CopyLocalLog leaves the target untouched.
    TempLogName = dir / "~LOG9.TMP";
    CopyLocalLog(target + "/data.log");
    EXPECT_FALSE(FileExists(target + "/data.log")) << "no temporary log, nothing copied";
    Put(TempLogName, "log");
    // Once the temporary log exists, a destination in a missing folder raises EStreamError.
    EXPECT_THROW(CopyLocalLog(dir / "missing/data.log"), EStreamError);
}

}  // namespace
