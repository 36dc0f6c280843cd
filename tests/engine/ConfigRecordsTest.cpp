/*
 * Tests LoadConf, which fills a TConfig record from a configuration file and its group and reports
 * its checks through ConfErrorsList, ErrorFlag and WarningFlag. Beyond loading, the file tests
 * numbered-list reading and writing, the exported C list functions, group loading, the information
 * lines, and the writers that change a single key. LoadConf and its neighbours work through
 * process-wide state: ConfErrorsList, the flags, IncludeFilesList, NotCompressList, CurrentConf,
 * CurrentGroup, CmdLine and the clock. The fixture therefore clears the list and flags before each
 * test and removes the test clock afterwards. WriteConf builds a small valid configuration, so
 * that each case changes only the keys it names.
 */
#include "engine/ConfigRecords.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>

#include "engine/ConfigFiles.h"
#include "engine/EngineState.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "stowlark/stowlark_api.h"
#include "tests/engine/ProgramFolderFixture.h"

using namespace stowlark;

namespace {

// A Clock whose now() returns a value the test sets, so that date checks give the same result at
// any real time.
struct FixedClock : Clock {
    TDateTime value = 0;
    // Returns the stored value unchanged.
    TDateTime now() const override { return value; }
};

class ConfigRecordsTest : public stowlark::testing::ProgramFolderTest {
protected:
    void SetUp() override {
        // The base SetUp runs first, so `dir` exists before the group folder is made inside it.
        ProgramFolderTest::SetUp();
        // These globals survive from one test to the next, so stale lines or flags would otherwise
        // leak in.
        ErrorFlag = WarningFlag = false;
        ConfErrorsList.clear();
        // The names "Daily" and "docs.cfg" are what the tests expect back in GrpFolderName and
        // CfgFileName.
        group = dir / "Daily";
        ASSERT_TRUE(ForceDirectories(group));
        path = group + "/docs.cfg";
    }
    void TearDown() override {
        // The clock set by a test is a local object, so it is unset here to keep later tests from
        // reaching a destroyed clock.
        SetClock(nullptr);
        ProgramFolderTest::TearDown();
    }

    // A valid configuration with some keys changed; the value "-" removes the key.
    void WriteConf(const std::map<std::string, std::string>& changes = {}) {
        // The file is deleted first, so no key from an earlier case survives into this one.
        DeleteFile(path);
        IniFile ini(path);
        // App, ArcName and TargetPath, together with the include line below, are enough for a load
        // with no error lines, as MissingKeysGiveTheEngineDefaults shows.
        const std::map<std::string, std::string> base = {
            {"App", "Stowlark"}, {"ArcName", "docs"}, {"TargetPath", "/backup"}};
        for (const auto& [key, value] : base) ini.writeString("Parameters", key, value);
        // The changes are applied after the base keys, so they can overwrite or remove them.
        for (const auto& [key, value] : changes) {
            if (value == "-")
                ini.deleteKey("Parameters", key);
            else
                ini.writeString("Parameters", key, value);
        }
        // Without at least one include line, the load reports "files aren't selected for
        // archiving".
        ini.writeString("IncludeFiles", "@incl@0", ">/home/me");
        ASSERT_TRUE(ini.flush());
    }
    static void WriteRaw(const std::string& file, const std::string& text) {
        // Writes the bytes exactly as given, bypassing IniFile, so a test can lay down damaged or
        // unusual files.
        std::ofstream(file, std::ios::binary) << text;
    }

    std::string group;
    std::string path;
};

}  // namespace

TEST_F(ConfigRecordsTest, NewConfigurationLoadsIntoItsDefaults) {
    ASSERT_TRUE(WriteDefaultConfiguration(path));
    const TConfig c = LoadConf(path);
    // The default file has no target folder and no include list. Both are errors, in this order,
    // and neither is a warning.
    EXPECT_EQ(ConfErrorsList, (StringList{"Error: target directory isn't defined",
                                          "Error: files aren't selected for archiving"}));
    EXPECT_TRUE(ErrorFlag);
    EXPECT_FALSE(WarningFlag);
    EXPECT_FALSE(c.Valid);
    EXPECT_EQ(c.App, "Stowlark");
    EXPECT_EQ(c.Ver, "1.6");
    EXPECT_EQ(c.ConfType, "Config");
    EXPECT_EQ(c.CfgFileName, "docs.cfg");
    EXPECT_EQ(c.CfgFullPath, path);
    EXPECT_EQ(c.GrpFolderName, "Daily");
    EXPECT_EQ(c.GrpFolderPath, group);
    EXPECT_EQ(c.Alias.FolderName, "Daily");
    EXPECT_EQ(c.Alias.GroupComment, "*** Created with Stowlark ***");
    EXPECT_EQ(c.Alias.MessageDelay, 60);
    EXPECT_EQ(c.Last, EncodeDate(1980, 1, 1));
    EXPECT_TRUE(c.Active);
    // The default archive name comes from the default file and differs from "docs", which
    // WriteConf writes.
    EXPECT_EQ(c.ArcName, "DATA_BCK");
    EXPECT_FALSE(c.ArcNameAsDate);
    EXPECT_EQ(c.DTFormat, "yymmdd");
    EXPECT_TRUE(c.Recurse);
    EXPECT_FALSE(c.StoreIn83Format);
    EXPECT_FALSE(c.SaveDiskInfo);
    EXPECT_TRUE(c.SavePathInfo);
    EXPECT_TRUE(c.IncludeHidden);
    EXPECT_FALSE(c.UseArcAttr);
    EXPECT_EQ(c.CompressionLevel, 7);
    EXPECT_EQ(c.ArchiveMode, 1);
    EXPECT_EQ(c.ZipAction, 0);
    EXPECT_EQ(c.CycleConfig, 0);
    EXPECT_TRUE(c.Wait1);
    EXPECT_FALSE(c.Wait2);
    EXPECT_EQ(c.WindowState1, TWindowState::Normal);
    EXPECT_FALSE(c.RemDriveOpt.ToRemovable);
    EXPECT_EQ(c.Password, "");
    EXPECT_TRUE(c.LocalLog);
    EXPECT_EQ(c.ZipComment, "*** Created with Stowlark ***");
    EXPECT_EQ(c.ConfigComment, "*** Created with Stowlark ***");
    // The NotCompress section of the default file fills the shared mask list.
    EXPECT_EQ(NotCompressList, DefaultNotCompressMasks);
    EXPECT_TRUE(IncludeFilesList.empty());
}

TEST_F(ConfigRecordsTest, MissingKeysGiveTheEngineDefaults) {
    // "stowlark" in lower case must still be accepted as the program's own name. An empty DTFormat
    // counts as missing.
    WriteConf({{"App", "stowlark"}, {"DTFormat", ""}});
    const TConfig c = LoadConf(path);
    EXPECT_TRUE(ConfErrorsList.empty()) << ConfErrorsList.front();
    EXPECT_TRUE(c.Valid);
    // The engine's own defaults differ from those in the default file. An absent or empty DTFormat
    // gives "yyyymmdd", not "yymmdd", and an absent Wait2 gives true, where the default file
    // writes 0.
    EXPECT_EQ(c.DTFormat, "yyyymmdd");
    EXPECT_TRUE(c.Wait2);
    EXPECT_TRUE(c.Active);
    EXPECT_EQ(c.Last, EncodeDate(1980, 1, 1));
    EXPECT_EQ(c.CompressionLevel, 7);
    EXPECT_EQ(c.ArchiveMode, 1);
    // The single include line from WriteConf.
    EXPECT_EQ(IncludeFilesList, StringList{">/home/me"});
}

TEST_F(ConfigRecordsTest, ErrorsAndWarningsInTheirOrder) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> changes;
        StringList lines;
        bool error, warning;
    };
    // Each case lists every line expected, in order, and both flags. A warning alone, such as
    // "inactive", still makes Valid false.
    const std::vector<Case> cases = {
        {"foreign",
         {{"App", "Other"}},
         {"ERROR: configuration file doesn't belong to Stowlark"},
         true,
         false},
        {"inactive", {{"Active", "0"}}, {"Configuration is not active"}, false, true},
        {"no name", {{"ArcName", ""}}, {"ERROR: archive's name is not defined."}, true, false},
        {"name as date", {{"ArcName", ""}, {"ArcNameAsDate", "1"}}, {}, false, false},
        {"removable without name",
         {{"ArcName", ""}, {"ArcNameAsDate", "1"}, {"ToRemovable", "1"}},
         {"ERROR: When archiving to removable media archive's name should be defined"},
         true,
         false},
        {"no target",
         {{"TargetPath", "-"}},
         {"Error: target directory isn't defined"},
         true,
         false},
        {"level above 9",
         {{"CompressionLevel", "10"}},
         {"ERROR: compression level 10 isn't in the range 0 - 9"},
         true,
         false},
        {"level none chosen",
         {{"CompressionLevel", "-1"}},
         {"ERROR: compression level -1 isn't in the range 0 - 9"},
         true,
         false},
        {"mode",
         {{"ArchiveMode", "3"}},
         {"ERROR: archive mode 3 isn't in the range 0 - 2"},
         true,
         false},
        // Counts outside the editor's ranges are never cut to another number.
        {"count wrapped to 1",
         {{"CycleArcCount", "65537"}},
         {"ERROR: CycleArcCount=65537 isn't in the range 0 - 1000"},
         true,
         false},
        {"count too large to read",
         {{"CycleArcCount", "99999999999"}},
         {"ERROR: CycleArcCount=99999999999 isn't in the range 0 - 1000"},
         true,
         false},
        {"negative age in hexadecimal",
         {{"CycleArchive", "0xFFFFFFFF"}},
         {"ERROR: CycleArchive=0xFFFFFFFF isn't in the range 0 - 366"},
         true,
         false},
        {"days between runs",
         {{"CycleConfig", "367"}},
         {"ERROR: CycleConfig=367 isn't in the range 0 - 366"},
         true,
         false},
        {"count that is no number", {{"CycleArcCount", "many"}}, {}, false, false},
        // An archive's name is one file in the target folder.
        {"name in the parent folder",
         {{"ArcName", "../notes.zip"}},
         {"ERROR: archive's name <../notes.zip> isn't a file name in the target folder"},
         true,
         false},
        {"name in a subfolder",
         {{"ArcName", "sub/data"}, {"ToRemovable", "1"}},
         {"ERROR: archive's name <sub/data> isn't a file name in the target folder"},
         true,
         false},
        {"date pattern with a folder",
         {{"ArcNameAsDate", "1"}, {"DTFormat", "yyyy'/../'mmdd"}},
         {"ERROR: date pattern <yyyy'/../'mmdd> doesn't give a file name in the target folder"},
         true,
         false},
        {"date separator is no folder",
         {{"ArcNameAsDate", "1"}, {"DTFormat", "dd/mm/yyyy"}},
         {},
         false,
         false},
        {"damaged password",
         {{"PasswordHex", "4G"}},
         {"ERROR: stored archive password is damaged"},
         true,
         false},
        {"all together",
         {{"App", "X"}, {"Active", "0"}, {"ArcName", ""}, {"TargetPath", ""}, {"ArchiveMode", "7"}},
         {"ERROR: configuration file doesn't belong to Stowlark", "Configuration is not active",
          "ERROR: archive's name is not defined.", "Error: target directory isn't defined",
          "ERROR: archive mode 7 isn't in the range 0 - 2"},
         true,
         true},
    };
    // Flags are reset by hand on each pass. ConfErrorsList is not, yet it is compared whole every
    // time, so each load must start its list afresh.
    for (const Case& k : cases) {
        ErrorFlag = WarningFlag = false;
        WriteConf(k.changes);
        const TConfig c = LoadConf(path);
        EXPECT_EQ(ConfErrorsList, k.lines) << k.name;
        EXPECT_EQ(ErrorFlag, k.error) << k.name;
        EXPECT_EQ(WarningFlag, k.warning) << k.name;
        // Valid is false exactly when any line, error or warning, was reported.
        EXPECT_EQ(c.Valid, k.lines.empty()) << k.name;
    }
}

TEST_F(ConfigRecordsTest, RemovableMediaInAnUnattendedRunIsAWarning) {
    // Removable media is allowed when the run is not automatic.
    WriteConf({{"ToRemovable", "1"}});
    LoadConf(path);
    EXPECT_TRUE(ConfErrorsList.empty());
    // A requested run together with SwitchS turns the same setting into a warning, not an error.
    // The second load's list also shows that the first one's empty list was replaced.
    CmdLine.RunRequested = true;
    CmdLine.Param.SwitchS = true;
    LoadConf(path);
    EXPECT_EQ(ConfErrorsList,
              StringList{"Archiving to removable media in automatic mode isn't possible"});
    EXPECT_TRUE(WarningFlag);
    EXPECT_FALSE(ErrorFlag);
}

TEST_F(ConfigRecordsTest, UnusableArchiveExtensionStopsTheRun) {
    WriteConf();
    // The archive extension is read from the program-wide file at IniFileName, not from the
    // configuration. "*" is a wildcard, and that stops the run.
    WriteRaw(IniFileName, "[Parameters]\nArcExtension=*\n");
    const TConfig c = LoadConf(path);
    EXPECT_EQ(ConfErrorsList,
              StringList{"ERROR: archive extension \"*\" holds a wildcard or a folder separator"});
    EXPECT_TRUE(ErrorFlag);
    EXPECT_FALSE(c.Valid);
}

TEST_F(ConfigRecordsTest, ExecutionWaitsForTheCycle) {
    // Worked example: the last run on 10.01.2000 plus a 7-day cycle gives 17.01.2000.
    WriteConf({{"CycleConfig", "7"}, {"Last", "10.01.2000"}});
    FixedClock clock;
    SetClock(&clock);
    struct Case {
        TDateTime now;
        bool warned;
    };
    // Any time on the 16th, up to 23:59:59, still warns. From midnight on the 17th the
    // configuration runs with no line.
    for (const Case& k : {Case{EncodeDateTime(2000, 1, 16, 0, 0, 0), true},
                          Case{EncodeDateTime(2000, 1, 16, 23, 59, 59), true},
                          Case{EncodeDateTime(2000, 1, 17, 0, 0, 0), false},
                          Case{EncodeDateTime(2000, 1, 17, 12, 0, 0), false}}) {
        clock.value = k.now;
        WarningFlag = false;
        LoadConf(path);
        EXPECT_EQ(ConfErrorsList,
                  k.warned ? StringList{"Execution is set to 17.01.2000"} : StringList{})
            << FormatDateTime("dd.mm.yyyy hh:nn:ss", k.now);
        EXPECT_EQ(WarningFlag, k.warned);
        // Waiting for the cycle is a warning only and never sets ErrorFlag.
        EXPECT_FALSE(ErrorFlag);
    }
}

TEST_F(ConfigRecordsTest, StoredValuesAreMapped) {
    // Stored 0 to 3 select the four states. Any other number, including 7 and -1, gives Normal.
    const std::vector<std::pair<std::string, TWindowState>> states = {
        {"0", TWindowState::Normal}, {"1", TWindowState::Maximized}, {"2", TWindowState::Minimized},
        {"3", TWindowState::Hidden}, {"7", TWindowState::Normal},    {"-1", TWindowState::Normal}};
    for (const auto& [stored, state] : states) {
        WriteConf({{"WindowState1", stored}, {"WindowState2", stored}});
        const TConfig c = LoadConf(path);
        EXPECT_EQ(c.WindowState1, state) << stored;
        EXPECT_EQ(c.WindowState2, state) << stored;
    }
    // Only 0, 1 and 2 are kept. Any other number, or text that is no number, gives 0.
    const std::vector<std::pair<std::string, int>> actions = {{"0", 0}, {"1", 1},  {"2", 2},
                                                              {"3", 0}, {"-1", 0}, {"x", 0}};
    for (const auto& [stored, action] : actions) {
        WriteConf({{"ZipAction", stored}});
        EXPECT_EQ(LoadConf(path).ZipAction, action) << stored;
    }
    // The lowest compression level and the highest mode and cycle values, which are all still
    // valid. "0x1" and "$16E" show that both hexadecimal notations are read: 0x16E is 256 + 96 +
    // 14 = 366.
    WriteConf({{"CompressionLevel", "0"},
               {"ArchiveMode", "2"},
               {"Last", "05.03.2001"},
               {"CycleArcCount", "0x1"},
               {"CycleArchive", "$16E"},
               {"CycleConfig", "366"}});
    const TConfig c = LoadConf(path);
    EXPECT_TRUE(c.Valid);
    EXPECT_EQ(c.CompressionLevel, 0);
    EXPECT_EQ(c.ArchiveMode, 2);
    EXPECT_EQ(c.CycleArcCount, 1);
    EXPECT_EQ(c.CycleArchive, 366);
    EXPECT_EQ(c.CycleConfig, 366);
    EXPECT_EQ(c.Last, EncodeDate(2001, 3, 5));
}

TEST_F(ConfigRecordsTest, BadFilesGiveTheirErrorLines) {
    const std::string missing = group + "/none.cfg";
    // The error line quotes the path that was given. CfgFileName is still filled in, but
    // CfgFullPath stays empty.
    TConfig c = LoadConf(missing);
    EXPECT_EQ(ConfErrorsList,
              StringList{"ERROR: configuration file <" + missing + "> doesn't exist"});
    EXPECT_EQ(c.CfgFileName, "none.cfg");
    EXPECT_TRUE(c.CfgFullPath.empty());
    EXPECT_FALSE(c.Valid);
    EXPECT_TRUE(ErrorFlag);

    // A binary file and a file cut off in its first section read as files of another program.
    std::string binary(4096, '\0');
    // A fixed byte pattern, so the binary case is the same on every run.
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 131 + 7);
    ASSERT_TRUE(WriteDefaultConfiguration(path));
    const std::string whole = *ReadFileText(path);
    // A binary file, the first five bytes of a valid file, and an empty file all lack a readable
    // App key. Each is reported first as belonging to another program and last as having no files
    // selected.
    for (const std::string& text : {binary, whole.substr(0, 5), std::string()}) {
        WriteRaw(path, text);
        c = LoadConf(path);
        ASSERT_FALSE(ConfErrorsList.empty());
        EXPECT_EQ(ConfErrorsList.front(), "ERROR: configuration file doesn't belong to Stowlark");
        EXPECT_EQ(ConfErrorsList.back(), "Error: files aren't selected for archiving");
        EXPECT_FALSE(c.Valid);
    }
    // Cut later, the keys that were lost are reported.
    WriteConf();
    // At 30 bytes the cut leaves App but loses ArcName, TargetPath and the include list, so only
    // these three lines follow, and there is no "foreign" line.
    WriteRaw(path, ReadFileText(path)->substr(0, 30));
    LoadConf(path);
    EXPECT_EQ(ConfErrorsList, (StringList{"ERROR: archive's name is not defined.",
                                          "Error: target directory isn't defined",
                                          "Error: files aren't selected for archiving"}));
}

TEST_F(ConfigRecordsTest, UnreadableFileLeavesTheRecordAsItWas) {
    // /proc/self/mem exists but fails to read at offset 0, even for root; a file without
    // read permission is unreadable only to other users.
    ASSERT_EQ(::symlink("/proc/self/mem", path.c_str()), 0);
    const bool asRoot = geteuid() == 0;
    // Root can read a file with mode 0, so the permission case only runs for other users.
    for (int kind = 0; kind < (asRoot ? 1 : 2); ++kind) {
        if (kind == 1) {
            WriteConf();
            ASSERT_EQ(::chmod(path.c_str(), 0), 0);
        }
        ConfErrorsList.clear();
        ErrorFlag = false;
        TConfig c;
        c.ArcName = "kept";
        // The two-argument form loads into an existing record. On failure the record must keep its
        // earlier content, shown here by ArcName.
        LoadConf(path, c);
        EXPECT_EQ(ConfErrorsList,
                  StringList{"ERROR: error initializing configuration <" + path + ">"});
        EXPECT_TRUE(ErrorFlag);
        EXPECT_EQ(c.ArcName, "kept");
        // A new record still names the file that could not be loaded, and its group.
        const TConfig named = LoadConf(path);
        EXPECT_EQ(named.CfgFullPath, path);
        EXPECT_EQ(named.CfgFileName, ExtractFileName(path));
        EXPECT_EQ(named.GrpFolderName, ExtractFileName(ExtractFileDir(path)));
        EXPECT_FALSE(named.Valid);
    }
}

TEST_F(ConfigRecordsTest, LastThatIsNoDateFailsTheLoading) {
    // An impossible day, an empty value, a word, and a date followed by a time. None of these is
    // accepted as a date.
    for (const char* last : {"31.02.2000", "", "yesterday", "10.01.2000 12:00"}) {
        // App is set to "Other" so that the expected list also shows the foreign-file line being
        // reported before loading fails.
        WriteConf({{"App", "Other"}, {"Last", last}});
        ErrorFlag = false;
        TConfig c;
        c.ArcName = "kept";
        LoadConf(path, c);
        EXPECT_EQ(ConfErrorsList,
                  (StringList{"ERROR: configuration file doesn't belong to Stowlark",
                              "ERROR: error initializing configuration <" + path + ">"}))
            << last;
        EXPECT_TRUE(ErrorFlag) << last;
        // The failed load leaves the record as it was.
        EXPECT_EQ(c.ArcName, "kept") << last;
    }
}

// Every key of a list is read, in number order, whatever its length and the gaps in its
// numbering; an empty value hides none of the lines after it.
TEST_F(ConfigRecordsTest, NumberedListsAreReadWholeInNumberOrder) {
    std::string long300;
    StringList values300;
    for (int i = 0; i < 300; ++i) {
        long300 += "n" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
        values300.push_back("v" + std::to_string(i));
    }
    struct Case {
        const char* name;
        std::string section;
        StringList expected;
    };
    // The key's suffix after the prefix is read as a decimal number and lines are sorted by it, so
    // "n007" is 7 and comes before "n10". Empty, blank-only and empty-quoted values are skipped.
    // Suffixes with a sign, a blank, a letter or no digits at all make no line, and neither does a
    // commented-out key. Equal numbers, such as "n1" and "n01", keep file order. A number too
    // large for any integer still sorts last.
    const Case cases[] = {
        {"300 lines", long300, values300},
        {"an empty line inside", "n0=a\nn1=b\nn2=c\nn3=\nn4=e\n", {"a", "b", "c", "e"}},
        {"key 0 empty", "n0=\nn1=*.secret\nn2=*.key\n", {"*.secret", "*.key"}},
        {"blanks and empty quotes", "n0=   \nn1=\"\"\nn2=x\n", {"x"}},
        {"a gap hides nothing", "n0=a\nn1=b\nn3=d\n", {"a", "b", "d"}},
        {"no key 0", "n7=e\nn3=d\n", {"d", "e"}},
        {"keys in any order and case", "N2=c\nn0=a\nn1=b\n", {"a", "b", "c"}},
        {"leading zeros give the number", "n10=c\nn0=a\nn007=b\n", {"a", "b", "c"}},
        {"numbers past any integer", "n99999999999999999999=z\nn5=a\n", {"a", "z"}},
        {"one number twice: both, in file order",
         "n1=b\nn0=a\nn1=c\nn01=d\n",
         {"a", "b", "c", "d"}},
        {"keys that are no numbers are no lines",
         "n0=a\nnx=x\nn=y\nn-1=z\nn+1=w\nn 1=v\nn1x=u\nother=o\n; n1=note\nn2=c\n",
         {"a", "c"}},
        {"no section", "", {}},
    };
    for (const Case& c : cases) {
        // A section is written before and after the list, each with a key that matches the prefix,
        // so reading must stay inside [List].
        WriteRaw(path, "[Other]\nn0=other\n" +
                           (c.section.empty() ? std::string() : "[List]\n" + c.section) +
                           "[Next]\nn1=next\n");
        // The list starts with an entry, to prove that reading replaces it rather than appending.
        StringList list{"old"};
        ReadNumberedStrings(path, "List", "n", list);
        EXPECT_EQ(list, c.expected) << c.name;
    }

    // A run reads its lists so too.
    WriteConf();
    IniFile ini(path);
    // Number 1 is skipped, yet the gap still hides nothing in a real load.
    ini.writeString("IncludeFiles", "@incl@2", ">/srv");
    ASSERT_TRUE(ini.flush());
    LoadConf(path);
    EXPECT_EQ(IncludeFilesList, (StringList{">/home/me", ">/srv"}));
}

TEST_F(ConfigRecordsTest, WritingANumberedListReplacesItsKeysAndNothingElse) {
    std::string text = "[IncludeFiles]\n@incl@0=a\n@incl@1=b\n[Big]\n";
    for (int i = 0; i < 300; ++i) text += "n" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
    WriteRaw(path, text);
    // No old key survives past the new end.
    ASSERT_TRUE(WriteNumberedStrings(path, "Big", "n", {"x", "y"}));
    const IniFile ini(path);
    EXPECT_EQ(ini.keys("Big"), (std::vector<std::string>{"n0", "n1"}));
    EXPECT_EQ(ini.readString("IncludeFiles", "@incl@1", ""), "b");
    // Writing an empty list to a section that holds nothing else removes the section.
    ASSERT_TRUE(WriteNumberedStrings(path, "IncludeFiles", "@incl@", {}));
    EXPECT_FALSE(IniFile(path).sectionExists("IncludeFiles"));

    // A list kept by hand: its notes and keys of the person's own stay where they are, the
    // lines are numbered afresh from 0, and the section keeps its place.
    const std::string byHand =
        "[IncludeFiles]\n; my files\n@incl@0=>/a\n@incl@x=mine\n@incl@3=>/c\n[Next]\nk=1\n";
    // This hand-kept section has a note, a key of the person's own ("@incl@x"), and a gap in the
    // numbering.
    WriteRaw(path, byHand);
    StringList list;
    ReadNumberedStrings(path, "IncludeFiles", "@incl@", list);
    ASSERT_EQ(list, (StringList{">/a", ">/c"}));
    list.insert(list.begin() + 1, ">/b");
    // The expected text shows the numbered lines rewritten as 0, 1 and 2, while the note and
    // "@incl@x" keep their lines and the [Next] section stays after it.
    ASSERT_TRUE(WriteNumberedStrings(path, "IncludeFiles", "@incl@", list));
    EXPECT_EQ(ReadFileText(path),
              "[IncludeFiles]\n; my files\n@incl@0=>/a\n@incl@x=mine\n@incl@1=>/b\n@incl@2=>/c\n"
              "[Next]\nk=1\n");
    // With an empty list the section stays, because it still holds the note and the person's own
    // key.
    ASSERT_TRUE(WriteNumberedStrings(path, "IncludeFiles", "@incl@", {}));
    EXPECT_EQ(ReadFileText(path), "[IncludeFiles]\n; my files\n@incl@x=mine\n[Next]\nk=1\n");
}

// A plug-in's prefix may hold blanks or line breaks: the list is read under the key names it
// was written with.
TEST_F(ConfigRecordsTest, AListIsReadBackUnderThePrefixItWasWrittenWith) {
    // Prefixes that hold blanks, a line break, a carriage return or a tab. Each one must come back
    // under exactly the keys it wrote.
    for (const char* prefix : {"x ", " x", "a b ", "a\nb", "x\r", "\t"}) {
        SetStringsToConf(path.c_str(), "S", prefix, "one\r\ntwo");
        const char* text = GetStringsFromConf(path.c_str(), "S", prefix);
        // The text comes back with each line ending in "\r\n", the last one included.
        EXPECT_STREQ(text ? text : "<null>", "one\r\ntwo\r\n") << '"' << prefix << '"';
    }
}

TEST_F(ConfigRecordsTest, ListExportsHandOutAndTakeText) {
    const std::string gaps = group + "/gaps.cfg";
    WriteRaw(gaps, "[E]\nx0=\nx1=after\n[None]\nx0=\n");
    // The empty first value is skipped but does not stop the line after it.
    EXPECT_STREQ(GetStringsFromConf(gaps.c_str(), "E", "x"), "after\r\n");
    // A section whose only values are empty gives nullptr, not an empty string.
    EXPECT_EQ(GetStringsFromConf(gaps.c_str(), "None", "x"), nullptr);
    WriteRaw(path, "[S]\nx0=one\nx1=two\n");
    const char* text = GetStringsFromConf(path.c_str(), "S", "x");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "one\r\ntwo\r\n");
    EXPECT_EQ(GetStringsFromConf(path.c_str(), "Absent", "x"), nullptr);
    // Null arguments give nullptr.
    EXPECT_EQ(GetStringsFromConf(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetStringsFromConf(path.c_str(), nullptr, nullptr), nullptr);

    // Lines are split at "\r\n", "\n" and "\r" alike.
    SetStringsToConf(path.c_str(), "S", "x", "a\r\nb\nc\rd");
    EXPECT_STREQ(GetStringsFromConf(path.c_str(), "S", "x"), "a\r\nb\r\nc\r\nd\r\n");
    // Empty text and null text both remove the section.
    SetStringsToConf(path.c_str(), "S", "x", "");
    EXPECT_FALSE(IniFile(path).sectionExists("S"));
    SetStringsToConf(path.c_str(), "T", "y", "z");
    SetStringsToConf(path.c_str(), "T", "y", nullptr);
    EXPECT_FALSE(IniFile(path).sectionExists("T"));
    // Calls with no file or no section write nothing. A null prefix is written as an empty prefix,
    // which is why the read with "" finds "q". The list of sections shows that S and T are gone
    // and that only U was made.
    SetStringsToConf(nullptr, nullptr, nullptr, nullptr);
    SetStringsToConf(path.c_str(), nullptr, nullptr, "q");
    SetStringsToConf(path.c_str(), "U", nullptr, "q");
    EXPECT_EQ(IniFile(path).sections(), std::vector<std::string>{"U"});
    EXPECT_STREQ(GetStringsFromConf(path.c_str(), "U", ""), "q\r\n");
}

TEST_F(ConfigRecordsTest, GroupsLoadWithDefaultsAndCutTexts) {
    // A group folder with no settings file gives the defaults. The trailing "/" is dropped from
    // FolderPath.
    TAlias g = LoadGroup(group + "/");
    EXPECT_EQ(g.GroupComment, "*** Created with Stowlark ***");
    EXPECT_EQ(g.MessageDelay, 60);
    EXPECT_EQ(g.FolderName, "Daily");
    EXPECT_EQ(g.FolderPath, group);

    const std::string longText(300, 'm');
    WriteRaw(group + "/Group.ini", "[Parameters]\nGroupComment=Mine\nQueryOnRun=1\nMessageBefore=" +
                                       longText + "\nMessageDelay=5\nMessageAfter=bye\n");
    g = LoadGroup(group);
    EXPECT_EQ(g.GroupComment, "Mine");
    EXPECT_TRUE(g.QueryOnRun);
    EXPECT_FALSE(g.ExitOnFinish);
    // Texts from the group file are cut to 255 bytes.
    EXPECT_EQ(g.MessageBefore, longText.substr(0, 255));
    EXPECT_EQ(g.MessageDelay, 5);
    EXPECT_EQ(g.MessageAfter, "bye");

    // A character that would cross the 255th byte is left out whole.
    struct Case {
        // Worked example: 254 bytes plus the 2-byte "é" would make 256, so "é" is dropped whole
        // and 254 remain. With 251 bytes, the 4-byte character fits exactly at 255, and only the
        // "+" after it is dropped.
        std::string text, loaded;
    } cases[] = {
        {std::string(254, 'm') + "\xC3\xA9", std::string(254, 'm')},
        {std::string(253, 'm') + "\xE2\x82\xAC!", std::string(253, 'm')},
        {std::string(252, 'm') + "\xF0\x9F\x98\x80", std::string(252, 'm')},
        {std::string(251, 'm') + "\xF0\x9F\x98\x80+", std::string(251, 'm') + "\xF0\x9F\x98\x80"},
        {std::string(253, 'm') + "\xC3\xA9x", std::string(253, 'm') + "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        WriteRaw(group + "/Group.ini", "[Parameters]\nMessageAfter=" + c.text + "\n");
        EXPECT_EQ(LoadGroup(group).MessageAfter, c.loaded) << c.text.size();
    }
}

TEST_F(ConfigRecordsTest, InformationLines) {
    // CurrentConf is given stale values to prove that GroupInfoLines clears it.
    CurrentConf.CfgFileName = "old.cfg";
    CurrentConf.Valid = true;
    StringList lines{"stale"};
    TAlias g = LoadGroup(group);
    g.QueryOnRun = true;
    // The list starts with a stale line, which the expected result shows is replaced, not kept.
    GroupInfoLines(g, lines);
    EXPECT_EQ(lines,
              (StringList{"GROUP: Daily", "DESCRIPTION: *** Created with Stowlark ***",
                          "COMPLETE PATH: " + group, "CONFIRMATION FOR EVERY CONFIGURATION: YES",
                          "EXIT AFTER EXECUTION: NO"}));
    // Showing a group makes it the current group, and the previous configuration is no longer
    // current.
    EXPECT_EQ(CurrentGroup.FolderName, "Daily");
    EXPECT_TRUE(CurrentConf.CfgFileName.empty());
    EXPECT_FALSE(CurrentConf.Valid);

    WriteConf({{"Last", "05.03.2001"}, {"Command1", "/bin/true"}, {"ArcNameAsDate", "0"}});
    // The exclude list is written after WriteConf, since WriteConf deletes the file first.
    WriteNumberedStrings(path, "ExcludeFiles", "@excl@", {"*.tmp", "*.bak"});
    {
        IniFile ini(path);
        WritePassword(ini, "sesame");
        ASSERT_TRUE(ini.flush());
    }
    const TConfig c = LoadConf(path);
    EXPECT_EQ(c.Password, "sesame");
    // The password is loaded but appears in none of the lines. The list holds the settings first,
    // then the include and exclude lists, each introduced by a line of 48 stars.
    ConfInfoLines(c, lines);
    const std::string stars(48, '*');
    EXPECT_EQ(lines, (StringList{"DESCRIPTION: *** Created with Stowlark ***",
                                 "ACTIVE: YES",
                                 "WHERE TO: /backup",
                                 "COMMAND BEFORE: /bin/true",
                                 "COMMAND AFTER: ",
                                 "COPY TO: ",
                                 "LAST ARCHIVING: 05.03.2001",
                                 "PROCESS SUBDIRECTORIES: YES",
                                 "8.3 FORMAT: NO",
                                 "ARCHIVE'S NAME: docs",
                                 "DRIVE INFORMATION: NO",
                                 "DIRECTORIES INFORMATION: YES",
                                 "HIDDEN FILES PROCESSING: YES",
                                 "USE \"ARHIVED\" ATTRIBUTE: NO",
                                 "COMPRESSION LEVEL: 7",
                                 "LOCAL LOG FILE: YES",
                                 stars,
                                 "FILES TO INCLUDE :",
                                 ">/home/me",
                                 stars,
                                 "FILES TO EXCLUDE :",
                                 "*.tmp",
                                 "*.bak"}));
    // Showing a configuration makes it the current one.
    EXPECT_EQ(CurrentConf.CfgFullPath, path);

    TConfig named = c;
    named.ArcNameAsDate = true;
    named.CompressionLevel = -56;
    ConfInfoLines(named, lines);
    // Index 9 is the name line. When the name comes from the date, it becomes a YES/NO line
    // instead of the name.
    EXPECT_EQ(lines[9], "ARCHIVE'S NAME AS DATE: YES");
    // The level is printed as stored, with no range check.
    EXPECT_EQ(lines[14], "COMPRESSION LEVEL: -56");
}

TEST_F(ConfigRecordsTest, SingleKeysAreWrittenOnlyIntoExistingFiles) {
    WriteConf({{"Last", "05.03.2001"}});
    const StringList item{path};
    // SetConfActive writes Active into the file of each item in the list.
    EXPECT_TRUE(SetConfActive(&item, false));
    EXPECT_FALSE(IsConfigActive(path));
    EXPECT_EQ(IniFile(path).readString("Parameters", "Active", ""), "0");
    EXPECT_TRUE(SetConfActive(&item, true));
    EXPECT_TRUE(IsConfigActive(path));
    // ResetLastDate writes the earliest date, 01.01.1980, into Last.
    EXPECT_TRUE(ResetLastDate(path));
    EXPECT_EQ(IniFile(path).readString("Parameters", "Last", ""), "01.01.1980");

    // Nothing to write is no failure.
    const std::string missing = group + "/gone.cfg";
    // A null list, an empty list and a file that is gone each count as success. The check on
    // FileExists shows that no file is created for them.
    const StringList gone{missing};
    const StringList noSubItems;
    EXPECT_TRUE(SetConfActive(nullptr, true));
    EXPECT_TRUE(SetConfActive(&noSubItems, true));
    EXPECT_TRUE(SetConfActive(&gone, true));
    EXPECT_TRUE(ResetLastDate(missing));
    EXPECT_FALSE(FileExists(missing));

    // A write that fails is reported: a FIFO stands where the file should be.
    const std::string fifo = group + "/fifo.cfg";
    // A FIFO exists at the path but cannot be written as a configuration file, so both writers
    // must report false.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const StringList fifoItem{fifo};
    EXPECT_FALSE(SetConfActive(&fifoItem, false));
    EXPECT_FALSE(ResetLastDate(fifo));
}
