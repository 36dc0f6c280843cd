/*
 * Recognises the names runs give their temporary files by exact prefix, count and suffix. It
 * removes matching leftovers from a folder through RemoveUnclaimedFiles, filtered by a predicate,
 * and turns the bare names it reports into full paths. Run leftovers spare the caller's own log;
 * copy leftovers match only the copier's name.
 */
#include "engine/RunLeftovers.h"

#include <algorithm>
#include <functional>

#include "platform/Files.h"
#include "platform/Paths.h"

namespace stowlark {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetterOrDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A number as the names count: no sign, no leading zero.
bool IsCount(std::string_view text) {
    // A count is a non-empty run of digits with no leading zero unless it is "0" itself: "12"
    // passes, but "012", "" and "-1" fail.
    return !text.empty() && (text == "0" || text.front() != '0') &&
           std::all_of(text.begin(), text.end(), IsDigit);
}

bool Between(std::string_view name, std::string_view prefix, std::string_view suffix,
             std::string_view& middle) {
    // The name must be longer than prefix and suffix together, so the middle is never empty:
    // "~ARC.TMP" fails.
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix))
        return false;
    middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return true;
}

bool IsCopyTemporaryName(std::string_view name) {
    std::string_view middle;
    return Between(name, "~CPY", ".TMP", middle) && IsCount(middle);
}

StringList RemoveLeftovers(const std::string& folder,
                           const std::function<bool(const std::string&)>& accept) {
    const std::string base = IncludeTrailingPathDelimiter(folder);
    StringList removed = RemoveUnclaimedFiles(folder, accept);
    for (std::string& name : removed) name = base + name;
    return removed;
}

}  // namespace

bool IsRunTemporaryName(std::string_view name) {
    std::string_view middle;
    if (Between(name, "~ARC", ".TMP", middle) || Between(name, "~LOG", ".TMP", middle))
        return IsCount(middle);
    if (IsCopyTemporaryName(name)) return true;
    // The writer's names need exactly six ASCII letters or digits: "SLZab12CD.TMP" passes,
    // "SLZab1.TMP" does not.
    return Between(name, "SLZ", ".TMP", middle) && middle.size() == 6 &&
           std::all_of(middle.begin(), middle.end(), IsLetterOrDigit);
}

StringList RemoveRunLeftovers(const std::string& folder, const std::string& keep) {
    const std::string base = IncludeTrailingPathDelimiter(folder);
    return RemoveLeftovers(folder, [&](const std::string& name) {
        // keep is compared with base plus the name as text, so it is spared only when spelled with
        // the same folder and delimiter.
        return IsRunTemporaryName(name) && base + name != keep;
    });
}

StringList RemoveCopyLeftovers(const std::string& folder) {
    return RemoveLeftovers(folder,
                           [](const std::string& name) { return IsCopyTemporaryName(name); });
}

std::string RemovedLeftoverLine(const std::string& path) {
    return "REMOVED TEMPORARY FILE LEFT BY AN EARLIER RUN: <" + path + ">";
}

}  // namespace stowlark
