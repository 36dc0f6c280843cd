#include "zip/ZipMatch.h"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(ZipMatch, ResultCodes) {
    struct Case {
        const char* pattern;
        const char* text;
        TMatchResult result;
    } const cases[] = {
        // Stars and question marks.
        {"*", "", MATCH_VALID},
        {"*", "anything.txt", MATCH_VALID},
        {"", "", MATCH_VALID},
        {"", "a", MATCH_END},
        {"*.*", "readme", MATCH_ABORT},
        {"*.*", "readme.", MATCH_VALID},
        {"*.txt", "README.TXT", MATCH_VALID},
        {"*.TXT", "notes.txt", MATCH_VALID},
        {"\xC4*", "\xE4x", MATCH_LITERAL},  // only A to Z fold
        {"a*", "a", MATCH_VALID},
        {"a**", "a", MATCH_ABORT},
        {"*?", "", MATCH_ABORT},
        {"*?", "x", MATCH_VALID},
        {"*?", "xyz", MATCH_VALID},
        {"*?*", "x", MATCH_VALID},
        {"a?c", "abc", MATCH_VALID},
        {"a?c", "ab", MATCH_ABORT},
        {"abc", "abd", MATCH_LITERAL},
        {"abc", "abcd", MATCH_END},
        {"*a*b", "xaxxbxb", MATCH_VALID},
        {"*a*b", "xaxxbx", MATCH_ABORT},
        {"data*2024*.log", "data-jan-2024-x.LOG", MATCH_VALID},
        // Sets.
        {"<a-c>x", "bx", MATCH_VALID},
        {"<a-c>x", "dx", MATCH_RANGE},
        {"<!a-c>x", "dx", MATCH_VALID},
        {"<^a-c>x", "bx", MATCH_RANGE},
        {"<c-a>x", "bx", MATCH_RANGE},
        {"<c-a>x", "ax", MATCH_RANGE},
        {"<xa-cz>1", "z1", MATCH_VALID},
        {"<A-C>", "b", MATCH_VALID},
        {"<->", "-", MATCH_VALID},
        {"<a->", "a", MATCH_PATTERN},
        {"<>", "a", MATCH_PATTERN},
        {"<!>", "a", MATCH_PATTERN},
        {"<", "a", MATCH_PATTERN},
        {"<!", "a", MATCH_PATTERN},
        {"<ab", "a", MATCH_PATTERN},
        {"<a-", "a", MATCH_PATTERN},
        // Restricted stars.
        {"*<0-9>.log", "123.log", MATCH_VALID},
        {"*<0-9>.log", ".log", MATCH_VALID},
        {"*<0-9>.log", "a1.log", MATCH_ABORT},
        {"*<0-9>", "2024", MATCH_VALID},
        {"*<0-9>", "20x4", MATCH_ABORT},
        {"*<!0-9>", "abc", MATCH_VALID},
        {"*<!0-9>", "ab1", MATCH_ABORT},
        {"*<a>x", "a", MATCH_ABORT},
        {"*<a>x", "aax", MATCH_VALID},
        {"*<>x", "x", MATCH_ABORT},
        {"*<0-9", "1", MATCH_ABORT},
        {"x*<0-9>", "x", MATCH_ABORT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchPattern(c.pattern, c.text), c.result)
            << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
}

TEST(ZipMatch, WildcardMatchesOnlyOnValid) {
    EXPECT_TRUE(WildcardMatches("*.ZIP", "backup.zip"));
    EXPECT_FALSE(WildcardMatches("*.zip", "backup.zip.bak"));
    EXPECT_FALSE(WildcardMatches("<a-", "a"));
}

TEST(ZipMatch, ParseStarSet) {
    size_t position = 2;
    const TCharSet digits = ParseStarSet("ab*<!0-3x>rest", position);
    EXPECT_EQ(position, 10u);
    EXPECT_TRUE(digits.negated);
    EXPECT_EQ(digits.members.count(), 5u);
    EXPECT_TRUE(digits.members.test('2') && digits.members.test('x'));
    EXPECT_FALSE(digits.Admits('1'));
    EXPECT_TRUE(digits.Admits('9'));

    position = 0;
    EXPECT_TRUE(ParseStarSet("*<abc", position).Empty());
    position = 0;
    EXPECT_TRUE(ParseStarSet("*<z-a>", position).Empty());
    EXPECT_EQ(position, 6u);
}

}  // namespace
}  // namespace stowlark
