#include "platform/Volumes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace stowlark {
namespace {

namespace fs = std::filesystem;

TEST(Volumes, SystemService) {
    SystemVolumeService volumes;
    const std::string temp = fs::temp_directory_path().string();
    struct statvfs info {};
    ASSERT_EQ(statvfs(temp.c_str(), &info), 0);
    const int64_t expected = int64_t(info.f_bavail) * int64_t(info.f_frsize);
    // Other processes write meanwhile: allow some slack.
    EXPECT_NEAR(double(volumes.FreeBytes(temp)), double(expected), 64.0 * 1024 * 1024);
    // A folder that does not exist yet is answered for its parent.
    EXPECT_NEAR(double(volumes.FreeBytes(temp + "/stowlark-none/deeper/")), double(expected),
                64.0 * 1024 * 1024);
    // So is the bare name of a file still to be made: its folder is the current one.
    const fs::path before = fs::current_path();
    fs::current_path(temp);
    const int64_t relative = volumes.FreeBytes("stowlark-none.zip");
    fs::current_path(before);
    EXPECT_NEAR(double(relative), double(expected), 64.0 * 1024 * 1024);
    EXPECT_FALSE(volumes.IsRemovable("/proc/self"));  // no block device behind it
    EXPECT_EQ(volumes.ReadLabel("/proc/self"), "");
    volumes.ReadLabel(temp);  // whatever it is, it is read without failing
    EXPECT_FALSE(volumes.WriteLabel(temp, "BACKUP"));
}

// A removable stick as sysfs and udev show it: the partition that holds the files has no
// removable flag of its own, its disk has; the label link escapes the blank.
TEST(Volumes, SystemServiceReadsSysfsAndLabels) {
    const testing::TempDir temp;
    const fs::path root = temp.path();
    const fs::path disk = root / "sys" / "devices" / "usb1" / "block" / "sdb";
    fs::create_directories(disk / "sdb1");
    fs::create_directories(root / "sys" / "dev" / "block");
    fs::create_directories(root / "dev" / "disk" / "by-label");
    std::ofstream(disk / "removable") << "1\n";
    std::ofstream(root / "dev" / "sdb1");
    fs::create_symlink("../../sdb1", root / "dev" / "disk" / "by-label" / "MY\\x20STICK");
    fs::create_symlink("../../sda1", root / "dev" / "disk" / "by-label" / "OTHER");

    struct stat info {};
    ASSERT_EQ(stat(root.c_str(), &info), 0);
    const std::string device =
        std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
    fs::create_symlink(disk / "sdb1", root / "sys" / "dev" / "block" / device);

    SystemVolumeService volumes((root / "sys").string(), (root / "dev").string());
    EXPECT_TRUE(volumes.IsRemovable(root.string()));
    EXPECT_TRUE(volumes.IsRemovable((root / "not-yet" / "archive.zip").string()));
    EXPECT_EQ(volumes.ReadLabel(root.string()), "MY STICK");

    std::ofstream(disk / "removable") << "0\n";
    EXPECT_FALSE(volumes.IsRemovable(root.string()));
}

TEST(Volumes, FakeFoldersWithCapacity) {
    const testing::TempDir temp;
    const fs::path root = temp.path();
    fs::create_directories(root / "disk" / "sub");
    std::ofstream(root / "disk" / "a.bin") << std::string(300, 'a');
    std::ofstream(root / "disk" / "sub" / "b.bin") << std::string(200, 'b');

    FakeVolumeService fake;
    fake.AddVolume((root / "disk").string(), 1000, true, "DISK1");
    fake.AddVolume((root / "disk" / "sub").string(), 100, false);
    SetVolumeService(&fake);

    VolumeService& volumes = Volumes();
    EXPECT_EQ(volumes.FreeBytes((root / "disk").string()), 500);
    EXPECT_EQ(volumes.FreeBytes((root / "disk" / "new.zip").string()), 500);
    EXPECT_EQ(volumes.FreeBytes((root / "disk" / "sub").string()), 0);  // full, never negative
    EXPECT_TRUE(volumes.IsRemovable((root / "disk").string() + "/"));
    EXPECT_FALSE(volumes.IsRemovable((root / "disk" / "sub").string()));
    EXPECT_FALSE(volumes.IsRemovable((root / "diskette").string()));
    EXPECT_EQ(volumes.FreeBytes(root.string()), -1);
    EXPECT_EQ(volumes.ReadLabel((root / "disk").string()), "DISK1");

    EXPECT_FALSE(volumes.WriteLabel((root / "disk").string(), "DISK2"));
    fake.labelsWritable = true;
    EXPECT_TRUE(volumes.WriteLabel((root / "disk").string(), "DISK2"));
    EXPECT_EQ(volumes.ReadLabel((root / "disk").string()), "DISK2");

    SetVolumeService(nullptr);
    EXPECT_NE(dynamic_cast<SystemVolumeService*>(&Volumes()), nullptr);
}

}  // namespace
}  // namespace stowlark
