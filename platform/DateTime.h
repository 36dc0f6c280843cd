// Dates and times as the program keeps them: a day count since 30 December 1899 with the
// time of day as fraction, the process-wide format record, formatting by pattern, parsing
// of short dates and an injectable clock.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace stowlark {

using TDateTime = double;

struct DateFormatSettings {
    char dateSeparator = '/';
    char timeSeparator = ':';
    std::string shortDateFormat = "m/d/yyyy";
    std::string shortTimeFormat = "h:nn";
    std::string longTimeFormat = "hh:nn:ss";
};

// The process-wide format record.
DateFormatSettings& FormatSettings();
// Fixes the four settings every reader and writer of dates relies on:
// '.', ':', "dd.mm.yyyy", "hh:nn:ss". The long time format is left alone.
void SetDateFmt();

// Raised when a text is no valid date.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool IsValidDate(int year, int month, int day);
// Throws EConvertError for an impossible date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second);
struct DateParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    int dayOfWeek = 0;  // 1 = Sunday ... 7 = Saturday
};
DateParts DecodeDateTime(TDateTime value);

// Pattern letters: d dd ddd dddd, m mm mmm mmmm (minutes right after h or hh), yy yyyy,
// h hh, n nn, s ss; "/" and ":" stand for the separators; text in quotes is literal.
std::string FormatDateTime(std::string_view pattern, TDateTime value);
// True when FormatDateTime can write the text with the pattern at some moment: each number
// part matches digits of its width and range, each name part one of the English names,
// the rest the pattern's text.
bool MatchesDatePattern(std::string_view pattern, std::string_view text);
std::string DateToStr(TDateTime value);      // short date format
std::string TimeToStr(TDateTime value);      // long time format
std::string DateTimeToStr(TDateTime value);  // short date, then the long time unless midnight
// Parses a date in the order and with the separator of the short date format.
TDateTime StrToDate(std::string_view text);  // throws EConvertError
// H:MM:SS with unbounded hours.
std::string FormatDuration(int64_t seconds);

// The clock every "now" of the program reads; tests put a fake one in place.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TDateTime now() const = 0;
};
void SetClock(const Clock* clock);  // nullptr: the system clock (local time)
TDateTime Now();
TDateTime Today();

// Conversions between the day count and Unix time (local time).
TDateTime UnixToDateTime(int64_t unixSeconds, int32_t nanoseconds = 0);
int64_t DateTimeToUnix(TDateTime value);

}  // namespace stowlark
