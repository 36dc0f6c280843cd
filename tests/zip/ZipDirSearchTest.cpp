#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/LongPath.h"
#include "tests/support/ProcessSupport.h"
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

    // Every result of a walk, relative to the fixture's folder; the folders it could not
    // list go to unreadable_ ("path: reason").
    std::vector<std::string> Walk(const std::string& path, const std::string& mask, bool recurse,
                                  DirectoryLister lister = {}) {
        unreadable_.clear();
        TDirSearch search(root_ + path, mask, recurse, std::move(lister),
                          [this](const std::string& folder, const std::string& reason) {
                              unreadable_.push_back(folder + ": " + reason);
                          });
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
    std::vector<std::string> unreadable_;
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
    EXPECT_EQ(unreadable_, Names{});  // nothing there, so nothing missed
}

// A folder that cannot be listed yields nothing, the walk goes on, and the folder is told
// with the system's reason; one that vanished meanwhile is not.
TEST_F(DirSearch, UnlistableFolderIsReportedAndTheWalkGoesOn) {
    File("a/1.txt");
    File("b/2.txt");
    File("c/3.txt");
    File("2024/logs/x.log");
    const auto failing = [&](int error, const std::string& which) {
        return [this, error, which](std::string_view folder,
                                    int& result) -> std::optional<std::vector<DirEntry>> {
            if (folder != root_ + which) return TryListDirectory(folder, &result);
            result = error;
            return std::nullopt;
        };
    };
    EXPECT_EQ(
        Walk("", "*", true, failing(EACCES, "b/")),
        (Names{"2024/", "2024/logs/", "2024/logs/x.log", "a/", "a/1.txt", "b/", "c/", "c/3.txt"}));
    EXPECT_EQ(unreadable_, Names{root_ + "b/: " + SystemErrorText(EACCES)});
    EXPECT_EQ(Walk("", "*", true, failing(ENOENT, "b/")).size(), 8u);
    EXPECT_EQ(unreadable_, Names{});
    // The base folder, and a folder met by a folder pattern.
    EXPECT_EQ(Walk("b/", "*", false, failing(EIO, "b/")), Names{});
    EXPECT_EQ(unreadable_, Names{root_ + "b/: " + SystemErrorText(EIO)});
    EXPECT_EQ(Walk("2*/logs/", "*", false, failing(EACCES, "2024/logs/")), Names{});
    EXPECT_EQ(unreadable_, Names{root_ + "2024/logs/: " + SystemErrorText(EACCES)});
}

// Root lists any folder whatever its permissions, but no one lists a path longer than the
// system takes; the folders above it are walked as usual.
TEST_F(DirSearch, FolderPastThePathLimitIsReported) {
    testing::TooLongPath deep(root_);
    File("z.txt");
    const Names results = Walk("", "*", true);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(root_ + results[results.size() - 2], deep.Unlistable());
    EXPECT_EQ(results.back(), "z.txt");
    EXPECT_EQ(unreadable_, Names{deep.Unlistable() + ": " + SystemErrorText(ENAMETOOLONG)});
}

TEST_F(DirSearch, FolderWithoutAccess) {
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: a folder without access is still readable";
    File("a/1.txt");
    File("b/2.txt");
    File("c/3.txt");
    fs::permissions(root_ + "b", fs::perms::none);
    EXPECT_EQ(Walk("", "*", true), (Names{"a/", "a/1.txt", "b/", "c/", "c/3.txt"}));
    EXPECT_EQ(unreadable_, Names{root_ + "b/: " + SystemErrorText(EACCES)});
    fs::permissions(root_ + "b", fs::perms::owner_all);
}

// A folder that may not be searched gives no entry for what it holds, even when its names can
// be read: it is told as one that cannot be listed, not walked as if it were empty. Root may
// do anything, so as root the walk is made by nobody.
TEST_F(DirSearch, FolderThatMayNotBeSearchedIsTold) {
    File("a/1.txt");
    File("b/2.txt");
    File("c/3.txt");
    if (geteuid() == 0) {
        for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
            ASSERT_EQ(::chown(e.path().c_str(), testing::kNobody, testing::kNoGroup), 0);
        ASSERT_EQ(::chown(dir_.path().c_str(), testing::kNobody, testing::kNoGroup), 0);
    }
    for (const fs::perms mode :
         {fs::perms::none, fs::perms::owner_read, fs::perms::owner_write | fs::perms::owner_exec}) {
        SCOPED_TRACE(static_cast<int>(mode));
        fs::permissions(root_ + "b", mode);
        const Names expected = {"a/", "a/1.txt", "b/", "c/", "c/3.txt"};
        const Names told = {root_ + "b/: " + SystemErrorText(EACCES)};
        const auto walk = [&] { return Walk("", "*", true) == expected && unreadable_ == told; };
        if (geteuid() == 0)
            EXPECT_EQ(testing::RunAsNobody(walk), std::optional<bool>(true));
        else
            EXPECT_TRUE(walk());
        fs::permissions(root_ + "b", fs::perms::owner_all);
    }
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
