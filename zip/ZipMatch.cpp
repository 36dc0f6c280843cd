#include "zip/ZipMatch.h"

#include <string>

namespace stowlark {
namespace {

std::string Lowered(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

uint8_t Byte(char c) {
    return static_cast<uint8_t>(c);
}

TMatchResult MatchAfterStarLowered(std::string_view pattern, std::string_view text,
                                   const TCharSet* set);

// Both strings already lowered.
TMatchResult MatchLowered(std::string_view p, std::string_view t) {
    if (p == "*") return MATCH_VALID;
    size_t i = 0, j = 0;
    while (i < p.size()) {
        if (j >= t.size()) return (p[i] == '*' && i + 1 == p.size()) ? MATCH_VALID : MATCH_ABORT;
        switch (p[i]) {
        case '*': {
            if (i + 1 < p.size() && p[i + 1] == '<') {
                const TCharSet set = ParseStarSet(p, i);
                if (set.Empty()) return MATCH_ABORT;
                return MatchAfterStarLowered(p.substr(i), t.substr(j), &set);
            }
            return MatchAfterStarLowered(p.substr(i), t.substr(j), nullptr);
        }
        case '<': {
            if (++i >= p.size()) return MATCH_PATTERN;
            bool negated = false;
            if (p[i] == '!' || p[i] == '^') {
                negated = true;
                if (++i >= p.size()) return MATCH_PATTERN;
            }
            if (p[i] == '>') return MATCH_PATTERN;
            const uint8_t c = Byte(t[j]);
            bool accepted = false;
            while (!accepted && p[i] != '>') {
                const uint8_t start = Byte(p[i]);
                if (i + 1 < p.size() && p[i + 1] == '-') {
                    if (i + 2 >= p.size() || p[i + 2] == '>') return MATCH_PATTERN;
                    accepted = start <= c && c <= Byte(p[i + 2]);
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
            if (p[i] != t[j]) return MATCH_LITERAL;
            ++i;
            ++j;
            break;
        }
    }
    return j >= t.size() ? MATCH_VALID : MATCH_END;
}

TMatchResult MatchAfterStarLowered(std::string_view p, std::string_view t, const TCharSet* set) {
    size_t i = 0, j = 0;
    while (i < p.size() && (p[i] == '*' || p[i] == '?')) {
        if (p[i] == '?') {
            if (j >= t.size()) return MATCH_ABORT;
            ++j;
        }
        ++i;
    }
    if (i >= p.size() && !p.empty()) return MATCH_VALID;
    for (; j < t.size(); ++j) {
        if (i < p.size() && (p[i] == t[j] || p[i] == '<') &&
            MatchLowered(p.substr(i), t.substr(j)) == MATCH_VALID)
            return MATCH_VALID;
        if (set && !set->Admits(Byte(t[j]))) return MATCH_ABORT;
    }
    return i >= p.size() ? MATCH_VALID : MATCH_ABORT;
}

}  // namespace

bool WildcardMatches(std::string_view pattern, std::string_view text) {
    return MatchPattern(pattern, text) == MATCH_VALID;
}

TMatchResult MatchPattern(std::string_view pattern, std::string_view text) {
    return MatchLowered(Lowered(pattern), Lowered(text));
}

TMatchResult MatchAfterStar(std::string_view pattern, std::string_view text, const TCharSet* set) {
    return MatchAfterStarLowered(Lowered(pattern), Lowered(text), set);
}

TCharSet ParseStarSet(std::string_view pattern, size_t& position) {
    TCharSet set;
    size_t i = position + 2;
    if (i >= pattern.size()) {
        position = i;
        return set;
    }
    if (pattern[i] == '^' || pattern[i] == '!') {
        set.negated = true;
        ++i;
    }
    while (true) {
        if (i >= pattern.size()) {
            set.members.reset();
            position = i;
            return set;
        }
        if (pattern[i] == '>') break;
        if (i + 2 < pattern.size() && pattern[i + 1] == '-') {
            for (unsigned c = Byte(pattern[i]); c <= Byte(pattern[i + 2]); ++c) set.members.set(c);
            i += 3;
        } else {
            set.members.set(Byte(pattern[i]));
            ++i;
        }
    }
    position = i + 1;
    return set;
}

}  // namespace stowlark
