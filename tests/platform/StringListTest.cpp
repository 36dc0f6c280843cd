/*
 * Checks that line splitting treats CR, LF and CRLF each as one line end, that joining puts an end
 * after every line so a split round-trips, and that case-insensitive comparison folds ASCII
 * letters only.
 */
#include "platform/StringList.h"

#include <gtest/gtest.h>

using namespace stowlark;

TEST(StringList, SplitsAtEveryLineEndWithoutTrailingEmptyLine) {
    struct Case {
        const char* text;
        StringList lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
        {"a\r\n\r\nb\n", {"a", "", "b"}},
        {"\n", {""}},
        {"a\n\r", {"a", ""}},  // LF then CR is two line ends
    };
    for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}

TEST(StringList, JoinPutsTheLineEndAfterEveryLine) {
    // The default line end is CRLF, and an empty list joins to an empty string.
    EXPECT_EQ(JoinLines({"a", "b"}), "a\r\nb\r\n");
    EXPECT_EQ(JoinLines({}, "\n"), "");
    EXPECT_EQ(SplitLines(JoinLines({"x", "", "y"})), (StringList{"x", "", "y"}));
}

TEST(StringList, CaseInsensitiveComparisonIsAsciiOnly) {
    EXPECT_TRUE(SameText("Group.INI", "group.ini"));
    EXPECT_FALSE(SameText("a", "ab"));
    EXPECT_LT(CompareText("apple", "Banana"), 0);
    EXPECT_FALSE(SameText("\xc3\xa4", "\xc3\x84"));  // non-ASCII bytes compare exactly
    EXPECT_EQ(Trim(" \t x y \r\n"), "x y");
}
