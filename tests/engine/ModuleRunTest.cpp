// Runs through an external compression module: the test module, copied into the program
// folder and told by its control file what to report, which callbacks to call and how to end.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>

#include "engine/ConfigFiles.h"
#include "engine/ConfigRun.h"
#include "engine/EngineState.h"
#include "engine/ExBackupUnit.h"
#include "engine/RunLevels.h"
#include "platform/ArchiveOwner.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "tests/engine/ArchiveFolderFixture.h"

namespace stowlark {
namespace {

using Keys = std::initializer_list<std::pair<std::string, std::string>>;

// Copies the module file into place, replacing any file there; copy_file without an error code
// throws on failure rather than returning false.
bool Install(const std::string& library, const std::string& path) {
    return std::filesystem::copy_file(library, path,
                                      std::filesystem::copy_options::overwrite_existing);
}

// Each test starts with run levels reset, no module info, the group folder Aliases/Daily with a
// group file, and the test module installed as Packer.so in the program folder and named by
// CompressDLL.
class ModuleRunTest : public testing::ArchiveFolderTest {
protected:
    void SetUp() override {
        ArchiveFolderTest::SetUp();
        ResetRunLevels();
        ExBackupInfo = TExBackupInfo{};
        group = dir / "Aliases/Daily";
        ASSERT_TRUE(ForceDirectories(group));
        ASSERT_TRUE(WriteGroupFile(group, TGroupFile{}));
        InstallModule("Packer.so");
        Settings({{"GlobalLog", "1"}, {"CompressDLL", "Packer.so"}});
    }
    // The global lists that runs fill, and the module info, are emptied so one test's results
    // cannot show in the next.
    void TearDown() override {
        ConfErrorsList.clear();
        RunResults.clear();
        GlobalLogBlock.clear();
        ExBackupInfo = TExBackupInfo{};
        ArchiveFolderTest::TearDown();
    }

    void InstallModule(const std::string& name) {
        ASSERT_TRUE(Install(STOWLARK_TEST_MODULE, dir / name));
    }
    // Writes only the given keys into the Parameters section of the program's settings file, so a
    // later call can switch CompressDLL alone.
    void Settings(Keys keys) {
        IniFile ini(IniFileName);
        for (const auto& [key, value] : keys) ini.writeString("Parameters", key, value);
        ASSERT_TRUE(ini.flush());
    }
    // What the module is to do; the name is the module's file name without ".so".
    void Control(Keys keys, const std::string& module = "Packer") {
        IniFile ini(dir / (module + ".ctl"));
        for (const auto& [key, value] : keys) ini.writeString("Module", key, value);
        ASSERT_TRUE(ini.flush());
    }
    // The module's calls, one line each.
    StringList Calls(const std::string& module = "Packer") {
        // A module that made no calls has no calls file, which reads as an empty list.
        return SplitLines(ReadFileText(dir / (module + ".calls")).value_or(""));
    }
    // Whether the module's compress entry was reached, judged by a recorded call starting with
    // "Compress ".
    bool Compressed() {
        const StringList calls = Calls();
        return std::any_of(calls.begin(), calls.end(),
                           [](const std::string& c) { return c.starts_with("Compress "); });
    }
    // Writes group/docs.cfg from the defaults with the fixture's target and copy folders, archive
    // name data.zip and a local log, then the given keys, which override these, and an include
    // list of the src folder.
    std::string Config(Keys keys = {}) {
        const std::string path = group + "/docs.cfg";
        EXPECT_TRUE(WriteDefaultConfiguration(path));
        IniFile ini(path);
        ini.writeString("Parameters", "TargetPath", target);
        ini.writeString("Parameters", "ArcName", "data.zip");
        ini.writeString("Parameters", "ConfigComment", "Documents");
        ini.writeString("Parameters", "CopyArcTo", copy);
        ini.writeBool("Parameters", "LocalLog", true);
        for (const auto& [key, value] : keys) ini.writeString("Parameters", key, value);
        EXPECT_TRUE(ini.flush());
        EXPECT_TRUE(
            WriteNumberedStrings(path, IncludeFilesSection, IncludeFilesPrefix, {dir / "src/*"}));
        return path;
    }

    bool Shown(const std::string& line) const { return Has(window.log, line); }
    static bool Has(const StringList& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The level the run ended with, taken from the after-backup event; -1 when the run sent none,
    // as when it stopped before its closing steps.
    int64_t Level() const {
        const PluginEventData* end = window.Event(cmdAfterBackup);
        return end ? end->Value : -1;
    }
    // The texts the run put in panel 3, in order, with the 7-character "panel3:" prefix removed.
    StringList Panel3() const {
        StringList texts;
        for (const std::string& call : window.calls)
            if (call.starts_with("panel3:")) texts.push_back(call.substr(7));
        return texts;
    }
    std::string ReadKey(const std::string& cfg, const std::string& key) {
        return IniFile(cfg).readString("Parameters", key, "");
    }

    std::string group;
};

TEST_F(ModuleRunTest, TheQueryLooksInTheProgramFolderAndKeepsCopiesOfTheTexts) {
    Control({{"Info1", "one"}, {"Description", "Packs well"}, {"Info4", "four"}});
    // The query finds Packer.so by the CompressDLL setting written in SetUp.
    ASSERT_TRUE(QueryModuleInfo());
    EXPECT_EQ(ExBackupInfo.ModuleFile, "Packer.so");
    // The module spoils its texts once the callback has returned.
    EXPECT_EQ(ExBackupInfo.Info1, "one");
    EXPECT_EQ(ExBackupInfo.Info2, "Packs well");
    EXPECT_EQ(ExBackupInfo.Info3, "CompressArchive");
    EXPECT_EQ(ExBackupInfo.Info4, "four");
    // The query calls only the module's info entry, once.
    EXPECT_EQ(Calls(), StringList{"GetLibInfo 0 0 0"});

    // Each failure keeps what the last good query learnt, but for the reason in Info2.
    ASSERT_TRUE(ForceDirectories(dir / "elsewhere"));
    ASSERT_TRUE(Install(STOWLARK_TEST_MODULE, dir / "elsewhere/Away.so"));
    ASSERT_TRUE(Install(COMPANION_LIBRARY, dir / "Other.so"));
    InstallModule("Shy.so");
    Control({{"Answer", "0"}}, "Shy");
    // The working folder is moved to where Away.so lies, so its failing to load shows the module
    // is not taken from the working folder; getcwd with a null buffer allocates, hence the free
    // below.
    const char* const cwd = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir((dir / "elsewhere").c_str()), 0);
    const struct {
        const char* module;
        const char* reason;
    } cases[] = {
        {"Away.so", "Error loading library \"Away.so\""},  // not in the program folder
        {"Missing.so", "Error loading library \"Missing.so\""},
        {"Other.so", "Library \"Other.so\" is damaged or doesn't belong to \"STOWLARK\""},
        {"Shy.so", "Test module"},  // answers false
    };
    // Only CompressDLL changes from case to case, and each failed query must also clear Ok.
    for (const auto& c : cases) {
        Settings({{"CompressDLL", c.module}});
        EXPECT_FALSE(QueryModuleInfo()) << c.module;
        EXPECT_FALSE(ExBackupInfo.Ok);
        EXPECT_EQ(ExBackupInfo.Info2, c.reason);
    }
    // Restores the working folder so later tests resolve relative paths as before.
    EXPECT_EQ(::chdir(cwd), 0);
    ::free(const_cast<char*>(cwd));
}

TEST_F(ModuleRunTest, ARunGoesThroughTheModuleAndItsCallbacks) {
    // The CallN entries are the callbacks the module makes, in order, and Total and Processed are
    // the counts it reports.
    Control({{"Description", "Packs well"},
             {"Call0", "log:PACKING <a.txt>"},
             {"Call1", "file:300"},
             {"Call2", "total:55"},
             {"Call3", "size:1023"},
             {"Call4", "size:1536"},
             {"Call5", "problem:SKIPPED <b.txt>"},
             {"Call6", "null-log"},
             {"Total", "7"},
             {"Processed", "3"}});
    // A file already under the final name, which the run's archive must replace.
    Put(target + "/data.zip", "an archive of the configuration: the first cycle begins");
    const std::string cfg = Config({{"FirstCycle", "1"}, {"CycleArcCount", "3"}});
    ASSERT_TRUE(RunConf(cfg));

    const std::string temp = target + "/~ARC0.TMP";
    const std::string tempLog = target + "/~LOG0.TMP";
    // The module is queried again right before the run's compress call, so its info entry shows a
    // second time.
    EXPECT_EQ(Calls().at(1), "GetLibInfo 0 0 0") << "asked again before the call";
    // The compress call comes last and gets the configuration, the temporary archive and the
    // temporary log paths, followed by the numbers the module records.
    EXPECT_EQ(Calls().back(),
              "Compress " + cfg + " " + temp + " " + tempLog + " -1 0 -1 0,0,-1 0 0");
    // The header names the module; the module's lines reach the log window as they were.
    EXPECT_TRUE(Shown("ALGORITHM:     Packer.so - Packs well"));
    EXPECT_TRUE(Shown("TEMPORARY ARCHIVE: <" + temp + ">"));
    const auto at = std::find(window.log.begin(), window.log.end(), "PACKING <a.txt>");
    ASSERT_NE(at, window.log.end());
    // The null-log callback comes right after the PACKING line.
    EXPECT_EQ(*(at + 1), "") << "a null text is an empty line";
    EXPECT_EQ(window.fileProgress, 0) << "back to 0 when the run ends";
    EXPECT_EQ(Panel3(), (StringList{"0 KB", "1 KB", "2 KB"}));
    // The archive took its final name and was copied; a problem alone sets no level.
    EXPECT_EQ(Content(target + "/data.zip"), std::string(2048, 'A'));
    EXPECT_TRUE(FileExists(copy + "/data.zip"));
    // Both tell which configuration made them.
    for (const std::string& archive : {target + "/data.zip", copy + "/data.zip"}) {
        // Each archive's owner record holds the configuration's ConfigId and its group-relative
        // name Daily/docs.cfg.
        const auto owner = ReadArchiveOwner(archive);
        ASSERT_TRUE(owner) << archive;
        EXPECT_EQ(owner->id, ReadKey(cfg, "ConfigId"));
        EXPECT_EQ(owner->name, "Daily/docs.cfg");
    }
    EXPECT_TRUE(Has(ProblemsList, "SKIPPED <b.txt>"));
    EXPECT_EQ(Level(), 0);
    // These lines are matched by their prefix only.
    for (const char* line : {"ARCHIVE: ", "SIZE OF ARCHIVE:    2 KB", "PROCESSED:       3 FILES",
                             "TOTAL IN ARCHIVE:   7 FILES"})
        EXPECT_TRUE(std::any_of(window.log.begin(), window.log.end(), [&](const std::string& l) {
            return l.starts_with(line);
        })) << line;
    EXPECT_TRUE(Shown("ARCHIVE: " + target + "/data.zip"));
    // The global-log block has no counts.
    const StringList& block = window.runResults.at(0).lines;
    EXPECT_TRUE(Has(block, "SIZE OF ARCHIVE:    2 KB"));
    EXPECT_FALSE(std::any_of(block.begin(), block.end(), [](const std::string& l) {
        return l.starts_with("PROCESSED:") || l.starts_with("TOTAL IN ARCHIVE:");
    }));
    // The before-backup event passes KEY=value pairs, each ending in CR LF.
    EXPECT_EQ(window.Event(cmdBeforeBackup)->Text, "CFG_NAME=" + cfg + "\r\nTMP_ARC=" + temp +
                                                       "\r\nTMP_LOG=" + tempLog +
                                                       "\r\nFINAL_ARC=" + target + "/data.zip\r\n");
    // FirstCycle is reset once used, and Last records the run's date in dd.mm.yyyy form.
    EXPECT_EQ(ReadKey(cfg, "FirstCycle"), "0");
    EXPECT_EQ(ReadKey(cfg, "Last"), "13.12.2026");
    // The local log holds the run's lines, and the temporary log is gone.
    EXPECT_TRUE(FileExists(target + "/data.log"));
    EXPECT_FALSE(FileExists(tempLog));
    // A module run shows no initializing status.
    EXPECT_EQ(window.calls.end(), std::find(window.calls.begin(), window.calls.end(),
                                            "status:Please wait, initializing..."));
    EXPECT_EQ(window.calls.end(), std::find(window.calls.begin(), window.calls.end(), "startOn"))
        << "a module run offers no cancel";
}

TEST_F(ModuleRunTest, AModuleThatFailsLeavesItsArchiveUnderTheTemporaryNameAndTheRunFails) {
    // An update: the previous archive stays whole under its own name whatever the module does.
    Put(target + "/data.zip", "previous");
    // Result 0 has the module report failure after passing one problem line.
    Control({{"Result", "0"}, {"Call0", "problem:DISK FULL"}});
    const std::string cfg = Config({{"ArchiveMode", "2"}, {"FirstCycle", "1"}});
    RunConf(cfg);
    const std::string temp = target + "/~ARC0.TMP";
    EXPECT_EQ(Content(target + "/data.zip"), "previous");
    // The module's output stays under the temporary name, and the ARCHIVE line names that file.
    EXPECT_EQ(Content(temp), std::string(2048, 'A'));
    EXPECT_FALSE(FileExists(copy + "/data.zip"));
    EXPECT_TRUE(Shown("ARCHIVE: " + temp));
    // The module's own problem comes first, then the engine's failure line.
    EXPECT_EQ(ProblemsList,
              (StringList{"DISK FULL", "ERROR: compression module \"Packer.so\" failed"}));
    EXPECT_EQ(Level(), 2);
    EXPECT_EQ(ReadKey(cfg, "FirstCycle"), "0") << "reset whatever the module did";
    // The unattended exit status follows the level of 2.
    EXPECT_EQ(UnattendedExitStatus(), 2);
    // The run's log goes beside the archive under its name, and nowhere else.
    EXPECT_EQ(Names(target), (StringList{"data.zip", "~ARC0.log", "~ARC0.TMP"}));
    const std::string log = Content(target + "/~ARC0.log");
    EXPECT_NE(log.find("\nARCHIVE: " + temp + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nDISK FULL\n"), std::string::npos) << log;
    EXPECT_EQ(Names(copy), StringList{});
}

// Each case ends with no usable archive; a removable run keeps its log in SaveLogPath under the
// final name, a fixed-disk run keeps it beside the temporary archive.
TEST_F(ModuleRunTest, AModuleThatLeavesNoArchiveFailsAndTheLogIsKept) {
    const struct {
        const char* what;
        Keys control;
        bool removable;
        const char* problem;  // {T}: the target folder
        const char* log;      // {D}: the program folder
    } cases[] = {
        {"success without an archive on removable media",
         {{"ArchiveBytes", "-1"}},
         true,
         "ERROR: compression module \"Packer.so\" wrote no archive <{T}/disk.zip>",
         "{D}/logs/disk.log"},
        {"failure on removable media",
         {{"Result", "0"}},
         true,
         "ERROR: compression module \"Packer.so\" failed",
         "{D}/logs/disk.log"},
        {"success without an archive",
         {{"ArchiveBytes", "-1"}},
         false,
         "ERROR: compression module \"Packer.so\" wrote no archive <{T}/~ARC0.TMP>",
         "{T}/~ARC0.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the folders, so both are emptied first.
        for (const std::string& folder : {target, dir / "logs"})
            for (const std::string& name : Names(folder)) DeleteFile(folder + "/" + name);
        // Levels are reset so the previous case's level does not carry over into this run.
        ResetRunLevels();
        Put(target + "/disk.zip", "previous");
        // Control writes into the same file each time, so these defaults stay except where the
        // case's keys overwrite them; the failure case, for example, keeps 2048 bytes but sets
        // Result 0.
        Control({{"ArchiveBytes", "2048"}, {"Result", "-1"}});
        Control(c.control);
        // ArcName "disk" gives disk.zip, the name of the previous archive put there above.
        Keys removable = {{"ToRemovable", "1"}, {"ArcName", "disk"}, {"SaveLogPath", dir / "logs"}};
        RunConf(Config(c.removable ? removable : Keys{{"ArcName", "disk"}}));
        const std::string problem = ReplaceAll(c.problem, "{T}", target);
        EXPECT_TRUE(Has(ProblemsList, problem));
        EXPECT_EQ(Level(), 2);
        EXPECT_EQ(UnattendedExitStatus(), 2);
        EXPECT_FALSE(FileExists(copy + "/disk.zip"));
        // Only a fixed-disk run must leave the previous archive whole, since a removable run
        // writes under the final name.
        if (!c.removable) {
            EXPECT_EQ(Content(target + "/disk.zip"), "previous");
        }
        const std::string log = ReplaceAll(ReplaceAll(c.log, "{T}", target), "{D}", dir.path());
        EXPECT_NE(Content(log).find("\n" + problem + "\n"), std::string::npos) << Content(log);
        // No temporary log may be left in either folder.
        for (const std::string& folder : {target, dir / "logs"})
            for (const std::string& name : Names(folder))
                EXPECT_FALSE(name.starts_with("~LOG")) << folder << "/" << name;
    }
}

TEST_F(ModuleRunTest, CountsTheModuleLeavesAloneMeanSuccess) {
    // An empty control file means the module reports no counts, and the run takes them as zero
    // files and succeeds.
    Control({});
    RunConf(Config());
    EXPECT_EQ(Level(), 0);
    EXPECT_TRUE(Shown("PROCESSED:       0 FILES"));
    EXPECT_TRUE(Shown("TOTAL IN ARCHIVE:   0 FILES"));
    EXPECT_TRUE(FileExists(target + "/data.zip"));
}

TEST_F(ModuleRunTest, AMissingCompressFunctionIsNotCalled) {
    Control({{"Function", "NoSuchFunction"}});
    const std::string cfg = Config({{"FirstCycle", "1"}});
    RunConf(cfg);
    // With the compress entry missing, the module is reported as damaged and never called, yet
    // FirstCycle is still reset and the run's log is kept.
    EXPECT_FALSE(Compressed());
    EXPECT_EQ(ProblemsList,
              StringList{"Library \"Packer.so\" is damaged or doesn't belong to \"STOWLARK\""});
    EXPECT_EQ(Level(), 2);
    EXPECT_EQ(ReadKey(cfg, "FirstCycle"), "0");
    EXPECT_EQ(Names(target), StringList{"~ARC0.log"}) << "the run's log, under the archive's name";
}

TEST_F(ModuleRunTest, AModuleThatAnswersWithoutItsTextsIsNotRunUnderAnothersName) {
    Control({});
    // Packer's successful query fills ExBackupInfo first, so its entry is still at hand when
    // Silent's query fails.
    ASSERT_TRUE(QueryModuleInfo());
    InstallModule("Silent.so");
    // With Callback 0, Silent answers without calling back with its texts.
    Control({{"Callback", "0"}}, "Silent");
    Settings({{"CompressDLL", "Silent.so"}});
    const std::string reason = "Library \"Silent.so\" is damaged or doesn't belong to \"STOWLARK\"";
    EXPECT_FALSE(QueryModuleInfo());
    EXPECT_EQ(ExBackupInfo.Info2, reason);
    RunConf(Config());
    EXPECT_FALSE(Compressed()) << "the module asked before was run";
    // Silent is queried twice, once here and once by the run, and is never asked to compress.
    EXPECT_EQ(Calls("Silent"), (StringList{"GetLibInfo 0 0 0", "GetLibInfo 0 0 0"}));
    EXPECT_EQ(ProblemsList, StringList{reason});
    EXPECT_EQ(UnattendedExitStatus(), 2);
}

TEST_F(ModuleRunTest, AModuleThatCannotBeLoadedEndsTheRunWithItsReason) {
    Settings({{"CompressDLL", "Gone.so"}});
    // RunConf still returns true; the failure shows in the problems and the exit status.
    EXPECT_TRUE(RunConf(Config()));
    const std::string reason = "Error loading library \"Gone.so\"";
    EXPECT_EQ(ProblemsList, StringList{reason});
    EXPECT_TRUE(Shown("ERROR: " + reason));
    EXPECT_EQ(window.Count(cmdAfterBackup), 0u) << "no header, no closing steps";
    EXPECT_EQ(UnattendedExitStatus(), 2);
    // Nothing is written to the target folder.
    EXPECT_EQ(Names(target), StringList{});
}

TEST_F(ModuleRunTest, AConfigurationErrorStopsTheRunBeforeTheModule) {
    Control({});
    // Active 0 is the configuration error; the header with the module's default description is
    // still written before the run stops.
    RunConf(Config({{"Active", "0"}}));
    EXPECT_FALSE(Compressed());
    EXPECT_TRUE(Shown("ALGORITHM:     Packer.so - Test module"));
    EXPECT_TRUE(Shown("PROBLEMS:"));
    EXPECT_EQ(window.runResults.size(), 1u);
    // A configuration error ends the run at level 1.
    EXPECT_EQ(Level(), 1);
    EXPECT_EQ(Names(target), StringList{"~LOG0.TMP"}) << "the temporary log stays";
}

TEST_F(ModuleRunTest, ARemovableTargetIsWrittenUnderItsFinalName) {
    Put(target + "/disk.zip", "old archive");
    Control({});
    const std::string cfg =
        Config({{"ToRemovable", "1"}, {"ArcName", "disk"}, {"SaveLogPath", dir / "logs"}});
    // With ToRemovable the temporary archive is the final name itself, and the old archive there
    // is overwritten.
    RunConf(cfg);
    const std::string final = target + "/disk.zip";
    EXPECT_TRUE(Shown("TEMPORARY ARCHIVE: <" + final + ">"));
    EXPECT_NE(window.Event(cmdBeforeBackup)->Text.find("TMP_ARC=" + final + "\r\n"),
              std::string::npos);
    EXPECT_EQ(Content(final), std::string(2048, 'A'));
    EXPECT_EQ(Names(target), StringList{"disk.zip"});
    EXPECT_EQ(Names(dir / "logs"), StringList{"disk.log"}) << "the temporary log is saved and gone";
    EXPECT_EQ(Level(), 0);
}

}  // namespace
}  // namespace stowlark
