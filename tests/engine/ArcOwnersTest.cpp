/*
 * Tests how an archive's ownership is decided for a configuration. FitsNaming checks a file name
 * against the configuration's naming and archive extension. An extended-attribute record, written
 * by WriteArchiveOwner or RecordOwner, is weighed against the configuration's identity, and a
 * record that cannot be read is reported rather than treated as absent. The last test forks
 * processes that call EnsureConfigId on one configuration file at the same moment and checks that
 * they agree on a single identity.
 */
#include "engine/ArcOwners.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "engine/ConfigRecords.h"
#include "engine/EngineState.h"
#include "platform/ArchiveOwner.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "tests/support/TempDir.h"

namespace stowlark {
namespace {

// Which names a configuration's naming produces with the archive extension.
TEST(ArcOwners, ANameFitsOnlyAsTheNamingProducesIt) {
    SetDateFmt();
    // Each case gives a configuration's naming fields, the archive extension and a candidate name,
    // with whether it fits. An extension inside ArcName is replaced, so data.2000 fits data.zip.
    // Mode 1 takes a date only, while mode 0 takes a date with _hhmm, so 20261213_2405 fails on
    // hour 24. Mode 2 writes the format's slashes as dots, mode 3 fits none of the dated names
    // shown, and a removable target keeps ArcName even with ArcNameAsDate set.
    struct Case {
        bool asDate;
        int mode;
        const char* arcName;
        const char* dtFormat;
        bool removable;
        const char* ext;
        const char* name;
        bool fits;
    } cases[] = {
        {false, 1, "data", "", false, ".zip", "data.zip", true},
        {false, 1, "data", "", false, ".zip", "data.ZIP", true},  // extensions compare without case
        {false, 1, "data", "", false, ".zip", "Data.zip", false},
        {false, 1, "data", "", false, ".zip", "data.zip.zip", false},
        {false, 1, "data", "", false, ".zip", "data.bak", false},
        {false, 1, "data", "", false, ".zip", "other.zip", false},
        {false, 1, "data.2000", "", false, ".zip", "data.zip", true},
        {false, 1, "data", "", false, ".rar", "data.zip", false},
        {false, 1, "data", "", false, ".rar", "data.rar", true},
        {true, 1, "", "yyyymmdd", false, ".zip", "20261213.zip", true},
        {true, 1, "", "yyyymmdd", false, ".zip", "20261313.zip", false},
        {true, 1, "", "yyyymmdd", false, ".zip", "Tax 2020.ZIP", false},
        {true, 1, "", "yyyymmdd", false, ".zip", "20261213_1405.zip", false},
        {true, 2, "", "dd/mm/yyyy", false, ".zip", "13.12.2026.zip", true},
        {true, 0, "", "yyyymmdd", false, ".zip", "20261213_1405.zip", true},
        {true, 0, "", "yyyymmdd", false, ".zip", "20261213_2405.zip", false},
        {true, 0, "", "yyyymmdd", false, ".zip", "20261213.zip", false},
        {true, 3, "", "yyyymmdd", false, ".zip", "20261213.zip", false},
        {true, 1, "data", "yyyymmdd", true, ".zip", "data.zip", true},  // removable: fixed name
        {true, 1, "data", "yyyymmdd", true, ".zip", "20261213.zip", false},
    };
    for (const Case& c : cases) {
        // A fresh TConfig per case, so no field from an earlier case carries over.
        TConfig conf;
        conf.ArcNameAsDate = c.asDate;
        conf.ArchiveMode = static_cast<uint8_t>(c.mode);
        conf.ArcName = c.arcName;
        conf.DTFormat = c.dtFormat;
        conf.RemDriveOpt.ToRemovable = c.removable;
        EXPECT_EQ(FitsNaming(conf, c.name, c.ext), c.fits)
            << c.name << " as " << (c.asDate ? c.dtFormat : c.arcName) << " mode " << c.mode;
    }
}

TEST(ArcOwners, AnArchiveWithAnotherConfigurationsRecordIsNeverOwn) {
    testing::TempDir dir;
    TConfig conf;
    conf.ArcName = "data";
    conf.ArchiveMode = 1;
    conf.GrpFolderName = "Daily";
    conf.CfgFileName = "docs.cfg";
    const std::string archive = dir / "data.zip";
    // The contents do not matter; only the name and the record are checked.
    std::ofstream(archive) << "x";
    EXPECT_TRUE(IsOwnArchive(conf, archive, ".zip")) << "no record: the name decides";
    if (!WriteArchiveOwner(archive, {"ffff", "Work/other.cfg"}))
        GTEST_SKIP() << "the temporary folder's file system has no user extended attributes";
    // While conf has no ConfigId, any record names a foreign owner, given as the record's
    // configuration path.
    EXPECT_EQ(ForeignOwner(conf, archive), "Work/other.cfg") << "a configuration without identity";
    conf.ConfigId = NewConfigId();
    // Once conf has an identity of its own, a record with another identity is not its own, even
    // though the name still fits.
    EXPECT_FALSE(IsOwnArchive(conf, archive, ".zip"));
    // RecordOwner overwrites the record with conf's identity and a name built from GrpFolderName
    // and CfgFileName, as the next check reads back.
    RecordOwner(conf, archive);
    EXPECT_TRUE(IsOwnArchive(conf, archive, ".zip"));
    EXPECT_EQ(ReadArchiveOwner(archive)->name, "Daily/docs.cfg");
    conf.ArcName = "renamed";
    EXPECT_FALSE(IsOwnArchive(conf, archive, ".zip")) << "a name the naming no longer gives";
}

// Another user's archive that this user may not read hides its record too: it is never taken
// for one without a record, whose name would decide. Root reads every file, so the checks run
// as nobody there.
TEST(ArcOwners, AFileWhoseRecordCannotBeReadIsNotRemovedOrReplaced) {
    testing::TempDir dir;
    TConfig conf;
    conf.ArcName = "data";
    conf.ArchiveMode = 1;
    conf.ConfigId = NewConfigId();
    const std::string archive = dir / "data.zip";
    std::ofstream(archive) << "another user's";
    if (!WriteArchiveOwner(archive, {"ffff", "Work/other.cfg"}))
        GTEST_SKIP() << "the temporary folder's file system has no user extended attributes";
    // Root passes file permissions, so as root the archive stays owner-readable and the effective
    // user is dropped instead; as any other user, mode 0 alone hides the record.
    const bool asRoot = ::geteuid() == 0;
    // The folder must stay searchable, or the unprivileged checks would not reach the archive at
    // all.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(archive.c_str(), asRoot ? 0600 : 0), 0);
    // ReportNotOwn appends to the process-wide ProblemsList, so it starts empty to compare exactly
    // one entry.
    ProblemsList.clear();
    if (asRoot) {
        ASSERT_EQ(::seteuid(65534), 0);
    }
    const bool own = IsOwnArchive(conf, archive, ".zip");
    const bool reported = ReportNotOwn(conf, archive);
    // The effective user is restored before any assertion, because a failing ASSERT returns from
    // the test and would leave the process unprivileged for the tests after it.
    if (asRoot) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    EXPECT_FALSE(own);
    EXPECT_TRUE(reported);
    EXPECT_EQ(ProblemsList,
              StringList{"ERROR: can't tell which configuration made <" + archive + ">"});
    // ProblemsList and ErrorFlag are process-wide, so they are cleared for later tests.
    ProblemsList.clear();
    ErrorFlag = false;
}

// Runs of one configuration that start together write one identity, and every later run
// reads it; a value no run could have written is replaced, a missing file is not made.
TEST(ArcOwners, TheIdentityIsWrittenOnceForEveryRun) {
    testing::TempDir dir;
    const std::string cfg = dir / "docs.cfg";
    // No ConfigId yet, so the first run to get there must create one; ArcName is there to show
    // other keys survive.
    std::ofstream(cfg) << "[Parameters]\nApp=Stowlark\nArcName=data\n";
    constexpr int runs = 8;
    // go releases every child at once; answers collects one line per child with the identity it
    // got.
    int go[2], answers[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(answers), 0);
    for (int i = 0; i < runs; ++i) {
        // The parent keeps forking; only a child goes on, and it leaves through _exit so it never
        // returns into the test framework.
        if (::fork() != 0) continue;
        char start;
        // Each child blocks until the parent writes, so all eight call EnsureConfigId as nearly
        // together as the scheduler allows.
        if (::read(go[0], &start, 1) != 1) ::_exit(1);
        const std::string id = EnsureConfigId(cfg) + "\n";
        ::_exit(::write(answers[1], id.data(), id.size()) == ssize_t(id.size()) ? 0 : 1);
    }
    ::close(answers[1]);
    // Eight bytes, one for each waiting child.
    const std::string starts(runs, 's');
    ASSERT_EQ(::write(go[1], starts.data(), runs), runs);
    std::string all;
    char buffer[512];
    // End of file comes only after the parent closed its write end and every child has exited.
    for (ssize_t n; (n = ::read(answers[0], buffer, sizeof buffer)) > 0;) all.append(buffer, n);
    for (int i = 0; i < runs; ++i) ::wait(nullptr);
    ::close(go[0]);
    ::close(go[1]);
    ::close(answers[0]);

    // The identity stored on disk must be the one every child printed, so all eight lines equal
    // it.
    const std::string id = IniFile(cfg).readString("Parameters", "ConfigId", "");
    ASSERT_TRUE(IsConfigId(id)) << id;
    std::string expected;
    for (int i = 0; i < runs; ++i) expected += id + "\n";
    EXPECT_EQ(all, expected);
    EXPECT_EQ(IniFile(cfg).readString("Parameters", "ArcName", ""), "data") << "other keys stay";

    // A value that IsConfigId rejects is replaced by a new identity on the next call.
    IniFile ini(cfg);
    ini.writeString("Parameters", "ConfigId", "not ours");
    ASSERT_TRUE(ini.flush());
    const std::string fresh = EnsureConfigId(cfg);
    EXPECT_TRUE(IsConfigId(fresh));
    EXPECT_NE(fresh, id);
    // A missing configuration file yields an empty identity and is not created.
    EXPECT_EQ(EnsureConfigId(dir / "gone.cfg"), "");
    EXPECT_FALSE(FileExists(dir / "gone.cfg"));
}

}  // namespace
}  // namespace stowlark
