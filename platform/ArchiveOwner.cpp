#include "platform/ArchiveOwner.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/StringList.h"

namespace stowlark {
namespace {

// The file system keeps no user extended attributes (vfat, exFAT, some network shares).
bool NoAttributes(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP;
}

// The attribute's value; nothing when the file has none (errno tells why). A value that grows
// between asking its size and reading it is asked for again; one that keeps growing reads as
// empty, a record that names nobody.
std::optional<std::string> ReadValue(const std::string& file) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::getxattr(file.c_str(), kOwnerAttribute, nullptr, 0);
        if (size < 0) return std::nullopt;
        std::string value(size_t(size), '\0');
        const ssize_t length =
            ::getxattr(file.c_str(), kOwnerAttribute, value.data(), value.size());
        if (length >= 0) {
            value.resize(size_t(length));
            return value;
        }
        if (errno != ERANGE) return std::nullopt;
    }
    return std::string();
}

ArchiveOwner Parse(const std::string& value) {
    const size_t blank = value.find(' ');
    if (blank == std::string::npos) return ArchiveOwner{value, {}};
    return ArchiveOwner{value.substr(0, blank), value.substr(blank + 1)};
}

std::string Value(const ArchiveOwner& owner) {
    return owner.id + ' ' + owner.name;
}

// ---- The list beside the archives, where the file system keeps no attributes ----------
// One line per file: its name and its record, each with '%', tab, CR and LF written as
// "%" and two hexadecimal digits.

using OwnerList = std::vector<std::pair<std::string, std::string>>;

std::string ListPath(const std::string& file) {
    return ExtractFilePath(file) + kOwnerListName;
}

std::string Escape(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        if (c == '%' || c == '\t' || c == '\r' || c == '\n') {
            out += '%';
            out += digits[static_cast<unsigned char>(c) >> 4];
            out += digits[static_cast<unsigned char>(c) & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string Unescape(const std::string& text) {
    const auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
            hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Lines that are not of the list's form are passed over.
OwnerList ParseList(const std::string& text) {
    OwnerList list;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t tab = line.find('\t');
        if (tab != std::string::npos && tab > 0)
            list.emplace_back(Unescape(line.substr(0, tab)), Unescape(line.substr(tab + 1)));
        start = end + 1;
    }
    return list;
}

// Opens the list to read it; -1 when there is none, or when it cannot be read as a regular
// file under its own name (unreadable then tells so).
int OpenList(const std::string& path, bool& unreadable) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        unreadable = errno != ENOENT && errno != ENOTDIR;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        unreadable = true;
        return -1;
    }
    return fd;
}

// The list's entries (none when there is no list); nothing when it cannot be read.
std::optional<OwnerList> ReadList(const std::string& path, bool& unreadable) {
    unreadable = false;
    const int fd = OpenList(path, unreadable);
    if (fd < 0) return unreadable ? std::nullopt : std::optional<OwnerList>(OwnerList{});
    const std::optional<std::string> text = ReadOpenFile(fd);
    ::close(fd);
    if (!text) {
        unreadable = true;
        return std::nullopt;
    }
    return ParseList(*text);
}

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Which entries of a folder's list name a file: those under its own name, and those under
// another name of the same file, as a file system that takes names differing in case for one
// (FAT, exFAT) shows it. The file system itself tells, whatever its rules of case: by the
// file's number, or (mounted through FUSE, where a number may go with the name looked up) by
// which of the names is an entry of the folder. Two names of ASCII characters alone can be one
// file only when they differ in the case of letters.
class ListedName {
public:
    explicit ListedName(const std::string& file)
        : folder_(ExtractFilePath(file)), name_(ExtractFileName(file)) {
        exists_ = ::lstat(file.c_str(), &st_) == 0;
    }
    bool Names(const std::string& listed) const {
        if (listed == name_) return true;
        if (!exists_ || (IsAscii(listed) && IsAscii(name_) && !SameText(listed, name_)))
            return false;
        struct stat other {};
        if (::lstat((folder_ + listed).c_str(), &other) != 0) return false;
        return (other.st_dev == st_.st_dev && other.st_ino == st_.st_ino) ||
               OneNameInAnotherCase(folder_ + listed, folder_ + name_);
    }

private:
    std::string folder_, name_;
    bool exists_ = false;
    struct stat st_ {};
};

// The file's record in its folder's list; the last entry that names the file counts.
std::optional<std::string> ListedValue(const std::string& file, bool& unreadable) {
    const std::optional<OwnerList> list = ReadList(ListPath(file), unreadable);
    if (!list) return std::nullopt;
    const ListedName name(file);
    std::optional<std::string> value;
    for (const auto& [listed, record] : *list)
        if (name.Names(listed)) value = record;
    return value;
}

// Changes the list of the folder that holds the file: the change is applied to the list as it
// is on disk while this writer holds it, and the new list takes the old one's place in one
// step, so that a reader sees one whole version or the other. Entries of files that have gone
// are dropped on the way, but the file's own (a copy takes its name only after its record).
template <typename Change>
bool ChangeList(const std::string& file, Change change) {
    const std::string own = ExtractFileName(file);
    const std::string path = ListPath(file);
    const std::string folder = ExtractFilePath(file);
    int fd = -1;
    // The lock is on the list's file; a writer that got it on a version that another writer
    // has replaced meanwhile takes it again on the new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
        if (fd < 0) return false;
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            // A FIFO or a device under the list's name is not written over.
            if (S_ISREG(held.st_mode)) break;
            ::close(fd);
            return false;
        }
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) return false;
    const std::optional<std::string> text = ReadOpenFile(fd);
    if (!text) {
        ::close(fd);
        return false;
    }
    OwnerList list = ParseList(*text);
    change(list);
    std::string out;
    for (const auto& [name, record] : list) {
        struct stat st {};
        if (name != own && ::lstat((folder + name).c_str(), &st) != 0) continue;
        out += Escape(name) + '\t' + Escape(record) + '\n';
    }
    std::string temp;
    const int tempFd = CreateTemporaryFile(folder, 0666, temp);
    bool ok = tempFd >= 0;
    if (ok) {
        ok = WriteAll(tempFd, out);
        ok = ::close(tempFd) == 0 && ok;
        ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
        if (!ok) ::unlink(temp.c_str());
    }
    ::close(fd);
    return ok;
}

// One entry per file: the file's entries under any of its names give way to the new one.
bool ListValue(const std::string& file, const std::string& value) {
    return ChangeList(file, [&](OwnerList& list) {
        const ListedName name(file);
        std::erase_if(list, [&](const auto& entry) { return name.Names(entry.first); });
        list.emplace_back(ExtractFileName(file), value);
    });
}

}  // namespace

std::optional<ArchiveOwner> ReadArchiveOwner(std::string_view path, std::string* unreadableList,
                                             bool* unknown) {
    const std::string file(path);
    std::optional<std::string> value = ReadValue(file);
    bool unreadable = false;
    if (!value && NoAttributes(errno)) {
        value = ListedValue(file, unreadable);
        if (unreadable && unreadableList) *unreadableList = ListPath(file);
    } else if (!value) {
        // No record is there, or no file; any other failure (a file this process may not
        // read keeps its attributes from it too) leaves the record unknown.
        unreadable = errno != ENODATA && errno != ENOENT && errno != ENOTDIR;
    }
    if (unknown) *unknown = unreadable;
    if (!value) return std::nullopt;
    return Parse(*value);
}

std::string UnreadableOwnerList(std::string_view path) {
    const std::string file(path), folder = ExtractFilePath(file);
    if (::getxattr(folder.empty() ? "." : folder.c_str(), kOwnerAttribute, nullptr, 0) >= 0 ||
        !NoAttributes(errno))
        return {};
    bool unreadable = false;
    ReadList(ListPath(file), unreadable);
    return unreadable ? ListPath(file) : std::string();
}

bool WriteArchiveOwner(std::string_view path, const ArchiveOwner& owner) {
    const std::string file(path), value = Value(owner);
    if (::setxattr(file.c_str(), kOwnerAttribute, value.data(), value.size(), 0) == 0) return true;
    return NoAttributes(errno) && IsPlainFile(file) && ListValue(file, value);
}

bool CopyArchiveOwner(int sourceFd, int copyFd, std::string_view sourcePath,
                      std::string_view copyPath) {
    // A record is short: an identity, a group and a file name.
    char buffer[4096];
    std::string value;
    const ssize_t length = ::fgetxattr(sourceFd, kOwnerAttribute, buffer, sizeof buffer);
    if (length >= 0) {
        value.assign(buffer, size_t(length));
    } else if (NoAttributes(errno) && !sourcePath.empty()) {
        bool unreadable = false;
        const std::optional<std::string> listed = ListedValue(std::string(sourcePath), unreadable);
        if (!listed) return true;
        value = *listed;
    } else {
        return errno == ENODATA || NoAttributes(errno);
    }
    if (::fsetxattr(copyFd, kOwnerAttribute, value.data(), value.size(), 0) == 0) return true;
    return NoAttributes(errno) && !copyPath.empty() && ListValue(std::string(copyPath), value);
}

void CarryArchiveOwner(std::string_view from, std::string_view to) {
    const std::string target(to);
    // A file system with attributes has carried the record with the file.
    if (::getxattr(target.c_str(), kOwnerAttribute, nullptr, 0) >= 0 || !NoAttributes(errno))
        return;
    const std::string fromName = ExtractFileName(from), toName = ExtractFileName(to);
    if (ExtractFilePath(from) == ExtractFilePath(to)) {
        // The entry goes with the name; one that the file under the name had before is no
        // longer true.
        ChangeList(target, [&](OwnerList& list) {
            const ListedName name(target);
            std::erase_if(list, [&](const auto& entry) {
                return entry.first != fromName && name.Names(entry.first);
            });
            for (auto& entry : list)
                if (entry.first == fromName) entry.first = toName;
        });
    } else {
        bool unreadable = false;
        if (const std::optional<std::string> value = ListedValue(std::string(from), unreadable))
            ListValue(target, *value);
    }
}

}  // namespace stowlark
