/*
 * Tests the helpers that pack times into the DOS date-time format and repair or convert them, the
 * ages of files read back in that form, and the small text and arithmetic helpers. Tests that
 * depend on local time use the UtcTime fixture. It sets TZ to UTC before each test and restores it
 * afterwards.
 */
#include "zip/ZipUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace stowlark {
namespace {

// Packs the fields as the format lays them out: year minus 1980 from bit 25, month from bit 21,
// day from bit 16, hour from bit 11, minute from bit 5, and seconds halved in the low 5 bits. For
// example, Dos(1980, 1, 1, 0, 0, 0) is 0x00210000, and an odd second such as 31 packs like 30.
constexpr uint32_t Dos(int year, int month, int day, int hour, int minute, int second) {
    return (uint32_t(year - 1980) << 25) | (uint32_t(month) << 21) | (uint32_t(day) << 16) |
           (uint32_t(hour) << 11) | (uint32_t(minute) << 5) | uint32_t(second / 2);
}

// Runs the test in UTC so that local-time packing is predictable.
class UtcTime : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (hadTz_) oldTz_ = tz;
        // tzset makes the C library read the changed TZ again; without it the old zone could stay
        // in effect.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        // An unset TZ is unset again rather than set to an empty string, which the C library may
        // read differently.
        if (hadTz_)
            setenv("TZ", oldTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadTz_ = false;
    std::string oldTz_;
};

TEST(DosDateTime, Repair) {
    struct Case {
        // Each field out of range is clamped to its nearest valid value: month 13 becomes 12, day
        // 0 becomes 1, hour 25 becomes 23, minute 60 becomes 59, and a seconds field of 30 (60 s)
        // becomes 29 (58 s).
        uint32_t in, out;
    } const cases[] = {
        {0xFFFFFFFF, Dos(2099, 12, 31, 23, 59, 58)},
        {Dos(2024, 6, 15, 13, 45, 30), Dos(2024, 6, 15, 13, 45, 30)},  // valid: unchanged
        {Dos(2024, 2, 31, 0, 0, 0), Dos(2024, 2, 31, 0, 0, 0)},        // month length not checked
        {Dos(2024, 13, 0, 25, 0, 0), Dos(2024, 12, 1, 23, 0, 0)},
        {Dos(2024, 0, 5, 10, 60, 0), Dos(2024, 1, 5, 10, 59, 0)},
        {Dos(2024, 5, 5, 10, 0, 0) | 0x1E, Dos(2024, 5, 5, 10, 0, 58)},  // 60 seconds
        {0, Dos(1980, 1, 1, 0, 0, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(RepairDosDateTime(c.in), c.out) << std::hex << c.in;
}

TEST_F(UtcTime, UnixTimePacking) {
    EXPECT_EQ(UnixTimeToFileDate(0), kDosDateTime1980);  // 1970: before the format
    // Times before 1980 give kDosDateTime1980, negative ones included.
    EXPECT_EQ(UnixTimeToFileDate(-86400LL * 400), kDosDateTime1980);
    EXPECT_EQ(UnixTimeToFileDate(315532800), Dos(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(UnixTimeToFileDate(1718459131), Dos(2024, 6, 15, 13, 45, 30));  // :31 rounds down
    EXPECT_EQ(UnixTimeToFileDate(4354819200LL), 0xFF9FBF7Du);  // 2108-01-01: last value
}

TEST_F(UtcTime, DateTimeConversions) {
    const TDateTime value = EncodeDateTime(2024, 6, 15, 13, 45, 30);
    EXPECT_EQ(DateTimeToFileDate(value), Dos(2024, 6, 15, 13, 45, 30));
    EXPECT_DOUBLE_EQ(FileDateToDateTime(Dos(2024, 6, 15, 13, 45, 30)), value);
    EXPECT_EQ(DateTimeToFileDate(EncodeDate(1975, 3, 1)), kDosDateTime1980);

    TDateTime untouched = 42;
    // The Try form returns false and leaves its output unchanged for a date the calendar lacks or
    // for hour 24. FileDateToDateTime raises EConvertError for such a date.
    EXPECT_FALSE(TryFileDateToDateTime(Dos(2023, 2, 29, 0, 0, 0), untouched));
    EXPECT_FALSE(TryFileDateToDateTime(Dos(2023, 1, 1, 24, 0, 0), untouched));
    EXPECT_EQ(untouched, 42);
    EXPECT_THROW(FileDateToDateTime(Dos(2023, 2, 31, 0, 0, 0)), EConvertError);
}

TEST_F(UtcTime, FileDates) {
    char name[] = "/tmp/stowlark-age-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // UTIME_OMIT leaves the access time alone. The nanoseconds are dropped and the odd second
    // rounds down, so :31.999999999 reads as :30.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1718459131, 999999999}};
    ASSERT_EQ(futimens(fd, times), 0);
    close(fd);
    EXPECT_EQ(FileAge(name), Dos(2024, 6, 15, 13, 45, 30));
    EXPECT_DOUBLE_EQ(FileDateTimeOf(name), EncodeDateTime(2024, 6, 15, 13, 45, 30));
    unlink(name);
}

TEST(DosDateTime, MissingFileReadsAsLastRepairableDate) {
    // A missing file reads as all ones, which repairs to 2099-12-31 23:59:58, as in the Repair
    // test.
    EXPECT_EQ(FileAge("/nonexistent/stowlark-file"), 0xFFFFFFFFu);
    const DateParts parts = DecodeDateTime(FileDateTimeOf("/nonexistent/stowlark-file"));
    EXPECT_EQ(parts.year, 2099);
    EXPECT_EQ(parts.month, 12);
    EXPECT_EQ(parts.day, 31);
    EXPECT_EQ(parts.second, 58);
}

TEST(ZipUtils, TextHelpers) {
    std::string path = "a\\b/c\\";
    ToForwardSlashes(path);
    EXPECT_EQ(path, "a/b/c/");
    ToBackslashes(path);
    EXPECT_EQ(path, "a\\b\\c\\");
    EXPECT_EQ(RightPart("abcdef", 2), "ef");
    EXPECT_EQ(RightPart("ab", 5), "ab");
    EXPECT_EQ(LeftPart("abcdef", 2), "ab");
    EXPECT_EQ(LeftPart("ab", 5), "ab");
    for (const char* wild : {"*.txt", "a?", "<a-c>", "x>", "a|b"})
        EXPECT_TRUE(IsWildcard(wild)) << wild;
    EXPECT_FALSE(IsWildcard("/data/plain name.txt"));
}

TEST(ZipUtils, OemRoundTripMatchesWhatAnArchiveReadsBack) {
    std::string utf8 = "K\u00F6ln/\u65E5.txt";
    OemRoundTrip(utf8);
    EXPECT_EQ(utf8, "K\u00F6ln/\u65E5.txt");
    std::string raw = "caf\xE9";  // not UTF-8: stored raw, read back as CP437
    OemRoundTrip(raw);
    EXPECT_EQ(raw, "caf\u0398");
}

TEST(ZipUtils, PercentOf) {
    struct Case {
        int64_t total, part;
        int32_t percent;
    } const cases[] = {
        {0, 5, 0},   {-3, 1, 0},  {3, 1, 33},    {3, 2, 67},  {8, 1, 12}, {8, 3, 38},
        {200, 1, 0}, {200, 3, 2}, {10, 11, 100}, {7, 7, 100}, {5, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PercentOf64(c.total, c.part), c.percent) << c.total << " " << c.part;
        EXPECT_EQ(PercentOf(int32_t(c.total), int32_t(c.part)), c.percent);
    }
    // The 64-bit form gives 50 even for the largest total.
    EXPECT_EQ(PercentOf64(INT64_MAX, INT64_MAX / 2), 50);
    EXPECT_EQ(Min64(-1, 2), -1);
    EXPECT_EQ(Max64(-1, 2), 2);
}

}  // namespace
}  // namespace stowlark
