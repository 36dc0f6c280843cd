/*
 * Tests file helpers used when writing archives: temporary file names, copying with error reports,
 * path shortening and volume labels. Each test works in its own temporary folder. Copy failures
 * are expected as typed exceptions: EFOpenError for the source, EFCreateError for the target and
 * EWriteError when a write fails. The label test swaps in a FakeVolumeService and sets the service
 * back to null at the end, so later tests do not see the fake.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Volumes.h"
#include "tests/support/TempDir.h"
#include "zip/ZipUtils.h"

namespace stowlark {
namespace {

namespace fs = std::filesystem;

class FileHelpers : public ::testing::Test {
protected:
    // An unreadable file reads as an empty string.
    static std::string Read(const std::string& path) { return ReadFileText(path).value_or(""); }
    static void Write(const std::string& path, const std::string& data) {
        std::ofstream(path, std::ios::binary) << data;
    }

    testing::TempDir temp_;
    const std::string dir_ = temp_.folder();
};

TEST_F(FileHelpers, TempFilesAreUniqueAndCreated) {
    const std::string first = MakeTempFileName(dir_);
    // Both forms of the folder must give a name directly inside it that starts with "SLZ".
    const std::string second = MakeTempFileName(dir_.substr(0, dir_.size() - 1));  // without '/'
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second}) {
        EXPECT_EQ(name.rfind(dir_ + "SLZ", 0), 0u) << name;
        EXPECT_TRUE(fs::is_regular_file(name));
        EXPECT_EQ(fs::file_size(name), 0u);
    }
    // In a folder that does not exist the file cannot be created, so no name is returned and the
    // call raises.
    EXPECT_THROW(MakeTempFileName(dir_ + "missing/"), EFCreateError);
}

TEST_F(FileHelpers, CopyReplacesTheTarget) {
    std::string data(300 * 1024 + 7, '\0');  // several copy blocks and a partial one
    std::mt19937 random(7);
    for (char& c : data) c = static_cast<char>(random());
    Write(dir_ + "source", data);
    // The target starts out longer than the source, so the copy must cut it off and not only
    // overwrite its start.
    Write(dir_ + "target", std::string(400 * 1024, 'x'));  // longer: must be cut
    CopyFileWithReport(dir_ + "source", dir_ + "target");
    EXPECT_EQ(Read(dir_ + "target"), data);

    Write(dir_ + "empty", "");
    CopyFileWithReport(dir_ + "empty", dir_ + "target");
    EXPECT_EQ(fs::file_size(dir_ + "target"), 0u);
}

TEST_F(FileHelpers, CopyFailuresRaise) {
    Write(dir_ + "source", "content");
    EXPECT_THROW(CopyFileWithReport(dir_ + "missing", dir_ + "target"), EFOpenError);
    // A source that fails to open must not leave an empty target behind.
    EXPECT_FALSE(fs::exists(dir_ + "target"));
    EXPECT_THROW(CopyFileWithReport(dir_ + "source", dir_ + "no/target"), EFCreateError);
    EXPECT_THROW(CopyFileWithReport(dir_ + "source", dir_), EFCreateError);  // a folder
    // Onto itself, also through a link: refused, and the file keeps its content.
    fs::create_symlink(dir_ + "source", dir_ + "link");
    EXPECT_THROW(CopyFileWithReport(dir_ + "source", dir_ + "link"), EFCreateError);
    EXPECT_EQ(Read(dir_ + "source"), "content");
}

// A medium that cannot take the whole file: a file-size limit makes writes past it fail
// with EFBIG, as a full disk fails with ENOSPC.
TEST_F(FileHelpers, CopyOntoAFullMediumRaises) {
    Write(dir_ + "source", std::string(256 * 1024, 'd'));
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    limited.rlim_cur = 100 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    try {
        CopyFileWithReport(dir_ + "source", dir_ + "target");
        // Reached only when the copy returned without raising.
        ADD_FAILURE() << "the copy reported success";
    } catch (const EWriteError& error) {
        EXPECT_NE(std::string(error.what()).find(dir_ + "target"), std::string::npos)
            << error.what();
    }
    // The file-size limit and the signal handler apply to the whole process, so both are put back
    // for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}

TEST_F(FileHelpers, PathsAndLabels) {
    EXPECT_EQ(ShortPathName("/home/user/Long Folder Name/file.text"),
              "/home/user/Long Folder Name/file.text");
    EXPECT_EQ(ShortPathName("/media/stick/"), "/media/stick/");

    FakeVolumeService fake;
    fake.AddVolume(dir_, 1000, true, "PKBACK# 001");
    SetVolumeService(&fake);
    EXPECT_EQ(ReadVolumeLabel(dir_), "PKBACK# 001");
    EXPECT_FALSE(WriteVolumeLabel(dir_, "PKBACK# 002"));
    // A missing folder below the volume still reads that volume's label.
    EXPECT_EQ(ReadVolumeLabel(dir_ + "missing/"), "PKBACK# 001");
    SetVolumeService(nullptr);
}

}  // namespace
}  // namespace stowlark
