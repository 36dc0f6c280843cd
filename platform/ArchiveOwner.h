// Which configuration made an archive: the extended attribute "user.stowlark.owner" on the
// archive holds the configuration's identity and, after a blank, its name at the time (for
// messages). A rename keeps it; a copy made by the program is given it. Where the file
// system keeps no user extended attributes (vfat, exFAT: the disks backups often go to),
// the records of a folder's files are kept in a list in that folder, kOwnerListName; a
// rename there carries the record through CarryArchiveOwner. A name in the list names a file
// as the file system takes names: where names that differ in case are one file (FAT, exFAT),
// the entry "DOCS.zip" is the record of "Docs.zip". The list is only ever read and written as
// a regular file under its own name, never through a link.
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

// The file's record; nothing when it has none or cannot be read. When its folder keeps the
// records in a list that is there but cannot be read as a regular file (a link, a folder, a
// file this process may not read), the record is not known: *unreadableList, when given,
// then names the list. *unknown, when given, tells whether a record may be there that could
// not be read: the list's, or the file's own attribute (a file this process may not read).
std::optional<ArchiveOwner> ReadArchiveOwner(std::string_view path,
                                             std::string* unreadableList = nullptr,
                                             bool* unknown = nullptr);
// The owner list that the folder of the file keeps in place of attributes, when it is there
// but cannot be read as a regular file; empty otherwise. No record is known or written there.
std::string UnreadableOwnerList(std::string_view path);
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
