#include "zip/ZipMatch.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// One match of a lowered pattern against a lowered text.
//
// A star tries the rest of the pattern at every text position it may stop at, and each try
// meets the next star, which does the same. Tried naively that costs time exponential in the
// number of stars (a mask such as *a*a*a*a*b against a long name). Yet whether a star
// succeeds from a text position depends only on the star and that position, so each star
// keeps a table of its answers per position, filled from the end of the text towards the
// start: every star is tried at every position at most once, and a match takes time in
// proportion to the pattern's length times the text's. The answers are those of trying every
// position in turn.
class Matcher {
public:
    Matcher(std::string_view pattern, std::string_view text)
        : p_(pattern), t_(text), stars_(pattern.size() + 1) {}

    // The pattern from i against the text from j, up to the first star, whose answer is then
    // final.
    TMatchResult Match(size_t i, size_t j);
    // The matching of a star whose pattern starts at `rest` (the star itself, or just after
    // the star's set) and whose text starts at j.
    TMatchResult AfterStar(size_t rest, const TCharSet* set, size_t j) {
        return AfterStar(Table(p_.size(), rest, set), j);
    }

private:
    struct StarTable {
        size_t next = 0;       // the pattern after the stars and question marks at `rest`
        size_t questions = 0;  // question marks among them: each takes one character
        bool restEmpty = false;
        std::optional<TCharSet> set;
        // found[j]: the rest of the pattern matches from some position at or after j, with
        // every character the star takes on the way admitted by its set. Known from `known`
        // on.
        std::vector<char> found;
        size_t known = 0;
    };

    StarTable& Table(size_t slot, size_t rest, const TCharSet* set);
    TMatchResult AfterStar(StarTable& star, size_t j);
    bool Found(StarTable& star, size_t j);

    std::string_view p_, t_;
    // One table per star, at the star's pattern position; the last slot serves the star that
    // MatchAfterStar is given from outside.
    std::vector<std::unique_ptr<StarTable>> stars_;
};

Matcher::StarTable& Matcher::Table(size_t slot, size_t rest, const TCharSet* set) {
    if (stars_[slot]) return *stars_[slot];
    auto star = std::make_unique<StarTable>();
    size_t i = rest;
    while (i < p_.size() && (p_[i] == '*' || p_[i] == '?')) {
        if (p_[i] == '?') ++star->questions;
        ++i;
    }
    star->next = i;
    star->restEmpty = rest >= p_.size();
    if (set) star->set = *set;
    // The end of the text: a match only when nothing of the pattern is left.
    star->found.assign(t_.size() + 1, 0);
    star->found[t_.size()] = i >= p_.size();
    star->known = t_.size();
    stars_[slot] = std::move(star);
    return *stars_[slot];
}

bool Matcher::Found(StarTable& star, size_t j) {
    const size_t i = star.next;
    // From the end of the text down to j; a try meets only stars later in the pattern.
    while (star.known > j) {
        const size_t k = --star.known;
        const char c = t_[k];
        bool found = i < p_.size() && (p_[i] == c || p_[i] == '<') && Match(i, k) == MATCH_VALID;
        if (!found) found = (!star.set || star.set->Admits(Byte(c))) && star.found[k + 1];
        star.found[k] = found;
    }
    return star.found[j] != 0;
}

TMatchResult Matcher::AfterStar(StarTable& star, size_t j) {
    if (star.questions > t_.size() - j) return MATCH_ABORT;
    if (star.next >= p_.size() && !star.restEmpty) return MATCH_VALID;
    return Found(star, j + star.questions) ? MATCH_VALID : MATCH_ABORT;
}

TMatchResult Matcher::Match(size_t i, size_t j) {
    const std::string_view p = p_, t = t_;
    while (i < p.size()) {
        if (j >= t.size()) return (p[i] == '*' && i + 1 == p.size()) ? MATCH_VALID : MATCH_ABORT;
        switch (p[i]) {
        case '*': {
            const size_t star = i;
            if (i + 1 < p.size() && p[i + 1] == '<') {
                const TCharSet set = ParseStarSet(p, i);
                if (set.Empty()) return MATCH_ABORT;
                return AfterStar(Table(star, i, &set), j);
            }
            return AfterStar(Table(star, i, nullptr), j);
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

}  // namespace

bool WildcardMatches(std::string_view pattern, std::string_view text) {
    return MatchPattern(pattern, text) == MATCH_VALID;
}

TMatchResult MatchPattern(std::string_view pattern, std::string_view text) {
    const std::string p = Lowered(pattern), t = Lowered(text);
    if (p == "*") return MATCH_VALID;
    return Matcher(p, t).Match(0, 0);
}

TMatchResult MatchAfterStar(std::string_view pattern, std::string_view text, const TCharSet* set) {
    const std::string p = Lowered(pattern), t = Lowered(text);
    return Matcher(p, t).AfterStar(0, set, 0);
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
