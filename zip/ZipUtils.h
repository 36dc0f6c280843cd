// The ZIP engine's contact with the file system: DOS dates, path and name helpers,
// percentages, temporary files, file copies and the directory walker.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Files.h"

namespace stowlark {

// ---- DOS date and time: time in the low word, date in the high word --------------------

constexpr uint32_t kDosDateTime1980 = 0x00210000;  // 1980-01-01 00:00:00

// Clamps fields that lie outside their range (hour 23, minute 59, second 58, year 2099,
// month 1..12, day at least 1); a value with all fields in range comes back unchanged.
// The day is not checked against its month.
uint32_t RepairDosDateTime(uint32_t dosDateTime);
// Packs a local date-time; anything before 1980 becomes 1980-01-01 00:00:00, anything
// past the format's last day its last second. Odd seconds round down.
uint32_t DateTimeToFileDate(TDateTime value);
// Packs a Unix time as local time, with the same clamping.
uint32_t UnixTimeToFileDate(int64_t unixSeconds);
// Unpacks a DOS date-time; false (value untouched) for a date or time that does not exist.
bool TryFileDateToDateTime(uint32_t dosDateTime, TDateTime& value);
// Throws EConvertError for a date or time that does not exist.
TDateTime FileDateToDateTime(uint32_t dosDateTime);
// The file's last modification as a local DOS date-time; 0xFFFFFFFF when it cannot be read.
uint32_t FileAge(std::string_view path);
// FileAge, repaired and unpacked; the current date and time when that fails.
TDateTime FileDateTimeOf(std::string_view path);

// ---- Texts and paths ----------------------------------------------------------------

// True when the text holds any of * ? < > |
bool IsWildcard(std::string_view text);
void ToForwardSlashes(std::string& text);
void ToBackslashes(std::string& text);
// The last / first n characters (all of the text when it is shorter).
std::string RightPart(std::string_view text, size_t n);
std::string LeftPart(std::string_view text, size_t n);
// Turns a name into what it reads as once stored in an archive and read back, so that
// names on disk compare with stored names.
void OemRoundTrip(std::string& name);

// ---- Numbers ----------------------------------------------------------------------

// Part as a rounded percentage of Total (a half goes to the even neighbour), at most 100;
// 0 when Total <= 0.
int32_t PercentOf(int32_t total, int32_t part);
int32_t PercentOf64(int64_t total, int64_t part);
inline int64_t Min64(int64_t a, int64_t b) {
    return a < b ? a : b;
}
inline int64_t Max64(int64_t a, int64_t b) {
    return a > b ? a : b;
}

// ---- Files ----------------------------------------------------------------------

// Linux has no short (8.3) names: the path is kept as it is.
std::string ShortPathName(std::string_view path, int mode = 0);
// Creates an empty file with a unique name starting with "SLZ" in the folder and returns
// its path; raises EFCreateError when no file can be created there.
std::string MakeTempFileName(std::string_view dir);
// Creates Dest (truncating an existing file) and copies all of Source into it. Every
// failure raises the platform's stream exceptions: EFOpenError, EFCreateError, EReadError,
// and EWriteError also for a medium that cannot take all of it. A file is never copied
// onto itself.
void CopyFileWithReport(std::string_view source, std::string_view dest);
// The label of the volume that holds the path (empty when there is none), and writing one;
// see VolumeService.
std::string ReadVolumeLabel(std::string_view root);
bool WriteVolumeLabel(std::string_view root, std::string_view label);

// ---- Directory walker -----------------------------------------------------------

// Lists a folder the way TryListDirectory does (sorted, without "." and ".."); nothing, with
// errno in `error`, when the folder cannot be listed. Tests put failures in its place.
using DirectoryLister =
    std::function<std::optional<std::vector<DirEntry>>(std::string_view folder, int& error)>;
// Told of a folder the walk meets but cannot list: its path (ending in '/') and the system's
// reason. Nothing below it is walked.
using UnreadableFolderEvent =
    std::function<void(const std::string& folder, const std::string& reason)>;

// One open listing of a folder.
class TSearchData {
public:
    TSearchData(std::string_view dir, std::string_view mask, const DirectoryLister& lister);
    // Steps to the next entry; nothing once the listing is used up.
    void Advance();
    // The current entry; only valid while FindResult is 0.
    const DirEntry& SearchRec() const { return entries_[index_]; }

    std::string Dir;         // the folder listed, ending in '/'
    std::string Mask;        // the pattern given for this level
    int32_t FindResult = 0;  // 0 while an entry is at hand
    bool NoEntries = false;  // the listing gave nothing
    int Error = 0;           // errno when the folder could not be listed

private:
    std::vector<DirEntry> entries_;
    size_t index_ = 0;
};

// Turns a folder (which may hold wildcards in its components) and a file mask into the
// matching files, sorted by name per folder. With RecurseDirs every subfolder is given
// (path ending in '/') when the walk enters it, before the files inside it. Only regular
// files are given (links to files count); links to folders are never followed, and
// dot-folders are entered like any other. A folder that exists but cannot be listed (no
// permission, a path longer than the system takes) goes to onUnreadable; one that is missing
// (or vanished meanwhile) gives nothing, silently.
class TDirSearch {
public:
    TDirSearch(std::string_view path, std::string_view mask, bool recurseDirs,
               DirectoryLister lister = {}, UnreadableFolderEvent onUnreadable = {});
    TDirSearch(const TDirSearch&) = delete;
    TDirSearch& operator=(const TDirSearch&) = delete;
    ~TDirSearch();

    // The next result in FileName (empty when the walk is over, and false then); for a file
    // Rec.size and Rec.modifiedNs are set, the rest of Rec is left alone.
    bool NextFile(DirEntry& rec, std::string& fileName);

    // A folder the walker may enter: a real folder, not a link to one.
    static bool IsSubDir(const DirEntry& entry);
    static bool IsDirEntry(const DirEntry& entry) { return entry.isDirectory; }

    std::vector<std::unique_ptr<TSearchData>> Levels;  // Levels[Level] is the current listing
    int32_t Level = 0;
    std::string FileMask;
    bool RecurseDirs = false;
    std::vector<std::string> WildDirs;  // the folder patterns below the base folder
    int32_t WildLevels = 0;
    int32_t WildIndex = -1;

private:
    void EnterLevel(const std::string& dir);
    // Opens the listing of a level; a folder that cannot be listed is reported.
    std::unique_ptr<TSearchData> OpenLevel(const std::string& dir, const std::string& mask);
    DirectoryLister lister_;
    UnreadableFolderEvent onUnreadable_;
};

}  // namespace stowlark
