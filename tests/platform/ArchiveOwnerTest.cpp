#include "platform/ArchiveOwner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/Files.h"
#include "platform/StringList.h"
#include "tests/support/CaseBlindFolder.h"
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

// Where names that differ in case are one file (FAT, exFAT), an entry of the list is the
// record of that file under any of its names; the file system tells which names those are.
// Second names (hard links) on a disk without attributes stand in for the other cases here.
TEST(ArchiveOwner, AListedNameIsTheRecordOfTheFileUnderEachOfItsNames) {
    testing::TempDir dir;
    const testing::NoAttributesFolder fat(dir / "fat");
    if (fat.path().empty()) GTEST_SKIP() << "no file system without attributes can be mounted";
    const auto at = [&](const std::string& name) { return fat.path() + "/" + name; };
    for (const char* name : {"DOCS.zip", "\xC3\x89T\xC3\x89.zip", "docs.zip"})
        std::ofstream(at(name)) << name;
    ASSERT_TRUE(WriteArchiveOwner(at("DOCS.zip"), {"a", "Daily/home.cfg"}));
    ASSERT_TRUE(WriteArchiveOwner(at("\xC3\x89T\xC3\x89.zip"), {"b", "Daily/summer.cfg"}));
    ASSERT_EQ(::link(at("DOCS.zip").c_str(), at("Docs.zip").c_str()), 0);
    ASSERT_EQ(::link(at("DOCS.zip").c_str(), at("other.zip").c_str()), 0);
    ASSERT_EQ(::link(at("\xC3\x89T\xC3\x89.zip").c_str(), at("\xC3\xA9t\xC3\xA9.zip").c_str()), 0);

    EXPECT_EQ(ReadArchiveOwner(at("Docs.zip"))->id, "a");
    EXPECT_EQ(ReadArchiveOwner(at("\xC3\xA9t\xC3\xA9.zip"))->id, "b");
    EXPECT_FALSE(ReadArchiveOwner(at("docs.zip"))) << "another file";
    EXPECT_FALSE(ReadArchiveOwner(at("other.zip"))) << "a name no case of the listed one";

    // One entry per file: a record written under another of its names replaces the old one.
    ASSERT_TRUE(WriteArchiveOwner(at("Docs.zip"), {"c", "Daily/work.cfg"}));
    EXPECT_EQ(ReadArchiveOwner(at("DOCS.zip"))->id, "c");
    EXPECT_EQ(SplitLines(ReadFileText(at(kOwnerListName)).value_or("")).size(), 2u);
}

// The same on an exFAT disk mounted through FUSE, which gives a file looked up in another case
// a number of its own: the name that is no entry of the folder is the file's other name.
TEST(ArchiveOwner, OnACaseBlindDiskAListedNameIsTheRecordOfTheFileInEveryCase) {
    testing::TempDir dir;
    const testing::CaseBlindFolder exfat(dir.path());
    if (exfat.path().empty()) GTEST_SKIP() << "no exFAT disk can be mounted through FUSE here";
    const auto at = [&](const std::string& name) { return exfat.path() + "/" + name; };
    std::ofstream(at("DOCS.zip")) << "home's archive";
    std::ofstream(at("Docs.bak")) << "another file";
    ASSERT_TRUE(WriteArchiveOwner(at("DOCS.zip"), {"a", "Daily/home.cfg"}));

    for (const char* name : {"Docs.zip", "docs.ZIP"}) {
        const auto owner = ReadArchiveOwner(at(name));
        ASSERT_TRUE(owner) << name;
        EXPECT_EQ(owner->id, "a") << name;
    }
    EXPECT_FALSE(ReadArchiveOwner(at("Docs.bak"))) << "a name no case of the listed one";
    ASSERT_TRUE(WriteArchiveOwner(at("Docs.zip"), {"c", "Daily/work.cfg"}));
    EXPECT_EQ(ReadArchiveOwner(at("DOCS.zip"))->id, "c");
    EXPECT_EQ(SplitLines(ReadFileText(at(kOwnerListName)).value_or("")).size(), 1u)
        << "one entry per file";
}

// A list that is there but cannot be read as a regular file tells no record, names itself,
// and is never written through.
TEST(ArchiveOwner, AListThatCannotBeReadIsNamedAndNotWritten) {
    testing::TempDir dir;
    const testing::NoAttributesFolder fat(dir / "fat");
    if (fat.path().empty()) GTEST_SKIP() << "no file system without attributes can be mounted";
    const std::string archive = fat.path() + "/data.zip", list = fat.path() + "/" + kOwnerListName;
    std::ofstream(archive) << "archive";
    EXPECT_EQ(UnreadableOwnerList(archive), "") << "no list yet";
    ASSERT_TRUE(WriteArchiveOwner(archive, {"a", "Daily/home.cfg"}));
    const std::string copy = dir / "copy";
    std::filesystem::copy_file(list, copy);
    ASSERT_TRUE(DeleteFile(list));
    ASSERT_EQ(::symlink(copy.c_str(), list.c_str()), 0);
    const std::string bytes = ReadFileText(copy).value_or("");

    std::string unreadable;
    EXPECT_FALSE(ReadArchiveOwner(archive, &unreadable));
    EXPECT_EQ(unreadable, list);
    EXPECT_EQ(UnreadableOwnerList(archive), list);
    EXPECT_FALSE(WriteArchiveOwner(archive, {"b", "Daily/work.cfg"}));
    EXPECT_EQ(ReadFileText(copy), bytes);
    EXPECT_EQ(UnreadableOwnerList(dir / "elsewhere.zip"), "") << "a folder with attributes";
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
