#include "platform/ArchiveOwner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>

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

TEST(ArchiveOwner, AFileSystemWithoutRecordsKeepsNone) {
    // procfs takes no user extended attributes, whoever runs the test.
    EXPECT_FALSE(WriteArchiveOwner("/proc/self/comm", {"0123abcd", "Daily/docs.cfg"}));
    EXPECT_FALSE(ReadArchiveOwner("/proc/self/comm"));
    testing::TempDir dir;
    EXPECT_FALSE(ReadArchiveOwner(dir / "missing"));
}

}  // namespace
}  // namespace stowlark
