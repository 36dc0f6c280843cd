/*
 * Converts between DOS packed date-times, calendar times and Unix seconds, clamping out-of-range
 * values, and adds small string, percentage, temp-file, copy and volume-label helpers and a
 * directory walk. TDirSearch keeps a stack of TSearchData levels, one per open folder, each
 * holding that folder's listing and a cursor into it. NextFile walks depth-first: first through
 * the folder levels named by wildcard patterns in the start path, then under the file mask. A
 * level is popped when its listing runs out. The lister and the unreadable-folder callback given
 * to TDirSearch are used for every level it opens.
 */
#include "zip/ZipUtils.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>

#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/Paths.h"
#include "platform/Streams.h"
#include "platform/Volumes.h"
#include "zip/ZipMatch.h"

namespace stowlark {
namespace {

constexpr uint32_t kDosDateTimeLast = 0xFF9FBF7D;  // 2107-12-31 23:59:58

// Years outside 1980..2107 give the first or last representable value instead of wrapping the
// 7-bit year field. The date goes in the high 16 bits; seconds are stored halved, so 59 packs as
// 29 and reads back as 58. Example: 1980-01-01 gives date (0<<9)|(1<<5)|1 = 33.
uint32_t PackDosDateTime(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1980) return kDosDateTime1980;
    if (year > 2107) return kDosDateTimeLast;
    const uint32_t date = (uint32_t(year - 1980) << 9) | (uint32_t(month) << 5) | uint32_t(day);
    const uint32_t time = (uint32_t(hour) << 11) | (uint32_t(minute) << 5) | uint32_t(second / 2);
    return (date << 16) | time;
}

}  // namespace

// Only per-field ranges are checked here; the calendar check is TryFileDateToDateTime's. Example:
// a seconds field of 31 decodes to 62, is clamped to 59 and repacks as 29.
uint32_t RepairDosDateTime(uint32_t dosDateTime) {
    const uint32_t time = dosDateTime & 0xFFFF;
    const uint32_t date = dosDateTime >> 16;
    uint32_t hour = time >> 11, minute = (time >> 5) & 0x3F, second = (time & 0x1F) * 2;
    uint32_t year = 1980 + (date >> 9), month = (date >> 5) & 0x0F, day = date & 0x1F;
    bool clamped = false;
    const auto clamp = [&clamped](uint32_t& field, uint32_t low, uint32_t high) {
        if (field > high)
            field = high, clamped = true;
        else if (field < low)
            field = low, clamped = true;
    };
    clamp(hour, 0, 23);
    clamp(minute, 0, 59);
    clamp(second, 0, 59);
    clamp(year, 1980, 2099);
    clamp(month, 1, 12);
    clamp(day, 1, 31);
    // A value with every field in range comes back bit for bit, unchanged.
    if (!clamped) return dosDateTime;
    return PackDosDateTime(int(year), int(month), int(day), int(hour), int(minute), int(second));
}

uint32_t DateTimeToFileDate(TDateTime value) {
    const DateParts parts = DecodeDateTime(value);
    return PackDosDateTime(parts.year, parts.month, parts.day, parts.hour, parts.minute,
                           parts.second);
}

uint32_t UnixTimeToFileDate(int64_t unixSeconds) {
    const time_t seconds = static_cast<time_t>(unixSeconds);
    std::tm local{};
    // When localtime_r cannot represent the time, the sign picks the nearer end of the DOS range.
    if (localtime_r(&seconds, &local) == nullptr)
        return unixSeconds < 0 ? kDosDateTime1980 : kDosDateTimeLast;
    return PackDosDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec);
}

bool TryFileDateToDateTime(uint32_t dosDateTime, TDateTime& value) {
    const uint32_t time = dosDateTime & 0xFFFF;
    const uint32_t date = dosDateTime >> 16;
    const int year = 1980 + int(date >> 9), month = int((date >> 5) & 0x0F), day = int(date & 0x1F);
    const int hour = int(time >> 11), minute = int((time >> 5) & 0x3F),
              second = int(time & 0x1F) * 2;
    // A seconds field above 29 decodes past 59 and is rejected here, as are an hour above 23 and a
    // minute above 59.
    if (!IsValidDate(year, month, day) || hour > 23 || minute > 59 || second > 59) return false;
    value = EncodeDateTime(year, month, day, hour, minute, second);
    return true;
}

TDateTime FileDateToDateTime(uint32_t dosDateTime) {
    TDateTime value = 0;
    if (!TryFileDateToDateTime(dosDateTime, value))
        throw EConvertError("Invalid DOS date and time");
    return value;
}

uint32_t FileAge(std::string_view path) {
    struct stat info {};
    // The all-ones result marks a failed stat; FileDateTimeOf passes it through RepairDosDateTime,
    // which clamps each field before conversion.
    if (::stat(std::string(path).c_str(), &info) != 0) return 0xFFFFFFFF;
    return UnixTimeToFileDate(info.st_mtim.tv_sec);
}

TDateTime FileDateTimeOf(std::string_view path) {
    TDateTime value = 0;
    if (TryFileDateToDateTime(RepairDosDateTime(FileAge(path)), value)) return value;
    // Reached only when the repaired value still fails the calendar check.
    return Now();
}

bool IsWildcard(std::string_view text) {
    // The same character set is searched again in TDirSearch's constructor to find where the
    // patterns start.
    return text.find_first_of("*?<>|") != std::string_view::npos;
}

void ToForwardSlashes(std::string& text) {
    std::replace(text.begin(), text.end(), '\\', '/');
}

void ToBackslashes(std::string& text) {
    std::replace(text.begin(), text.end(), '/', '\\');
}

std::string RightPart(std::string_view text, size_t n) {
    // An n larger than the text returns the whole text.
    return std::string(text.substr(text.size() - std::min(n, text.size())));
}

std::string LeftPart(std::string_view text, size_t n) {
    return std::string(text.substr(0, n));
}

void OemRoundTrip(std::string& name) {
    // Round-trips the name through the archive's text encoding, so the name becomes what the
    // archive will store and read back.
    const ArchiveText stored = EncodeArchiveText(name);
    name = DecodeArchiveText(stored.bytes, stored.utf8);
}

int32_t PercentOf(int32_t total, int32_t part) {
    return PercentOf64(total, part);
}

// Rounds half to even on 128-bit values, so part * 100 cannot overflow for any int64. Example:
// total 8, part 1 gives 100/8 = 12 remainder 4; twice 4 equals 8 and 12 is even, so 12 stays. Part
// 3 gives 37, which is odd, so it becomes 38. Positive results are capped at 100, negative ones
// floored at INT32_MIN, and a non-positive total gives 0.
int32_t PercentOf64(int64_t total, int64_t part) {
    if (total <= 0) return 0;
    __extension__ using Wide = __int128;
    const bool negative = part < 0;
    const Wide scaled = (negative ? -Wide(part) : Wide(part)) * 100;
    Wide quotient = scaled / total;
    const Wide twiceRemainder = (scaled % total) * 2;
    if (twiceRemainder > total || (twiceRemainder == total && (quotient & 1) != 0)) ++quotient;
    if (negative) return static_cast<int32_t>(std::max<Wide>(-quotient, INT32_MIN));
    return static_cast<int32_t>(std::min<Wide>(quotient, 100));
}

std::string ShortPathName(std::string_view path, int /*mode*/) {
    return std::string(path);
}

std::string MakeTempFileName(std::string_view dir) {
    std::string name = IncludeTrailingPathDelimiter(dir) + "SLZXXXXXX.TMP";
    // mkstemps replaces the six X's and keeps the last 4 characters (".TMP"). It creates the file,
    // so the name returned stands for an existing empty file after the descriptor is closed.
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0)
        throw EFCreateError("Cannot create a temporary file in folder \"" + std::string(dir) +
                            "\". " + SystemErrorText(errno));
    ::close(fd);
    return name;
}

void CopyFileWithReport(std::string_view source, std::string_view dest) {
    TFileStream input(source, fmOpenRead | fmShareDenyWrite);
    struct stat in {
    }, out{};
    // Same device and inode means the same file: opening dest with fmCreate would truncate the
    // source before it is read.
    if (::fstat(input.Handle(), &in) == 0 && ::stat(std::string(dest).c_str(), &out) == 0 &&
        in.st_dev == out.st_dev && in.st_ino == out.st_ino)
        throw EFCreateError("Cannot copy file \"" + std::string(source) + "\" onto itself.");
    TFileStream output(dest, fmCreate);
    const auto writeFailure = [&](int error) {
        return EWriteError("Cannot write file \"" + std::string(dest) + "\". " +
                           SystemErrorText(error));
    };
    std::string buffer(64 * 1024, '\0');
    // Loops until Read returns 0; a short write raises with the output stream's system error.
    while (const int64_t count = input.Read(buffer.data(), int64_t(buffer.size()))) {
        if (output.Write(buffer.data(), count) != count) throw writeFailure(output.LastError());
    }
    // Close is checked too, so an error the system reports only when the file is closed still
    // raises.
    if (!output.Close()) throw writeFailure(output.LastError());
}

std::string ReadVolumeLabel(std::string_view root) {
    return Volumes().ReadLabel(root);
}

bool WriteVolumeLabel(std::string_view root, std::string_view label) {
    return Volumes().WriteLabel(root, label);
}

TSearchData::TSearchData(std::string_view dir, std::string_view mask, const DirectoryLister& lister)
    : Dir(IncludeTrailingPathDelimiter(dir)), Mask(mask) {
    // A given lister replaces TryListDirectory. A failure that leaves Error at 0 is set to EIO, so
    // callers can still tell it from an empty folder.
    auto listed = lister ? lister(Dir, Error) : TryListDirectory(Dir, &Error);
    if (listed)
        entries_ = std::move(*listed);
    else if (Error == 0)
        Error = EIO;  // failed without saying why
    NoEntries = entries_.empty();
    // FindResult is 0 while index_ stands on an entry and -1 once the listing is used up; Advance
    // does nothing after that.
    FindResult = NoEntries ? -1 : 0;
}

void TSearchData::Advance() {
    if (FindResult != 0) return;
    if (++index_ >= entries_.size()) FindResult = -1;
}

TDirSearch::TDirSearch(std::string_view path, std::string_view mask, bool recurseDirs,
                       DirectoryLister lister, UnreadableFolderEvent onUnreadable)
    : FileMask(mask),
      RecurseDirs(recurseDirs),
      lister_(std::move(lister)),
      onUnreadable_(std::move(onUnreadable)) {
    std::string base = IncludeTrailingPathDelimiter(path);
    if (IsWildcard(base)) {
        const size_t wild = base.find_first_of("*?<>|");
        const size_t slash = base.rfind('/', wild);
        const std::string patterns = slash == std::string::npos ? base : base.substr(slash + 1);
        base = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
        size_t start = 0;
        while (start < patterns.size()) {
            size_t end = patterns.find('/', start);
            if (end == std::string::npos) end = patterns.size();
            if (end > start) WildDirs.push_back(patterns.substr(start, end - start));
            start = end + 1;
        }
        WildLevels = static_cast<int32_t>(WildDirs.size());
        WildIndex = 0;
    }
    // The root level is filtered by the first folder pattern if there is one, else by the file
    // mask.
    Levels.push_back(OpenLevel(base, WildLevels > 0 ? WildDirs[0] : FileMask));
}

TDirSearch::~TDirSearch() = default;

bool TDirSearch::IsSubDir(const DirEntry& entry) {
    // Symlinked folders are never entered, so a link cycle cannot recurse.
    return entry.isDirectory && !entry.isSymlink && entry.name != "." && entry.name != "..";
}

void TDirSearch::EnterLevel(const std::string& dir) {
    ++Level;
    const bool patternPhase = Level < WildLevels;
    // WildIndex follows Level up to WildLevels and stays there in deeper levels.
    if (Level <= WildLevels) WildIndex = Level;
    Levels.push_back(OpenLevel(dir, patternPhase ? WildDirs[Level] : FileMask));
}

std::unique_ptr<TSearchData> TDirSearch::OpenLevel(const std::string& dir,
                                                   const std::string& mask) {
    auto level = std::make_unique<TSearchData>(dir, mask, lister_);
    // A folder that is not there (any more) holds nothing that could be missed.
    const bool missing = level->Error == ENOENT || level->Error == ENOTDIR;
    if (level->Error != 0 && !missing && onUnreadable_)
        onUnreadable_(level->Dir, SystemErrorText(level->Error));
    return level;
}

bool TDirSearch::NextFile(DirEntry& rec, std::string& fileName) {
    fileName.clear();
    while (!Levels.empty()) {
        TSearchData& current = *Levels.back();
        // A finished level is popped, and its parent advances past the folder just walked, so that
        // folder is not entered again.
        if (current.FindResult != 0) {
            Levels.pop_back();
            if (Levels.empty()) return false;
            --Level;
            if (Level < WildLevels) WildIndex = Level;
            Levels.back()->Advance();
            continue;
        }
        const DirEntry& entry = current.SearchRec();
        // Pattern levels return nothing; they only enter subfolders whose name matches this
        // level's pattern.
        if (Level < WildLevels) {
            if (IsSubDir(entry) && WildcardMatches(WildDirs[Level], entry.name))
                EnterLevel(current.Dir + entry.name + '/');
            else
                current.Advance();
            continue;
        }
        if (IsDirEntry(entry)) {
            // With recursion, a subfolder is returned with a trailing slash before its contents,
            // then descended into.
            if (RecurseDirs && IsSubDir(entry)) {
                fileName = current.Dir + entry.name + '/';
                EnterLevel(fileName);
                return true;
            }
            current.Advance();
            continue;
        }
        // A name without a dot gets one for the test, so that "*.*" takes it.
        if (entry.isRegular &&
            WildcardMatches(FileMask, entry.name.find('.') == std::string::npos ? entry.name + '.'
                                                                                : entry.name)) {
            // Only size and time are copied into rec; fileName carries the folder path and name.
            rec.size = entry.size;
            rec.modifiedNs = entry.modifiedNs;
            fileName = current.Dir + entry.name;
            current.Advance();
            return true;
        }
        current.Advance();
    }
    // Every level has been walked; fileName is left empty.
    return false;
}

}  // namespace stowlark
