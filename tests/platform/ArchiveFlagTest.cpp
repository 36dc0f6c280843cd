/*
 * Checks a per-file archive mark kept outside the file's bytes. It reads as set for a file never
 * archived and again after the file's size or modification time changes, and clearing it records
 * the file's current state. Tests that need user extended attributes probe for them and skip
 * without them, and procfs stands in for a file system that takes none. A missing file, a folder
 * and a read-only file check the attribute word FileGetAttr builds.
 */
#include "platform/ArchiveFlag.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

class ArchiveFlag : public ::testing::Test {
protected:
    void SetUp() override { std::ofstream(file_) << "first"; }

    // Sets and then removes a throwaway user attribute on the test file; if the set fails, the
    // file system takes none and the caller skips.
    bool UserXattrsSupported() {
        if (::setxattr(file_.c_str(), "user.stowlark.probe", "1", 1, 0) != 0) return false;
        ::removexattr(file_.c_str(), "user.stowlark.probe");
        return true;
    }

    // Declared before dir_ and file_, so it is built first: members are initialised in declaration
    // order, and both strings are derived from it.
    testing::TempDir temp_;
    const std::string dir_ = temp_.path();
    const std::string file_ = temp_ / "data.bin";
};

TEST_F(ArchiveFlag, SetAndClearFollowTheFileState) {
    if (!UserXattrsSupported())
        GTEST_SKIP() << "the temporary folder's file system has no user extended attributes";

    EXPECT_TRUE(IsArchiveBitSet(file_));  // never archived
    EXPECT_EQ(FileGetAttr(file_), int32_t(faArchive));
    ASSERT_TRUE(ClearArchiveBit(file_));
    EXPECT_FALSE(IsArchiveBitSet(file_));
    EXPECT_EQ(FileGetAttr(file_), 0);

    std::ofstream(file_, std::ios::app) << " and more";  // new content and size
    EXPECT_TRUE(IsArchiveBitSet(file_));
    ASSERT_TRUE(ClearArchiveBit(file_));

    // Same size, new modification time.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123}};
    // Access time is left as it is (UTIME_OMIT) and modification time moves to 1000000000 s and
    // 123 ns. The size stays at 14 bytes ("first" plus " and more"), so only the time can make the
    // bit read as set again.
    ASSERT_EQ(::utimensat(AT_FDCWD, file_.c_str(), times, 0), 0);
    EXPECT_TRUE(IsArchiveBitSet(file_));

    ASSERT_TRUE(ClearArchiveBit(file_));
    EXPECT_TRUE(SetArchiveBit(file_));
    EXPECT_TRUE(IsArchiveBitSet(file_));
    EXPECT_TRUE(SetArchiveBit(file_));  // already set
}

// Clearing records the state the file was read in: a file changed after that stays marked.
TEST_F(ArchiveFlag, ClearingAsReadKeepsLaterChangesMarked) {
    if (!UserXattrsSupported())
        GTEST_SKIP() << "the temporary folder's file system has no user extended attributes";
    const int fd = ::open(file_.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const auto asRead = ArchivedStateOf(fd);
    ::close(fd);
    ASSERT_TRUE(asRead);
    // SetUp wrote "first", which is five bytes.
    EXPECT_EQ(asRead->size, 5);

    ASSERT_TRUE(ClearArchiveBit(file_, *asRead));
    EXPECT_FALSE(IsArchiveBitSet(file_));

    std::ofstream(file_, std::ios::app) << "!";
    // The recorded state no longer matches the appended file, so clearing with it leaves the mark
    // set.
    ASSERT_TRUE(ClearArchiveBit(file_, *asRead));
    EXPECT_TRUE(IsArchiveBitSet(file_));
}

TEST_F(ArchiveFlag, WithoutUserXattrsTheBitStaysSet) {
    // procfs takes no user extended attributes, whoever runs the test.
    const char* path = "/proc/self/comm";
    if (!fs::exists(path)) GTEST_SKIP() << "no procfs";
    EXPECT_TRUE(IsArchiveBitSet(path));
    EXPECT_FALSE(ClearArchiveBit(path));
    EXPECT_TRUE(IsArchiveBitSet(path));
    EXPECT_TRUE(SetArchiveBit(path));
}

TEST_F(ArchiveFlag, Attributes) {
    EXPECT_EQ(FileGetAttr(dir_ + "/missing"), -1);
    EXPECT_TRUE(IsArchiveBitSet(dir_ + "/missing"));
    EXPECT_FALSE(ClearArchiveBit(dir_ + "/missing"));
    EXPECT_EQ(FileGetAttr(dir_), int32_t(faDirectory));
    fs::permissions(file_, fs::perms::owner_read);
    EXPECT_EQ(FileGetAttr(file_) & int32_t(faReadOnly | faDirectory), int32_t(faReadOnly));
}

}  // namespace
}  // namespace stowlark
