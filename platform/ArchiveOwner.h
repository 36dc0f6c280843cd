// Which configuration made an archive: the extended attribute "user.stowlark.owner" on the
// archive holds the configuration's identity and, after a blank, its name at the time (for
// messages). A rename keeps it; a copy made by the program is given it. Where the file
// system keeps no user extended attributes (vfat, exFAT: the disks backups often go to),
// the records of a folder's files are kept in a list in that folder, kOwnerListName; a
// rename there carries the record through CarryArchiveOwner.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stowlark {

constexpr char kOwnerAttribute[] = "user.stowlark.owner";
constexpr char kOwnerListName[] = ".stowlark-owners";

struct ArchiveOwner {
    std::string id;
    std::string name;
};

// The file's record; nothing when it has none or cannot be read.
std::optional<ArchiveOwner> ReadArchiveOwner(std::string_view path);
// False when the record could not be written (no write access, missing file, a file system
// that keeps neither the attribute nor the list).
bool WriteArchiveOwner(std::string_view path, const ArchiveOwner& owner);
// Gives an open copy the record of the open file it was copied from; true when the source
// has none or the copy took it. The paths (the source's, and the name the copy will have)
// find and keep the record in the lists where the file systems keep no attributes.
bool CopyArchiveOwner(int sourceFd, int copyFd, std::string_view sourcePath = {},
                      std::string_view copyPath = {});
// After a file was renamed (or copied elsewhere without CopyArchiveOwner): where the file
// system keeps records in the list, the record moves to the new name. Nothing otherwise.
void CarryArchiveOwner(std::string_view from, std::string_view to);

}  // namespace stowlark
