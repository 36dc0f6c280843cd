// Path text helpers and the program's own location.
#pragma once

#include <string>
#include <string_view>

namespace stowlark {

constexpr char PathDelim = '/';

// Folder form: a path ending in "/"; empty stays empty.
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
// The last component of a path.
std::string ExtractFileName(std::string_view path);
// The folder part with its trailing "/" (empty when the path has no folder).
std::string ExtractFilePath(std::string_view path);
// The folder part without its trailing "/".
std::string ExtractFileDir(std::string_view path);
// The extension with its dot, or empty.
std::string ExtractFileExt(std::string_view path);
// Replaces the extension (or adds one when there is none); ext includes the dot.
std::string ChangeFileExt(std::string_view path, std::string_view ext);

// The first name made from a pattern with one "%d" (n = 0, 1, 2, ...) for which no file
// exists in the folder; folders of that name do not count, a link that leads nowhere does.
// Returns the bare name.
std::string FirstFreeName(std::string_view folder, std::string_view pattern);

// The real executable's path and folder (folder form), as they were when the program
// started: an upgrade that replaces the running executable changes neither.
std::string ProgramFile();
std::string ProgramFolder();
// Tests run beside a program of their own; they may point the program's location elsewhere.
void SetProgramFileForTesting(std::string path);

}  // namespace stowlark
