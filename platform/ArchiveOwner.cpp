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

std::optional<std::string> ListedValue(const std::string& file) {
    const int fd = ::open(ListPath(file).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    const std::optional<std::string> text = ReadOpenFile(fd);
    ::close(fd);
    if (!text) return std::nullopt;
    const std::string name = ExtractFileName(file);
    std::optional<std::string> value;
    for (const auto& [listed, record] : ParseList(*text))
        if (listed == name) value = record;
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
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            break;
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

bool ListValue(const std::string& file, const std::string& value) {
    const std::string name = ExtractFileName(file);
    return ChangeList(file, [&](OwnerList& list) {
        std::erase_if(list, [&](const auto& entry) { return entry.first == name; });
        list.emplace_back(name, value);
    });
}

}  // namespace

std::optional<ArchiveOwner> ReadArchiveOwner(std::string_view path) {
    const std::string file(path);
    std::optional<std::string> value = ReadValue(file);
    if (!value && NoAttributes(errno)) value = ListedValue(file);
    if (!value) return std::nullopt;
    return Parse(*value);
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
        const std::optional<std::string> listed = ListedValue(std::string(sourcePath));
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
        // The entry goes with the name; one that the name held before is no longer true.
        ChangeList(target, [&](OwnerList& list) {
            std::erase_if(list, [&](const auto& entry) { return entry.first == toName; });
            for (auto& entry : list)
                if (entry.first == fromName) entry.first = toName;
        });
    } else if (const std::optional<std::string> value = ListedValue(std::string(from))) {
        ListValue(target, *value);
    }
}

}  // namespace stowlark
