/*
 * Tests for removing old archives, by count, by age, and by a new cycle that wipes both the target
 * and copy folders, run against real files. Each test creates files with Put, giving their content
 * and their age in days. It then calls IsNewCycle, DeleteOldArchives or the ByCount and ByAge
 * variants, and compares the folder listings, the window log, the temporary run log, ProblemsList
 * and ErrorFlag. SetUp turns on the local log, names archives by date in mode 1 and makes this
 * configuration current, so the tests start from a dated setup unless they change conf.
 */
#include "engine/ArcCycles.h"

#include <gtest/gtest.h>

#include "engine/ConfigRecords.h"
#include "engine/EngineState.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "tests/engine/ArchiveFolderFixture.h"

using namespace stowlark;

namespace {

class ArcCyclesTest : public stowlark::testing::ArchiveFolderTest {
protected:
    void SetUp() override {
        ArchiveFolderTest::SetUp();
        conf.LocalLog = true;
        // Archives named by the date, one a day: the names the tests use are the
        // configuration's own.
        conf.ArcNameAsDate = true;
        conf.ArchiveMode = 1;
        CurrentConf = conf;
        // The run log is placed in the test folder so that TempLog() can read back the lines
        // written during the test.
        TempLogName = dir / "~LOG0.TMP";
    }
    // An archive with its ".log" and ".bak" namesakes, in the target folder and (when
    // asked) in the copy folder, all of the same age.
    void PutSet(const std::string& stem, double daysAgo, bool withCopy = true) {
        for (const std::string& folder : {target, copy}) {
            if (folder == copy && !withCopy) continue;
            for (const char* ext : {".zip", ".log", ".bak"})
                Put(folder + "/" + stem + ext, stem, daysAgo);
        }
    }
    StringList TempLog() const { return SplitLines(Content(TempLogName)); }
    // The run log's lines of files deleted, each followed by "OK...".
    static StringList Deleted(const StringList& paths) {
        StringList lines;
        for (const std::string& path : paths) {
            lines.push_back("Deleteng archive <" + path + ">");
            lines.push_back("OK...");
        }
        return lines;
    }
};

TEST_F(ArcCyclesTest, ListingsCompareTheExtensionAsTextWithoutCase) {
    // Only regular files directly in the folder are listed, and only when the extension matches
    // without case. Folders, subfolders, "f.rar.txt" and the .zip file are left out. The result
    // replaces the list's earlier contents and is ordered by name without case, so "[x].rar" comes
    // before "a.rar".
    SetArcExtension("rar");
    for (const char* name :
         {"a.rar", "B.RAR", "c.zip", "d.bak", "e.LOG", "f.rar.txt", "[x].rar", ".hidden.rar", "g"})
        Put(target + "/" + name);
    ASSERT_TRUE(ForceDirectories(target + "/folder.rar"));
    ASSERT_TRUE(ForceDirectories(target + "/sub"));
    Put(target + "/sub/deep.rar");
    StringList list = {"stale"};
    ListArchives(target, list);
    EXPECT_EQ(list, (StringList{target + "/.hidden.rar", target + "/[x].rar", target + "/a.rar",
                                target + "/B.RAR"}));
    // ListArchiveFiles also takes the ".bak" and ".log" namesakes in any case, and it accepts the
    // folder with a trailing separator.
    ListArchiveFiles(target + "/", list);
    EXPECT_EQ(list, (StringList{target + "/.hidden.rar", target + "/[x].rar", target + "/a.rar",
                                target + "/B.RAR", target + "/d.bak", target + "/e.LOG"}));
    // A folder that cannot be listed throws instead of giving an empty list.
    EXPECT_ANY_THROW(ListArchives(dir / "missing", list));
}

// Five dated archives, count 3, no new cycle: three go (with their namesakes and copies),
// two remain, and the run's new archive makes three.
TEST_F(ArcCyclesTest, ByCountRemovesTheOldestDownToOneBelowTheCount) {
    conf.CycleArcCount = 3;
    const char* stems[] = {"20261209", "20261210", "20261211", "20261212", "20261213"};
    for (int i = 0; i < 5; ++i) PutSet(stems[i], 4 - i);
    // The run's own temporary archive and "other.7z" don't have the archive extension, so they are
    // never candidates for deletion.
    Put(target + "/~ARC0.TMP", "new");
    Put(target + "/other.7z", "other", 30);
    ASSERT_FALSE(IsNewCycle(conf));
    // Count 3 keeps count minus one old archives (two here), leaving room for the run's new one.
    // The three oldest go in age order, each stem in the target folder first and then in the copy
    // folder, with its files in ".zip", ".log", ".bak" order.
    DeleteOldArchives(conf, false);

    EXPECT_EQ(Names(target),
              (StringList{"20261212.bak", "20261212.log", "20261212.zip", "20261213.bak",
                          "20261213.log", "20261213.zip", "other.7z", "~ARC0.TMP"}));
    EXPECT_EQ(Names(copy), (StringList{"20261212.bak", "20261212.log", "20261212.zip",
                                       "20261213.bak", "20261213.log", "20261213.zip"}));
    StringList deleted;
    for (int i = 0; i < 3; ++i) {
        for (const std::string& folder : {target, copy})
            for (const char* ext : {".zip", ".log", ".bak"})
                deleted.push_back(folder + "/" + stems[i] + ext);
    }
    const StringList expected = Deleted(deleted);
    EXPECT_EQ(window.log, expected);
    // The same lines go to both the window log and the run log.
    EXPECT_EQ(TempLog(), expected);
    EXPECT_TRUE(ProblemsList.empty());
    EXPECT_FALSE(ErrorFlag);
}

TEST_F(ArcCyclesTest, ByCountTakesTheOldestEvenInTheFutureAndReportsAMissingCopy) {
    conf.CycleArcCount = 2;
    conf.CopyArcTo = dir / "emptycopy";
    // Negative ages put these files in the future. The oldest time loses first, so the file 3 days
    // ahead goes before the one 5 days ahead, and the one 9 days ahead is kept.
    Put(target + "/20261218.zip", "a", -5);  // in the future
    Put(target + "/20261216.zip", "b", -3);
    Put(target + "/20261222.zip", "c", -9);
    DeleteOldArchivesByCount(conf, false);
    EXPECT_EQ(Names(target), StringList{"20261222.zip"});
    const std::string a = "/20261218.zip", b = "/20261216.zip";
    EXPECT_EQ(window.log,
              (StringList{"Deleteng archive <" + target + b + ">", "OK...",
                          "Deleteng archive <" + dir / "emptycopy" + b + ">",
                          "ERROR: can't delete archive <" + dir / "emptycopy" + b + ">",
                          "Deleteng archive <" + target + a + ">", "OK...",
                          "Deleteng archive <" + dir / "emptycopy" + a + ">",
                          "ERROR: can't delete archive <" + dir / "emptycopy" + a + ">"}));
    // A copy that cannot be deleted gets an ERROR line in the log, but it is not added to
    // ProblemsList and does not set ErrorFlag.
    EXPECT_TRUE(ProblemsList.empty()) << "log lines only";
    EXPECT_FALSE(ErrorFlag);

    // Among equal times the scan from the end of the list decides.
    conf.CopyArcTo.clear();
    conf.CycleArcCount = 3;
    for (const char* name : {"20261201.zip", "20261202.zip", "20261222.zip"})
        Put(target + "/" + name, "x", 1);
    DeleteOldArchivesByCount(conf, false);
    // With equal ages and count 3, one of the three goes, and it is the last name in the sorted
    // list.
    EXPECT_EQ(Names(target), (StringList{"20261201.zip", "20261202.zip"}));
}

// Linux names keep their case: a namesake is the archive's name with the extension in lower
// case when it is there (and then its case variants stay), otherwise that name in any case.
TEST_F(ArcCyclesTest, ByCountTakesTheNamesakesFoundWithoutCase) {
    // The quoted part is literal text, so the archives are named "old" plus the day. With count 2
    // only the newest archive stays.
    conf.DTFormat = "'old'd";
    conf.CycleArcCount = 2;
    for (const char* name : {"old1.ZIP", "old1.LOG", "old1.BAK"}) Put(target + "/" + name, "1", 3);
    for (const char* name : {"old2.zip", "old2.log", "OLD2.LOG", "old2.BAK"})
        Put(target + "/" + name, "2", 2);
    for (const char* name : {"old3.zip", "old3.LOG", "OLD3.log"}) Put(target + "/" + name, "3", 1);
    for (const char* name : {"old1.ZIP", "old1.Log", "old2.zip", "old2.bak"})
        Put(copy + "/" + name, "c", 1);
    DeleteOldArchives(conf, false);
    // In the target folder, old2's lower-case ".log" was taken, so "OLD2.LOG" stays. old2 had no
    // lower-case ".bak", so "old2.BAK" went. old3 is the kept archive, so all of its namesakes
    // stay.
    EXPECT_EQ(Names(target), (StringList{"OLD2.LOG", "OLD3.log", "old3.LOG", "old3.zip"}));
    EXPECT_TRUE(Names(copy).empty());
}

// The archive a run updates keeps its place whatever its age or the count: the new version
// takes its name once old archives are gone.
TEST_F(ArcCyclesTest, TheArchiveARunUpdatesIsNoOldArchive) {
    const struct {
        const char* what;
        uint16_t count, age;
        bool newCycle;
    } cases[] = {
        {"by count", 2, 0, false},
        {"by age", 0, 7, false},
        {"new cycle", 2, 0, true},
    };
    conf.CopyArcTo.clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is emptied between cases so that each case starts from the same three files.
        for (const std::string& name : Names(target)) DeleteFile(target + "/" + name);
        // The updated archive is the oldest file in every case, yet it survives. The next oldest
        // goes by count, by age or by the cycle wipe.
        Put(target + "/20261201.zip", "updated", 12);
        Put(target + "/20261202.zip", "old", 11);
        Put(target + "/20261210.zip", "recent", 3);
        conf.CycleArcCount = c.count;
        conf.CycleArchive = c.age;
        DeleteOldArchives(conf, c.newCycle, target + "/20261201.zip");
        EXPECT_TRUE(FileExists(target + "/20261201.zip"));
        EXPECT_FALSE(FileExists(target + "/20261202.zip"));
    }
}

TEST_F(ArcCyclesTest, ByAgeRemovesWhatReachedTheAgeWithItsCopies) {
    conf.CycleArchive = 7;
    conf.CycleArcCount = 0;
    PutSet("20261203", 10);
    // Age is counted in calendar days: 7.4 days back still falls on the day seven days ago, so
    // with a limit of 7 that archive goes.
    PutSet("20261206", 7.4);  // earlier in the day seven days ago: still that day
    PutSet("20261207", 6);
    // Files without the archive extension stay whatever their age, and so does the run's temporary
    // archive.
    Put(target + "/old.txt", "x", 30);
    Put(target + "/~ARC0.TMP", "new", 30);
    DeleteOldArchives(conf, false);

    EXPECT_EQ(Names(target),
              (StringList{"20261207.bak", "20261207.log", "20261207.zip", "old.txt", "~ARC0.TMP"}));
    EXPECT_EQ(Names(copy), (StringList{"20261207.bak", "20261207.log", "20261207.zip"}));
    StringList deleted;
    for (const char* stem : {"20261203", "20261206"}) {
        for (const std::string& folder : {target, copy})
            for (const char* ext : {".zip", ".log", ".bak"})
                deleted.push_back(folder + "/" + stem + ext);
    }
    EXPECT_EQ(window.log, Deleted(deleted));
    // Running DeleteOldArchives leaves conf as CurrentConf.
    EXPECT_EQ(CurrentConf.CycleArchive, 7) << "the run's configuration became current";
}

TEST_F(ArcCyclesTest, ByAgeNamesAMissingCopyWithoutDeletingIt) {
    conf.CycleArchive = 3;
    Put(target + "/20261208.zip", "x", 5);
    DeleteOldArchivesByAge(conf, false);
    // When the copy is missing, the deletion by age logs its "Deleteng" line with nothing after
    // it, unlike the by-count path, which adds an ERROR line.
    EXPECT_EQ(window.log, (StringList{"Deleteng archive <" + target + "/20261208.zip>", "OK...",
                                      "Deleteng archive <" + copy + "/20261208.zip>"}));
}

TEST_F(ArcCyclesTest, NewCycleWipesBothFoldersOnceAndLeavesOtherFiles) {
    SetArcExtension("rar");
    // The cycle is reported because three dated archives reach count 3 and the archive bit is in
    // use.
    conf.DTFormat = "d";
    conf.UseArcAttr = true;
    conf.CycleArcCount = 3;
    for (const char* name : {"1.rar", "2.RAR", "3.rar", "3.bak", "3.LOG"}) {
        Put(target + "/" + name);
        Put(copy + "/" + name);
    }
    for (const char* name : {"4.zip", "keep.txt", ".dot.rar", "~ARC0.TMP", "~LOG0.TMP"})
        Put(target + "/" + name);
    ASSERT_TRUE(ForceDirectories(target + "/5.rar"));
    ASSERT_TRUE(IsNewCycle(conf));
    DeleteOldArchives(conf, true);
    // The wipe takes every file with the archive extension and its ".log" and ".bak" namesakes in
    // any case, in both folders. A dotted name, a folder named like an archive, other extensions
    // and the temporary files stay.
    EXPECT_EQ(Names(target),
              (StringList{".dot.rar", "4.zip", "5.rar", "keep.txt", "~ARC0.TMP", "~LOG0.TMP"}));
    EXPECT_TRUE(Names(copy).empty());
    // A single header line, then the deletions for the target folder and the copy folder in turn,
    // and one "OK..." at the end.
    StringList expected = {"Deleting old archives (begin of new loop)"};
    for (const std::string& folder : {target, copy}) {
        const StringList deleted = Deleted({folder + "/1.rar", folder + "/2.RAR", folder + "/3.rar",
                                            folder + "/3.LOG", folder + "/3.bak"});
        expected.insert(expected.end(), deleted.begin(), deleted.end());
    }
    expected.push_back("OK...");
    EXPECT_EQ(window.log, expected);
}

TEST_F(ArcCyclesTest, NewCycleByAgeWipesOnceWhenAnArchiveIsOld) {
    conf.CycleArchive = 7;
    conf.CopyArcTo.clear();
    // With a limit of 7 days, any archive past that age starts the cycle, and the wipe then
    // removes everything, including the one-day-old archive. The header line appears only once.
    PutSet("20261123", 20, false);
    PutSet("20261203", 10, false);
    PutSet("20261205", 8, false);
    Put(target + "/20261212.zip", "d", 1);
    DeleteOldArchives(conf, true);
    EXPECT_TRUE(Names(target).empty());
    ASSERT_FALSE(window.log.empty());
    EXPECT_EQ(window.log.front(), "Deleting old archives (begin of new loop)");
    EXPECT_EQ(std::count(window.log.begin(), window.log.end(), window.log.front()), 1);
    EXPECT_EQ(window.log.back(), "OK...");

    // Only a ".bak" file is old: no wipe.
    window.log.clear();
    // Only the ".bak" file passes the age limit, and the age test looks at archives alone, so
    // there is no wipe and nothing is logged.
    Put(target + "/20261201.bak", "e", 20);
    Put(target + "/20261212.zip", "e", 1);
    DeleteOldArchives(conf, true);
    EXPECT_EQ(Names(target), (StringList{"20261201.bak", "20261212.zip"}));
    EXPECT_TRUE(window.log.empty());
}

TEST_F(ArcCyclesTest, NewCycleDecision) {
    struct Case {
        const char* what;
        uint16_t count, age;
        bool first, useArcAttr, asDate;
        // Archive i+1 is i days old, so with 3 archives the oldest is 2 days old and reaches an
        // age of 2 but not 3.
        int archives;  // dated 0, 1, 2 ... days ago
        bool expected;
    } cases[] = {
        {"empty folder, first cycle asked", 3, 0, true, false, false, 0, false},
        {"no count and no age", 0, 0, true, true, true, 3, false},
        {"first cycle asked", 5, 0, true, false, false, 1, true},
        {"count reached", 3, 0, false, true, true, 3, true},
        {"count not reached", 3, 0, false, true, true, 2, false},
        {"count reached, fixed names", 3, 0, false, true, false, 3, false},
        {"count reached, no archive bit", 3, 0, false, false, true, 3, false},
        {"age reached", 0, 2, false, true, true, 3, true},
        {"age not reached", 0, 3, false, true, true, 3, false},
        {"age reached, no archive bit", 0, 2, false, false, true, 3, false},
        {"age by days, count not reached", 5, 2, false, true, true, 3, true},
    };
    conf.DTFormat = "d";
    // The fixed name "1" matches the first file the loop creates, so the fixed-name rows still
    // find an archive.
    conf.ArcName = "1";
    for (const auto& c : cases) {
        // Named by the day, or the first one with the fixed name.
        for (const std::string& name : Names(target)) DeleteFile(target + "/" + name);
        for (int i = 0; i < c.archives; ++i)
            Put(target + "/" + std::to_string(i + 1) + ".zip", "x", i);
        conf.CycleArcCount = c.count;
        conf.CycleArchive = c.age;
        conf.FirstCycle = c.first;
        conf.UseArcAttr = c.useArcAttr;
        conf.ArcNameAsDate = c.asDate;
        EXPECT_EQ(IsNewCycle(conf), c.expected) << c.what;
    }
    // Old ".bak" or ".log" files start no cycle by age.
    for (const std::string& name : Names(target)) DeleteFile(target + "/" + name);
    Put(target + "/1.zip");
    Put(target + "/1.bak", "x", 30);
    EXPECT_FALSE(IsNewCycle(conf));
    conf.RemDriveOpt.ToRemovable = true;
    conf.FirstCycle = true;
    // A removable target gives no cycle even when a first cycle is requested.
    EXPECT_FALSE(IsNewCycle(conf)) << "never on removable media";
    EXPECT_TRUE(ProblemsList.empty());
}

TEST_F(ArcCyclesTest, UnlistableTargetIsAProblemAndTheRunGoesOn) {
    // A target that cannot be listed is reported as a problem and sets ErrorFlag. None of the
    // calls throws, and each path (cycle check, by age, by count) reports the same message.
    conf.TargetPath = dir / "missing";
    conf.CycleArchive = 7;
    conf.FirstCycle = true;
    EXPECT_FALSE(IsNewCycle(conf));
    EXPECT_EQ(ProblemsList, StringList{"ERROR: failed to setup the archive directory"});
    EXPECT_TRUE(ErrorFlag);
    ProblemsList.clear();
    DeleteOldArchives(conf, false);
    EXPECT_EQ(ProblemsList, StringList{"ERROR: failed to setup the archive directory"});
    ProblemsList.clear();
    conf.CycleArcCount = 3;
    DeleteOldArchives(conf, false);
    EXPECT_EQ(ProblemsList, StringList{"ERROR: failed to setup the archive directory"});
}

TEST_F(ArcCyclesTest, UnusableExtensionDeletesNothing) {
    // A wildcard extension stops every deletion. Over three calls the problem is reported once,
    // and nothing is logged.
    SetArcExtension("*");
    conf.CycleArcCount = 1;
    conf.FirstCycle = true;
    Put(target + "/a.zip");
    Put(target + "/~ARC0.TMP");
    EXPECT_FALSE(IsNewCycle(conf));
    DeleteOldArchives(conf, true);
    DeleteOldArchives(conf, false);
    EXPECT_EQ(Names(target), (StringList{"a.zip", "~ARC0.TMP"}));
    EXPECT_EQ(ProblemsList,
              StringList{"ERROR: archive extension \"*\" holds a wildcard or a folder separator"});
    EXPECT_TRUE(window.log.empty());
}

TEST_F(ArcCyclesTest, RemovableTargetIsNeverCleanedUp) {
    conf.RemDriveOpt.ToRemovable = true;
    conf.CycleArcCount = 1;
    // With a removable target neither the cycle wipe nor the deletion by age touches the folder.
    Put(target + "/a.zip", "x", 10);
    DeleteOldArchives(conf, true);
    DeleteOldArchivesByAge(conf, false);
    EXPECT_EQ(Names(target), StringList{"a.zip"});
}

}  // namespace
