#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>

#include "platform/Paths.h"
#include "platform/StringList.h"

namespace stowlark {

namespace {

std::string Str(std::string_view s) {
    return std::string(s);
}

TDateTime ModifiedOf(const struct stat& st) {
    return UnixToDateTime(st.st_mtim.tv_sec, static_cast<int32_t>(st.st_mtim.tv_nsec));
}

// Bytes that differ from call to call, for kernels without getrandom.
void FallbackRandom(unsigned char* out, size_t size) {
    static std::atomic<uint64_t> counter{0};
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t x = static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
    x ^= static_cast<uint64_t>(::getpid()) << 40;
    for (size_t i = 0; i < size; ++i) {
        // splitmix64 steps
        uint64_t z = (x += counter.fetch_add(0x9E3779B97F4A7C15u) + 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        out[i] = static_cast<unsigned char>(z ^ (z >> 31));
    }
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // some file systems cannot sync a folder; the file itself is on disk
    ::close(fd);
}

}  // namespace

std::string WriteTarget(std::string_view path) {
    if (std::optional<std::string> real = RealPath(path)) return *real;
    std::string target = Str(path);
    for (int hop = 0; hop < 40; ++hop) {
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), buffer, sizeof buffer);
        if (n < 0 || n == static_cast<ssize_t>(sizeof buffer)) break;  // no link (or none usable)
        const std::string next(buffer, static_cast<size_t>(n));
        target = next.front() == '/' ? next : ExtractFilePath(target) + next;
    }
    return target;
}

int CreateTemporaryFile(std::string_view folder, unsigned mode, std::string& path) {
    const std::string base =
        folder.empty() ? std::string("./") : IncludeTrailingPathDelimiter(folder);
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[12];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            FallbackRandom(random, sizeof random);
        std::string name = ".";
        for (unsigned char r : random) name += letters[r % (sizeof letters - 1)];
        path = base + name + ".tmp";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              static_cast<mode_t>(mode));
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAll(int fd, std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;  // a write that takes nothing would never end
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool FileExists(std::string_view path) {
    struct stat st {};
    return !path.empty() && ::stat(Str(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsPlainFile(std::string_view path) {
    struct stat st {};
    return !path.empty() && ::lstat(Str(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool NameTaken(std::string_view path) {
    struct stat st {};
    return !path.empty() && ::lstat(Str(path).c_str(), &st) == 0;
}

bool DirectoryExists(std::string_view path) {
    struct stat st {};
    return !path.empty() && ::stat(Str(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(std::string_view path) {
    std::string folder = ExcludeTrailingPathDelimiter(path);
    if (folder.empty()) return false;
    if (DirectoryExists(folder)) return true;
    const std::string parent = ExtractFileDir(folder);
    if (!parent.empty() && parent != folder && !ForceDirectories(parent)) return false;
    return ::mkdir(folder.c_str(), 0777) == 0 || DirectoryExists(folder);
}

bool CreateDir(std::string_view path) {
    return ::mkdir(Str(path).c_str(), 0777) == 0;
}

bool DeleteFile(std::string_view path) {
    struct stat st {};
    if (::lstat(Str(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(Str(path).c_str()) == 0;
}

bool RemoveDir(std::string_view path) {
    return ::rmdir(Str(path).c_str()) == 0;
}

bool RenameFile(std::string_view oldPath, std::string_view newPath) {
    const std::string from = Str(oldPath), to = Str(newPath);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without an atomic no-replace rename: check, then rename.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

std::optional<std::string> RealPath(std::string_view path) {
    char* real = ::realpath(Str(path).c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string resolved = real;
    ::free(real);
    return resolved;
}

bool ReplaceFile(std::string_view oldPath, std::string_view newPath) {
    return ::rename(Str(oldPath).c_str(), Str(newPath).c_str()) == 0;
}

bool SameFile(std::string_view a, std::string_view b) {
    struct stat sa {
    }, sb{};
    if (::stat(Str(a).c_str(), &sa) != 0 || ::stat(Str(b).c_str(), &sb) != 0 ||
        sa.st_dev != sb.st_dev)
        return false;
    if (sa.st_ino == sb.st_ino) return true;
    const std::optional<std::string> realA = RealPath(a), realB = RealPath(b);
    return realA && realB && OneNameInAnotherCase(*realA, *realB);
}

bool OneNameInAnotherCase(std::string_view a, std::string_view b) {
    if (a == b || !SameText(a, b)) return false;
    // Equal without case, the two have their separators in the same places.
    for (size_t start = 0; start < a.size();) {
        size_t end = a.find(PathDelim, start);
        if (end == std::string_view::npos) end = a.size();
        const std::string_view partA = a.substr(start, end - start);
        const std::string_view partB = b.substr(start, end - start);
        if (partA != partB) {
            const auto entries = TryListDirectory(a.substr(0, start));
            if (!entries) return false;
            const auto isEntry = [&](std::string_view name) {
                return std::any_of(entries->begin(), entries->end(),
                                   [&](const DirEntry& e) { return e.name == name; });
            };
            if (isEntry(partA) && isEntry(partB)) return false;
        }
        start = end + 1;
    }
    return true;
}

bool FileClaim::Hold(int fd) {
    Release();
    int result;
    do {
        result = ::flock(fd, LOCK_SH);
    } while (result != 0 && errno == EINTR);
    // A file system without such locks lets nobody test the claim: the file counts as held.
    // A clean-up that got in first held its lock while it removed the name: it has gone now.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void FileClaim::Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string CreateFreeName(std::string_view folder, std::string_view pattern,
                           std::string_view linkTo, bool* linked, FileClaim* claim) {
    const std::string base = IncludeTrailingPathDelimiter(folder);
    const std::string source = Str(linkTo);
    const size_t at = pattern.find("%d");
    if (at == std::string_view::npos) {
        errno = EINVAL;
        return {};
    }
    // A symbolic link that gets no second name of its own (another user's link, a file system
    // without hard links) is stood in for by a link of ours to the file it names: a copy of
    // its content in its place would leave that file as it was and replace the link.
    std::string named;
    struct stat st {};
    if (!source.empty() && ::lstat(source.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        named = RealPath(source).value_or("");
    for (unsigned long n = 0; n <= 99999; ++n) {
        std::string name(pattern);
        name.replace(at, 2, std::to_string(n));
        const std::string path = base + name;
        if (!source.empty()) {
            if (::link(source.c_str(), path.c_str()) == 0 ||
                (!named.empty() && errno != EEXIST &&
                 ::symlink(named.c_str(), path.c_str()) == 0)) {
                if (linked) *linked = true;
                return name;
            }
            if (errno == EEXIST) continue;
            // No hard links here (or none to this file): an empty file to copy into.
        }
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            if (!claim)
                ::close(fd);
            else if (!claim->Hold(fd))
                continue;
            if (linked) *linked = false;
            return name;
        }
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

StringList RemoveUnclaimedFiles(std::string_view folder,
                                const std::function<bool(const std::string&)>& accept) {
    StringList removed;
    DIR* dir = ::opendir(IncludeTrailingPathDelimiter(folder.empty() ? "." : folder).c_str());
    if (!dir) return removed;
    const int dirFd = ::dirfd(dir);
    StringList names;
    while (const dirent* d = ::readdir(dir))
        if (accept(d->d_name)) names.push_back(d->d_name);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // Only a regular file is ever opened: opening a device or a pipe may do something.
        struct stat seen {
        }, opened{}, now{};
        if (::fstatat(dirFd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(seen.st_mode))
            continue;
        const int fd = ::openat(dirFd, name.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        // Unclaimed: the exclusive lock is free. It is held while the name goes, so that a
        // claim that comes meanwhile finds the file gone. The name must still be the file
        // that was locked.
        const bool unclaimed = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                               ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                               ::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                               now.st_dev == opened.st_dev && now.st_ino == opened.st_ino;
        if (unclaimed && ::unlinkat(dirFd, name.c_str(), 0) == 0) removed.push_back(name);
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

namespace {
// The folders this process holds a FolderLock on, by device and inode.
std::mutex& LockedFoldersMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<std::pair<dev_t, ino_t>>& LockedFolders() {
    static std::vector<std::pair<dev_t, ino_t>> folders;
    return folders;
}
std::optional<std::pair<dev_t, ino_t>> FolderId(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return std::make_pair(st.st_dev, st.st_ino);
}
}  // namespace

FolderLock::State FolderLock::TryLock(std::string_view folder) {
    if (held_) return State::Held;
    if (fd_ < 0) {
        fd_ = ::open(Str(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return State::Unavailable;
    }
    int result;
    do {
        result = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno == EWOULDBLOCK) return State::Busy;
        Release();
        return State::Unavailable;
    }
    held_ = true;
    if (const auto id = FolderId(fd_)) {
        const std::lock_guard<std::mutex> guard(LockedFoldersMutex());
        LockedFolders().push_back(*id);
    }
    return State::Held;
}

void FolderLock::Release() {
    if (held_) {
        if (const auto id = FolderId(fd_)) {
            const std::lock_guard<std::mutex> guard(LockedFoldersMutex());
            auto& folders = LockedFolders();
            const auto it = std::find(folders.begin(), folders.end(), *id);
            if (it != folders.end()) folders.erase(it);
        }
        held_ = false;
    }
    if (fd_ >= 0) ::close(fd_);  // lets the lock go
    fd_ = -1;
}

bool HoldsFolderLock(int folderFd) {
    const auto id = FolderId(folderFd);
    if (!id) return false;
    const std::lock_guard<std::mutex> guard(LockedFoldersMutex());
    const auto& folders = LockedFolders();
    return std::find(folders.begin(), folders.end(), *id) != folders.end();
}

std::optional<int64_t> FileSize(std::string_view path) {
    struct stat st {};
    if (::stat(Str(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
    return static_cast<int64_t>(st.st_size);
}

std::optional<TDateTime> FileModified(std::string_view path) {
    struct stat st {};
    if (::stat(Str(path).c_str(), &st) != 0) return std::nullopt;
    return ModifiedOf(st);
}

std::vector<DirEntry> ListDirectory(std::string_view folder) {
    return TryListDirectory(folder).value_or(std::vector<DirEntry>{});
}

std::optional<std::vector<DirEntry>> TryListDirectory(std::string_view folder, int* error) {
    std::vector<DirEntry> entries;
    const std::string base = IncludeTrailingPathDelimiter(folder.empty() ? "." : folder);
    DIR* dir = ::opendir(base.c_str());
    if (!dir) {
        if (error) *error = errno;
        return std::nullopt;
    }
    const int fd = ::dirfd(dir);
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        DirEntry e;
        e.name = name;
        struct stat lst {
        }, st{};
        // Relative to the open folder, so that an entry whose full path is longer than the
        // system takes is still seen for what it is.
        if (::fstatat(fd, name.c_str(), &lst, AT_SYMLINK_NOFOLLOW) != 0) {
            // A folder that may be read but not searched gives names and nothing of what
            // they are: it cannot be listed, which a walk tells, rather than look empty.
            if (errno == EACCES) {
                if (error) *error = EACCES;
                ::closedir(dir);
                return std::nullopt;
            }
            continue;  // vanished
        }
        e.isSymlink = S_ISLNK(lst.st_mode);
        const struct stat& s = (e.isSymlink && ::fstatat(fd, name.c_str(), &st, 0) == 0) ? st : lst;
        e.isDirectory = S_ISDIR(s.st_mode);
        e.isRegular = S_ISREG(s.st_mode);
        e.size = static_cast<int64_t>(s.st_size);
        e.modified = ModifiedOf(s);
        e.modifiedNs = static_cast<int64_t>(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
        entries.push_back(std::move(e));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
        const int c = CompareText(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return entries;
}

std::optional<std::string> ReadFileText(std::string_view path, bool* missing) {
    // Non-blocking, so that a FIFO in a file's place cannot stall the program; only
    // regular files are read.
    const int fd = ::open(Str(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (missing) *missing = fd < 0 && (errno == ENOENT || errno == ENOTDIR);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::optional<std::string> text = ReadOpenFile(fd);
    ::close(fd);
    return text;
}

std::optional<std::string> ReadOpenFile(int fd) {
    std::string text;
    // Room for the whole file at once: a file of megabytes read in pieces would be moved to
    // a larger buffer again and again.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        text.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        text.append(buffer, static_cast<size_t>(n));
    }
}

namespace {

// The file a whole-file write goes to, as it is before the write.
struct WriteDestination {
    std::string path;  // the end of the path's chain of links
    bool exists = false;
    struct stat st {};
};

// Looks at the file a write would change; false (errno set) when it must not be written:
// only a regular file (or none) is, and only one the process may write.
bool ExamineDestination(std::string_view path, WriteDestination& to) {
    // A link is kept: the file it points to is the one written, or made.
    to.path = WriteTarget(path);
    to.exists = ::stat(to.path.c_str(), &to.st) == 0;
    if (!to.exists) return errno == ENOENT;
    // A FIFO, device or socket stays what it is.
    if (!S_ISREG(to.st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    // A file the user made read-only is not written behind its back.
    return ::faccessat(AT_FDCWD, to.path.c_str(), W_OK, AT_EACCESS) == 0;
}

enum class ReplaceOutcome {
    Replaced,
    Failed,     // a real failure (errno set); the old file is whole
    NotAllowed  // no replace can keep the file what it was: the folder or the file's
                // ownership refuses it, or the medium has no room for a second copy; nothing
                // was changed
};

// How a step of a replace that failed with this error ends: the errors that refuse the
// replace but may leave the file itself writable, and the others.
ReplaceOutcome FailedWith(int error) {
    const bool refused = error == EACCES || error == EPERM || error == ENOSPC || error == EDQUOT;
    return refused ? ReplaceOutcome::NotAllowed : ReplaceOutcome::Failed;
}

// The names of a file's extended attributes, as the list call gives them; nothing when they
// cannot be listed. A file system without such attributes gives none.
template <typename List>
std::optional<std::vector<std::string>> AttributeNames(List list) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) return std::vector<std::string>{};
            return std::nullopt;
        }
        std::string buffer(static_cast<size_t>(size), '\0');
        const ssize_t n = list(buffer.data(), buffer.size());
        if (n < 0 && errno == ERANGE) continue;  // one was added meanwhile
        if (n < 0) return std::nullopt;
        std::vector<std::string> names;
        for (size_t at = 0; at < static_cast<size_t>(n);) {
            const size_t end = std::min(buffer.find('\0', at), static_cast<size_t>(n));
            names.push_back(buffer.substr(at, end - at));
            at = end + 1;
        }
        return names;
    }
    return std::nullopt;
}

// One attribute's value, as the get call gives it; nothing when it cannot be read.
template <typename Get>
std::optional<std::string> AttributeValue(Get get) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) return std::nullopt;
        std::string value(static_cast<size_t>(size), '\0');
        const ssize_t n = get(value.data(), value.size());
        if (n < 0 && errno == ERANGE) continue;  // it grew meanwhile
        if (n < 0) return std::nullopt;
        value.resize(static_cast<size_t>(n));
        return value;
    }
    return std::nullopt;
}

// Gives a new file the extended attributes of the file it stands in for and no others: its
// access control list (who else may read or write it) is one of them, and a folder's
// default list gives every new file one of its own. False when that cannot be done.
bool TakeAttributes(const std::string& from, int toFd) {
    const auto wanted =
        AttributeNames([&](char* b, size_t n) { return ::listxattr(from.c_str(), b, n); });
    const auto present =
        AttributeNames([&](char* b, size_t n) { return ::flistxattr(toFd, b, n); });
    if (!wanted || !present) return false;
    for (const std::string& name : *present)
        if (std::find(wanted->begin(), wanted->end(), name) == wanted->end() &&
            ::fremovexattr(toFd, name.c_str()) != 0)
            return false;
    for (const std::string& name : *wanted) {
        const auto value = AttributeValue(
            [&](char* b, size_t n) { return ::getxattr(from.c_str(), name.c_str(), b, n); });
        if (!value) return false;
        // One the new file has already (a security label) is not set again: that may need
        // rights the user lacks.
        if (std::find(present->begin(), present->end(), name) != present->end() &&
            AttributeValue(
                [&](char* b, size_t n) { return ::fgetxattr(toFd, name.c_str(), b, n); }) == value)
            continue;
        if (::fsetxattr(toFd, name.c_str(), value->data(), value->size(), 0) != 0) return false;
    }
    return true;
}

// Writes the data to a temporary file beside the destination and renames it over it; with
// replace false, only to a name that nothing holds (then Failed, errno EEXIST).
ReplaceOutcome ReplaceThroughTemporaryFile(const WriteDestination& to, std::string_view data,
                                           bool replace = true) {
    const std::string folder = ExtractFilePath(to.path);
    std::string temp;
    // A new file is created with the mode the process gives every new file; the copy of an
    // existing one starts private and takes that file's owner and mode before any data.
    const int fd = CreateTemporaryFile(folder, to.exists ? 0600 : 0666, temp);
    if (fd < 0) return FailedWith(errno);
    // The temporary file goes, and the error that stopped the write stays in errno.
    const auto discard = [&temp](ReplaceOutcome outcome) {
        const int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        return outcome;
    };
    const auto giveUp = [&](ReplaceOutcome outcome) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return discard(outcome);
    };
    if (to.exists) {
        struct stat own {};
        if (::fstat(fd, &own) != 0) return giveUp(ReplaceOutcome::Failed);
        // Taking another owner or a group the user is not in is refused.
        if ((own.st_uid != to.st.st_uid || own.st_gid != to.st.st_gid) &&
            ::fchown(fd, to.st.st_uid, to.st.st_gid) != 0)
            return giveUp(FailedWith(errno));
        // Attributes that cannot be carried over stay where they are: the file is then
        // written in place.
        if (!TakeAttributes(to.path, fd)) return giveUp(ReplaceOutcome::NotAllowed);
        // After the owner: changing it clears the set-id bits. After the access list too,
        // which the mode's group bits are the mask of.
        if (::fchmod(fd, to.st.st_mode & 07777) != 0) return giveUp(ReplaceOutcome::Failed);
    }
    // The data reach the disk before the rename, so a crash leaves the old file or the new
    // one, never an empty one. A medium too full for a second copy may still take the new
    // bytes over the old ones.
    if (!WriteAll(fd, data) || ::fsync(fd) != 0) return giveUp(FailedWith(errno));
    if (::close(fd) != 0) return discard(FailedWith(errno));
    // A sticky folder lets only the file's owner replace it.
    const bool renamed =
        replace ? ::rename(temp.c_str(), to.path.c_str()) == 0 : RenameFile(temp, to.path);
    if (!renamed) return discard(FailedWith(errno));
    // And the rename itself before the caller goes on.
    SyncFolder(folder.empty() ? std::string(".") : folder);
    return ReplaceOutcome::Replaced;
}

// Writes all the bytes from the file's start, going on after interrupted and partial writes.
bool WriteAllFromStart(int fd, std::string_view data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Makes the file hold exactly the data, on disk.
bool OverwriteWhole(int fd, std::string_view data) {
    return WriteAllFromStart(fd, data) && ::ftruncate(fd, static_cast<off_t>(data.size())) == 0 &&
           ::fsync(fd) == 0;
}

// Writes the data over the file itself: it keeps its owner, group, mode and every name.
// The new bytes go over the old ones and the file is cut to their length only when all of
// them are written, so a failed write never leaves it shorter than it was; the old bytes,
// read first, are then written back.
bool WriteInPlace(const WriteDestination& to, std::string_view data) {
    // Non-blocking, so that a FIFO put in the file's place cannot stall the program.
    const int fd = ::open(to.path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    const auto finish = [fd](bool ok) {
        const int error = errno;
        const bool closed = ::close(fd) == 0;
        errno = error;
        return ok && closed;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return finish(false);
    // Another file took the name since it was looked at: that one is not this write's.
    if (!S_ISREG(st.st_mode) || st.st_dev != to.st.st_dev || st.st_ino != to.st.st_ino) {
        errno = EAGAIN;
        return finish(false);
    }
    const std::optional<std::string> old = ReadOpenFile(fd);
    if (!old) return finish(false);
    if (*old == data) return finish(true);
    // The blocks a longer file needs are taken before any byte changes, so that a full
    // disk fails the write here; where the file system cannot reserve them, the write
    // itself finds out.
    if (data.size() > old->size() &&
        ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(data.size())) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        return finish(false);
    if (OverwriteWhole(fd, data)) return finish(true);
    const int error = errno;
    // The old bytes go back over the blocks they had.
    [[maybe_unused]] const bool restored = OverwriteWhole(fd, *old);
    errno = error;
    return finish(false);
}

}  // namespace

bool WriteFileAtomic(std::string_view path, std::string_view data) {
    WriteDestination to;
    if (!ExamineDestination(path, to)) return false;
    return ReplaceThroughTemporaryFile(to, data) == ReplaceOutcome::Replaced;
}

bool WriteNewFile(std::string_view path, std::string_view data) {
    // A name that is taken already costs no temporary file.
    if (NameTaken(path)) {
        errno = EEXIST;
        return false;
    }
    const WriteDestination to{Str(path)};
    return ReplaceThroughTemporaryFile(to, data, false) == ReplaceOutcome::Replaced;
}

bool RewriteFile(std::string_view path, std::string_view data) {
    WriteDestination to;
    if (!ExamineDestination(path, to)) return false;
    // A replace would give a second name of the file a file of its own.
    if (to.exists && to.st.st_nlink > 1) return WriteInPlace(to, data);
    switch (ReplaceThroughTemporaryFile(to, data)) {
    case ReplaceOutcome::Replaced: return true;
    case ReplaceOutcome::Failed: return false;
    case ReplaceOutcome::NotAllowed: return to.exists && WriteInPlace(to, data);
    }
    return false;
}

std::optional<int64_t> FreeDescriptorCount() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
    if (limit.rlim_cur == RLIM_INFINITY) return INT64_MAX;
    DIR* const dir = ::opendir("/proc/self/fd");
    if (!dir) return std::nullopt;
    int64_t open = -1;  // the listing's own descriptor is not in use once it is closed
    while (const dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.') ++open;
    ::closedir(dir);
    return std::max<int64_t>(0, static_cast<int64_t>(limit.rlim_cur) - open);
}

namespace {

// Opens a file for appending, creating it when missing. Non-blocking, so that a FIFO in the
// file's place cannot stall the program.
int OpenForAppending(std::string_view path) {
    return ::open(Str(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
}

// Appends all of the data to a file opened for appending. What a full medium cut off is taken
// back: a later append must not continue a line or block of this one.
bool AppendAll(int fd, std::string_view data) {
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n == 0 ? EIO : errno;  // a write that takes nothing never ends
            const off_t end = written > 0 ? ::lseek(fd, 0, SEEK_END) : -1;
            if (end >= static_cast<off_t>(written)) {
                [[maybe_unused]] const int undone =
                    ::ftruncate(fd, end - static_cast<off_t>(written));
            }
            errno = error;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool AppendToFile(std::string_view path, std::string_view data) {
    const int fd = OpenForAppending(path);
    if (fd < 0) return false;
    const bool ok = AppendAll(fd, data);
    return ::close(fd) == 0 && ok;
}

bool AppendingFile::Append(std::string_view path, std::string_view data) {
    if (fd_ >= 0) {
        // Since the last append the name may have come to name another file, or none.
        struct stat named {};
        if (path != path_ || ::stat(path_.c_str(), &named) != 0 ||
            static_cast<uint64_t>(named.st_dev) != device_ ||
            static_cast<uint64_t>(named.st_ino) != inode_)
            Close();
    }
    if (fd_ < 0) {
        const int fd = OpenForAppending(path);
        if (fd < 0) return false;
        struct stat opened {};
        if (::fstat(fd, &opened) != 0) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        path_ = path;
        device_ = static_cast<uint64_t>(opened.st_dev);
        inode_ = static_cast<uint64_t>(opened.st_ino);
    }
    if (AppendAll(fd_, data)) return true;
    Close();  // the next append opens the file afresh
    return false;
}

void AppendingFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_.clear();
}

std::string SystemErrorText(int error) {
    char buffer[256];
    return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace stowlark
