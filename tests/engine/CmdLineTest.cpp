/*
 * Tests command-line parsing against a program folder holding an Aliases groups folder.
 * ParseCommandLine reads the arguments given to SetProgramArguments into the global CmdLine,
 * resolving the target to a group folder or a configuration file inside Aliases and recording the
 * -S, -H and -B switches. UnfoundTarget, HasBackgroundSwitch, the unattended exit status and
 * GetCommandLineData are then checked against that parsed state. CmdLine is reset wherever an
 * earlier parse must not carry over.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/CmdLineUnit.h"
#include "engine/RunLevels.h"
#include "platform/Files.h"
#include "stowlark/stowlark_api.h"
#include "tests/engine/ProgramFolderFixture.h"

using namespace stowlark;

namespace {

class CmdLineTest : public stowlark::testing::ProgramFolderTest {
protected:
    // Documents exists in two spellings of its extension and Weekly only in upper case, so the
    // cases can show which file a name resolves to.
    void SetUp() override {
        ProgramFolderTest::SetUp();
        ASSERT_TRUE(ForceDirectories(dir / "Aliases/Daily"));
        std::ofstream(dir / "Aliases/Daily/Documents.cfg") << "[Parameters]\n";
        // The exact extension wins over another spelling of it.
        std::ofstream(dir / "Aliases/Daily/Documents.Cfg") << "[Parameters]\n";
        std::ofstream(dir / "Aliases/Daily/Weekly.CFG") << "[Parameters]\n";
    }
    // Replaces the program's arguments and parses them into the global CmdLine.
    void Parse(std::vector<std::string> params) {
        SetProgramArguments(std::move(params));
        ParseCommandLine();
    }
};

}  // namespace

TEST_F(CmdLineTest, TargetsResolveToAGroupOrAConfiguration) {
    // Backslashes count as separators, and a trailing separator or a bare folder name gives a
    // group. A missing or foreign extension becomes the configuration one, preferring the exact
    // .cfg spelling. An extension in another case is found only when no exact spelling exists.
    struct Case {
        std::vector<std::string> params;
        bool group, config;
        std::string target;  // below the program folder
    } cases[] = {
        {{"-s", "Daily"}, true, false, "Aliases/Daily"},
        {{"Daily/"}, true, false, "Aliases/Daily"},
        {{"-S", "Daily\\Documents"}, false, true, "Aliases/Daily/Documents.cfg"},
        {{"-S", "Daily/Documents.cfg"}, false, true, "Aliases/Daily/Documents.cfg"},
        {{"Daily\\Documents.txt"},
         false,
         true,
         "Aliases/Daily/Documents.cfg"},     // extension replaced
        {{"///"}, true, false, "Aliases/"},  // only separators: the groups folder itself
        {{"\\\\Daily"}, true, false, "Aliases/Daily"},
        {{"./Daily/./Documents"}, false, true, "Aliases/Daily/Documents.cfg"},
        {{"Daily/Weekly"}, false, true, "Aliases/Daily/Weekly.CFG"},
        {{"-S", "Daily\\Weekly.cfg"}, false, true, "Aliases/Daily/Weekly.CFG"},
        {{"Daily/Weekly.CFG"}, false, true, "Aliases/Daily/Weekly.CFG"},
        {{"Daily/weekly"}, false, false, ""},  // the name itself keeps its case
        {{"Weekly"}, false, false, ""},
        {{"Daily/../../etc"}, false, false, ""},  // never leaves the groups folder
        {{"../Aliases/Daily"}, false, false, ""},
    };
    for (const auto& c : cases) {
        // Reset so that a target from the previous case cannot satisfy this one.
        CmdLine = TCmdLine{};
        Parse(c.params);
        const std::string what = c.params.back();
        EXPECT_EQ(CmdLine.RunRequested, c.group || c.config) << what;
        EXPECT_EQ(CmdLine.IsGroup, c.group) << what;
        EXPECT_EQ(CmdLine.IsConfig, c.config) << what;
        // An expected target lies below the program folder; a case with none expects an empty
        // target.
        EXPECT_EQ(CmdLine.Param.Target, c.target.empty() ? "" : dir / c.target) << what;
    }
}

TEST_F(CmdLineTest, SwitchesInEitherCaseAnywhere) {
    Parse({"Daily", "-b", "-h", "-S"});  // the last parameter is tried as the target and fails
    // -h and -S stay set although the target failed; only -b is cleared with it.
    EXPECT_TRUE(CmdLine.Param.SwitchS);
    EXPECT_TRUE(CmdLine.Param.SwitchH);
    EXPECT_FALSE(CmdLine.Param.SwitchB) << "cleared with the failed target";
    EXPECT_FALSE(CmdLine.RunRequested);
    EXPECT_EQ(CmdLine.ParamCount, 0);

    // No reset first: the new parse clears SwitchS by itself.
    Parse({"/S", "Daily"});  // a slash introduces no switch
    EXPECT_FALSE(CmdLine.Param.SwitchS);
    EXPECT_TRUE(CmdLine.IsGroup);

    CmdLine = TCmdLine{};
    Parse({"-H", "-B", "Daily"});  // -H counts only with -S
    EXPECT_FALSE(CmdLine.Param.SwitchH);
    EXPECT_TRUE(CmdLine.Param.SwitchB);
    // Every argument is counted, switches included.
    EXPECT_EQ(CmdLine.ParamCount, 3);

    Parse({"-SB", "--S", "-", "Daily"});  // not switches
    EXPECT_FALSE(CmdLine.Param.SwitchS);
    EXPECT_FALSE(CmdLine.Param.SwitchB);
}

TEST_F(CmdLineTest, ANameThatIsNotThereIsToldWithTheGroupsFolder) {
    // unfound holds the name as given when no group or configuration is found, and nullopt when
    // the target exists or no name was tried.
    const struct Case {
        std::vector<std::string> params;
        std::optional<std::string> unfound;
    } cases[] = {
        {{"-S", "Weekly"}, "Weekly"},
        {{"-S", "Daily/Nosuch"}, "Daily/Nosuch"},
        {{"-S", "Daily/../../etc"}, "Daily/../../etc"},  // refused, and said as given
        {{"-S", "-x"}, "-x"},
        {{"-S", "Daily"}, std::nullopt},
        {{"-S", "Daily\\Documents"}, std::nullopt},
        {{"-S", ""}, std::nullopt},  // the groups folder itself
        {{"-S"}, std::nullopt},      // no name given
        {{"Daily", "-s", "-b"}, std::nullopt},
        {{"-S", "-H"}, std::nullopt},
    };
    for (const Case& c : cases) {
        CmdLine = TCmdLine{};
        Parse(c.params);
        EXPECT_EQ(UnfoundTarget(), c.unfound) << c.params.back();
    }
    // Without a groups folder an empty name, which would name it, is not there either.
    std::filesystem::remove_all(dir / "Aliases");
    for (const std::string name : {"", "/"}) {
        CmdLine = TCmdLine{};
        Parse({"-S", name});
        EXPECT_EQ(UnfoundTarget(), name);
    }

    // The exit status of the unattended run says so whatever ran meanwhile (a plug-in's list),
    // and a control in the name never reaches the caller's terminal.
    Parse({"-S", "Daily/\x1b]0;x\x07"});
    // Run levels are reset before and after, so the cancelled run and the exit status do not leak
    // between tests.
    ResetRunLevels();
    ::testing::internal::CaptureStderr();
    // A cancelled run in between must not change the status 2 that the unfound name sets.
    NoteCancelledRun("Daily");
    EXPECT_EQ(UnattendedExitStatus(), 2);
    // The name carries terminal control characters; the expected message shows them written as \x
    // escapes.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Stowlark: CONFIGURATION: Daily\nACTION CANCELLED!\n"
              "Stowlark: no group or configuration \"Daily/\\x1b]0;x\\x07\" in " +
                  dir / "Aliases" + "\n");
    ResetRunLevels();
}

TEST_F(CmdLineTest, BackgroundSwitchIsLookedUpAfresh) {
    // -B as the last argument is tried as the target and cleared with it, so SwitchB ends false.
    Parse({"-S", "-B"});
    EXPECT_FALSE(CmdLine.RunRequested);
    EXPECT_FALSE(CmdLine.Param.SwitchB);
    EXPECT_TRUE(CmdLine.Param.SwitchS);
    // HasBackgroundSwitch reads the program arguments again rather than CmdLine, so it still sees
    // -B and stops seeing it once the arguments change.
    EXPECT_TRUE(HasBackgroundSwitch());
    SetProgramArguments({"-S"});
    EXPECT_FALSE(HasBackgroundSwitch());
}

TEST_F(CmdLineTest, NoParametersClearsEverything) {
    CmdLine.RunRequested = true;
    CmdLine.Param.Target = "x";
    // An empty argument list drops the run request and the target left from before.
    Parse({});
    EXPECT_FALSE(CmdLine.RunRequested);
    EXPECT_EQ(CmdLine.Param.Target, "");
}

TEST_F(CmdLineTest, ExportCopiesTheRecord) {
    // 300 arguments overflow the exported ParamCount, which keeps the count modulo 256.
    std::vector<std::string> params(299, "-x");
    params.push_back("Daily");
    Parse(params);
    TCmdLineData data;
    // Every byte is set to 0x5A, so a field that GetCommandLineData leaves unwritten keeps that
    // value.
    std::memset(&data, 0x5A, sizeof data);
    GetCommandLineData(&data);
    EXPECT_EQ(data.ParamCount, 44) << "300 modulo 256";
    EXPECT_EQ(data.RunRequested, SLW_TRUE);
    EXPECT_EQ(data.IsGroup, SLW_TRUE);
    EXPECT_EQ(data.IsConfig, SLW_FALSE);
    EXPECT_EQ(data.SwitchS, SLW_FALSE);
    EXPECT_STREQ(data.Target, (dir / "Aliases/Daily").c_str());
    EXPECT_EQ(data.Zero, 0);
    EXPECT_EQ(data.Reserved[0], 0x5A) << "reserved bytes are not written";
    EXPECT_EQ(data.Unused[0], 0x5A);

    // A target that does not resolve is exported as an empty string, not a null pointer.
    Parse({"nothing"});
    GetCommandLineData(&data);
    ASSERT_NE(data.Target, nullptr);
    EXPECT_STREQ(data.Target, "");
    GetCommandLineData(nullptr);  // ignored, no crash
}
