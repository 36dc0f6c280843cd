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
        CurrentConf = conf;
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
};

TEST_F(ArcCyclesTest, ListingsCompareTheExtensionAsTextWithoutCase) {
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
    ListArchiveFiles(target + "/", list);
    EXPECT_EQ(list, (StringList{target + "/.hidden.rar", target + "/[x].rar", target + "/a.rar",
                                target + "/B.RAR", target + "/d.bak", target + "/e.LOG"}));
    EXPECT_ANY_THROW(ListArchives(dir / "missing", list));
}

// Five dated archives, count 3, no new cycle: three go (with their namesakes and copies),
// two remain, and the run's new archive makes three.
TEST_F(ArcCyclesTest, ByCountRemovesTheOldestDownToOneBelowTheCount) {
    conf.ArcNameAsDate = true;
    conf.CycleArcCount = 3;
    const char* stems[] = {"20261209", "20261210", "20261211", "20261212", "20261213"};
    for (int i = 0; i < 5; ++i) PutSet(stems[i], 4 - i);
    Put(target + "/~ARC0.TMP", "new");
    Put(target + "/other.7z", "other", 30);
    ASSERT_FALSE(IsNewCycle(conf));
    DeleteOldArchives(conf, false);

    EXPECT_EQ(Names(target),
              (StringList{"20261212.bak", "20261212.log", "20261212.zip", "20261213.bak",
                          "20261213.log", "20261213.zip", "other.7z", "~ARC0.TMP"}));
    EXPECT_EQ(Names(copy), (StringList{"20261212.bak", "20261212.log", "20261212.zip",
                                       "20261213.bak", "20261213.log", "20261213.zip"}));
    StringList expected;
    for (int i = 0; i < 3; ++i) {
        for (const std::string& folder : {target, copy}) {
            expected.push_back("Deleteng archive <" + folder + "/" + stems[i] + ".zip>");
            expected.push_back("OK...");
        }
    }
    EXPECT_EQ(window.log, expected);
    EXPECT_EQ(TempLog(), expected);
    EXPECT_TRUE(ProblemsList.empty());
    EXPECT_FALSE(ErrorFlag);
}

TEST_F(ArcCyclesTest, ByCountTakesTheOldestEvenInTheFutureAndReportsAMissingCopy) {
    conf.CycleArcCount = 2;
    conf.CopyArcTo = dir / "emptycopy";
    Put(target + "/a.zip", "a", -5);  // in the future
    Put(target + "/b.zip", "b", -3);
    Put(target + "/c.zip", "c", -9);
    DeleteOldArchivesByCount(conf, false);
    EXPECT_EQ(Names(target), StringList{"c.zip"});
    EXPECT_EQ(window.log, (StringList{"Deleteng archive <" + target + "/b.zip>", "OK...",
                                      "Deleteng archive <" + dir / "emptycopy/b.zip>",
                                      "ERROR: can't delete archive <" + dir / "emptycopy/b.zip>",
                                      "Deleteng archive <" + target + "/a.zip>", "OK...",
                                      "Deleteng archive <" + dir / "emptycopy/a.zip>",
                                      "ERROR: can't delete archive <" + dir / "emptycopy/a.zip>"}));
    EXPECT_TRUE(ProblemsList.empty()) << "log lines only";
    EXPECT_FALSE(ErrorFlag);

    // Among equal times the scan from the end of the list decides.
    conf.CopyArcTo.clear();
    conf.CycleArcCount = 3;
    for (const char* name : {"a.zip", "b.zip", "c.zip"}) Put(target + "/" + name, "x", 1);
    DeleteOldArchivesByCount(conf, false);
    EXPECT_EQ(Names(target), (StringList{"a.zip", "b.zip"}));
}

// Linux names keep their case: a namesake is the name in lower case when it is there (and
// then its case variants stay), otherwise the name in any case.
TEST_F(ArcCyclesTest, ByCountTakesTheNamesakesFoundWithoutCase) {
    conf.CycleArcCount = 2;
    for (const char* name : {"OLD1.ZIP", "OLD1.LOG", "OLD1.BAK"}) Put(target + "/" + name, "1", 3);
    for (const char* name : {"old2.zip", "old2.log", "OLD2.LOG", "old2.BAK"})
        Put(target + "/" + name, "2", 2);
    for (const char* name : {"new.zip", "new.LOG", "NEW.log"}) Put(target + "/" + name, "3", 1);
    for (const char* name : {"OLD1.ZIP", "OLD1.Log", "old2.zip", "old2.bak"})
        Put(copy + "/" + name, "c", 1);
    DeleteOldArchives(conf, false);
    EXPECT_EQ(Names(target), (StringList{"NEW.log", "new.LOG", "new.zip", "OLD2.LOG"}));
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
        for (const std::string& name : Names(target)) DeleteFile(target + "/" + name);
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
    PutSet("ten", 10);
    PutSet("seven", 7.4);  // earlier in the day seven days ago: still that day
    PutSet("six", 6);
    Put(target + "/old.txt", "x", 30);
    Put(target + "/~ARC0.TMP", "new", 30);
    DeleteOldArchives(conf, false);

    EXPECT_EQ(Names(target), (StringList{"old.txt", "six.bak", "six.log", "six.zip", "~ARC0.TMP"}));
    EXPECT_EQ(Names(copy), (StringList{"six.bak", "six.log", "six.zip"}));
    StringList expected;
    for (const char* name :
         {"seven.bak", "seven.log", "seven.zip", "ten.bak", "ten.log", "ten.zip"}) {
        for (const std::string& folder : {target, copy}) {
            expected.push_back("Deleteng archive <" + folder + "/" + name + ">");
            expected.push_back("OK...");
        }
    }
    EXPECT_EQ(window.log, expected);
    EXPECT_EQ(CurrentConf.CycleArchive, 7) << "the run's configuration became current";
}

TEST_F(ArcCyclesTest, ByAgeNamesAMissingCopyWithoutDeletingIt) {
    conf.CycleArchive = 3;
    Put(target + "/old.zip", "x", 5);
    DeleteOldArchivesByAge(conf, false);
    EXPECT_EQ(window.log, (StringList{"Deleteng archive <" + target + "/old.zip>", "OK...",
                                      "Deleteng archive <" + copy + "/old.zip>"}));
}

TEST_F(ArcCyclesTest, NewCycleWipesBothFoldersOnceAndLeavesOtherFiles) {
    SetArcExtension("rar");
    conf.ArcNameAsDate = true;
    conf.UseArcAttr = true;
    conf.CycleArcCount = 3;
    for (const char* name : {"1.rar", "2.RAR", "3.rar", "3.bak", "3.LOG"}) {
        Put(target + "/" + name);
        Put(copy + "/" + name);
    }
    for (const char* name : {"keep.zip", "keep.txt", ".dot.rar", "~ARC0.TMP", "~LOG0.TMP"})
        Put(target + "/" + name);
    ASSERT_TRUE(ForceDirectories(target + "/folder.rar"));
    ASSERT_TRUE(IsNewCycle(conf));
    DeleteOldArchives(conf, true);
    EXPECT_EQ(Names(target), (StringList{".dot.rar", "folder.rar", "keep.txt", "keep.zip",
                                         "~ARC0.TMP", "~LOG0.TMP"}));
    EXPECT_TRUE(Names(copy).empty());
    EXPECT_EQ(window.log, (StringList{"Deleting old archives (begin of new loop)", "OK..."}));
}

TEST_F(ArcCyclesTest, NewCycleByAgeWipesOnceWhenAnArchiveIsOld) {
    conf.CycleArchive = 7;
    conf.CopyArcTo.clear();
    PutSet("a", 20, false);
    PutSet("b", 10, false);
    PutSet("c", 8, false);
    Put(target + "/d.zip", "d", 1);
    DeleteOldArchives(conf, true);
    EXPECT_TRUE(Names(target).empty());
    EXPECT_EQ(window.log, (StringList{"Deleting old archives (begin of new loop)", "OK..."}));

    // Only ".bak" and ".log" files are old: no wipe.
    window.log.clear();
    Put(target + "/e.bak", "e", 20);
    Put(target + "/e.zip", "e", 1);
    DeleteOldArchives(conf, true);
    EXPECT_EQ(Names(target), (StringList{"e.bak", "e.zip"}));
    EXPECT_TRUE(window.log.empty());
}

TEST_F(ArcCyclesTest, NewCycleDecision) {
    struct Case {
        const char* what;
        uint16_t count, age;
        bool first, useArcAttr, asDate;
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
    for (const auto& c : cases) {
        for (const std::string& name : Names(target)) DeleteFile(target + "/" + name);
        for (int i = 0; i < c.archives; ++i) Put(target + "/" + std::to_string(i) + ".zip", "x", i);
        conf.CycleArcCount = c.count;
        conf.CycleArchive = c.age;
        conf.FirstCycle = c.first;
        conf.UseArcAttr = c.useArcAttr;
        conf.ArcNameAsDate = c.asDate;
        EXPECT_EQ(IsNewCycle(conf), c.expected) << c.what;
    }
    // Old ".bak" or ".log" files start no cycle by age.
    for (const std::string& name : Names(target)) DeleteFile(target + "/" + name);
    Put(target + "/a.zip");
    Put(target + "/a.bak", "x", 30);
    EXPECT_FALSE(IsNewCycle(conf));
    conf.RemDriveOpt.ToRemovable = true;
    conf.FirstCycle = true;
    EXPECT_FALSE(IsNewCycle(conf)) << "never on removable media";
    EXPECT_TRUE(ProblemsList.empty());
}

TEST_F(ArcCyclesTest, UnlistableTargetIsAProblemAndTheRunGoesOn) {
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
    Put(target + "/a.zip", "x", 10);
    DeleteOldArchives(conf, true);
    DeleteOldArchivesByAge(conf, false);
    EXPECT_EQ(Names(target), StringList{"a.zip"});
}

}  // namespace
