#include "platform/Paths.h"

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/Files.h"

namespace stowlark {

namespace {
std::string& ProgramFileOverride() {
    static std::string path;
    return path;
}

std::string ReadProgramLink() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<size_t>(n));
    // Once the executable is gone (an upgrade replaced it), the link names it this way; a
    // program whose name really ends so still exists under it.
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted) && ::access(path.c_str(), F_OK) != 0)
        path.resize(path.size() - deleted.size());
    return path;
}

// Where /proc is not mounted (a chroot, a bare container) the kernel still hands the program
// the name it was started under; resolved while the working folder is still the one it was
// started in. Never the working folder itself: settings and plug-ins would come from wherever
// the program was started.
std::string ResolveStartedName() {
    const auto* name = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    char resolved[PATH_MAX];
    if (!name || !*name || !::realpath(name, resolved)) return {};
    return resolved;
}

const std::string& StartupProgramFile() {
    static const std::string path = [] {
        std::string link = ReadProgramLink();
        return link.empty() ? ResolveStartedName() : link;
    }();
    return path;
}

// Taken while the program starts, before an upgrade can replace the executable.
[[maybe_unused]] const bool programFileTaken = !StartupProgramFile().empty();
}  // namespace

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string out(path);
    if (!out.empty() && out.back() != PathDelim) out += PathDelim;
    return out;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
    std::string out(path);
    while (out.size() > 1 && out.back() == PathDelim) out.pop_back();
    return out;
}

std::string ExtractFileName(std::string_view path) {
    const size_t slash = path.rfind(PathDelim);
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExtractFilePath(std::string_view path) {
    const size_t slash = path.rfind(PathDelim);
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ExtractFileDir(std::string_view path) {
    const size_t slash = path.rfind(PathDelim);
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string ExtractFileExt(std::string_view path) {
    const size_t slash = path.rfind(PathDelim);
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return std::string(path.substr(dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    const size_t slash = path.rfind(PathDelim);
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        dot = path.size();
    return std::string(path.substr(0, dot)) + std::string(ext);
}

namespace {
// A link that leads nowhere is a file of that name too: writing to the name would create
// whatever file the link names, wherever that is.
bool NameTaken(const std::string& path) {
    struct stat st {};
    return FileExists(path) || (::lstat(path.c_str(), &st) == 0 && !DirectoryExists(path));
}
}  // namespace

std::string FirstFreeName(std::string_view folder, std::string_view pattern) {
    const std::string base = IncludeTrailingPathDelimiter(folder);
    const size_t at = pattern.find("%d");
    for (unsigned long n = 0;; ++n) {
        std::string name(pattern);
        if (at != std::string_view::npos) name.replace(at, 2, std::to_string(n));
        if (!NameTaken(base + name) || at == std::string_view::npos) return name;
    }
}

std::string ProgramFile() {
    if (!ProgramFileOverride().empty()) return ProgramFileOverride();
    return StartupProgramFile();
}

std::string ProgramFolder() {
    return ExtractFilePath(ProgramFile());
}

void SetProgramFileForTesting(std::string path) {
    ProgramFileOverride() = std::move(path);
}

}  // namespace stowlark
