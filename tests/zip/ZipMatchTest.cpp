/*
 * Tests MatchPattern, the matcher for file masks, against a table of result codes, against a slow
 * reference on random masks, on long names with many stars, and through WildcardMatches and
 * ParseStarSet. In a mask, '*' is any run, '?' is one character, '<...>' is one character from a
 * set of characters and ranges that '!' or '^' negates, and '*<...>' is a run of characters the
 * set admits. The result code tells how a match failed, and letters A to Z match in either case.
 */
#include "zip/ZipMatch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace stowlark {
namespace {

// The matcher as first written: every star tries the rest of the pattern at each text
// position in turn, which takes exponential time on masks with many stars. Kept as the
// reference for the answers the matcher must give.
namespace reference {

// Declared ahead because Match and AfterStar call each other.
TMatchResult AfterStar(std::string_view p, std::string_view t, const TCharSet* set);

TMatchResult Match(std::string_view p, std::string_view t) {
    if (p == "*") return MATCH_VALID;
    size_t i = 0, j = 0;
    while (i < p.size()) {
        // Once the text is used up, only a single star at the end of the mask still matches: "a*"
        // matches "a", but "a**" does not.
        if (j >= t.size()) return (p[i] == '*' && i + 1 == p.size()) ? MATCH_VALID : MATCH_ABORT;
        switch (p[i]) {
        case '*': {
            // A star followed by '<' is a restricted star. ParseStarSet moves i past the set, so
            // AfterStar gets the mask from just after '>'. A set that admits nothing fails at
            // once.
            if (i + 1 < p.size() && p[i + 1] == '<') {
                const TCharSet set = ParseStarSet(p, i);
                if (set.Empty()) return MATCH_ABORT;
                return AfterStar(p.substr(i), t.substr(j), &set);
            }
            return AfterStar(p.substr(i), t.substr(j), nullptr);
        }
        case '<': {
            // A set that ends before '>' or holds nothing, such as "<", "<!" or "<>", is
            // malformed.
            if (++i >= p.size()) return MATCH_PATTERN;
            bool negated = false;
            if (p[i] == '!' || p[i] == '^') {
                negated = true;
                if (++i >= p.size()) return MATCH_PATTERN;
            }
            if (p[i] == '>') return MATCH_PATTERN;
            const auto c = static_cast<uint8_t>(t[j]);
            bool accepted = false;
            // Members are tried until one accepts the character. A range admits both of its ends,
            // so a reversed range such as "c-a" admits nothing.
            while (!accepted && p[i] != '>') {
                const auto start = static_cast<uint8_t>(p[i]);
                if (i + 1 < p.size() && p[i + 1] == '-') {
                    // A dash before '>' or at the end cannot close a range, so "<a->" is
                    // malformed. A dash followed directly by '>', as in "<->", is taken literally.
                    if (i + 2 >= p.size() || p[i + 2] == '>') return MATCH_PATTERN;
                    accepted = start <= c && c <= static_cast<uint8_t>(p[i + 2]);
                    i += 3;
                } else {
                    accepted = start == c;
                    i += 1;
                }
                if (i >= p.size()) return MATCH_PATTERN;
            }
            if (accepted == negated) return MATCH_RANGE;
            while (p[i] != '>')
                if (++i >= p.size()) return MATCH_PATTERN;
            ++i;
            ++j;
            break;
        }
        case '?':
            ++i;
            ++j;
            break;
        default:
            // Letters are compared exactly here, so the caller passes lowered text and mask.
            if (p[i] != t[j]) return MATCH_LITERAL;
            ++i;
            ++j;
            break;
        }
    }
    return j >= t.size() ? MATCH_VALID : MATCH_END;
}

TMatchResult AfterStar(std::string_view p, std::string_view t, const TCharSet* set) {
    size_t i = 0, j = 0;
    // Stars and question marks that follow the star collapse: each '?' takes one text character,
    // and extra stars add nothing.
    while (i < p.size() && (p[i] == '*' || p[i] == '?')) {
        if (p[i] == '?') {
            if (j >= t.size()) return MATCH_ABORT;
            ++j;
        }
        ++i;
    }
    // A rest made only of these matches any remaining text. An empty rest after a restricted star
    // goes through the loop instead, so the set must admit every remaining character.
    if (i >= p.size() && !p.empty()) return MATCH_VALID;
    for (; j < t.size(); ++j) {
        // The rest of the mask is tried at each position where its first character matches or a
        // set opens; this retry is what grows exponentially with many stars.
        if (i < p.size() && (p[i] == t[j] || p[i] == '<') &&
            Match(p.substr(i), t.substr(j)) == MATCH_VALID)
            return MATCH_VALID;
        // A restricted star must take the character itself before moving on, so "*<0-9>.log" on
        // "a1.log" fails at 'a'.
        if (set && !set->Admits(static_cast<uint8_t>(t[j]))) return MATCH_ABORT;
    }
    return i >= p.size() ? MATCH_VALID : MATCH_ABORT;
}

}  // namespace reference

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

// Random short masks made of every element of the syntax (stars, question marks, sets,
// ranges, negations, restricted stars, malformed sets) give the same result code as the
// reference, from the start of the pattern and from inside a star.
TEST(ZipMatch, SameAnswersAsTryingEveryPosition) {
    std::mt19937 random(20240517);
    // Both alphabets hold upper-case letters to exercise case folding, and star and set characters
    // to build restricted and malformed forms.
    const std::string patternBytes = "ab*?<>-!^A*<", textBytes = "abAB-<>*!^";
    auto pick = [&](const std::string& from, size_t most) {
        std::string s(random() % (most + 1), ' ');
        for (char& c : s) c = from[random() % from.size()];
        return s;
    };
    for (int n = 0; n < 200000; ++n) {
        const std::string pattern = pick(patternBytes, 10), text = pick(textBytes, 9);
        std::string p = pattern, t = text;  // the reference expects lowered strings
        for (std::string* s : {&p, &t})
            for (char& c : *s) c = static_cast<char>(c == 'A' ? 'a' : c == 'B' ? 'b' : c);
        ASSERT_EQ(MatchPattern(pattern, text), reference::Match(p, t))
            << "pattern \"" << pattern << "\" text \"" << text << "\"";
        // The set holds 'a' and '-' and is negated on odd rounds. Every third round gives no set,
        // so MatchAfterStar is checked both as a plain star and as a restricted one.
        TCharSet set;
        set.members.set('a');
        set.members.set('-');
        set.negated = n % 2 != 0;
        const TCharSet* given = n % 3 == 0 ? nullptr : &set;
        ASSERT_EQ(MatchAfterStar(pattern, text, given), reference::AfterStar(p, t, given))
            << "after star: pattern \"" << pattern << "\" text \"" << text << "\"";
    }
}

// Masks whose stars could each stop at many places: trying every combination would not end
// in any reasonable time; each star is tried at each position only once.
TEST(ZipMatch, ManyStarsOnLongNames) {
    const std::string as(4000, 'a');
    // Fifteen "*a" pairs before a "b" on 4000 letters: a matcher that retried every combination
    // would not finish.
    EXPECT_EQ(MatchPattern("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", as), MATCH_ABORT);
    EXPECT_EQ(MatchPattern("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", as + "b"), MATCH_VALID);
    EXPECT_EQ(MatchPattern("*<a>*<a>*<a>*<a>*<a>*<a>*<a>*<a>b", as), MATCH_ABORT);
    EXPECT_EQ(MatchPattern("*?*?*?*?*?*?*?*?*?*?*?*?x", as + "y"), MATCH_ABORT);
    EXPECT_EQ(MatchPattern("*<a-b>a*<a-b>a*<a-b>a*<a-b>a*<a-b>a*<a-b>c", as + "b"), MATCH_ABORT);
}

TEST(ZipMatch, WildcardMatchesOnlyOnValid) {
    EXPECT_TRUE(WildcardMatches("*.ZIP", "backup.zip"));
    EXPECT_FALSE(WildcardMatches("*.zip", "backup.zip.bak"));
    // A malformed mask counts as no match.
    EXPECT_FALSE(WildcardMatches("<a-", "a"));
}

TEST(ZipMatch, ParseStarSet) {
    size_t position = 2;
    const TCharSet digits = ParseStarSet("ab*<!0-3x>rest", position);
    // Parsing starts at the star, index 2, and leaves position just past '>', at index 10.
    EXPECT_EQ(position, 10u);
    EXPECT_TRUE(digits.negated);
    // The members are '0' to '3' and 'x'. Negation makes Admits true for non-members, so '1' is
    // refused and '9' is admitted.
    EXPECT_EQ(digits.members.count(), 5u);
    EXPECT_TRUE(digits.members.test('2') && digits.members.test('x'));
    EXPECT_FALSE(digits.Admits('1'));
    EXPECT_TRUE(digits.Admits('9'));

    position = 0;
    // An unclosed set and a reversed range both give an empty set; the closed one still moves
    // position past its '>'.
    EXPECT_TRUE(ParseStarSet("*<abc", position).Empty());
    position = 0;
    EXPECT_TRUE(ParseStarSet("*<z-a>", position).Empty());
    EXPECT_EQ(position, 6u);
}

}  // namespace
}  // namespace stowlark
