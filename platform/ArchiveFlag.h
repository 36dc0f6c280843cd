// The archive bit in place of the DOS attribute. The bit is set when the file has no
// extended attribute "user.stowlark.archived" or when its value differs from the file's
// current "<mtime in ns>:<size>"; clearing it writes that value. On a file system without
// user extended attributes the bit always reads as set and clearing does nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace stowlark {

constexpr char kArchivedAttribute[] = "user.stowlark.archived";

// DOS attribute bits the engine stores in archives.
constexpr uint32_t faReadOnly = 0x01;
constexpr uint32_t faDirectory = 0x10;
constexpr uint32_t faArchive = 0x20;

// What the store records of a file: its modification time in nanoseconds and its size.
struct ArchivedState {
    int64_t mtimeNs = 0;
    int64_t size = 0;
    bool operator==(const ArchivedState&) const = default;
};
// The state of an open file; nothing when it cannot be read.
std::optional<ArchivedState> ArchivedStateOf(int fd);

bool IsArchiveBitSet(std::string_view path);
// The same for a file whose state as it is now the caller knows already (from a listing).
bool IsArchiveBitSet(std::string_view path, const ArchivedState& state);
// Marks the file as archived in its current state; false when that could not be recorded
// (no user extended attributes, no write access, missing file).
bool ClearArchiveBit(std::string_view path);
// Marks the file as archived in the state it had when it was read. A file that changed
// since then keeps its bit set, so that the next incremental run takes it again.
bool ClearArchiveBit(std::string_view path, const ArchivedState& asRead);
// Marks the file as changed since its last archiving (a file system without user extended
// attributes has it set already); false when it could not be done.
bool SetArchiveBit(std::string_view path);

// The DOS attributes of a file or folder: read-only when the owner may not write, the
// folder bit, and the archive bit from the store above. Nothing (-1) when the path is missing.
int32_t FileGetAttr(std::string_view path);
// The same for a regular file open on fd, whose state and mode bits were read as it was
// opened: only the store is read, through the descriptor.
uint32_t OpenFileAttributes(int fd, const ArchivedState& state, uint32_t mode);

}  // namespace stowlark
