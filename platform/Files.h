// Files and folders.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"
#include "platform/StringList.h"

namespace stowlark {

// True for an existing path that is not a folder (links are followed).
bool FileExists(std::string_view path);
// True when the name itself holds a regular file: not a link, a folder, a pipe or a device.
bool IsPlainFile(std::string_view path);
// True when something is under the name, whatever it is (a dangling link too).
bool NameTaken(std::string_view path);
bool DirectoryExists(std::string_view path);
// Creates the folder and its parents; true when the folder exists afterwards.
bool ForceDirectories(std::string_view path);
// Creates one folder, only when nothing holds its name (errno EEXIST then), not even a
// dangling link; its parent must exist.
bool CreateDir(std::string_view path);
bool DeleteFile(std::string_view path);
bool RemoveDir(std::string_view path);
// Renames a file or folder; never replaces an existing target (false then).
bool RenameFile(std::string_view oldPath, std::string_view newPath);
// Renames a file over the target in one step: at every moment the target's name holds the
// old file or the new one. Two names of one file stay as they are (the system's rule).
bool ReplaceFile(std::string_view oldPath, std::string_view newPath);
// True when both paths name one file (links followed), also where the file system gives a
// file looked up by another name a number of its own (OneNameInAnotherCase).
bool SameFile(std::string_view a, std::string_view b);
// True when two paths, each of which names something, differ only in the case of ASCII letters
// and the file system takes them for one (FAT, exFAT): in each part where they differ, one of
// the two is no entry of its folder, only another name of one. Such a disk mounted through
// FUSE may number a file by the name it was looked up by, so that the numbers cannot tell.
// False when a folder on the way cannot be listed.
bool OneNameInAnotherCase(std::string_view a, std::string_view b);
// The path with every symbolic link, "." and ".." resolved; nothing when some part of it
// does not exist or cannot be looked at.
std::optional<std::string> RealPath(std::string_view path);
std::optional<int64_t> FileSize(std::string_view path);
// Last modification time in local time.
std::optional<TDateTime> FileModified(std::string_view path);

struct DirEntry {
    std::string name;
    bool isDirectory = false;  // links to folders count as folders
    bool isRegular = false;    // regular file (after following links)
    bool isSymlink = false;
    int64_t size = 0;
    TDateTime modified = 0;
    int64_t modifiedNs = 0;  // the same, in nanoseconds since 1970 (UTC)
};
// The entries of a folder, without "." and "..", sorted by name without case and then by
// exact name. An unreadable or missing folder gives an empty list.
std::vector<DirEntry> ListDirectory(std::string_view folder);
// The same listing; nothing when the folder cannot be opened (missing, unreadable, a file,
// a path longer than the system takes), with errno in *error when that is given.
std::optional<std::vector<DirEntry>> TryListDirectory(std::string_view folder,
                                                      int* error = nullptr);

// A file that a live process holds on to: a shared lock (flock) on a descriptor of it that
// the holder keeps open. The system lets the lock go when the process ends, however it
// ends, so that a temporary file left by a killed program can be told from one in use.
class FileClaim {
public:
    FileClaim() = default;
    ~FileClaim() { Release(); }
    FileClaim(const FileClaim&) = delete;
    FileClaim& operator=(const FileClaim&) = delete;

    // Takes over the descriptor of a file just created and claims the file. False, with the
    // descriptor closed, when the file lost its name before the claim held (another
    // process's clean-up took it for a leftover).
    bool Hold(int fd);
    bool Held() const { return fd_ >= 0; }
    // The claimed file, open for writing when CreateFreeName made it; -1 when none is held.
    int Descriptor() const { return fd_; }
    void Release();

private:
    int fd_ = -1;
};

// Creates the first name of the pattern (its "%d" counting 0, 1, 2 and so on) that nothing
// in the folder holds, exclusively (O_EXCL): whatever holds a name (a file, a folder, a
// link) passes it over, and no two callers, in this program or another, get the same name.
// The new name is an empty file; with linkTo, a second name (hard link) of that file, or,
// where the file system has no hard links, an empty file that the caller fills (*linked
// tells which). When linkTo is a symbolic link that cannot have a second name, the new name
// is a symbolic link to the file it names (and counts as linked). With claim, a new empty
// file is claimed (FileClaim) before its name is returned. Returns the bare name; empty
// (errno set) when nothing can be created.
std::string CreateFreeName(std::string_view folder, std::string_view pattern,
                           std::string_view linkTo = {}, bool* linked = nullptr,
                           FileClaim* claim = nullptr);
// Removes the regular files of the folder whose names the filter accepts and that no live
// process claims (FileClaim); links, folders, other kinds of files and files this process
// may not open stay. Answers the names removed, sorted.
StringList RemoveUnclaimedFiles(std::string_view folder,
                                const std::function<bool(const std::string&)>& accept);

// An exclusive advisory lock (flock) on a folder, which runs that share the folder take in
// turn. The system lets it go when the process ends, however it ends. IniFile's flushes
// in a folder this process holds do not take the lock again (they would wait for ever).
class FolderLock {
public:
    enum class State {
        Held,        // this object holds the lock
        Busy,        // another holder has it
        Unavailable  // the folder cannot be opened, or its file system has no such locks
    };
    FolderLock() = default;
    ~FolderLock() { Release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock unless another holder has it; never waits.
    State TryLock(std::string_view folder);
    bool Held() const { return held_; }
    void Release();

private:
    int fd_ = -1;
    bool held_ = false;
};
// True when this process holds a FolderLock on the folder the descriptor is open on.
bool HoldsFolderLock(int folderFd);

// Reads a whole regular file; nothing when it cannot be read. Then *missing, when given,
// tells whether that is because no file is there at all.
std::optional<std::string> ReadFileText(std::string_view path, bool* missing = nullptr);
// Reads a whole file from its start through a descriptor; nothing when that fails.
std::optional<std::string> ReadOpenFile(int fd);
// The file a write to the path goes to: the end of its chain of links, also when that file
// does not exist yet, so that a link is never replaced by a file. A loop of links stays a
// link, which a later stat refuses.
std::string WriteTarget(std::string_view path);
// Writes a whole file through a temporary file in the same folder and a rename; false on
// failure, and the old file is then whole. Only a regular file (or none) is replaced, and it
// keeps its owner, group, mode and extended attributes; a link keeps pointing at the file it
// names.
bool WriteFileAtomic(std::string_view path, std::string_view data);
// Creates a file with the data, only when nothing holds its name (errno EEXIST then), not
// even a dangling link: a file that another program made meanwhile is never written over.
// Written through a temporary file in the same folder, so that the name holds nothing or
// the whole file. False on failure (errno set).
bool WriteNewFile(std::string_view path, std::string_view data);
// Writes a whole file so that it stays the file it was, for files a person keeps and may
// have shared. Where a replace keeps its owner, group, mode, single name and extended
// attributes (its access control list among them), it is written as WriteFileAtomic writes.
// Otherwise (a second hard link, a group the user is not in, a folder the user may not
// write, attributes the user may not set, no room for a second copy) the file is written in
// place: the new bytes go over the old ones, the file is cut to their length and synced;
// only a crash in between can leave it mixed. A write that fails part way writes the old
// bytes back. False on failure (errno set): a file the process may not write, a disk too
// full for the new bytes.
bool RewriteFile(std::string_view path, std::string_view data);
// Creates a new file with a short random name (".<random>.tmp") in the folder (empty: the
// current one), so that the name fits however long the name of the file it stands in for
// is; the file is opened for writing with the mode (less the umask). Answers the descriptor,
// or -1 with errno set, and the file's path.
int CreateTemporaryFile(std::string_view folder, unsigned mode, std::string& path);
// Writes all the bytes to a descriptor, going on after interrupted and partial writes;
// false (errno set) when the system takes no more.
bool WriteAll(int fd, std::string_view data);
// Appends to a file, creating it when missing; false when it cannot be opened or not all
// of the data could be written (the file then ends where it ended before).
bool AppendToFile(std::string_view path, std::string_view data);

// Appends to a file by its name as AppendToFile does, but keeps the file open from one append
// to the next: a file written a line at a time costs a lookup of its name per line instead of
// an opening. Each append still goes to the file that the name names at that moment (another
// program may have removed, renamed or replaced it meanwhile), and what it wrote is in the
// system's hands when it returns, as after a close.
class AppendingFile {
public:
    AppendingFile() = default;
    ~AppendingFile() { Close(); }
    AppendingFile(const AppendingFile&) = delete;
    AppendingFile& operator=(const AppendingFile&) = delete;

    bool Append(std::string_view path, std::string_view data);
    // Lets the file go, so that nothing holds its folder or its disk.
    void Close();

private:
    std::string path_;
    int fd_ = -1;
    uint64_t device_ = 0, inode_ = 0;
};

// How many more files this process may open now, within its limit on descriptors; nothing
// when that cannot be told.
std::optional<int64_t> FreeDescriptorCount();

// The description of the last system error (errno), in the system's words.
std::string SystemErrorText(int error);

}  // namespace stowlark
