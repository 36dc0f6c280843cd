/*
 * Tests for the application options kept in the INI file in the program folder, and for the
 * message-box service. Each test runs in a fresh program folder from the fixture. A RecordingView
 * captures, as text and in order, the window calls that LoadAppOptions makes. The tests cover
 * defaults for unreadable files, how values are parsed, the command-line override of the tray
 * icon, the archive extension, and the C record that GetApplicationOptions fills and
 * SetApplicationOptions consumes. TearDown uninstalls the view, so no later test calls into a
 * destroyed local.
 */
#include <cstring>
#include <fstream>

#include "engine/AppOptions.h"
#include "engine/ArcNames.h"
#include "engine/LogsUnit.h"
#include "engine/MsgBoxes.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "stowlark/stowlark_api.h"
#include "tests/engine/ProgramFolderFixture.h"

using namespace stowlark;

namespace {

// Turns each view call into "name value" text, with bools as 1 or 0, so a test can compare the
// whole call sequence as one vector.
struct RecordingView : AppOptionsView {
    std::vector<std::string> calls;
    void ShowTrayControls(bool show) override {
        calls.push_back(std::string("controls ") + (show ? "1" : "0"));
    }
    void SetTrayIconActive(bool on) override {
        calls.push_back(std::string("tray ") + (on ? "1" : "0"));
    }
    void SetShowDescriptionsChecked(bool c) override {
        calls.push_back(std::string("descr ") + (c ? "1" : "0"));
    }
    void SetHomePage(const std::string& address) override { calls.push_back("home " + address); }
};

class AppOptionsTest : public stowlark::testing::ProgramFolderTest {
protected:
    // Binary mode writes the text byte for byte with no newline translation. The ofstream
    // temporary closes at the end of the statement, before the code under test reads the file.
    void WriteIni(const std::string& text) { std::ofstream(IniFileName, std::ios::binary) << text; }
    void TearDown() override {
        // Cleared before the fixture's teardown because the tests install views that are locals of
        // the test body and are gone by now.
        SetAppOptionsView(nullptr);
        ProgramFolderTest::TearDown();
    }
};

}  // namespace

// A renamed copy of the program shares the settings and the global log with the others.
TEST_F(AppOptionsTest, IniFileAndGlobalLogAreStowlarksWhateverTheProgramIsCalled) {
    EXPECT_EQ(IniFileName, dir / "Stowlark.ini");
    // Whatever the program file is called, the INI and global log names stay fixed, while ExeFile
    // follows the program file.
    for (const char* name : {"Stowlark", "stowlark", "backup-nightly", "Host.bin"}) {
        SetProgramFileForTesting(dir / name);
        EXPECT_EQ(DefaultIniFileName(), dir / "Stowlark.ini") << name;
        EXPECT_EQ(GlobalLogFileName(), dir / "Stowlark.glb") << name;
        TAppOptData data;
        GetApplicationOptions(&data);
        EXPECT_STREQ(data.IniFile, (dir / "Stowlark.ini").c_str()) << name;
        EXPECT_STREQ(data.ExeFile, (dir / name).c_str());
    }
}

TEST_F(AppOptionsTest, MissingEmptyOrGarbledFileGivesTheDefaults) {
    // The third text gets an explicit length of 35 so that its embedded NUL byte does not end the
    // string.
    for (const std::string& text :
         {std::string("<missing>"), std::string(""),
          std::string("\x01\x02[Param\xff\0\n===\n[Parameters\nGlobalLog", 35)}) {
        DeleteFile(IniFileName);
        if (text != "<missing>") WriteIni(text);
        // Non-default values are set first, so each expectation below proves that LoadAppOptions
        // overwrote the field.
        AppOpt = TAppOpt{false, true, false, "x", "y", "z"};
        RecordingView view;
        SetAppOptionsView(&view);
        LoadAppOptions();
        // The home page call is the last one the view receives, and with nothing read its address
        // is empty.
        EXPECT_EQ(view.calls.back(), "home ") << "no home page is built in";
        EXPECT_FALSE(AppOpt.GlobalLog);
        EXPECT_FALSE(AppOpt.ShowDescriptions);
        EXPECT_TRUE(AppOpt.ShowTrayIcon);
        EXPECT_EQ(AppOpt.ConfigDLL, "Marrowby.so");
        EXPECT_EQ(AppOpt.CompressDLL, "");
        EXPECT_EQ(AppOpt.AppConfigDLL, "Tessil.so");
    }
}

TEST_F(AppOptionsTest, LoadsValuesAndAppliesThemToTheWindow) {
    // Section and key names are written in a different case from the ones the code reads, and
    // "0x1" is expected to count as true.
    WriteIni(
        "[parameters]\nglobalLOG=1\nShowDescriptions=0x1\nShowTrayIcon=0\nConfigDLL=Ed.so\n"
        "CompressDll=Mod.so\nAppConfigDLL=\nHomePage=https://example.org/\n");
    RecordingView view;
    SetAppOptionsView(&view);
    // Reset to the default so the check below shows that LoadAppOptions set the date format
    // itself.
    FormatSettings() = DateFormatSettings{};
    LoadAppOptions();
    EXPECT_EQ(FormatSettings().shortDateFormat, "dd.mm.yyyy") << "the date format is fixed first";
    EXPECT_TRUE(AppOpt.GlobalLog);
    EXPECT_TRUE(AppOpt.ShowDescriptions);
    EXPECT_FALSE(AppOpt.ShowTrayIcon);
    EXPECT_EQ(AppOpt.ConfigDLL, "Ed.so");
    EXPECT_EQ(AppOpt.CompressDLL, "Mod.so");
    EXPECT_EQ(AppOpt.AppConfigDLL, "") << "present but empty is not missing";
    // The view receives exactly these four calls in this order, with the controls shown only as
    // the tray setting allows.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"controls 0", "tray 0", "descr 1",
                                                    "home https://example.org/"}));
}

TEST_F(AppOptionsTest, SwitchHWithSTurnsTheTrayIconOff) {
    // The INI file asks for the tray icon, but "-H" with "-S" on the command line overrides it.
    // The alias folder named by -S is made before the arguments are parsed.
    WriteIni("[Parameters]\nShowTrayIcon=1\n");
    ASSERT_TRUE(ForceDirectories(dir / "Aliases/Daily"));
    SetProgramArguments({"-H", "-S", "Daily"});
    ParseCommandLine();
    RecordingView view;
    SetAppOptionsView(&view);
    LoadAppOptions();
    EXPECT_FALSE(AppOpt.ShowTrayIcon);
    // Index 1 is the tray call, second in the call order shown by the previous test.
    EXPECT_EQ(view.calls[1], "tray 0");
}

TEST_F(AppOptionsTest, ArchiveExtension) {
    struct Case {
        const char* ini;
        const char* ext;
    } cases[] = {{"", ".zip"},
                 {"[Parameters]\nArcExtension=\n", ".zip"},
                 {"[Parameters]\nArcExtension=arj\n", ".arj"},
                 {"[Parameters]\nArcExtension=ZIP\n", ".ZIP"}};
    for (const auto& c : cases) {
        WriteIni(c.ini);
        EXPECT_EQ(ArcExtension(), c.ext) << c.ini;
    }
}

TEST_F(AppOptionsTest, GetApplicationOptionsFillsTheRecord) {
    AppOpt = TAppOpt{true, false, true, "Ed.so", "", "Set.so"};
    TAppOptData data;
    // Every byte is set to 0x77 so the checks can tell the fields that were written from the ones
    // left untouched: Reserved1 keeps 0x77, Reserved2 is zeroed.
    std::memset(&data, 0x77, sizeof data);
    GetApplicationOptions(&data);
    EXPECT_EQ(data.GlobalLog, SLW_TRUE);
    EXPECT_EQ(data.ShowDescriptions, SLW_FALSE);
    EXPECT_EQ(data.ShowTrayIcon, SLW_TRUE);
    EXPECT_STREQ(data.ConfigDLL, "Ed.so");
    EXPECT_STREQ(data.CompressDLL, "") << "empty, never null";
    EXPECT_STREQ(data.AppConfigDLL, "Set.so");
    EXPECT_STREQ(data.IniFile, (dir / "Stowlark.ini").c_str());
    EXPECT_STREQ(data.ExeFile, (dir / "Stowlark").c_str());
    EXPECT_STREQ(data.MenuDir, (dir / "Menu").c_str());
    EXPECT_STREQ(data.PluginsDir, (dir / "Plugins").c_str());
    EXPECT_STREQ(data.AliasesDir, (dir / "Aliases").c_str());
    EXPECT_STREQ(data.LanguageName, "ENGLISH");
    for (uint8_t b : data.Reserved1) EXPECT_EQ(b, 0x77) << "first reserved block left alone";
    for (uint8_t b : data.Reserved2) EXPECT_EQ(b, 0);
}

TEST_F(AppOptionsTest, SetApplicationOptionsWritesAndReloads) {
    // The comment line and the ArcExtension key must survive the write. CompressDLL, which already
    // exists, is updated in place, and the missing keys are appended in the order shown in the
    // expected text.
    WriteIni("; kept\n[Parameters]\nArcExtension=arj\nCompressDLL=Old.so\n");
    TAppOptData data{};
    data.GlobalLog = 1;  // any non-zero value is true, written as "1"
    data.ShowDescriptions = 0;
    data.ShowTrayIcon = SLW_TRUE;
    data.ConfigDLL = "Ed.so";
    data.AppConfigDLL = nullptr;  // treated as empty
    data.CompressDLL = "";
    SetApplicationOptions(data);
    EXPECT_EQ(
        *ReadFileText(IniFileName),
        "; kept\n[Parameters]\nArcExtension=arj\nCompressDLL=\nGlobalLog=1\nShowDescriptions=0\n"
        "ShowTrayIcon=1\nConfigDLL=Ed.so\nAppConfigDLL=\n");
    // AppOpt reflects the written values, so SetApplicationOptions reloads the options after
    // writing.
    EXPECT_TRUE(AppOpt.GlobalLog);
    EXPECT_EQ(AppOpt.CompressDLL, "") << "the internal ZIP engine";
    EXPECT_EQ(AppOpt.ConfigDLL, "Ed.so");
}

// The exported C function sets the fixed format: day 5, month 3, year 2001 prints as "05.03.2001".
TEST_F(AppOptionsTest, SetDateFmtExport) {
    FormatSettings() = DateFormatSettings{};
    ::SetDateFmt();
    EXPECT_EQ(DateToStr(EncodeDate(2001, 3, 5)), "05.03.2001");
}

// Both calls are forwarded to the installed service in order. Once it is removed, AskYesNo falls
// back to answering No.
TEST(MsgBoxes, GoThroughTheInstalledService) {
    struct Fake : MessageBoxService {
        std::vector<std::string> shown;
        bool answer = true;
        void showInfo(const std::string& t) override { shown.push_back("info: " + t); }
        bool askYesNo(const std::string& t) override {
            shown.push_back("ask: " + t);
            return answer;
        }
    } fake;
    SetMessageBoxService(&fake);
    ShowInfo("Done");
    EXPECT_TRUE(AskYesNo("Run?"));
    fake.answer = false;
    EXPECT_FALSE(AskYesNo("Again?"));
    EXPECT_EQ(fake.shown, (std::vector<std::string>{"info: Done", "ask: Run?", "ask: Again?"}));
    SetMessageBoxService(nullptr);
    EXPECT_FALSE(AskYesNo("Unattended?")) << "without a window the answer is No";
}
