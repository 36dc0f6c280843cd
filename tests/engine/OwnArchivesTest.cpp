// Whole runs beside files that no run of the configuration made: another configuration's
// archives and logs, and a person's own files with the same extensions. Each survives every
// removal, rename and replacement of a run, while the configuration's own old archives are
// still removed by count, by age and at a new cycle, with their namesakes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <tuple>
#include <vector>

#include "engine/ConfigFiles.h"
#include "engine/ConfigRun.h"
#include "engine/EngineState.h"
#include "engine/RunLevels.h"
#include "platform/ArchiveOwner.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "tests/engine/ArchiveFolderFixture.h"
#include "tests/support/CaseBlindFolder.h"
#include "tests/support/NoAttributesFolder.h"
#include "tests/support/OutsideTools.h"

namespace stowlark {
namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;
using testing::HaveTool;
using testing::RunTool;
using testing::ShellQuoted;

class OwnArchivesTest : public testing::ArchiveFolderTest {
protected:
    void SetUp() override {
        ArchiveFolderTest::SetUp();
        ResetRunLevels();
        group = dir / "Aliases/Daily";
        ASSERT_TRUE(ForceDirectories(group));
        ASSERT_TRUE(WriteGroupFile(group, TGroupFile{}));
        src = dir / "src";
        ASSERT_TRUE(ForceDirectories(src));
        Put(src + "/letter.txt", "Dear reader");
        Put(src + "/notes.txt", "Things to do");
    }
    void TearDown() override {
        ConfErrorsList.clear();
        RunResults.clear();
        ArchiveFolderTest::TearDown();
    }

    // A configuration of the group "Daily" (or of the group folder given) that backs up the
    // source folder into the target folder, with its run log beside the archive.
    std::string Config(const std::string& name, const Keys& keys, const std::string& in = {}) {
        const std::string path = (in.empty() ? group : in) + "/" + name;
        EXPECT_TRUE(WriteDefaultConfiguration(path));
        IniFile ini(path);
        ini.writeString("Parameters", "TargetPath", target);
        ini.writeBool("Parameters", "LocalLog", true);
        for (const auto& [key, value] : keys) ini.writeString("Parameters", key, value);
        EXPECT_TRUE(ini.flush());
        EXPECT_TRUE(
            WriteNumberedStrings(path, IncludeFilesSection, IncludeFilesPrefix, {src + "/*"}));
        return path;
    }
    // Runs the configuration on the given day of December 2026; the level it ended with.
    int64_t RunOn(int day, const std::string& cfg) {
        window.clock.time = EncodeDateTime(2026, 12, day, 14, 5, 0);
        window.events.clear();
        window.runResults.clear();
        EXPECT_TRUE(RunConf(cfg));
        const PluginEventData* end = window.Event(cmdAfterBackup);
        return end ? end->Value : -1;
    }
    int64_t Run(const std::string& cfg) { return RunOn(13, cfg); }
    // Whether the last run began a new cycle.
    bool NewCycle() const {
        const PluginEventData* before = window.Event(cmdBeforeBackup);
        return before && before->Flag;
    }
    // The last run's problems, as its run result lists them.
    StringList Problems() const {
        if (window.runResults.empty()) return {};
        const StringList& block = window.runResults.back().lines;
        const auto at = std::find(block.begin(), block.end(), "PROBLEMS:");
        return at == block.end() ? StringList{} : StringList(at + 1, block.end());
    }
    // A person's files, each holding its own path, dated days ago.
    std::map<std::string, std::string> Foreign(std::initializer_list<std::string> paths,
                                               double daysAgo = 30) {
        std::map<std::string, std::string> files;
        for (const std::string& path : paths) {
            Put(path, "kept: " + path, daysAgo);
            files[path] = "kept: " + path;
        }
        return files;
    }
    void ExpectKept(const std::map<std::string, std::string>& files) {
        for (const auto& [path, content] : files) EXPECT_EQ(Content(path), content) << path;
    }
    // Sets a file's modification time to days before the clock.
    void Age(const std::string& path, double daysAgo) {
        const TDateTime when = window.clock.now() - daysAgo;
        const struct timespec times[2] = {{DateTimeToUnix(when), 0}, {DateTimeToUnix(when), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }
    static void ExpectValidArchive(const std::string& zip) {
        ASSERT_TRUE(FileExists(zip)) << zip;
        if (HaveTool("unzip")) {
            EXPECT_EQ(RunTool("unzip -t " + ShellQuoted(zip)).status, 0) << zip;
        }
        if (HaveTool("python3")) {
            const std::string check =
                "python3 -c 'import sys, zipfile; "
                "assert zipfile.ZipFile(sys.argv[1]).testzip() is None' ";
            EXPECT_EQ(RunTool(check + ShellQuoted(zip)).status, 0) << zip;
        }
    }
    bool Logged(const std::string& line) const {
        return std::find(window.log.begin(), window.log.end(), line) != window.log.end();
    }
    // The temporary files a run may leave.
    static StringList Leftovers(const std::string& folder) {
        StringList found;
        for (const std::string& name : Names(folder))
            if (name.starts_with("~ARC") || name.starts_with("~LOG")) found.push_back(name);
        return found;
    }
    // Files' bytes and inodes, to tell after a run that each is the same file, unchanged.
    using Snapshot = std::map<std::string, std::pair<std::string, ino_t>>;
    static Snapshot Take(const StringList& paths) {
        Snapshot files;
        for (const std::string& path : paths) files[path] = {Content(path), Inode(path)};
        return files;
    }
    static void ExpectSame(const Snapshot& files) {
        for (const auto& [path, was] : files) {
            EXPECT_EQ(Content(path), was.first) << path;
            EXPECT_EQ(Inode(path), was.second) << path;
        }
    }
    static ino_t Inode(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // Whether the name holds a symbolic link to the path.
    static bool LinksTo(const std::string& link, const std::string& to) {
        std::error_code error;
        return std::filesystem::is_symlink(link, error) &&
               std::filesystem::read_symlink(link, error).string() == to;
    }
    // Empties a folder, keeping the folder.
    static void Clear(const std::string& folder) {
        for (const std::string& name : Names(folder))
            std::filesystem::remove_all(folder + "/" + name);
    }
    // Whether the test folder's file system keeps owner records.
    bool RecordsKept() {
        Put(dir / "probe");
        return WriteArchiveOwner(dir / "probe", {"x", "y"});
    }

    std::string group, src;
};

// Removal by count with a fixed name, in a folder that another configuration and a person
// use too.
TEST_F(OwnArchivesTest, RemovalByCountLeavesAnotherConfigurationsAndAPersonsArchives) {
    const std::string other = Config("other.cfg", {{"ArcName", "other.zip"}});
    ASSERT_EQ(Run(other), 0);
    ExpectValidArchive(target + "/other.zip");
    std::map<std::string, std::string> kept = {
        {target + "/other.zip", Content(target + "/other.zip")},
        {target + "/other.log", Content(target + "/other.log")}};
    kept.merge(Foreign({target + "/Tax 2020.ZIP", target + "/mine.bak.zip"}));

    const std::string mine = Config("mine.cfg", {{"ArcName", "mine.zip"}, {"CycleArcCount", "2"}});
    for (int run = 0; run < 3; ++run) EXPECT_EQ(Run(mine), 0) << JoinLines(Problems(), "\n");
    EXPECT_TRUE(Logged("Deleteng archive <" + target + "/mine.zip>")) << "the previous archive";
    ExpectKept(kept);
    ExpectValidArchive(target + "/mine.zip");
    EXPECT_EQ(Leftovers(target), StringList{});
}

// A new cycle, asked for once or begun by the count, removes the configuration's own
// archives with their logs in both folders, and nothing else.
TEST_F(OwnArchivesTest, ANewCycleRemovesOnlyTheConfigurationsOwnArchives) {
    const std::string other = Config("other.cfg", {{"ArcName", "other.zip"}, {"CopyArcTo", copy}});
    ASSERT_EQ(Run(other), 0);
    std::map<std::string, std::string> kept;
    for (const char* name : {"/other.zip", "/other.log"})
        for (const std::string& folder : {target, copy})
            kept[folder + name] = Content(folder + name);
    kept.merge(Foreign({target + "/photos.zip", target + "/thesis.bak", copy + "/server.log"}));
    // Archives of this configuration from before owners were recorded, known by their names.
    for (const std::string& folder : {target, copy})
        for (const char* name : {"/20261201.zip", "/20261201.log", "/20261202.zip"})
            Put(folder + name, "own", 12);

    const std::string mine = Config("mine.cfg", {{"ArcNameAsDate", "1"},
                                                 {"DTFormat", "yyyymmdd"},
                                                 {"CopyArcTo", copy},
                                                 {"CycleArcCount", "3"},
                                                 {"FirstCycle", "1"}});
    EXPECT_EQ(Run(mine), 0) << JoinLines(Problems(), "\n");
    EXPECT_TRUE(NewCycle());
    ExpectKept(kept);
    for (const std::string& folder : {target, copy}) {
        for (const char* name : {"/20261201.zip", "/20261201.log", "/20261202.zip"})
            EXPECT_FALSE(FileExists(folder + name)) << folder + name;
        ExpectValidArchive(folder + "/20261213.zip");
    }

    // A cycle by count with the archive attribute counts only the configuration's archives:
    // three foreign ones begin none.
    for (const std::string& name : Names(target)) DeleteFile(target + "/" + name);
    kept = Foreign({target + "/a.zip", target + "/b.zip", target + "/photos.zip"});
    const std::string dated = Config("dated.cfg", {{"ArcNameAsDate", "1"},
                                                   {"DTFormat", "yyyymmdd"},
                                                   {"UseArcAttr", "1"},
                                                   {"CycleArcCount", "3"}});
    EXPECT_EQ(Run(dated), 0) << JoinLines(Problems(), "\n");
    EXPECT_FALSE(NewCycle());
    ExpectKept(kept);
}

// Removal by age in the folder that is being backed up: the person's old files there stay,
// and so do files of their names in the copy folder; the configuration's own old archive
// goes with its log and its copy.
TEST_F(OwnArchivesTest, RemovalByAgeInTheBackedUpFolderLeavesThePersonsFiles) {
    std::map<std::string, std::string> kept = Foreign(
        {src + "/audit.log", src + "/photos-2019.zip", src + "/novel.bak", src + "/20261301.zip"});
    kept.merge(Foreign({copy + "/photos-2019.zip", copy + "/novel.bak"}, 0));
    for (const std::string& name : {src + "/20261120.zip", src + "/20261120.log",
                                    copy + "/20261120.zip", copy + "/20261120.log"})
        Put(name, "own", 23);
    const std::string cfg = Config("docs.cfg", {{"TargetPath", src},
                                                {"ArcNameAsDate", "1"},
                                                {"DTFormat", "yyyymmdd"},
                                                {"CopyArcTo", copy},
                                                {"CycleArchive", "7"}});
    EXPECT_EQ(Run(cfg), 0) << JoinLines(Problems(), "\n");
    ExpectKept(kept);
    for (const std::string& name : {src + "/20261120.zip", src + "/20261120.log",
                                    copy + "/20261120.zip", copy + "/20261120.log"})
        EXPECT_FALSE(FileExists(name)) << name;
    ExpectValidArchive(src + "/20261213.zip");
    EXPECT_TRUE(Logged("Deleteng archive <" + src + "/20261120.log>")) << "every file removed";
}

// A copy folder that is the target folder, by its path, through a link, or in another case on
// an exFAT disk mounted through FUSE (which numbers a folder by the name it was looked up by),
// gets no copy and no ".bak" handling: the previous archive stays as the ".bak" file.
TEST_F(OwnArchivesTest, ACopyFolderThatIsTheTargetFolderKeepsThePreviousArchive) {
    ASSERT_EQ(::symlink(target.c_str(), (dir / "link").c_str()), 0);
    const testing::CaseBlindFolder exfat(dir.path());
    std::vector<std::pair<std::string, std::string>> folders = {
        {target, target}, {target, target + "/"}, {target, dir / "link"}};
    if (!exfat.path().empty()) {
        ASSERT_TRUE(ForceDirectories(exfat.path() + "/Backup"));
        folders.emplace_back(exfat.path() + "/Backup", exfat.path() + "/BACKUP");
    }
    for (const auto& [targetFolder, copyFolder] : folders) {
        SCOPED_TRACE(copyFolder);
        for (const std::string& name : Names(targetFolder)) DeleteFile(targetFolder + "/" + name);
        Put(src + "/letter.txt", "Dear reader");
        const std::string cfg =
            Config("docs.cfg",
                   {{"TargetPath", targetFolder}, {"ArchiveMode", "0"}, {"CopyArcTo", copyFolder}});
        const std::string warning =
            "WARNING: copy folder <" + copyFolder + "> is the target folder: no copy is made";
        EXPECT_EQ(Run(cfg), 1);
        EXPECT_EQ(Problems(), StringList{warning});
        const std::string first = Content(targetFolder + "/DATA_BCK.zip");
        Put(src + "/letter.txt", "Dear reader, again");
        EXPECT_EQ(Run(cfg), 1);
        EXPECT_EQ(Content(targetFolder + "/DATA_BCK.bak"), first) << "the first run's archive";
        ExpectValidArchive(targetFolder + "/DATA_BCK.zip");
        EXPECT_NE(Content(targetFolder + "/DATA_BCK.zip"), first);
        EXPECT_EQ(Leftovers(targetFolder), StringList{});
    }
}

// Two configurations whose names end the same in one folder: the second run stops before it
// writes, and the first one's archive stays as it was.
TEST_F(OwnArchivesTest, ARunDoesNotReplaceAnArchiveAnotherConfigurationMade) {
    if (!RecordsKept()) GTEST_SKIP() << "no user extended attributes here";
    const struct {
        const char* what;
        Keys first, second;
        const char* archive;
    } cases[] = {
        {"fixed names",
         {{"ArcName", "projects.home"}},
         {{"ArcName", "projects.work"}},
         "projects.zip"},
        {"date names",
         {{"ArcNameAsDate", "1"}, {"DTFormat", "yyyymmdd"}},
         {{"ArcNameAsDate", "1"}, {"DTFormat", "yyyymmdd"}, {"CopyArcTo", copy}},
         "20261213.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : Names(target)) DeleteFile(target + "/" + name);
        const std::string home = Config("home.cfg", c.first);
        const std::string work = Config("work.cfg", c.second);
        ASSERT_EQ(Run(home), 0);
        const std::string archive = target + "/" + c.archive;
        const std::string made = Content(archive);
        const std::string log = Content(ChangeFileExt(archive, ".log"));

        EXPECT_EQ(Run(work), 2);
        EXPECT_EQ(Problems(), StringList{"ERROR: archive <" + archive +
                                         "> belongs to configuration <Daily/home.cfg>"});
        EXPECT_EQ(Content(archive), made);
        EXPECT_EQ(Content(ChangeFileExt(archive, ".log")), log);
        EXPECT_EQ(Leftovers(target), StringList{});
        EXPECT_EQ(IniFile(work).readString("Parameters", "Last", ""), "01.01.1980");
        // The configuration that made it goes on as before.
        EXPECT_EQ(Run(home), 0);
    }
}

// A count that a hand-edited file holds beyond the editor's range stops the run: it is never
// read as another number.
TEST_F(OwnArchivesTest, ACountOutsideTheRangeRemovesNothing) {
    std::map<std::string, std::string> kept;
    for (const char* name : {"/20261210.zip", "/20261211.zip", "/20261212.zip"})
        kept.merge(Foreign({target + name}, 3));
    const std::string cfg = Config(
        "docs.cfg", {{"ArcNameAsDate", "1"}, {"DTFormat", "yyyymmdd"}, {"CycleArcCount", "65537"}});
    EXPECT_EQ(Run(cfg), 2);
    EXPECT_EQ(Problems(), StringList{"ERROR: CycleArcCount=65537 isn't in the range 0 - 1000"});
    ExpectKept(kept);
    EXPECT_FALSE(FileExists(target + "/20261213.zip"));
}

// The ".log" and ".bak" files that differ from an old archive's name only in case go with
// it, unless they are the namesakes of another archive that stays.
TEST_F(OwnArchivesTest, ANamesakeOfAnArchiveThatStaysStays) {
    std::map<std::string, std::string> kept =
        Foreign({target + "/REPORT1.zip", target + "/REPORT1.log", target + "/report1.BAK"});
    for (const char* name : {"/Report1.zip", "/Report2.zip", "/REPORT2.LOG"})
        Put(target + name, "own", 10);
    const std::string cfg = Config(
        "docs.cfg", {{"ArcNameAsDate", "1"}, {"DTFormat", "'Report'd"}, {"CycleArcCount", "1"}});
    EXPECT_EQ(Run(cfg), 0) << JoinLines(Problems(), "\n");
    ExpectKept(kept);
    for (const char* name : {"/Report1.zip", "/Report2.zip", "/REPORT2.LOG"})
        EXPECT_FALSE(FileExists(target + name)) << name;
    ExpectValidArchive(target + "/Report13.zip");
}

// An archive's name that leads out of the target folder is a configuration error: the
// person's file of that name in the folder above stays.
TEST_F(OwnArchivesTest, AnArchiveNameThatLeadsOutOfTheTargetFolderWritesNothing) {
    const std::string inner = target + "/inner";
    ASSERT_TRUE(ForceDirectories(inner));
    const std::map<std::string, std::string> kept =
        Foreign({target + "/notes.zip", target + "/notes.bak", target + "/notes.log",
                 target + "/20261213.zip"});
    const struct {
        Keys keys;
        const char* problem;
    } cases[] = {
        {{{"ArcName", "../notes.zip"}, {"ArchiveMode", "0"}},
         "ERROR: archive's name <../notes.zip> isn't a file name in the target folder"},
        {{{"ArcNameAsDate", "1"}, {"DTFormat", "'../'yyyymmdd"}},
         "ERROR: date pattern <'../'yyyymmdd> doesn't give a file name in the target folder"},
    };
    for (const auto& c : cases) {
        const std::string cfg = Config("docs.cfg", c.keys);
        IniFile ini(cfg);
        ini.writeString("Parameters", "TargetPath", inner);
        ASSERT_TRUE(ini.flush());
        EXPECT_EQ(Run(cfg), 2);
        EXPECT_EQ(Problems(), StringList{c.problem});
        ExpectKept(kept);
        EXPECT_EQ(Names(inner), StringList{});
    }
}

// A run never makes a link, a folder or a pipe: one named like an old archive, its log or
// its copy is nobody's archive, and the file a link points to stays as it is.
TEST_F(OwnArchivesTest, LinksAndOtherKindsOfFilesNamedLikeArchivesStay) {
    const std::string outside = dir / "outside";
    ASSERT_TRUE(ForceDirectories(outside));
    const std::map<std::string, std::string> kept = Foreign({outside + "/precious.zip"});
    const auto link = [](const std::string& to, const std::string& name) {
        ASSERT_EQ(::symlink(to.c_str(), name.c_str()), 0) << name;
    };
    link(outside + "/precious.zip", target + "/20261201.zip");
    link(outside, target + "/20261202.zip");
    ASSERT_EQ(::mkfifo((target + "/20261203.zip").c_str(), 0644), 0);
    ASSERT_TRUE(ForceDirectories(target + "/20261204.zip"));
    // The configuration's own old archive, whose log and copy are links.
    Put(target + "/20261205.zip", "own", 8);
    link(outside + "/precious.zip", target + "/20261205.log");
    link(outside + "/precious.zip", copy + "/20261205.zip");
    const StringList others = {"20261201.zip", "20261202.zip", "20261203.zip", "20261204.zip",
                               "20261205.log"};

    const std::string cfg = Config("docs.cfg", {{"ArcNameAsDate", "1"},
                                                {"DTFormat", "yyyymmdd"},
                                                {"CopyArcTo", copy},
                                                {"CycleArcCount", "1"}});
    EXPECT_EQ(Run(cfg), 0) << JoinLines(Problems(), "\n");
    EXPECT_FALSE(FileExists(target + "/20261205.zip"));
    for (const std::string& name : others) EXPECT_TRUE(NameTaken(target + "/" + name)) << name;
    EXPECT_TRUE(NameTaken(copy + "/20261205.zip"));
    ExpectKept(kept);
    ExpectValidArchive(target + "/20261213.zip");
}

// A configuration file copied by hand carries the identity along. The copy does not replace
// or remove the archives the original made, nor the original the copy's; each still removes
// its own old archives.
TEST_F(OwnArchivesTest, AConfigurationCopiedByHandKeepsToItsOwnArchives) {
    if (!RecordsKept()) GTEST_SKIP() << "no user extended attributes here";
    const Keys dated = {{"ArcNameAsDate", "1"}, {"DTFormat", "yyyymmdd"}, {"CycleArcCount", "2"}};
    const std::string home = Config("home.cfg", dated);
    ASSERT_EQ(RunOn(1, home), 0);
    const std::string copied = group + "/copied.cfg";
    std::filesystem::copy_file(home, copied);
    const std::string first = target + "/20261201.zip";
    const std::map<std::string, std::string> kept = {{first, Content(first)}};

    EXPECT_EQ(RunOn(1, copied), 2);
    EXPECT_EQ(Problems(), StringList{"ERROR: archive <" + first +
                                     "> belongs to configuration <Daily/home.cfg>"});
    for (int day = 2; day <= 4; ++day) EXPECT_EQ(RunOn(day, copied), 0) << day;
    ExpectKept(kept);
    EXPECT_EQ(Names(target), (StringList{"20261201.log", "20261201.zip", "20261203.log",
                                         "20261203.zip", "20261204.log", "20261204.zip"}));
    EXPECT_EQ(RunOn(5, home), 0);
    EXPECT_EQ(Names(target),
              (StringList{"20261201.log", "20261201.zip", "20261203.log", "20261203.zip",
                          "20261204.log", "20261204.zip", "20261205.log", "20261205.zip"}));
}

// Two program folders (two computers backing up to one share, or two installs on one) each
// hold a configuration "G/a.cfg" of its own identity, with the same naming and one target
// folder. Neither replaces nor removes what the other made: a fixed name stops the second
// run before it writes, and removal by count passes over the other one's dated archives.
TEST_F(OwnArchivesTest, TwoProgramFoldersWithOneConfigurationNameKeepTheirArchivesApart) {
    if (!RecordsKept()) GTEST_SKIP() << "no user extended attributes here";
    const auto program = [&](const std::string& name, const Keys& keys) {
        const std::string folder = dir / (name + "/Aliases/G");
        EXPECT_TRUE(ForceDirectories(folder));
        EXPECT_TRUE(WriteGroupFile(folder, TGroupFile{}));
        return Config("a.cfg", keys, folder);
    };
    const Keys fixed = {{"ArcName", "Docs"}};
    const Keys dated = {{"ArcNameAsDate", "1"}, {"DTFormat", "yyyymmdd"}, {"CycleArcCount", "1"}};
    Put(target + "/Tax 2020.zip", "a person's");
    const Snapshot person = Take({target + "/Tax 2020.zip"});

    const std::string first = program("first", fixed), second = program("second", fixed);
    ASSERT_EQ(Run(first), 0);
    const Snapshot made = Take({target + "/Docs.zip", target + "/Docs.log"});
    EXPECT_EQ(Run(second), 2);
    EXPECT_EQ(Problems(), StringList{"ERROR: archive <" + target +
                                     "/Docs.zip> belongs to configuration <G/a.cfg>"});
    ExpectSame(made);

    const std::string firstDated = program("first", dated), secondDated = program("second", dated);
    ASSERT_EQ(RunOn(1, firstDated), 0);
    const Snapshot dayOne = Take({target + "/20261201.zip", target + "/20261201.log"});
    EXPECT_EQ(RunOn(2, secondDated), 0) << JoinLines(Problems(), "\n");
    EXPECT_EQ(RunOn(3, secondDated), 0) << JoinLines(Problems(), "\n");
    ExpectSame(dayOne);
    EXPECT_FALSE(FileExists(target + "/20261202.zip")) << "the second one's own old archive";
    EXPECT_TRUE(FileExists(target + "/20261203.zip"));
    ExpectSame(made);
    ExpectSame(person);
}

// A configuration whose identity was lost (the key removed by hand) no longer knows the
// archives it made before: it leaves them in place, and a fixed name stops the run. A new
// configuration that took the name of one moved to another group does not replace the
// moved one's archive either.
TEST_F(OwnArchivesTest, AConfigurationThatLostItsIdentityLeavesItsOlderArchives) {
    if (!RecordsKept()) GTEST_SKIP() << "no user extended attributes here";
    const auto forget = [](const std::string& cfg) {
        IniFile ini(cfg);
        ini.deleteKey("Parameters", "ConfigId");
        ASSERT_TRUE(ini.flush());
    };
    const std::string cfg = Config("docs.cfg", {});
    ASSERT_EQ(Run(cfg), 0);
    const std::string archive = target + "/DATA_BCK.zip";
    const Snapshot made = Take({archive, target + "/DATA_BCK.log"});
    forget(cfg);
    Put(src + "/letter.txt", "Dear reader, again");
    EXPECT_EQ(Run(cfg), 2);
    EXPECT_EQ(Problems(), StringList{"ERROR: archive <" + archive +
                                     "> belongs to configuration <Daily/docs.cfg>"});
    ExpectSame(made);

    const std::string dated = Config(
        "dated.cfg", {{"ArcNameAsDate", "1"}, {"DTFormat", "yyyymmdd"}, {"CycleArcCount", "1"}});
    ASSERT_EQ(RunOn(1, dated), 0);
    const Snapshot dayOne = Take({target + "/20261201.zip", target + "/20261201.log"});
    forget(dated);
    EXPECT_EQ(RunOn(2, dated), 0) << JoinLines(Problems(), "\n");
    ExpectSame(dayOne);
    EXPECT_TRUE(FileExists(target + "/20261202.zip"));

    const std::string weekly = dir / "Aliases/Weekly";
    ASSERT_TRUE(ForceDirectories(weekly));
    ASSERT_TRUE(WriteGroupFile(weekly, TGroupFile{}));
    ASSERT_TRUE(RenameFile(cfg, weekly + "/docs.cfg"));
    // The moved configuration takes its archive back under its identity.
    IniFile moved(weekly + "/docs.cfg");
    moved.writeString("Parameters", "ConfigId", ReadArchiveOwner(archive)->id);
    ASSERT_TRUE(moved.flush());
    const std::string fresh = Config("docs.cfg", {});
    EXPECT_EQ(Run(fresh), 2);
    EXPECT_EQ(Problems(), StringList{"ERROR: archive <" + archive +
                                     "> belongs to configuration <Daily/docs.cfg>"});
    ExpectSame(made);
    EXPECT_EQ(Run(weekly + "/docs.cfg"), 0) << "the moved configuration goes on";
}

// On a disk without user extended attributes (vfat, exFAT) the records are kept beside the
// archives: two configurations of one date naming keep their archives and copies apart, a
// cycle by count removes only its own, and a ".bak" file stays its configuration's.
TEST_F(OwnArchivesTest, OnADiskWithoutAttributesConfigurationsKeepTheirArchivesApart) {
    const testing::NoAttributesFolder fat(dir / "fat");
    if (fat.path().empty()) GTEST_SKIP() << "no file system without attributes can be mounted";
    const std::string disk = fat.path() + "/target", copies = fat.path() + "/copy";
    const auto onDisk = [&](Keys keys) {
        keys.insert(keys.begin(), {{"TargetPath", disk}, {"CopyArcTo", copies}});
        return keys;
    };
    const Keys dated = {{"ArcNameAsDate", "1"}, {"DTFormat", "yyyymmdd"}};
    const std::string home = Config("home.cfg", onDisk(dated));
    Keys counted = dated;
    counted.emplace_back("CycleArcCount", "2");
    const std::string work = Config("work.cfg", onDisk(counted));
    const std::string fixed = Config("fixed.cfg", onDisk({{"ArchiveMode", "0"}}));
    ASSERT_EQ(RunOn(13, home), 0);
    std::map<std::string, std::string> kept;
    for (const std::string& folder : {disk, copies})
        for (const char* name : {"/20261213.zip", "/20261213.log"})
            kept[folder + name] = Content(folder + name);

    EXPECT_EQ(RunOn(13, work), 2);
    EXPECT_EQ(Problems(), StringList{"ERROR: archive <" + disk +
                                     "/20261213.zip> belongs to configuration <Daily/home.cfg>"});
    for (int day = 14; day <= 16; ++day) EXPECT_EQ(RunOn(day, work), 0) << day;
    EXPECT_EQ(RunOn(16, fixed), 0);
    EXPECT_EQ(RunOn(17, fixed), 0);
    ExpectKept(kept);
    for (const std::string& folder : {disk, copies}) {
        EXPECT_FALSE(FileExists(folder + "/20261214.zip")) << folder;
        for (const char* name : {"/20261215.zip", "/20261216.zip", "/DATA_BCK.bak"})
            EXPECT_TRUE(FileExists(folder + name)) << folder + name;
    }
    // The fixed name's ".bak" files are that configuration's.
    for (const std::string& folder : {disk, copies})
        EXPECT_EQ(ReadArchiveOwner(folder + "/DATA_BCK.bak")->name, "Daily/fixed.cfg") << folder;
}

// Three runs of a date-named configuration with a cycle of two archives, between runs of
// another configuration with the same date pattern into the same folders: the third run
// begins a new cycle and removes the first two runs' archives, logs and copies, and not one
// file of the other configuration, whose names fit the pattern just as well.
TEST_F(OwnArchivesTest, ACycleOfThreeRunsRemovesOnlyItsOwnDatedArchives) {
    if (!RecordsKept()) GTEST_SKIP() << "no user extended attributes here";
    const Keys dated = {{"ArcNameAsDate", "1"}, {"DTFormat", "yyyymmdd"}, {"CopyArcTo", copy}};
    const std::string other = Config("other.cfg", dated);
    const std::string mine = Config("mine.cfg", dated);
    IniFile ini(mine);
    ini.writeBool("Parameters", "UseArcAttr", true);
    ini.writeInteger("Parameters", "CycleArcCount", 2);
    ASSERT_TRUE(ini.flush());

    StringList theirs, ours;
    bool cycles[3] = {};
    for (int run = 0; run < 3; ++run) {
        for (const auto& [cfg, day, names] :
             {std::tuple{other, 1 + 2 * run, &theirs}, std::tuple{mine, 2 + 2 * run, &ours}}) {
            const std::string stem =
                "/202612" + std::string(day < 10 ? "0" : "") + std::to_string(day);
            ASSERT_EQ(RunOn(day, cfg), 0) << JoinLines(Problems(), "\n");
            if (cfg == mine) cycles[run] = NewCycle();
            for (const std::string& folder : {target, copy}) {
                for (const char* ext : {".zip", ".log"}) {
                    names->push_back(folder + stem + ext);
                    Age(folder + stem + ext, 0);
                }
            }
            Put(src + "/day.txt", "day " + std::to_string(day));  // something new to pack
        }
    }
    EXPECT_FALSE(cycles[0]);
    EXPECT_FALSE(cycles[1]);
    EXPECT_TRUE(cycles[2]);
    for (const std::string& file : theirs) EXPECT_TRUE(FileExists(file)) << file;
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(FileExists(ours[i]), i >= 8) << ours[i];  // the third run's four files stay
    EXPECT_EQ(Leftovers(target), StringList{});
}

// A disk that takes names differing in case for one file (FAT, exFAT) keeps its records in
// the list beside the archives: "DOCS.zip" of one configuration is "Docs.zip" of another, and
// the other's run stops before it writes. On a disk without attributes that tells case, a
// second name of the file (a hard link) stands in for the other case; an exFAT disk mounted
// through FUSE is case-blind itself, and numbers a file by the name it was looked up by, so
// there the bytes tell that each file stayed.
TEST_F(OwnArchivesTest, OnACaseBlindDiskANameInAnotherCaseIsTheOtherConfigurationsArchive) {
    const testing::NoAttributesFolder fat(dir / "fat");
    const testing::CaseBlindFolder exfat(dir.path());
    if (fat.path().empty() && exfat.path().empty())
        GTEST_SKIP() << "no file system without attributes can be mounted";
    for (const std::string& disk : {fat.path(), exfat.path()}) {
        if (disk.empty()) continue;
        SCOPED_TRACE(disk);
        const std::string home = Config("home.cfg", {{"TargetPath", disk}, {"ArcName", "DOCS"}});
        const std::string work = Config("work.cfg", {{"TargetPath", disk}, {"ArcName", "Docs"}});
        ASSERT_EQ(Run(home), 0);
        Put(disk + "/notes.txt", "a person's");
        const bool linked = disk == fat.path();
        if (linked) {
            for (const char* ext : {".zip", ".log"})
                ASSERT_EQ(::link((disk + "/DOCS" + ext).c_str(), (disk + "/Docs" + ext).c_str()),
                          0);
        }
        const StringList files = {disk + "/DOCS.zip", disk + "/Docs.zip", disk + "/DOCS.log",
                                  disk + "/notes.txt", disk + "/" + kOwnerListName};
        std::map<std::string, std::string> kept;
        for (const std::string& file : files) kept[file] = Content(file);
        const Snapshot same = linked ? Take(files) : Snapshot{};

        EXPECT_EQ(Run(work), 2);
        EXPECT_EQ(Problems(), StringList{"ERROR: archive <" + disk +
                                         "/Docs.zip> belongs to configuration <Daily/home.cfg>"});
        ExpectKept(kept);
        ExpectSame(same);
        EXPECT_EQ(Run(home), 0) << "the configuration that made it goes on";
    }
}

// An owner list that is there but cannot be read as a regular file (a link, even to a
// faithful copy; a folder; a FIFO) tells no record: nothing without one is removed or
// replaced in its folder, a warning names the list, and no record is written through it.
TEST_F(OwnArchivesTest, AnOwnerListThatCannotBeReadKeepsEveryFileWithoutARecord) {
    const testing::NoAttributesFolder fat(dir / "fat");
    if (fat.path().empty()) GTEST_SKIP() << "no file system without attributes can be mounted";
    const std::string disk = fat.path(), list = disk + "/" + kOwnerListName;
    const std::string faithful = dir / "faithful";
    const std::string home = Config("home.cfg", {{"TargetPath", disk}});
    const std::string work = Config("work.cfg", {{"TargetPath", disk}});
    const Keys dated = {{"TargetPath", disk}, {"ArcNameAsDate", "1"}, {"DTFormat", "yyyymmdd"}};
    const std::string first = Config("first.cfg", dated);
    Keys counted = dated;
    counted.emplace_back("CycleArcCount", "1");
    const std::string second = Config("second.cfg", counted);
    const std::pair<const char*, std::function<void()>> kinds[] = {
        {"a link to a faithful copy",
         [&] {
             std::filesystem::copy_file(list, faithful);
             ASSERT_TRUE(DeleteFile(list));
             ASSERT_EQ(::symlink(faithful.c_str(), list.c_str()), 0);
         }},
        {"a folder", [&] { ASSERT_TRUE(DeleteFile(list) && ForceDirectories(list)); }},
        {"a FIFO", [&] { ASSERT_TRUE(DeleteFile(list) && ::mkfifo(list.c_str(), 0644) == 0); }},
    };
    for (const auto& [kind, breakList] : kinds) {
        SCOPED_TRACE(kind);
        Clear(disk);
        DeleteFile(faithful);
        ASSERT_EQ(RunOn(1, home), 0);
        ASSERT_EQ(RunOn(1, first), 0);
        Put(disk + "/notes.txt", "a person's");
        breakList();
        const Snapshot kept =
            Take({disk + "/DATA_BCK.zip", disk + "/DATA_BCK.log", disk + "/20261201.zip",
                  disk + "/20261201.log", disk + "/notes.txt"});
        const std::string faithfulBytes = Content(faithful);
        const std::string warning = "WARNING: owner list <" + list +
                                    "> can't be read: files without a record beside it are not "
                                    "removed or replaced";

        EXPECT_EQ(RunOn(2, work), 2);
        EXPECT_EQ(Problems(), (StringList{warning, "ERROR: can't tell which configuration made <" +
                                                       disk + "/DATA_BCK.zip>"}));
        EXPECT_EQ(RunOn(2, second), 1);
        EXPECT_EQ(Problems(), StringList{warning});
        EXPECT_EQ(RunOn(3, second), 1);
        EXPECT_TRUE(FileExists(disk + "/20261202.zip")) << "its own archive has no record either";
        ExpectSame(kept);
        EXPECT_EQ(Content(faithful), faithfulBytes) << "nothing written through the link";
        EXPECT_TRUE(NameTaken(list) && !IsPlainFile(list));
    }
}

// A link (also a dangling one) or a folder under a name the run would write, remove or
// replace (the archive, its ".bak" file, its run log, their copies) stops the run before it
// writes: the link and the file it points to stay as they are.
TEST_F(OwnArchivesTest, ALinkOrAFolderUnderARunsNamesStopsTheRun) {
    const std::string outside = dir / "outside", precious = outside + "/precious.zip";
    ASSERT_TRUE(ForceDirectories(outside));
    // An archive an update could take for its previous one.
    ASSERT_EQ(Run(Config("docs.cfg", {})), 0);
    const std::string archive = Content(target + "/DATA_BCK.zip");
    enum class Planted { Link, Dangling, Folder };
    const struct {
        const char* what;
        Keys keys;
        std::string name;
        Planted planted;
    } cases[] = {
        {"update mode, the archive",
         {{"ArchiveMode", "2"}},
         target + "/DATA_BCK.zip",
         Planted::Link},
        {"keep mode, the .bak file",
         {{"ArchiveMode", "0"}},
         target + "/DATA_BCK.bak",
         Planted::Link},
        {"the run log", {}, target + "/DATA_BCK.log", Planted::Link},
        {"the copy", {{"CopyArcTo", copy}}, copy + "/DATA_BCK.zip", Planted::Link},
        {"the copy's run log", {{"CopyArcTo", copy}}, copy + "/DATA_BCK.log", Planted::Link},
        {"a dangling link", {}, target + "/DATA_BCK.zip", Planted::Dangling},
        {"a folder", {}, target + "/DATA_BCK.zip", Planted::Folder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clear(target);
        Clear(copy);
        Put(precious, archive);
        Put(target + "/notes.txt", "a person's");
        // The previous archive, where the link is not in its place.
        if (c.name != target + "/DATA_BCK.zip") Put(target + "/DATA_BCK.zip", "previous");
        const std::string to = c.planted == Planted::Dangling ? outside + "/missing.zip" : precious;
        if (c.planted == Planted::Folder)
            ASSERT_TRUE(ForceDirectories(c.name + "/inside"));
        else
            ASSERT_EQ(::symlink(to.c_str(), c.name.c_str()), 0);
        const StringList before = Names(target);
        const Snapshot kept = Take({precious, target + "/notes.txt", target + "/DATA_BCK.zip"});

        const std::string cfg = Config("docs.cfg", c.keys);
        EXPECT_EQ(Run(cfg), 2);
        EXPECT_EQ(Problems(), StringList{"ERROR: <" + c.name +
                                         "> isn't a regular file: the run writes nothing in its "
                                         "place"});
        ExpectSame(kept);
        EXPECT_TRUE(c.planted == Planted::Folder ? DirectoryExists(c.name + "/inside")
                                                 : LinksTo(c.name, to));
        EXPECT_EQ(Names(target), before);
        EXPECT_EQ(Names(outside), StringList{"precious.zip"});
    }
}

// A control byte (a NUL, another below 0x20, or DEL) in a value a name is made from is a
// configuration error: nothing is written. Cut at the NUL, "out<NUL>.zip" would be packed
// into "out" and its run log written over it.
TEST_F(OwnArchivesTest, AControlByteInANameIsAConfigurationError) {
    Put(target + "/out", "a person's file named out");
    const Snapshot kept = Take({target + "/out"});
    const struct {
        const char* key;
        std::string value;
        const char* problem;
    } cases[] = {
        {"ArcName", std::string("out\0.zip", 8), "ERROR: ArcName holds a control character"},
        {"DTFormat", "yyyy\x01mmdd", "ERROR: DTFormat holds a control character"},
        {"TargetPath", target + "\x7f", "ERROR: TargetPath holds a control character"},
        {"CopyArcTo", copy + "/\x1b[0m", "ERROR: CopyArcTo holds a control character"},
        {"ArcExtension", "z\x1fip", "ERROR: archive extension holds a control character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string cfg = Config(
            "docs.cfg",
            {{"ArcNameAsDate", c.key == std::string("DTFormat") ? "1" : "0"}, {"CopyArcTo", copy}});
        if (c.key == std::string("ArcExtension")) {
            SetArcExtension(c.value);
        } else {
            // Written as the bytes stand: the INI writer would turn a NUL into a blank.
            std::string text = Content(cfg);
            const size_t at = text.find("\n" + std::string(c.key) + "=");
            ASSERT_NE(at, std::string::npos);
            const size_t start = at + 2 + std::string(c.key).size();
            text.replace(start, text.find_first_of("\r\n", start) - start, c.value);
            ASSERT_TRUE(WriteFileAtomic(cfg, text));
        }
        EXPECT_EQ(Run(cfg), 2);
        EXPECT_EQ(Problems(), StringList{c.problem});
        SetArcExtension("zip");
        ExpectSame(kept);
        EXPECT_EQ(Names(target), StringList{"out"});
        EXPECT_FALSE(NameTaken(target + "\x7f"));
        EXPECT_EQ(Names(copy), StringList{});
    }
}

}  // namespace
}  // namespace stowlark
