// The ZIP engine's contact with the file system: DOS dates, path and name helpers,
// percentages, temporary files, file copies and the directory walker.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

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
inline int64_t Min64(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t Max64(int64_t a, int64_t b) { return a > b ? a : b; }

}  // namespace stowlark
