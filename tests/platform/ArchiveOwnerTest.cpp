#include "platform/ArchiveOwner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>

#include "platform/Files.h"
#include "tests/support/NoAttributesFolder.h"
#include "tests/support/TempDir.h"

namespace stowlark {
namespace {

TEST(ArchiveOwner, TheRecordTravelsWithRenamesAndOntoCopies) {
    testing::TempDir dir;
    const std::string archive = dir / "data.zip", copy = dir / "copy.zip";
    std::ofstream(archive) << "archive";
    std::ofstream(copy) << "copy";
    EXPECT_FALSE(ReadArchiveOwner(archive)) << "no record yet";
    if (!WriteArchiveOwner(archive, {"0123abcd", "Daily/my docs.cfg"}))
        GTEST_SKIP() << "the temporary folder's file system has no user extended attributes";

    ASSERT_EQ(::rename(archive.c_str(), (dir / "data.bak").c_str()), 0);
    const auto owner = ReadArchiveOwner(dir / "data.bak");
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->id, "0123abcd");
    EXPECT_EQ(owner->name, "Daily/my docs.cfg") << "the name may hold blanks";

    const int from = ::open((dir / "data.bak").c_str(), O_RDONLY);
    const int to = ::open(copy.c_str(), O_WRONLY);
    EXPECT_TRUE(CopyArchiveOwner(from, to));
    ::close(from);
    ::close(to);
    EXPECT_EQ(ReadArchiveOwner(copy)->name, "Daily/my docs.cfg");

    // A record that is not of the form the program writes still names somebody.
    ASSERT_EQ(::setxattr(copy.c_str(), kOwnerAttribute, "odd", 3, 0), 0);
    EXPECT_EQ(ReadArchiveOwner(copy)->id, "odd");
    // Without a record there is nothing to give, and that is no failure.
    std::ofstream(dir / "plain") << "x";
    const int plain = ::open((dir / "plain").c_str(), O_RDONLY);
    const int other = ::open((dir / "data.bak").c_str(), O_WRONLY);
    EXPECT_TRUE(CopyArchiveOwner(plain, other));
    ::close(plain);
    ::close(other);
}

// A disk without user extended attributes keeps the records in a list beside the files: any
// name, carried by a rename, given to a copy in another folder, and gone with its file.
TEST(ArchiveOwner, WithoutAttributesAListBesideTheFilesKeepsTheRecords) {
    testing::TempDir dir;
    const testing::NoAttributesFolder fat(dir / "fat");
    if (fat.path().empty()) GTEST_SKIP() << "no file system without attributes can be mounted";
    const std::string archive = fat.path() + "/data.zip", odd = fat.path() + "/odd\t%41\n.zip";
    for (const std::string& file : {archive, odd}) std::ofstream(file) << "archive";
    EXPECT_TRUE(WriteArchiveOwner(archive, {"0123abcd", "Daily/my docs.cfg"}));
    EXPECT_TRUE(WriteArchiveOwner(odd, {"4567ef", "Odd\tgroup/x.cfg"}));
    EXPECT_EQ(ReadArchiveOwner(odd)->name, "Odd\tgroup/x.cfg");
    // Lines of no use in the list are passed over.
    std::ofstream(fat.path() + "/" + kOwnerListName, std::ios::app) << "garbage\n\t\n%ZZ";
    EXPECT_EQ(ReadArchiveOwner(archive)->name, "Daily/my docs.cfg");

    const std::string bak = fat.path() + "/data.bak";
    ASSERT_TRUE(RenameFile(archive, bak));
    CarryArchiveOwner(archive, bak);
    EXPECT_EQ(ReadArchiveOwner(bak)->id, "0123abcd");
    std::ofstream(archive) << "a person's file";
    EXPECT_FALSE(ReadArchiveOwner(archive)) << "the record went with the name";

    ASSERT_TRUE(ForceDirectories(fat.path() + "/copies"));
    const std::string copy = fat.path() + "/copies/data.zip";
    std::ofstream(copy) << "copy";
    const int from = ::open(bak.c_str(), O_RDONLY);
    const int to = ::open(copy.c_str(), O_WRONLY);
    EXPECT_TRUE(CopyArchiveOwner(from, to, bak, copy));
    ::close(from);
    ::close(to);
    EXPECT_EQ(ReadArchiveOwner(copy)->name, "Daily/my docs.cfg");

    ASSERT_TRUE(DeleteFile(odd));
    EXPECT_TRUE(WriteArchiveOwner(bak, {"0123abcd", "Daily/renamed.cfg"}));
    std::ofstream(odd) << "a new file under the name";
    EXPECT_FALSE(ReadArchiveOwner(odd)) << "the entry of a file that had gone was dropped";
    EXPECT_EQ(ReadArchiveOwner(bak)->name, "Daily/renamed.cfg");
}

TEST(ArchiveOwner, AFileSystemWithoutRecordsKeepsNone) {
    // procfs takes no user extended attributes, whoever runs the test.
    EXPECT_FALSE(WriteArchiveOwner("/proc/self/comm", {"0123abcd", "Daily/docs.cfg"}));
    EXPECT_FALSE(ReadArchiveOwner("/proc/self/comm"));
    testing::TempDir dir;
    EXPECT_FALSE(ReadArchiveOwner(dir / "missing"));
}

}  // namespace
}  // namespace stowlark
