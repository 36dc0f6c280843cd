#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "zip/ZipUtils.h"

namespace stowlark {
namespace {

namespace fs = std::filesystem;

class DirSearch : public ::testing::Test {
protected:
    void File(const std::string& name, const std::string& content = "x") {
        fs::create_directories(fs::path(root_ + name).parent_path());
        std::ofstream(root_ + name) << content;
    }
    void Folder(const std::string& name) { fs::create_directories(root_ + name); }

    // Every result of a walk, relative to the fixture's folder.
    std::vector<std::string> Walk(const std::string& path, const std::string& mask, bool recurse,
                                  DirectoryLister lister = {}) {
        TDirSearch search(root_ + path, mask, recurse, std::move(lister));
        std::vector<std::string> results;
        DirEntry rec;
        std::string name;
        while (search.NextFile(rec, name)) {
            EXPECT_EQ(name.rfind(root_, 0), 0u) << name;
            results.push_back(name.substr(root_.size()));
        }
        EXPECT_TRUE(name.empty());
        EXPECT_FALSE(search.NextFile(rec, name));  // stays over
        return results;
    }

    testing::TempDir dir_;
    const std::string root_ = dir_.folder();
};

using Names = std::vector<std::string>;

TEST_F(DirSearch, RecursiveWalkIsSortedAndSkipsWhatIsNoRegularFile) {
    File("b/x.txt");
    File("c.txt", "12345");
    File("a.txt");
    File("A.txt");
    File("B.log");
    File("README");
    File(".config/settings.txt");
    File("b/deeper/y.txt");
    Folder("empty");
    fs::create_directory_symlink(root_, root_ + "loop");  // a folder link back to the top
    fs::create_symlink(root_ + "c.txt", root_ + "link.txt");
    fs::create_symlink(root_ + "missing", root_ + "dangling.txt");
    ASSERT_EQ(mkfifo((root_ + "fifo.txt").c_str(), 0600), 0);

    EXPECT_EQ(Walk("", "*.txt", true),
              (Names{".config/", ".config/settings.txt", "A.txt", "a.txt", "b/", "b/deeper/",
                     "b/deeper/y.txt", "b/x.txt", "c.txt", "empty/", "link.txt"}));
    EXPECT_EQ(Walk("", "*.*", false),
              (Names{"A.txt", "a.txt", "B.log", "c.txt", "link.txt", "README"}));
    EXPECT_EQ(Walk("", "*.", false), (Names{"README"}));

    TDirSearch search(root_, "c.*", false);
    DirEntry rec;
    std::string name;
    ASSERT_TRUE(search.NextFile(rec, name));
    EXPECT_EQ(name, root_ + "c.txt");
    EXPECT_EQ(rec.size, 5);
}

TEST_F(DirSearch, FolderPatterns) {
    File("2023/logs/a.log");
    File("2024/logs/b.log");
    File("2024/logs/c.txt");
    File("2024/logs/old/d.log");
    File("2024/other/e.log");
    File("1999/logs/f.log");
    File("2025");  // a file, not a folder
    fs::create_directory_symlink(root_ + "2024", root_ + "2026");

    EXPECT_EQ(Walk("2*/logs/", "*.log", false), (Names{"2023/logs/a.log", "2024/logs/b.log"}));
    EXPECT_EQ(Walk("2*/logs", "*.log", true), (Names{"2023/logs/a.log", "2024/logs/b.log",
                                                     "2024/logs/old/", "2024/logs/old/d.log"}));
    EXPECT_EQ(Walk("202<3-4>/*/", "*", false),
              (Names{"2023/logs/a.log", "2024/logs/b.log", "2024/logs/c.txt", "2024/other/e.log"}));
    EXPECT_EQ(Walk("2*/none/", "*", true), Names{});
}

TEST_F(DirSearch, EmptyOrMissingFolderEndsAtOnce) {
    EXPECT_EQ(Walk("", "*", true), Names{});
    EXPECT_EQ(Walk("missing/", "*", true), Names{});
    EXPECT_EQ(Walk("missing/*/", "*", true), Names{});
}

TEST_F(DirSearch, UnlistableFolderYieldsNothingAndTheWalkGoesOn) {
    File("a/1.txt");
    File("b/2.txt");
    File("c/3.txt");
    const std::string failing = root_ + "b/";
    EXPECT_EQ(Walk("", "*", true,
                   [&](std::string_view folder) {
                       return folder == failing ? std::vector<DirEntry>{} : ListDirectory(folder);
                   }),
              (Names{"a/", "a/1.txt", "b/", "c/", "c/3.txt"}));
}

TEST_F(DirSearch, FolderWithoutAccess) {
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: a folder without access is still readable";
    File("a/1.txt");
    File("b/2.txt");
    File("c/3.txt");
    fs::permissions(root_ + "b", fs::perms::none);
    EXPECT_EQ(Walk("", "*", true), (Names{"a/", "a/1.txt", "b/", "c/", "c/3.txt"}));
    fs::permissions(root_ + "b", fs::perms::owner_all);
}

TEST_F(DirSearch, DeepTreeKeepsItsPlace) {
    std::string deep;
    for (int i = 0; i < 30; ++i) deep += "d/";
    File(deep + "bottom.txt");
    File("z.txt");
    const Names results = Walk("", "*.txt", true);
    ASSERT_EQ(results.size(), 32u);
    EXPECT_EQ(results[30], deep + "bottom.txt");
    EXPECT_EQ(results[31], "z.txt");
}

}  // namespace
}  // namespace stowlark
