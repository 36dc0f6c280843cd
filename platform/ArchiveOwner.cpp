#include "platform/ArchiveOwner.h"

#include <sys/xattr.h>

#include <cerrno>

namespace stowlark {
namespace {

// The attribute's value; nothing when the file has none. A value that grows between asking
// its size and reading it is asked for again; one that keeps growing reads as empty, a record
// that names nobody.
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

}  // namespace

std::optional<ArchiveOwner> ReadArchiveOwner(std::string_view path) {
    const auto value = ReadValue(std::string(path));
    if (!value) return std::nullopt;
    const size_t blank = value->find(' ');
    if (blank == std::string::npos) return ArchiveOwner{*value, {}};
    return ArchiveOwner{value->substr(0, blank), value->substr(blank + 1)};
}

bool WriteArchiveOwner(std::string_view path, const ArchiveOwner& owner) {
    const std::string value = owner.id + ' ' + owner.name;
    return ::setxattr(std::string(path).c_str(), kOwnerAttribute, value.data(), value.size(), 0) ==
           0;
}

bool CopyArchiveOwner(int sourceFd, int copyFd) {
    // A record is short: an identity, a group and a file name.
    char value[4096];
    const ssize_t length = ::fgetxattr(sourceFd, kOwnerAttribute, value, sizeof value);
    if (length < 0) return errno == ENODATA || errno == ENOTSUP;
    return ::fsetxattr(copyFd, kOwnerAttribute, value, size_t(length), 0) == 0;
}

}  // namespace stowlark
