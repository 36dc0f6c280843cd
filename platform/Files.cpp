#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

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

bool WriteAll(int fd, std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool FileExists(std::string_view path) {
    struct stat st {};
    return !path.empty() && ::stat(Str(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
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

std::optional<std::vector<DirEntry>> TryListDirectory(std::string_view folder) {
    std::vector<DirEntry> entries;
    const std::string base = IncludeTrailingPathDelimiter(folder.empty() ? "." : folder);
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return std::nullopt;
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        DirEntry e;
        e.name = name;
        struct stat lst {
        }, st{};
        const std::string full = base + name;
        if (::lstat(full.c_str(), &lst) != 0) continue;  // vanished meanwhile
        e.isSymlink = S_ISLNK(lst.st_mode);
        const struct stat& s = (e.isSymlink && ::stat(full.c_str(), &st) == 0) ? st : lst;
        e.isDirectory = S_ISDIR(s.st_mode);
        e.isRegular = S_ISREG(s.st_mode);
        e.size = static_cast<int64_t>(s.st_size);
        e.modified = ModifiedOf(s);
        entries.push_back(std::move(e));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
        const int c = CompareText(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return entries;
}

std::optional<std::string> ReadFileText(std::string_view path) {
    // Non-blocking, so that a FIFO in a file's place cannot stall the program; only
    // regular files are read.
    const int fd = ::open(Str(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

bool WriteFileAtomic(std::string_view path, std::string_view data) {
    // A link is kept: the file it points to is the one replaced.
    std::string target = Str(path);
    if (char* real = ::realpath(target.c_str(), nullptr)) {
        target = real;
        ::free(real);
    }
    // A file the user made read-only is not replaced behind its back.
    if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) return false;
    std::string folder = ExtractFilePath(target);
    std::string temp =
        (folder.empty() ? std::string("./") : folder) + "." + ExtractFileName(target) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    // Keep the permissions of the file being replaced; a new file gets the usual ones.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    const bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
    const int saved = errno;
    if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        errno = ok ? errno : saved;
        return false;
    }
    return true;
}

bool AppendToFile(std::string_view path, std::string_view data) {
    // Non-blocking, so that a FIFO in the file's place cannot stall the program.
    const int fd =
        ::open(Str(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return false;
    const bool ok = WriteAll(fd, data);
    return ::close(fd) == 0 && ok;
}

std::string SystemErrorText(int error) {
    char buffer[256];
    return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace stowlark
