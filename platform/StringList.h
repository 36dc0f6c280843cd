// Helpers for texts that hold one item per line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

using StringList = std::vector<std::string>;

// Splits at CR, LF or CR LF; a line end at the very end gives no empty last line.
StringList SplitLines(std::string_view text);
// Puts lineEnd after every line (the form a list of lines takes as one text).
std::string JoinLines(const StringList& lines, std::string_view lineEnd = "\r\n");

// ASCII case-insensitive comparison, for keys, extensions and names that Parts compare
// without case.
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
std::string Trim(std::string_view text);
// Replaces every occurrence of what, case-sensitively; inserted text is not searched again.
std::string ReplaceAll(std::string text, std::string_view what, std::string_view with);

}  // namespace stowlark
