/*
 * Checks the date and time helpers over a day count whose day 0 is 30.12.1899. It covers encoding
 * and decoding, formatting and parsing under the fixed dd.mm.yyyy and hh:nn:ss settings, matching
 * a name against a format pattern, a replaceable clock, Unix seconds and durations. Tests share
 * global state through FormatSettings and SetClock, which the fixture resets around each test.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

using namespace stowlark;

namespace {
// Returns one fixed moment, so Now and Today can be checked against known values.
struct FixedClock : Clock {
    TDateTime value;
    explicit FixedClock(TDateTime v) : value(v) {}
    TDateTime now() const override { return value; }
};

class DateTimeTest : public ::testing::Test {
protected:
    // FormatSettings and the clock are process-wide, so each test starts from the fixed format.
    // TearDown puts the real clock back by passing nullptr.
    void SetUp() override { SetDateFmt(); }
    void TearDown() override { SetClock(nullptr); }
};
}  // namespace

TEST_F(DateTimeTest, SetDateFmtFixesTheFourSettings) {
    FormatSettings() = DateFormatSettings{};
    SetDateFmt();
    EXPECT_EQ(FormatSettings().dateSeparator, '.');
    EXPECT_EQ(FormatSettings().timeSeparator, ':');
    EXPECT_EQ(FormatSettings().shortDateFormat, "dd.mm.yyyy");
    EXPECT_EQ(FormatSettings().shortTimeFormat, "hh:nn:ss");
    EXPECT_EQ(DateToStr(EncodeDate(2001, 3, 5)), "05.03.2001");
}

TEST_F(DateTimeTest, DayCountMatchesTheEpoch) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    // 25569 days separate day 0 from 1.1.1970, the day Unix time starts; UnixToDateTime and
    // DateTimeToUnix below rest on this.
    EXPECT_EQ(EncodeDate(1970, 1, 1), 25569.0);
    EXPECT_EQ(EncodeDate(2000, 3, 1) - EncodeDate(2000, 2, 28), 2.0);  // leap year
    const DateParts p = DecodeDateTime(EncodeDateTime(2024, 2, 29, 23, 59, 59));
    EXPECT_EQ(p.year, 2024);
    EXPECT_EQ(p.month, 2);
    EXPECT_EQ(p.day, 29);
    EXPECT_EQ(p.hour, 23);
    EXPECT_EQ(p.minute, 59);
    EXPECT_EQ(p.second, 59);
    // Counting Sunday as 1, Thursday is 5.
    EXPECT_EQ(p.dayOfWeek, 5);  // a Thursday
    EXPECT_THROW(EncodeDate(2001, 2, 29), EConvertError);
}

TEST_F(DateTimeTest, FormatsEveryPatternLetter) {
    const TDateTime t = EncodeDateTime(2001, 3, 5, 7, 8, 9);  // a Monday
    struct Case {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"d dd ddd dddd", "5 05 Mon Monday"},
        {"m mm mmm mmmm", "3 03 Mar March"},
        {"yy yyyy", "01 2001"},
        {"h hh n nn s ss", "7 07 8 08 9 09"},
        {"hh:mm", "07:08"},  // m right after h means minutes
        {"h:m", "7:8"},
        {"hh mm", "07 08"},
        {"mm/dd/yyyy", "03.05.2001"},  // "/" is the date separator
        {"yyyy-mm-dd", "2001-03-05"},
        {"\"day\" d 'at' hh", "day 5 at 07"},
        {"DD.MM.YYYY HH:NN:SS", "05.03.2001 07:08:09"},
    };
    // These cases show that "m" right after an "h" means minutes and "/" writes the date separator
    // '.'. Quoted text is copied as it stands, and upper-case letters work as lower-case ones.
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, t), c.expected) << c.pattern;
    EXPECT_EQ(TimeToStr(t), "07:08:09");
    EXPECT_EQ(DateTimeToStr(t), "05.03.2001 07:08:09");
    // A moment with no time part is written as the date alone.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2001, 3, 5)), "05.03.2001");
}

// A pattern matches what it writes at any moment, and nothing it could not write: a file
// name that a person chose does not pass for a dated archive.
TEST_F(DateTimeTest, APatternMatchesWhatItWritesAndNothingElse) {
    const TDateTime moments[] = {EncodeDateTime(2001, 3, 5, 7, 8, 9),
                                 EncodeDateTime(2026, 12, 31, 23, 59, 59),
                                 EncodeDateTime(2000, 1, 1, 0, 0, 0)};
    const char* patterns[] = {
        "yyyymmdd", "yymmdd", "dd/mm/yyyy",  "d-m-yy h.n.s",      "ddd mmm d", "dddd, mmmm d",
        "hh:mm",    "ddddd",  "'x'yyyy'/y'", "\"day\" d 'at' hh", "z zzz"};
    // Every pattern must match its own output at three moments, among them midnight and a late
    // moment on 31 December, where field widths and names differ.
    for (const char* pattern : patterns)
        for (const TDateTime t : moments)
            EXPECT_TRUE(MatchesDatePattern(pattern, FormatDateTime(pattern, t)))
                << pattern << " " << FormatDateTime(pattern, t);

    const struct {
        const char* pattern;
        const char* text;
    } foreign[] = {
        {"yyyymmdd", "2026121"},  {"yyyymmdd", "202612130"},
        {"yyyymmdd", "20261301"}, {"yyyymmdd", "20261200"},
        {"yyyymmdd", "Tax 2020"}, {"yyyymmdd", "2026-12-13"},
        {"d.m.yy", "05.3.01"},    {"hh", "24"},
        {"ddd", "Mon "},          {"ddd", "mon"},
        {"mmmm", "Mar"},          {"'backup'", "Backup"},
        {"yyyymmdd", ""},         {"", "x"},
    };
    // Each text is one the pattern could not write: a wrong length, month 13, day 00, or other
    // separators. Others are a leading zero where d writes none, hour 24, a trailing blank or
    // other case in a day name, a short month for mmmm, a literal in other case, empty text, and
    // text against an empty pattern.
    for (const auto& f : foreign) EXPECT_FALSE(MatchesDatePattern(f.pattern, f.text)) << f.text;
    EXPECT_TRUE(MatchesDatePattern("", ""));
}

TEST_F(DateTimeTest, ParsesShortDatesAndRejectsBadOnes) {
    EXPECT_EQ(StrToDate("10.01.2000"), EncodeDate(2000, 1, 10));
    EXPECT_EQ(StrToDate("1.1.1980"), EncodeDate(1980, 1, 1));
    EXPECT_EQ(StrToDate(" 29.02.2000 "), EncodeDate(2000, 2, 29));
    // Fields may be a single digit, and blanks around the date are trimmed. Only '.' separates,
    // and each field must be present, numeric and in range for a real date.
    for (const char* bad : {"", "10.01", "10/01/2000", "32.01.2000", "29.02.2001", "aa.bb.cccc",
                            "10.01.2000x", "10..2000", "0.1.2000", "10.13.2000", "1.1.123456"})
        EXPECT_THROW(StrToDate(bad), EConvertError) << bad;
}

TEST_F(DateTimeTest, ClockCanBeReplaced) {
    FixedClock fixed(EncodeDateTime(2000, 1, 16, 12, 0, 0));
    SetClock(&fixed);
    EXPECT_EQ(Now(), fixed.value);
    EXPECT_EQ(Today(), EncodeDate(2000, 1, 16));
    SetClock(nullptr);
    EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

TEST_F(DateTimeTest, UnixConversionRoundTripsAndDurationsHaveUnboundedHours) {
    const int64_t unix = 1700000000;
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(unix)), unix);
    EXPECT_EQ(FormatDuration(0), "0:00:00");
    EXPECT_EQ(FormatDuration(3661), "1:01:01");
    // 100*3600+59 = 360059 seconds, which shows that hours are not wrapped at 24.
    EXPECT_EQ(FormatDuration(100 * 3600 + 59), "100:00:59");
}
