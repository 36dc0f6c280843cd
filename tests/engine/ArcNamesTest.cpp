/*
 * Tests for archive naming. They cover macro expansion in configured paths, final archive names
 * for each date form and archive mode, checks on the archive extension read from the INI file, the
 * ".bak" handling that makes room for a new archive, and the relative form of stored paths. The
 * fixture provides conf, the target and copy folders, and a window whose clock and list of waits
 * the tests read. Expected names come from that clock's fixed reading.
 */
#include "engine/ArcNames.h"

#include <gtest/gtest.h>

#include "engine/ConfigRecords.h"
#include "engine/EngineState.h"
#include "platform/Files.h"
#include "tests/engine/ArchiveFolderFixture.h"

using namespace stowlark;

namespace {

class ArcNamesTest : public stowlark::testing::ArchiveFolderTest {};

// Upper-case date macros give names and lower-case ones give numbers. Folder values lose their
// trailing separator, and any macro text that doesn't exactly match one of the known names stays
// as written.
TEST_F(ArcNamesTest, MacrosAreReplacedInOrderAndOnlyInTheirOwnCase) {
    conf.CfgFullPath = "/p/Aliases/Daily/docs.cfg";
    conf.CfgFileName = "docs.cfg";
    conf.GrpFolderPath = "/p/Aliases/Daily/";
    conf.GrpFolderName = "Daily";
    conf.TargetPath = "/backup/%YEAR%/";
    conf.CopyArcTo = "/mnt/copy/";
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"%COPYDIR%/%day%-%month%", "/mnt/copy/13-12"},
        {"%CFGNAME% and %CFGNAME%", "docs.cfg and docs.cfg"},
        {"%FULLCFGNAME%|%FULLGRPNAME%|%GRPNAME%",
         "/p/Aliases/Daily/docs.cfg|/p/Aliases/Daily|Daily"},
        // A value holding a later macro is expanded by that later step.
        {"%ARCDIR%", "/backup/2026"},
        {"%DAY% %MONTH% %YEAR% %day%.%month%.%year% %HOUR%:%MINUTE%",
         "Sun Dec 2026 13.12.26 14:05"},
        {"%APPNAME% %APPVER%", "Stowlark 1.6"},
        {"%Day% %cfgname% %YEAR %UNKNOWN%", "%Day% %cfgname% %YEAR %UNKNOWN%"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandMacros(c.text, conf), c.expected) << c.text;
}

// Both %MINUTE% macros get the same value, so one clock read serves every occurrence of a macro.
// "06" shows that at least one read happened before the minutes were taken.
TEST_F(ArcNamesTest, EachDatePartIsTakenWhenItIsReplaced) {
    // A clock that moves on a minute whenever it is read.
    struct TickingClock : Clock {
        // Mutable because now() is const but must advance the time.
        mutable TDateTime time = EncodeDateTime(2026, 12, 13, 14, 5, 0);
        TDateTime now() const override {
            const TDateTime t = time;
            time += 1.0 / 1440;
            return t;
        }
    } clock;
    SetClock(&clock);
    EXPECT_EQ(ExpandMacros("%MINUTE%-%MINUTE% %HOUR%", conf), "06-06 14");
    // The fixture clock is restored because the local clock dies with this test.
    SetClock(&window.clock);
}

TEST_F(ArcNamesTest, ArchiveNamesForEachFormAndMode) {
    struct Case {
        bool asDate;
        uint8_t mode;
        const char* arcName;
        const char* dtFormat;
        const char* extension;  // nullptr: none in the INI file
        const char* expected;
    } cases[] = {
        {false, 0, "data", "yyyymmdd", nullptr, "data.zip"},
        {false, 1, "data.2000", "yyyymmdd", nullptr, "data.zip"},
        {false, 2, "data.2000", "yyyymmdd", "", "data.zip"},
        {false, 1, "data.zip", "yyyymmdd", "rar", "data.rar"},
        {true, 0, "", "yyyymmdd", nullptr, "20261213_1405.zip"},
        {true, 1, "", "yyyymmdd", nullptr, "20261213.zip"},
        {true, 2, "", "yyyymmdd", nullptr, "20261213.zip"},
        {true, 1, "", "dd/mm/yyyy", nullptr, "13.12.2026.zip"},
        {true, 0, "", "yymmdd'-full'", "7z", "261213-full_1405.7z"},
    };
    for (const auto& c : cases) {
        DeleteFile(IniFileName);
        // With nullptr the INI file stays deleted, so the default ".zip" applies.
        if (c.extension) SetArcExtension(c.extension);
        conf.ArcNameAsDate = c.asDate;
        conf.ArchiveMode = c.mode;
        conf.ArcName = c.arcName;
        conf.DTFormat = c.dtFormat;
        // The wait before naming moves the clock 1.5 s on; 14:05:00 stays 14:05.
        EXPECT_EQ(MakeArcName(conf), target + "/" + c.expected) << c.expected;
    }
    // Each MakeArcName call waits 1500 ms exactly once before naming.
    EXPECT_EQ(window.waits, std::vector<int>(std::size(cases), 1500));
    EXPECT_TRUE(ProblemsList.empty());
    EXPECT_FALSE(ErrorFlag);
}

TEST_F(ArcNamesTest, RemovableTargetGetsNoNameAndNoWait) {
    conf.RemDriveOpt.ToRemovable = true;
    // A removable target gets an empty name, and neither call waits.
    EXPECT_EQ(MakeArcName(conf), "");
    MakeBakFiles(conf, target + "/data.zip");
    EXPECT_TRUE(window.waits.empty());
}

TEST_F(ArcNamesTest, UnusableExtensionIsAProblemNotAPattern) {
    Put(target + "/data.zip", "previous");
    // Wildcards, folder separators and the program's own extensions (matched without case, as
    // "LOG" shows) are all refused.
    for (const char* value : {"*", "z?p", "../zip", "a\\b", "LOG", "bak", "tmp"}) {
        SetArcExtension(value);
        ProblemsList.clear();
        ErrorFlag = false;
        EXPECT_THROW(ArcExtension(), EArcExtension) << value;
        EXPECT_EQ(MakeArcName(conf), "") << value;
        MakeBakFiles(conf, target + "/data.zip");
        // The problem is reported once even though both MakeArcName and MakeBakFiles meet it, and
        // it quotes the refused value.
        ASSERT_EQ(ProblemsList.size(), 1u) << value << ": reported once per run";
        EXPECT_NE(ProblemsList[0].find(std::string("\"") + value + "\""), std::string::npos)
            << ProblemsList[0];
        EXPECT_TRUE(ErrorFlag);
    }
    EXPECT_EQ(ProblemsList[0],
              "ERROR: archive extension \"tmp\" is kept for the program's own files");
    SetArcExtension("*");
    EXPECT_THROW(ArcExtension(), EArcExtension);
    // The exception's text is the same message that goes into ProblemsList.
    try {
        ArcExtension();
    } catch (const EArcExtension& e) {
        EXPECT_STREQ(e.what(),
                     "ERROR: archive extension \"*\" holds a wildcard or a folder separator");
    }
    EXPECT_EQ(Content(target + "/data.zip"), "previous") << "nothing touched";
}

// The previous archive and its copy before the new archive takes the final name: one row
// per date form and archive mode. Each file holds its own name, so that a rename shows.
TEST_F(ArcNamesTest, PreviousArchiveAndCopyPerFormAndMode) {
    const std::string final = target + "/data.zip";
    struct Case {
        bool asDate;
        uint8_t mode;
        // What is left in: target data.zip, target data.bak, copy data.zip, copy data.bak.
        const char* left[4];
    } cases[] = {
        {true, 0, {"<missing>", "T.bak", "<missing>", "C.bak"}},
        {true, 1, {"<missing>", "T.bak", "<missing>", "C.bak"}},
        {true, 2, {"T.zip", "T.bak", "<missing>", "C.bak"}},
        {false, 0, {"<missing>", "T.zip", "<missing>", "C.zip"}},
        {false, 1, {"<missing>", "<missing>", "<missing>", "<missing>"}},
        {false, 2, {"T.zip", "T.bak", "<missing>", "<missing>"}},
    };
    for (const auto& c : cases) {
        Put(final, "T.zip");
        Put(target + "/data.bak", "T.bak");
        Put(copy + "/data.zip", "C.zip");
        Put(copy + "/data.bak", "C.bak");
        conf.ArcNameAsDate = c.asDate;
        conf.ArchiveMode = c.mode;
        MakeBakFiles(conf, final);
        const std::string where =
            std::string(c.asDate ? "date" : "fixed") + " mode " + std::to_string(c.mode);
        EXPECT_EQ(Content(final), c.left[0]) << where;
        EXPECT_EQ(Content(target + "/data.bak"), c.left[1]) << where;
        EXPECT_EQ(Content(copy + "/data.zip"), c.left[2]) << where;
        EXPECT_EQ(Content(copy + "/data.bak"), c.left[3]) << where;
        for (const std::string& f :
             {final, target + "/data.bak", copy + "/data.zip", copy + "/data.bak"})
            DeleteFile(f);
    }
    EXPECT_TRUE(ProblemsList.empty());
    // Without a copy folder only the target folder is touched.
    conf.CopyArcTo.clear();
    conf.ArcNameAsDate = false;
    conf.ArchiveMode = 1;
    Put(final, "T.zip");
    Put(copy + "/data.zip", "C.zip");
    MakeBakFiles(conf, final);
    EXPECT_FALSE(FileExists(final));
    EXPECT_EQ(Content(copy + "/data.zip"), "C.zip");
}

TEST_F(ArcNamesTest, FixedNameInModeZeroKeepsTheNewestAndOneBak) {
    conf.ArchiveMode = 0;
    for (const char* run : {"run 1", "run 2", "run 3"}) {
        // Each run writes to the first free temporary name, then renames it to the final name once
        // MakeBakFiles has made room.
        const std::string temp = target + "/" + FirstFreeName(target, "~ARC%d.TMP");
        Put(temp, run);
        const std::string final = MakeArcName(conf);
        MakeBakFiles(conf, final);
        ASSERT_TRUE(RenameFile(temp, final));
    }
    // After three runs only the newest archive and the one before it remain, and run 1 is gone.
    EXPECT_EQ(Names(target), (StringList{"data.bak", "data.zip"}));
    EXPECT_EQ(Content(target + "/data.zip"), "run 3");
    EXPECT_EQ(Content(target + "/data.bak"), "run 2");
    EXPECT_TRUE(ProblemsList.empty());
}

TEST_F(ArcNamesTest, ABakFileStaysUntilAPreviousArchiveTakesItsPlace) {
    // A run killed after the previous archive became the .bak file and before the new one
    // took the final name: the .bak file is the last good copy under a final name.
    conf.ArchiveMode = 0;
    const std::string final = target + "/data.zip";
    // Without a previous archive under the final name, the existing ".bak" files are kept in both
    // folders.
    Put(target + "/data.bak", "T.bak");
    Put(copy + "/data.bak", "C.bak");
    MakeBakFiles(conf, final);
    EXPECT_EQ(Content(target + "/data.bak"), "T.bak");
    EXPECT_EQ(Content(copy + "/data.bak"), "C.bak");
    EXPECT_FALSE(FileExists(final));
    EXPECT_TRUE(ProblemsList.empty());
}

TEST_F(ArcNamesTest, PreviousArchiveThatCannotMakeRoomIsAProblem) {
    // A folder in the ".bak" file's place: the previous archive cannot become its ".bak",
    // so the new archive could not take the final name.
    conf.ArchiveMode = 0;
    conf.CopyArcTo.clear();
    const std::string final = target + "/data.zip";
    Put(final, "previous");
    // A folder in place of the ".bak" makes the rename fail. The failure is reported, ErrorFlag is
    // set, and the previous archive keeps its content.
    ASSERT_TRUE(ForceDirectories(target + "/data.bak"));
    MakeBakFiles(conf, final);
    EXPECT_EQ(ProblemsList,
              StringList{"ERROR: can't rename <" + final + "> to <" + target + "/data.bak>"});
    EXPECT_TRUE(ErrorFlag);
    EXPECT_EQ(Content(final), "previous");
}

TEST_F(ArcNamesTest, NoFinalNameTouchesNothing) {
    // Naming failed: no ".bak" is made of whatever an empty name would point at.
    conf.ArchiveMode = 1;
    Put(copy + "/.bak");
    // With an empty final name nothing is renamed or deleted and there is no wait.
    MakeBakFiles(conf, "");
    EXPECT_TRUE(FileExists(copy + "/.bak"));
    EXPECT_TRUE(window.waits.empty());
}

TEST_F(ArcNamesTest, StoredDirectoriesAreRelativeWithoutDotComponents) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"/", ""},
        {"a", ""},
        {"Data/", "Data/"},
        {"/home/me/Data/", "home/me/Data/"},
        {"//server/share/dir/", "server/share/dir/"},
        {"/a/./b//c/", "a/b/c/"},
        {"/a/../../b/", "b/"},
        {"../../etc/", "etc/"},
        {"/..", ""},
        {"C:/Data/", "C_/Data/"},
        {"/home/a b/x:y\\z/", "home/a b/x:y\\z/"},
    };
    for (const auto& c : cases) EXPECT_EQ(MakeStorablePath(c.path), c.expected) << c.path;
}

}  // namespace
