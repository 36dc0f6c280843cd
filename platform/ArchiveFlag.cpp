/*
 * Keeps an archive flag in the extended attribute kArchivedAttribute. Clearing the flag stores the
 * file's modification time in nanoseconds and its size as "<mtime>:<size>". The flag counts as set
 * whenever the stored text is missing or differs from the file's state now, so any change to mtime
 * or size sets it again. The overloads that take an ArchivedState compare against, or store, a
 * state read earlier from an open file.
 */
#include "platform/ArchiveFlag.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <string>

namespace stowlark {
namespace {

ArchivedState StateOf(const struct stat& info) {
    // Example: an mtime of 5 s and 20 ns gives 5000000020.
    return {int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            int64_t(info.st_size)};
}

std::string StateText(const ArchivedState& state) {
    return std::to_string(state.mtimeNs) + ':' + std::to_string(state.size);
}

// "<mtime in ns>:<size>" of the file as it is now; empty when it cannot be read.
std::string CurrentState(const std::string& path) {
    struct stat info {};
    // An unreadable file gives an empty state, which ArchiveBitSetFor reports as set and
    // WriteState refuses to store.
    if (::stat(path.c_str(), &info) != 0) return {};
    return StateText(StateOf(info));
}

bool WriteState(const std::string& file, const std::string& state) {
    return !state.empty() &&
           ::setxattr(file.c_str(), kArchivedAttribute, state.data(), state.size(), 0) == 0;
}

bool DiffersFromStored(ssize_t length, const char* stored, const std::string& state) {
    // getxattr returns -1 when the attribute is absent, is too long for the buffer, or cannot be
    // read, and each of these counts as differing.
    return length < 0 || std::string_view(stored, size_t(length)) != state;
}

// Set unless the file's stored state is the one given, its state as it is now.
bool ArchiveBitSetFor(const std::string& file, const std::string& state) {
    if (state.empty()) return true;
    // Room for two 20-character int64 values and the colon.
    char stored[64];
    return DiffersFromStored(::getxattr(file.c_str(), kArchivedAttribute, stored, sizeof stored),
                             stored, state);
}

uint32_t ReadOnlyBit(uint32_t mode) {
    // Only the owner's write bit decides read-only.
    return (mode & S_IWUSR) ? 0 : faReadOnly;
}

}  // namespace

std::optional<ArchivedState> ArchivedStateOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return StateOf(info);
}

bool IsArchiveBitSet(std::string_view path) {
    const std::string file(path);
    return ArchiveBitSetFor(file, CurrentState(file));
}

bool IsArchiveBitSet(std::string_view path, const ArchivedState& state) {
    return ArchiveBitSetFor(std::string(path), StateText(state));
}

bool ClearArchiveBit(std::string_view path) {
    const std::string file(path);
    return WriteState(file, CurrentState(file));
}

bool ClearArchiveBit(std::string_view path, const ArchivedState& asRead) {
    return WriteState(std::string(path), StateText(asRead));
}

bool SetArchiveBit(std::string_view path) {
    const std::string file(path);
    // A missing attribute, or a filesystem without extended attributes, already leaves the flag
    // set.
    return ::removexattr(file.c_str(), kArchivedAttribute) == 0 || errno == ENODATA ||
           errno == ENOTSUP;
}

int32_t FileGetAttr(std::string_view path) {
    const std::string file(path);
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return -1;
    // Folders never carry faArchive.
    if (S_ISDIR(info.st_mode)) return int32_t(faDirectory | ReadOnlyBit(info.st_mode));
    uint32_t attributes = ReadOnlyBit(info.st_mode);
    if (ArchiveBitSetFor(file, StateText(StateOf(info)))) attributes |= faArchive;
    return int32_t(attributes);
}

uint32_t OpenFileAttributes(int fd, const ArchivedState& state, uint32_t mode) {
    char stored[64];
    const ssize_t length = ::fgetxattr(fd, kArchivedAttribute, stored, sizeof stored);
    return ReadOnlyBit(mode) |
           (DiffersFromStored(length, stored, StateText(state)) ? faArchive : 0);
}

}  // namespace stowlark
