/*
 * Keeps dates as a floating-point day count (TDateTime) whose whole part counts days, with 1
 * January 1970 at 25569, and whose fraction is the time of day. It converts this value to and from
 * calendar parts, text and Unix seconds. DecodeDateTime is the common way out: formatting,
 * DateTimeToStr and DateTimeToUnix all start from the parts it yields. ParseDatePattern splits a
 * pattern into tokens, which FormatDateTime writes out and MatchTokens matches with backtracking.
 * One shared DateFormatSettings record supplies the separators and the short date pattern, and a
 * replaceable Clock pointer behind Now lets SetClock swap the time source.
 */
#include "platform/DateTime.h"

#include <ctime>

#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

namespace stowlark {

namespace {

constexpr int64_t kUnixEpochDay = 25569;  // 1 January 1970 as a day count
constexpr int64_t kMsPerDay = 86400000;

const char* const kShortDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
const char* const kShortMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};

// Days since 1 January 1970 of a civil date, and back (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Counting years from March puts the leap day last in the year, so doy needs no leap test, and
    // era is the floor of y/400 for negative years too. Trace for 1 March 2000: y 2000, era 5, yoe
    // 0, doy 0, doe 0, result 5*146097 - 719468 = 11017.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil. The count is moved to the same March-based origin and split into
// 400-year eras of 146097 days, and then year, March-based month mp and day are recovered. An mp
// of 10 or 11 is January or February of the next year, hence the month <= 2 adjustment.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

bool IsLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

std::string Pad(int value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

class SystemClock : public Clock {
public:
    // Wall-clock time, converted through local time with the nanoseconds kept as a fraction of a
    // second.
    TDateTime now() const override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return UnixToDateTime(ts.tv_sec, static_cast<int32_t>(ts.tv_nsec));
    }
};

const Clock* SystemClockInstance() {
    static const SystemClock systemClock;
    return &systemClock;
}

// Returns a reference to the one static pointer, so SetClock can replace what Now reads; it starts
// at the system clock.
const Clock*& CurrentClock() {
    static const Clock* clock = SystemClockInstance();
    return clock;
}

}  // namespace

DateFormatSettings& FormatSettings() {
    static DateFormatSettings settings;
    return settings;
}

// Changes the shared record that ParseDatePattern, StrToDate and DateToStr read, so patterns
// parsed from then on use '.' and ':' as separators.
void SetDateFmt() {
    DateFormatSettings& f = FormatSettings();
    f.dateSeparator = '.';
    f.timeSeparator = ':';
    f.shortDateFormat = "dd.mm.yyyy";
    f.shortTimeFormat = "hh:nn:ss";
}

bool IsValidDate(int year, int month, int day) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Accepts years 1 to 9999 only; February gains a day in leap years, so the 29th of February
    // passes only in those years.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    return day <= kDays[month - 1] + ((month == 2 && IsLeapYear(year)) ? 1 : 0);
}

TDateTime EncodeDate(int year, int month, int day) {
    // 1 January 1970 gives 0 + 25569.
    if (!IsValidDate(year, month, day)) throw EConvertError("Invalid argument to date encode");
    return static_cast<TDateTime>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        kUnixEpochDay);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        throw EConvertError("Invalid argument to time encode");
    // 12:00:00.000 gives 43200000 / 86400000 = 0.5.
    return (((hour * 60 + minute) * 60 + second) * 1000 + millisecond) /
           static_cast<double>(kMsPerDay);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second) {
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, second);
}

DateParts DecodeDateTime(TDateTime value) {
    // floor rather than truncation keeps the fraction in [0,1) for negative values too. Rounding
    // the fraction to milliseconds can reach a full day (0.99999999999, for example); that carries
    // into the next day with 0 ms.
    int64_t days = static_cast<int64_t>(std::floor(value));
    int64_t ms = std::llround((value - static_cast<double>(days)) * kMsPerDay);
    if (ms >= kMsPerDay) {
        ++days;
        ms -= kMsPerDay;
    }
    DateParts p;
    CivilFromDays(days - kUnixEpochDay, p.year, p.month, p.day);
    p.hour = static_cast<int>(ms / 3600000);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.millisecond = static_cast<int>(ms % 1000);
    // 1 January 1970 was a Thursday (day 5 when Sunday is 1).
    p.dayOfWeek = static_cast<int>((((days - kUnixEpochDay) % 7 + 7 + 4) % 7) + 1);
    return p;
}

namespace {

// One piece of a date pattern: a text copied as it stands, or a part of the date or time
// written as a number (width 0: without leading zeros) or a name, or the whole short date.
struct DateToken {
    enum class Part {
        Text,
        Day,
        DayName,
        LongDayName,
        Month,
        MonthName,
        LongMonthName,
        Year,
        Hour,
        Minute,
        Second,
        Millisecond,
        ShortDate
    };
    // width is the digit count when padded (2, or 4 for a year, or 3 for milliseconds) and 0 when
    // unpadded; text is used by Text pieces alone.
    Part part = Part::Text;
    int width = 0;
    std::string text;
};
using Part = DateToken::Part;

// The pattern as FormatDateTime reads it: letters repeated make one piece; "m" right after
// an hour stands for minutes; "/" and ":" are the separators of the format record.
std::vector<DateToken> ParseDatePattern(std::string_view pattern) {
    const DateFormatSettings& f = FormatSettings();
    std::vector<DateToken> tokens;
    // Literals that follow one another merge into one Text token, so quoted text and separators
    // that stand together become one piece.
    const auto text = [&](std::string_view t) {
        if (tokens.empty() || tokens.back().part != Part::Text) tokens.push_back({});
        tokens.back().text.append(t);
    };
    const auto field = [&](Part part, int width) { tokens.push_back({part, width, {}}); };
    bool afterHour = false;  // "m" right after an hour stands for minutes
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        const char lc = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
        // Quoted text is taken as it stands up to the matching quote; an unclosed quote takes the
        // rest of the pattern.
        if (c == '"' || c == '\'') {
            const size_t close = pattern.find(c, i + 1);
            const size_t end = close == std::string_view::npos ? pattern.size() : close;
            text(pattern.substr(i + 1, end - i - 1));
            i = end == pattern.size() ? end : end + 1;
            continue;
        }
        size_t n = 1;
        if (lc == 'd' || lc == 'm' || lc == 'y' || lc == 'h' || lc == 'n' || lc == 's' ||
            lc == 'z') {
            // c ^ 0x20 is the same letter in the other case, so "Dd" counts as one run of two.
            auto same = [&](char x) { return x == c || x == static_cast<char>(c ^ 0x20); };
            while (i + n < pattern.size() && same(pattern[i + n])) ++n;
        }
        // A single letter writes a number without leading zeros; a longer run pads it to two
        // digits, and year and milliseconds pick their own widths below.
        const int padded = n == 1 ? 0 : 2;
        switch (lc) {
        case 'd': {
            static const Part days[] = {Part::Day, Part::Day, Part::DayName, Part::LongDayName};
            // d and dd give the day number, ddd and dddd the short and long day names, and five or
            // more the whole short date.
            field(n <= 4 ? days[n - 1] : Part::ShortDate, padded);
            afterHour = false;
            break;
        }
        case 'm': {
            static const Part months[] = {Part::Month, Part::Month, Part::MonthName};
            // In "hh:mm" the mm means minutes, because ':' and other text leave afterHour set.
            // Otherwise m or mm is the month number, mmm the short name, and four or more letters
            // the long name.
            field(afterHour ? Part::Minute : n <= 3 ? months[n - 1] : Part::LongMonthName, padded);
            afterHour = false;
            break;
        }
        case 'y':
            // y and yy write two digits; three or more letters write four.
            field(Part::Year, n <= 2 ? 2 : 4);
            afterHour = false;
            break;
        case 'h':
            field(Part::Hour, padded);
            afterHour = true;
            break;
        case 'n':
        case 's':
            field(lc == 'n' ? Part::Minute : Part::Second, padded);
            afterHour = false;
            break;
        case 'z':
            // Three or more z pad milliseconds to three digits; one or two write them unpadded.
            field(Part::Millisecond, n >= 3 ? 3 : 0);
            afterHour = false;
            break;
        // The separators are read from the settings when the pattern is parsed, not when it is
        // written.
        case '/': text(std::string(1, f.dateSeparator)); break;
        case ':': text(std::string(1, f.timeSeparator)); break;
        default: text(std::string(1, c)); break;
        }
        i += n;
    }
    return tokens;
}

// The names a name part is written with, in the order of its values.
std::span<const char* const> NamesOf(Part part) {
    switch (part) {
    case Part::DayName: return kShortDayNames;
    case Part::LongDayName: return kLongDayNames;
    case Part::MonthName: return kShortMonthNames;
    case Part::LongMonthName: return kLongMonthNames;
    default: return {};
    }
}

struct NumberRange {
    int low, high;
};

NumberRange RangeOf(Part part) {
    switch (part) {
    case Part::Day: return {1, 31};
    case Part::Month: return {1, 12};
    case Part::Year: return {0, 9999};
    case Part::Hour: return {0, 23};
    case Part::Minute:
    case Part::Second: return {0, 59};
    default: return {0, 999};
    }
}

// Whether text from pos on is what the tokens from t on can write, trying every length a
// number without leading zeros and every name can take.
bool MatchTokens(const std::vector<DateToken>& tokens, size_t t, std::string_view text,
                 size_t pos) {
    // Success needs every token used up and the text consumed exactly.
    if (t == tokens.size()) return pos == text.size();
    const DateToken& token = tokens[t];
    const std::string_view rest = text.substr(pos);
    switch (token.part) {
    case Part::Text:
        return rest.starts_with(token.text) &&
               MatchTokens(tokens, t + 1, text, pos + token.text.size());
    case Part::ShortDate: {
        // The short date's own pattern stands in its place (once: it never holds itself).
        std::vector<DateToken> expanded = ParseDatePattern(FormatSettings().shortDateFormat);
        for (const DateToken& inner : expanded)
            if (inner.part == Part::ShortDate) return false;
        // The tokens after ShortDate are appended, so matching goes on past the expanded date
        // within one search.
        expanded.insert(expanded.end(), tokens.begin() + static_cast<std::ptrdiff_t>(t) + 1,
                        tokens.end());
        return MatchTokens(expanded, 0, text, pos);
    }
    case Part::DayName:
    case Part::LongDayName:
    case Part::MonthName:
    case Part::LongMonthName:
        for (const char* name : NamesOf(token.part)) {
            const std::string_view n(name);
            // A name that fits but leaves the rest unmatched does not end the search; the next
            // name is tried.
            if (rest.starts_with(n) && MatchTokens(tokens, t + 1, text, pos + n.size()))
                return true;
        }
        return false;
    default: break;
    }
    const NumberRange range = RangeOf(token.part);
    // A padded number takes exactly its width. An unpadded one takes from 1 up to as many digits
    // as the upper bound of its range has: 1 or 2 for a day, 1 to 3 for milliseconds.
    const size_t most = token.width > 0 ? size_t(token.width) : std::to_string(range.high).size();
    const size_t least = token.width > 0 ? size_t(token.width) : 1;
    int value = 0;
    // Every length whose value is in range is tried against the rest of the pattern: "dm" on "112"
    // tries day 1 with month 12 first, and day 11 with month 2 only if that fails.
    for (size_t length = 1; length <= most && length <= rest.size(); ++length) {
        const char digit = rest[length - 1];
        if (digit < '0' || digit > '9') return false;
        // Without padding a number has no leading zero.
        if (token.width == 0 && length == 2 && rest[0] == '0') return false;
        value = value * 10 + (digit - '0');
        if (length >= least && value >= range.low && value <= range.high &&
            MatchTokens(tokens, t + 1, text, pos + length))
            return true;
    }
    return false;
}

}  // namespace

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
    const DateParts p = DecodeDateTime(value);
    std::string out;
    const auto number = [&](int v, int width) {
        out += width > 0 ? Pad(v, width) : std::to_string(v);
    };
    for (const DateToken& token : ParseDatePattern(pattern)) {
        switch (token.part) {
        case Part::Text: out += token.text; break;
        case Part::Day: number(p.day, token.width); break;
        case Part::DayName:
        // dayOfWeek and month start at 1, the name arrays at 0.
        case Part::LongDayName: out += NamesOf(token.part)[p.dayOfWeek - 1]; break;
        case Part::Month: number(p.month, token.width); break;
        case Part::MonthName:
        case Part::LongMonthName: out += NamesOf(token.part)[p.month - 1]; break;
        // A two-digit year writes year % 100 padded with zeros, so the century is dropped.
        case Part::Year: number(token.width == 2 ? p.year % 100 : p.year, token.width); break;
        case Part::Hour: number(p.hour, token.width); break;
        case Part::Minute: number(p.minute, token.width); break;
        case Part::Second: number(p.second, token.width); break;
        case Part::Millisecond: number(p.millisecond, token.width); break;
        // The short date format is written by a recursive call with the same value.
        case Part::ShortDate: out += FormatDateTime(FormatSettings().shortDateFormat, value); break;
        }
    }
    return out;
}

bool MatchesDatePattern(std::string_view pattern, std::string_view text) {
    return MatchTokens(ParseDatePattern(pattern), 0, text, 0);
}

std::string DateToStr(TDateTime value) {
    return FormatDateTime(FormatSettings().shortDateFormat, value);
}
std::string TimeToStr(TDateTime value) {
    return FormatDateTime(FormatSettings().longTimeFormat, value);
}

std::string DateTimeToStr(TDateTime value) {
    std::string text = DateToStr(value);
    const DateParts p = DecodeDateTime(value);
    // The time is added only when some part of it is not zero, so midnight shows as the date
    // alone.
    if (p.hour || p.minute || p.second || p.millisecond) text += " " + TimeToStr(value);
    return text;
}

TDateTime StrToDate(std::string_view text) {
    const DateFormatSettings& f = FormatSettings();
    const auto fail = [&]() -> EConvertError {
        return EConvertError("'" + std::string(text) + "' is not a valid date");
    };
    // The order of day, month and year follows the short date format.
    std::string order;
    // The order is the first appearance of each of d, m and y, case ignored: "dd.mm.yyyy" gives
    // "dmy". A format without one of them falls back to "mdy".
    for (char c : f.shortDateFormat) {
        const char lc = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
        if ((lc == 'd' || lc == 'm' || lc == 'y') && order.find(lc) == std::string::npos)
            order += lc;
    }
    if (order.size() != 3) order = "mdy";
    int values[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    size_t i = 0, part = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    for (; part < 3; ++part) {
        if (part > 0) {
            // Parts must be split by exactly the separator from the settings; blanks are allowed
            // only before and after the whole date.
            if (i >= text.size() || text[i] != f.dateSeparator) throw fail();
            ++i;
        }
        // Up to five digits are read for each part, so that a fifth digit is caught below as too
        // long instead of growing the value further.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits[part] < 5) {
            values[part] = values[part] * 10 + (text[i] - '0');
            ++digits[part];
            ++i;
        }
        if (digits[part] == 0 || digits[part] > 4) throw fail();
    }
    while (i < text.size() && text[i] == ' ') ++i;
    if (i != text.size()) throw fail();
    int day = 0, month = 0, year = 0, yearDigits = 0;
    for (size_t k = 0; k < 3; ++k) {
        if (order[k] == 'd') day = values[k];
        if (order[k] == 'm') month = values[k];
        if (order[k] == 'y') {
            year = values[k];
            yearDigits = digits[k];
        }
    }
    // One or two digits put the year in the current century and then move it by 100 when it lies
    // more than 50 years from the current year: with the current year at 2030, "95" gives 2095,
    // which is past 2080, so 1995.
    if (yearDigits <= 2) {
        // Two-digit years fall within fifty years of today.
        const int thisYear = DecodeDateTime(Now()).year;
        year += thisYear / 100 * 100;
        if (year > thisYear + 50)
            year -= 100;
        else if (year < thisYear - 50)
            year += 100;
    }
    // Day and month ranges are checked only after the parts are put together, so an impossible
    // date fails with the same message as bad syntax.
    if (!IsValidDate(year, month, day)) throw fail();
    return EncodeDate(year, month, day);
}

std::string FormatDuration(int64_t seconds) {
    // A negative span counts as zero; hours do not wrap, so 3725 gives "1:02:05".
    if (seconds < 0) seconds = 0;
    return std::to_string(seconds / 3600) + ":" + Pad(static_cast<int>(seconds / 60 % 60), 2) +
           ":" + Pad(static_cast<int>(seconds % 60), 2);
}

void SetClock(const Clock* clock) {
    // Null puts the system clock back.
    CurrentClock() = clock ? clock : SystemClockInstance();
}

TDateTime Now() {
    return CurrentClock()->now();
}
TDateTime Today() {
    // Dropping the fraction leaves midnight at the start of the current day.
    return std::floor(Now());
}

TDateTime UnixToDateTime(int64_t unixSeconds, int32_t nanoseconds) {
    const time_t t = static_cast<time_t>(unixSeconds);
    struct tm lt {};
    // Local time, not UTC, so the result is a local wall-clock value.
    localtime_r(&t, &lt);
    const TDateTime day = static_cast<TDateTime>(DaysFromCivil(lt.tm_year + 1900,
                                                               static_cast<unsigned>(lt.tm_mon + 1),
                                                               static_cast<unsigned>(lt.tm_mday)) +
                                                 kUnixEpochDay);
    const double secondsOfDay =
        lt.tm_hour * 3600.0 + lt.tm_min * 60.0 + lt.tm_sec + nanoseconds / 1e9;
    return day + secondsOfDay / 86400.0;
}

int64_t DateTimeToUnix(TDateTime value) {
    const DateParts p = DecodeDateTime(value);
    struct tm lt {};
    lt.tm_year = p.year - 1900;
    lt.tm_mon = p.month - 1;
    lt.tm_mday = p.day;
    lt.tm_hour = p.hour;
    lt.tm_min = p.minute;
    lt.tm_sec = p.second;
    // -1 lets mktime decide whether daylight saving applies; the milliseconds of the value are
    // dropped.
    lt.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&lt));
}

}  // namespace stowlark
