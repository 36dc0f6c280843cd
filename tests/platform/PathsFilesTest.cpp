#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "tests/support/CaseBlindFolder.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/TempDir.h"

using namespace stowlark;
using stowlark::testing::FileSizeLimit;
using stowlark::testing::TempDir;

TEST(Paths, NameParts) {
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/b"), "/a/b/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/b/"), "/a/b/");
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), "");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
    EXPECT_EQ(ExtractFileName("/x/y.cfg"), "y.cfg");
    EXPECT_EQ(ExtractFilePath("/x/y.cfg"), "/x/");
    EXPECT_EQ(ExtractFileDir("/x/y.cfg"), "/x");
    EXPECT_EQ(ExtractFileExt("/x.d/y"), "");
    EXPECT_EQ(ExtractFileExt("/x/y.tar.gz"), ".gz");
    struct Case {
        const char* path;
        const char* ext;
        const char* expected;
    } cases[] = {{"/a/Daily", ".cfg", "/a/Daily.cfg"},     {"/a/Daily.cfg", ".cfg", "/a/Daily.cfg"},
                 {"/a/Daily.txt", ".cfg", "/a/Daily.cfg"}, {"/a.b/Daily", ".log", "/a.b/Daily.log"},
                 {"arc.zip", ".log", "arc.log"},           {"arc.zip", "", "arc"}};
    for (const auto& c : cases) EXPECT_EQ(ChangeFileExt(c.path, c.ext), c.expected) << c.path;
}

TEST(Paths, FirstFreeNameSkipsFilesButNotFolders) {
    TempDir dir;
    EXPECT_EQ(FirstFreeName(dir.path(), "~ARC%d.TMP"), "~ARC0.TMP");
    std::ofstream(dir / "~ARC0.TMP") << "x";
    std::ofstream(dir / "~ARC1.TMP") << "x";
    ASSERT_TRUE(ForceDirectories(dir / "~ARC2.TMP"));
    EXPECT_EQ(FirstFreeName(dir.folder(), "~ARC%d.TMP"), "~ARC2.TMP");
    // A link to nowhere is taken: a log appended under its name would land where it points.
    ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "~LOG0.TMP").c_str()), 0);
    ASSERT_EQ(symlink(dir.path().c_str(), (dir / "~LOG1.TMP").c_str()), 0);
    EXPECT_EQ(FirstFreeName(dir.path(), "~LOG%d.TMP"), "~LOG1.TMP") << "a link to a folder";
}

TEST(Files, CreateFreeNameReservesANameNothingElseHolds) {
    TempDir dir;
    std::ofstream(dir / "~ARC0.TMP") << "another run's";
    ASSERT_TRUE(ForceDirectories(dir / "~ARC1.TMP"));
    ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "~ARC2.TMP").c_str()), 0);
    EXPECT_EQ(CreateFreeName(dir.path(), "~ARC%d.TMP"), "~ARC3.TMP");
    EXPECT_EQ(ReadFileText(dir / "~ARC3.TMP"), "");
    EXPECT_EQ(CreateFreeName(dir.path(), "~ARC%d.TMP"), "~ARC4.TMP") << "each call its own";
    EXPECT_EQ(ReadFileText(dir / "~ARC0.TMP"), "another run's");
    EXPECT_FALSE(FileExists(dir / "elsewhere"));

    // A second name of a file.
    std::ofstream(dir / "data.zip") << "archive";
    bool linked = false;
    EXPECT_EQ(CreateFreeName(dir.path(), "~ARC%d.TMP", dir / "data.zip", &linked), "~ARC5.TMP");
    EXPECT_TRUE(linked);
    EXPECT_TRUE(SameFile(dir / "~ARC5.TMP", dir / "data.zip"));

    EXPECT_EQ(CreateFreeName(dir / "missing", "~LOG%d.TMP"), "");
    EXPECT_EQ(errno, ENOENT);
}

// A new file or folder is made only under a name that nothing holds: what is there already,
// a link to nowhere too, stays as it was, and no temporary file is left behind.
TEST(Files, ANewFileOrFolderNeverTakesANameThatIsHeld) {
    TempDir dir;
    std::ofstream(dir / "file") << "theirs";
    ASSERT_TRUE(ForceDirectories(dir / "folder"));
    ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "dangling").c_str()), 0);
    for (const char* held : {"file", "folder", "dangling"}) {
        SCOPED_TRACE(held);
        errno = 0;
        EXPECT_FALSE(WriteNewFile(dir / held, "mine"));
        EXPECT_EQ(errno, EEXIST);
        errno = 0;
        EXPECT_FALSE(CreateDir(dir / held));
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(ReadFileText(dir / "file"), "theirs");
    EXPECT_FALSE(NameTaken(dir / "elsewhere")) << "nothing is made where a link leads";

    EXPECT_TRUE(WriteNewFile(dir / "new.cfg", "mine"));
    EXPECT_EQ(ReadFileText(dir / "new.cfg"), "mine");
    EXPECT_TRUE(CreateDir(dir / "new"));
    EXPECT_TRUE(DirectoryExists(dir / "new"));
    EXPECT_FALSE(WriteNewFile(dir / "missing/new.cfg", "mine"));
    EXPECT_FALSE(CreateDir(dir / "missing/new"));
    EXPECT_EQ(ListDirectory(dir.path()).size(), 5u) << "no temporary file stays";
}

// Two holders, in one process or two, never hold one folder at once; a flush of an INI file
// in a folder this process holds does not wait for itself.
TEST(Files, AFolderLockHasOneHolderAndLetsThisProcessWriteItsIniFiles) {
    TempDir dir;
    FolderLock first, second;
    EXPECT_EQ(first.TryLock(dir.path()), FolderLock::State::Held);
    EXPECT_EQ(first.TryLock(dir.path()), FolderLock::State::Held);
    EXPECT_EQ(second.TryLock(dir.path()), FolderLock::State::Busy);
    EXPECT_EQ(FolderLock().TryLock(dir / "missing"), FolderLock::State::Unavailable);

    const pid_t child = fork();
    if (child == 0) {
        IniFile ini(dir / "settings.ini");
        ini.writeString("Parameters", "Last", "13.12.2026");
        _exit(ini.flush() ? 0 : 1);
    }
    int status = -1;
    const bool ended =
        stowlark::testing::WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the flush waited for the lock its own process holds";

    first.Release();
    EXPECT_EQ(second.TryLock(dir.path()), FolderLock::State::Held);
}

// A claimed file is no leftover until its holder lets it go; a file whose name went before
// its claim held is not claimed at all (the creator takes another name).
TEST(Files, OnlyUnclaimedFilesAreRemoved) {
    TempDir dir;
    const auto any = [](const std::string&) { return true; };
    FileClaim claim;
    EXPECT_EQ(CreateFreeName(dir.path(), "~LOG%d.TMP", {}, nullptr, &claim), "~LOG0.TMP");
    EXPECT_TRUE(claim.Held());
    EXPECT_EQ(RemoveUnclaimedFiles(dir.path(), any), StringList{});
    claim.Release();
    EXPECT_EQ(RemoveUnclaimedFiles(dir.path(), any), StringList{"~LOG0.TMP"});

    const int fd = ::open((dir / "gone").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::unlink((dir / "gone").c_str()), 0);
    FileClaim late;
    EXPECT_FALSE(late.Hold(fd));
    EXPECT_FALSE(late.Held());
}

TEST(Paths, ProgramFolderIsTheRealExecutablesFolder) {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    EXPECT_EQ(ProgramFile(), std::string(buffer, static_cast<size_t>(n)));
    EXPECT_EQ(ProgramFolder().back(), '/');
}

namespace {
// Runs the probe program from the executable open at fd (or, without one, from its path)
// and returns what it prints.
std::string RunProbe(const std::string& path, int fd, const char* option) {
    int out[2];
    if (pipe(out) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(option), nullptr};
        if (fd >= 0)
            fexecve(fd, argv, environ);
        else
            execv(path.c_str(), argv);
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "probe failed";
}
}  // namespace

TEST(Paths, ProgramFileOutlivesTheReplacedExecutable) {
    TempDir dir;
    const std::string probe = dir / "Stowlark";
    // Removed while it runs (an upgrade replaced it) ...
    std::filesystem::copy_file(PROGRAM_PATH_PROBE, probe);
    EXPECT_EQ(RunProbe(probe, -1, "--remove-self"), probe);
    EXPECT_FALSE(FileExists(probe));
    // ... or already before it started: the system then names it "<path> (deleted)".
    std::filesystem::copy_file(PROGRAM_PATH_PROBE, probe);
    const int fd = open(probe.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(unlink(probe.c_str()), 0);
    EXPECT_EQ(RunProbe(probe, fd, nullptr), probe);
    close(fd);
}

// Where /proc is not mounted (a chroot, a bare container) the program still finds its own
// folder, and never takes the working folder for it: it would read its settings and load its
// plug-ins from wherever it was started. Started here through a link, from another folder.
TEST(Paths, ProgramFileIsFoundWithoutProc) {
    if (std::system("unshare -m --propagation private true 2> /dev/null") != 0)
        GTEST_SKIP() << "no mount namespace of its own here";
    TempDir dir;
    const std::string probe = dir / "Stowlark";
    std::filesystem::copy_file(PROGRAM_PATH_PROBE, probe);
    ASSERT_EQ(symlink(probe.c_str(), (dir / "link").c_str()), 0);
    ForceDirectories(dir / "elsewhere");
    const std::string command = "cd '" + dir / "elsewhere" +
                                "' && unshare -m --propagation private sh -c 'mount -t tmpfs "
                                "none /proc && exec ../link' > '" +
                                dir / "printed" + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFileText(dir / "printed").value_or(""), probe);
}

TEST(Files, ExistenceCreationRenameAndDelete) {
    TempDir dir;
    EXPECT_FALSE(FileExists(dir.path())) << "a folder is no file";
    EXPECT_TRUE(DirectoryExists(dir.path()));
    ASSERT_TRUE(ForceDirectories(dir / "a/b/c/"));
    EXPECT_TRUE(DirectoryExists(dir / "a/b/c"));
    std::ofstream(dir / "a/one") << "1";
    std::ofstream(dir / "a/two") << "22";
    EXPECT_TRUE(FileExists(dir / "a/one"));
    EXPECT_FALSE(ForceDirectories(dir / "a/one/sub")) << "a file is in the way";
    EXPECT_FALSE(ForceDirectories("")) << "an empty path names no folder";
    EXPECT_FALSE(RenameFile(dir / "a/one", dir / "a/two")) << "never replaces";
    EXPECT_EQ(*FileSize(dir / "a/two"), 2);
    EXPECT_TRUE(RenameFile(dir / "a/one", dir / "a/three"));
    EXPECT_FALSE(FileExists(dir / "a/one"));
    EXPECT_FALSE(DeleteFile(dir / "a/b")) << "folders are not deleted as files";
    EXPECT_TRUE(DeleteFile(dir / "a/three"));
    EXPECT_FALSE(DeleteFile(dir / "a/three"));
}

// Names that differ in case are one file only where the file system takes them for one: an
// exFAT disk mounted through FUSE, which gives each name looked up a number of its own.
TEST(Files, NamesInAnotherCaseAreOneFileOnlyWhereTheFileSystemSaysSo) {
    TempDir dir;
    for (const char* name : {"Backup", "BACKUP"}) ASSERT_TRUE(ForceDirectories(dir / name));
    EXPECT_FALSE(SameFile(dir / "Backup", dir / "BACKUP")) << "two folders here";
    EXPECT_FALSE(OneNameInAnotherCase(dir / "Backup", dir / "BACKUP"));

    const stowlark::testing::CaseBlindFolder exfat(dir / "BACKUP");
    if (exfat.path().empty()) GTEST_SKIP() << "no exFAT disk can be mounted through FUSE here";
    const auto at = [&](const std::string& name) { return exfat.path() + "/" + name; };
    ASSERT_TRUE(ForceDirectories(at("Backup")));
    std::ofstream(at("Backup/Docs.zip")) << "archive";
    std::ofstream(at("Backup/other.zip")) << "archive";
    EXPECT_TRUE(SameFile(at("Backup"), at("BACKUP/")));
    EXPECT_TRUE(SameFile(at("backup/DOCS.zip"), at("BACKUP/Docs.ZIP")));
    EXPECT_FALSE(SameFile(at("Backup/Docs.zip"), at("Backup/other.zip")));
    EXPECT_FALSE(SameFile(at("Backup/Docs.zip"), at("Backup/Docs.zip.gone")));
}

TEST(Files, ListingIsSortedWithoutCaseAndCarriesTimes) {
    TempDir dir;
    for (const char* name : {"b", "B", "a", "C.txt", ".hidden"}) std::ofstream(dir / name) << name;
    ASSERT_TRUE(ForceDirectories(dir / "dir"));
    ASSERT_EQ(symlink("dir", (dir / "link").c_str()), 0);
    const auto entries = ListDirectory(dir.path());
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a", "B", "b", "C.txt", "dir", "link"}));
    EXPECT_TRUE(entries[5].isDirectory);
    EXPECT_TRUE(entries[6].isDirectory && entries[6].isSymlink);
    EXPECT_TRUE(entries[1].isRegular);
    EXPECT_NEAR(entries[1].modified, Now(), 1.0 / 24);
    EXPECT_TRUE(ListDirectory(dir / "missing").empty());
    int error = 0;
    EXPECT_FALSE(TryListDirectory(dir / "missing", &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(TryListDirectory(dir / "a", &error)) << "a file is no folder";
    EXPECT_EQ(error, ENOTDIR);
    ASSERT_TRUE(ForceDirectories(dir / "empty"));
    EXPECT_TRUE(TryListDirectory(dir / "empty").value().empty());
}

// Both ways of appending: a file opened for each append, and one kept open between appends.
static std::vector<
    std::pair<const char*, std::function<bool(const std::string&, std::string_view)>>>
Appenders() {
    auto kept = std::make_shared<AppendingFile>();
    return {{"opened each time", [](const std::string& path,
                                    std::string_view data) { return AppendToFile(path, data); }},
            {"kept open", [kept](const std::string& path, std::string_view data) {
                 return kept->Append(path, data);
             }}};
}

TEST(Files, AppendCreatesThenAppends) {
    for (const auto& [how, append] : Appenders()) {
        TempDir dir;
        EXPECT_TRUE(append(dir / "log", "one\n")) << how;
        EXPECT_TRUE(append(dir / "log", "two\n")) << how;
        EXPECT_EQ(ReadFileText(dir / "log").value(), "one\ntwo\n") << how;
        EXPECT_FALSE(append(dir.path(), "x")) << how << ": a folder";
        EXPECT_FALSE(append("/dev/full", "x")) << how << ": a medium that takes nothing";
        ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
        EXPECT_FALSE(append(dir / "fifo", "x")) << how << ": no reader: refused, not blocked";
        EXPECT_TRUE(append(dir / "log", "three\n")) << how << ": after failures";
        EXPECT_EQ(ReadFileText(dir / "log").value(), "one\ntwo\nthree\n") << how;
    }
}

TEST(Files, AnAppendThatDoesNotFitLeavesTheFileAsItWas) {
    for (const auto& [how, append] : Appenders()) {
        TempDir dir;
        ASSERT_TRUE(append(dir / "log", "first block\n"));
        {
            const stowlark::testing::FileSizeLimit full(20);
            EXPECT_FALSE(append(dir / "log", "second block\n")) << how;
        }
        EXPECT_EQ(ReadFileText(dir / "log").value(), "first block\n") << how;
        EXPECT_TRUE(append(dir / "log", "third block\n")) << how;
        EXPECT_EQ(ReadFileText(dir / "log").value(), "first block\nthird block\n") << how;
    }
}

TEST(Files, AFileKeptOpenForAppendingIsWrittenWhereItsNameLeads) {
    // Whatever happened to the file between two appends, each goes where opening the name
    // would take it, as if the file were opened for it.
    TempDir dir;
    const std::string log = dir / "log";
    AppendingFile kept;
    ASSERT_TRUE(kept.Append(log, "one\n"));
    ASSERT_EQ(::rename(log.c_str(), (dir / "moved").c_str()), 0);
    ASSERT_TRUE(kept.Append(log, "two\n"));
    EXPECT_EQ(ReadFileText(dir / "moved").value(), "one\n") << "renamed away";
    EXPECT_EQ(ReadFileText(log).value(), "two\n");
    ASSERT_TRUE(DeleteFile(log));
    ASSERT_TRUE(kept.Append(log, "three\n"));
    EXPECT_EQ(ReadFileText(log).value(), "three\n") << "deleted";
    ASSERT_TRUE(WriteFileAtomic(log, "replacement\n"));
    ASSERT_TRUE(kept.Append(log, "four\n"));
    EXPECT_EQ(ReadFileText(log).value(), "replacement\nfour\n") << "replaced";
    ASSERT_TRUE(kept.Append(dir / "other", "five\n"));
    ASSERT_TRUE(kept.Append(log, "six\n"));
    EXPECT_EQ(ReadFileText(dir / "other").value(), "five\n") << "another name";
    EXPECT_EQ(ReadFileText(log).value(), "replacement\nfour\nsix\n");
    kept.Close();
    ASSERT_TRUE(kept.Append(log, "seven\n"));
    EXPECT_EQ(ReadFileText(log).value(), "replacement\nfour\nsix\nseven\n");
}

TEST(Files, AtomicWriteReplacesWholeAndKeepsPermissions) {
    TempDir dir;
    const std::string path = dir / "f.txt";
    ASSERT_TRUE(WriteFileAtomic(path, "first"));
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(WriteFileAtomic(path, "second"));
    EXPECT_EQ(*ReadFileText(path), "second");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    if (geteuid() != 0) {  // root may write a read-only file, so only others can see this
        ASSERT_EQ(chmod(path.c_str(), 0400), 0);
        EXPECT_FALSE(WriteFileAtomic(path, "third")) << "a read-only file is not replaced";
        EXPECT_EQ(*ReadFileText(path), "second");
    }
    EXPECT_FALSE(WriteFileAtomic(dir / "no/such/folder/f.txt", "x"));
    EXPECT_FALSE(ReadFileText(dir / "missing").has_value());
}

TEST(Files, AtomicWriteKeepsLinksAndReadsOnlyRegularFiles) {
    TempDir dir;
    ASSERT_TRUE(WriteFileAtomic(dir / "real.ini", "old"));
    ASSERT_EQ(symlink("real.ini", (dir / "link.ini").c_str()), 0);
    ASSERT_TRUE(WriteFileAtomic(dir / "link.ini", "new"));
    struct stat st {};
    ASSERT_EQ(lstat((dir / "link.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(*ReadFileText(dir / "real.ini"), "new");
    // A link whose file does not exist yet gets that file and stays a link; a loop of links
    // is refused.
    ASSERT_EQ(symlink("later.ini", (dir / "dangling.ini").c_str()), 0);
    ASSERT_TRUE(WriteFileAtomic(dir / "dangling.ini", "made"));
    ASSERT_EQ(lstat((dir / "dangling.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFileText(dir / "later.ini"), "made");
    ASSERT_EQ(symlink("loop.ini", (dir / "loop.ini").c_str()), 0);
    EXPECT_FALSE(WriteFileAtomic(dir / "loop.ini", "x"));
    ASSERT_EQ(lstat((dir / "loop.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // A FIFO is not read (reading it would wait for a writer).
    ASSERT_EQ(mkfifo((dir / "fifo.cfg").c_str(), 0600), 0);
    EXPECT_FALSE(ReadFileText(dir / "fifo.cfg").has_value());
}

TEST(Files, AtomicWriteReplacesOnlyRegularFiles) {
    TempDir dir;
    // A Unix socket bound at a path leaves a socket node there.
    const auto makeSocket = [](const std::string& path) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        const bool ok =
            fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0) close(fd);
        return ok;
    };
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> make;
        mode_t type;
    } cases[] = {
        {"fifo", [](const std::string& p) { return mkfifo(p.c_str(), 0666) == 0; }, S_IFIFO},
        {"socket", makeSocket, S_IFSOCK},
        // A node like /dev/null; only root may make one.
        {"device",
         [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         S_IFCHR},
    };
    size_t made = 0;
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        if (!c.make(path)) continue;
        made += 2;  // the node and a link to it
        EXPECT_FALSE(WriteFileAtomic(path, "data")) << c.name;
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & S_IFMT, c.type) << c.name << " is still what it was";
        // Through a link too.
        const std::string link = dir / (std::string(c.name) + ".link");
        ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
        EXPECT_FALSE(WriteFileAtomic(link, "data")) << c.name;
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & S_IFMT, c.type) << c.name;
    }
    EXPECT_GE(made, 4u);
    EXPECT_EQ(ListDirectory(dir.path()).size(), made) << "no temporary file left behind";
}

TEST(Files, RewriteKeepsEveryNameOfTheFileAndTheOldBytesOnFailure) {
    TempDir dir;
    const std::string path = dir / "a.cfg", other = dir / "b.cfg";
    ASSERT_TRUE(WriteFileAtomic(path, "old"));
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    for (const std::string data : {"new, and longer", "short"}) {
        ASSERT_TRUE(RewriteFile(other, data));
        EXPECT_EQ(ReadFileText(path), data);
        EXPECT_EQ(ReadFileText(other), data);
    }
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    {
        // The medium takes ten bytes of the hundred: the old bytes are written back.
        FileSizeLimit limit(10);
        EXPECT_FALSE(RewriteFile(path, std::string(100, 'x')));
    }
    EXPECT_EQ(ReadFileText(path), "short");
    EXPECT_EQ(ListDirectory(dir.path()).size(), 2u) << "no temporary file left behind";
}

namespace {

// An access control list in the form the system stores it: one entry per user or group
// named, with the owner, the owning group, the mask and the others.
std::string AccessControlList(uid_t user, unsigned userPerms, unsigned groupPerms, unsigned mask) {
    std::string acl;
    const auto put = [&acl](uint32_t value, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) acl += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const auto entry = [&put](uint16_t tag, uint16_t perms, uint32_t id) {
        put(tag, 2);
        put(perms, 2);
        put(id, 4);
    };
    put(2, 4);                   // version
    entry(0x01, 6, UINT32_MAX);  // owner
    entry(0x02, userPerms, user);
    entry(0x04, groupPerms, UINT32_MAX);  // owning group
    entry(0x10, mask, UINT32_MAX);
    entry(0x20, 4, UINT32_MAX);  // others
    return acl;
}

std::optional<std::string> Attribute(const std::string& path, const char* name) {
    char value[256];
    const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    if (n < 0) return std::nullopt;
    return std::string(value, static_cast<size_t>(n));
}

}  // namespace

// Who may read and write a file is also in its access control list, and a person may have
// tagged it: a replace keeps both as they were, and gives the file none of the folder's.
TEST(Files, RewriteKeepsTheFilesAccessListAndAttributes) {
    TempDir dir;
    const std::string path = dir / "shared.cfg";
    ASSERT_TRUE(WriteFileAtomic(path, "old"));
    // The owning group may only read; user 4321 may also write.
    const std::string fileAcl = AccessControlList(4321, 6, 4, 6);
    if (setxattr(path.c_str(), "system.posix_acl_access", fileAcl.data(), fileAcl.size(), 0) != 0)
        GTEST_SKIP() << "no access control lists here: " << SystemErrorText(errno);
    ASSERT_EQ(setxattr(path.c_str(), "user.tag", "mine", 4, 0), 0);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    ASSERT_TRUE(RewriteFile(path, "new"));
    EXPECT_EQ(ReadFileText(path), "new");
    EXPECT_EQ(Attribute(path, "system.posix_acl_access"), fileAcl);
    EXPECT_EQ(Attribute(path, "user.tag"), "mine");
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << "the owning group still may only read";

    // A folder whose new files let user 4321 write: a file made before that keeps its own.
    const std::string plain = dir / "plain.cfg";
    ASSERT_TRUE(WriteFileAtomic(plain, "old"));
    ASSERT_EQ(chmod(plain.c_str(), 0640), 0);
    const std::string folderAcl = AccessControlList(4321, 6, 7, 7);
    ASSERT_EQ(setxattr(dir.path().c_str(), "system.posix_acl_default", folderAcl.data(),
                       folderAcl.size(), 0),
              0);
    ASSERT_TRUE(RewriteFile(plain, "new"));
    EXPECT_EQ(Attribute(plain, "system.posix_acl_access"), std::nullopt);
    ASSERT_EQ(stat(plain.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(ListDirectory(dir.path()).size(), 2u) << "no temporary file left behind";
}

// A medium with no room for a second copy of the file: what fits in the file's own blocks is
// written over them; what does not is refused and leaves the file as it was.
TEST(Files, RewriteOnAFullMediumWritesOverTheFileWhatFitsInIt) {
    TempDir dir;
    const std::string medium = dir / "medium";
    ASSERT_TRUE(ForceDirectories(medium));
    if (mount("tmpfs", medium.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small medium: " << SystemErrorText(errno);
    struct Unmount {
        std::string folder;
        ~Unmount() { umount2(folder.c_str(), MNT_DETACH); }
    } unmount{medium};
    const std::string path = medium + "/full.cfg";
    const std::string old = "[Parameters]\nLast=01.01.1980\n" + std::string(30000, ';');
    ASSERT_TRUE(WriteFileAtomic(path, old));
    {
        std::ofstream fill(medium + "/fill", std::ios::binary);
        fill << std::string(64 * 1024, 'f');
    }
    std::string same = old;
    same.replace(same.find("01.01.1980"), 10, "13.12.2026");
    EXPECT_TRUE(RewriteFile(path, same));
    EXPECT_TRUE(ReadFileText(path) == same) << "the new date is written";
    errno = 0;
    EXPECT_FALSE(RewriteFile(path, same + std::string(40000, ';')));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(ReadFileText(path) == same) << "the file is as it was";
    EXPECT_EQ(ListDirectory(medium).size(), 2u) << "no temporary file left behind";
}

TEST(Files, AtomicWriteKeepsOwnerGroupAndMode) {
    TempDir dir;
    const std::string path = dir / "owned.ini";
    ASSERT_TRUE(WriteFileAtomic(path, "old"));
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    // Only root can hand a file to someone else; others keep their own file's group.
    const uid_t owner = geteuid() == 0 ? 4321 : before.st_uid;
    const gid_t group = geteuid() == 0 ? 4322 : before.st_gid;
    ASSERT_EQ(chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(chmod(path.c_str(), 02640), 0);
    ASSERT_TRUE(WriteFileAtomic(path, "new"));
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, owner);
    EXPECT_EQ(after.st_gid, group);
    EXPECT_EQ(after.st_mode & 07777, 02640u);
    EXPECT_EQ(*ReadFileText(path), "new");

    // A new file gets the mode the process would give any new file.
    const mode_t mask = umask(022);
    ASSERT_TRUE(WriteFileAtomic(dir / "fresh.ini", "x"));
    umask(mask);
    ASSERT_EQ(stat((dir / "fresh.ini").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0644u);
}

TEST(Files, AtomicWriteTakesTheLongestNames) {
    TempDir dir;
    for (size_t length : {247u, 248u, 250u, 254u, 255u}) {
        const std::string path = dir / std::string(length, 'n');
        EXPECT_TRUE(WriteFileAtomic(path, "first")) << length;
        EXPECT_TRUE(WriteFileAtomic(path, "second")) << length;
        EXPECT_EQ(ReadFileText(path).value_or(""), "second") << length;
    }
    EXPECT_EQ(ListDirectory(dir.path()).size(), 5u);
}
