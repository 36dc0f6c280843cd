// The wildcard matcher of the ZIP engine: '*', '?' and character sets between angle
// brackets; a set right after a star restricts what that star may take. Letters A to Z
// match in either case; there is no escape character.
#pragma once

#include <bitset>
#include <cstdint>
#include <string_view>

namespace stowlark {

enum TMatchResult : int {
    MATCH_VALID = 1,    // the whole text matches the whole pattern
    MATCH_END = 2,      // the pattern ended while text remained
    MATCH_ABORT = 3,    // the text ended before the pattern, or a star could not take a character
    MATCH_RANGE = 4,    // a character is outside a set (or inside a negated set)
    MATCH_LITERAL = 5,  // a literal character differs
    MATCH_PATTERN =
        6,  // malformed pattern: a set that is empty or not closed, a range without its end
};

// A set of byte values, possibly negated.
struct TCharSet {
    std::bitset<256> members;
    bool negated = false;

    bool Admits(uint8_t c) const { return members.test(c) != negated; }
    bool Empty() const { return members.none(); }
};

bool WildcardMatches(std::string_view pattern, std::string_view text);
TMatchResult MatchPattern(std::string_view pattern, std::string_view text);
// The matching of one star: the pattern starts at the star (plain star, set == nullptr) or
// just after the star's set; the text at the first character the star may take.
TMatchResult MatchAfterStar(std::string_view pattern, std::string_view text, const TCharSet* set);
// Reads the set that follows the star at pattern[position] and moves position past its
// '>'. A set that is not closed comes back empty.
TCharSet ParseStarSet(std::string_view pattern, size_t& position);

}  // namespace stowlark
