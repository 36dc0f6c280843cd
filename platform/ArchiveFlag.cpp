#include "platform/ArchiveFlag.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <string>

namespace stowlark {
namespace {

// "<mtime in ns>:<size>" of the file as it is now; empty when it cannot be read.
std::string CurrentState(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    const int64_t mtimeNs = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return std::to_string(mtimeNs) + ':' + std::to_string(int64_t(info.st_size));
}

}  // namespace

bool IsArchiveBitSet(std::string_view path) {
    const std::string file(path);
    const std::string state = CurrentState(file);
    if (state.empty()) return true;
    char stored[64];
    const ssize_t length = ::getxattr(file.c_str(), kArchivedAttribute, stored, sizeof stored);
    return length < 0 || std::string_view(stored, size_t(length)) != state;
}

bool ClearArchiveBit(std::string_view path) {
    const std::string file(path);
    const std::string state = CurrentState(file);
    return !state.empty() &&
           ::setxattr(file.c_str(), kArchivedAttribute, state.data(), state.size(), 0) == 0;
}

bool SetArchiveBit(std::string_view path) {
    const std::string file(path);
    return ::removexattr(file.c_str(), kArchivedAttribute) == 0 || errno == ENODATA ||
           errno == ENOTSUP;
}

int32_t FileGetAttr(std::string_view path) {
    const std::string file(path);
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return -1;
    if (S_ISDIR(info.st_mode))
        return int32_t(faDirectory | ((info.st_mode & S_IWUSR) ? 0 : faReadOnly));
    uint32_t attributes = (info.st_mode & S_IWUSR) ? 0 : faReadOnly;
    if (IsArchiveBitSet(file)) attributes |= faArchive;
    return int32_t(attributes);
}

}  // namespace stowlark
