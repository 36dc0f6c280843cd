// Which configuration made an archive: the extended attribute "user.stowlark.owner" on the
// archive holds the configuration's identity and, after a blank, its name at the time (for
// messages). A rename keeps it; a copy made by the program is given it. A file system
// without user extended attributes keeps no record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stowlark {

constexpr char kOwnerAttribute[] = "user.stowlark.owner";

struct ArchiveOwner {
    std::string id;
    std::string name;
};

// The file's record; nothing when it has none or cannot be read.
std::optional<ArchiveOwner> ReadArchiveOwner(std::string_view path);
// False when the record could not be written (no user extended attributes, no write access,
// missing file).
bool WriteArchiveOwner(std::string_view path, const ArchiveOwner& owner);
// Gives an open copy the record of the open file it was copied from; true when the source
// has none or the copy took it.
bool CopyArchiveOwner(int sourceFd, int copyFd);

}  // namespace stowlark
