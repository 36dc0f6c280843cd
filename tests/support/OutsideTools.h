// Running the outside checkers (Info-ZIP unzip, 7-Zip, bsdtar, Python) from tests: their exit
// status and everything they print.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace stowlark::testing {

struct ToolResult {
    int status = -1;
    std::string output;  // standard output and standard error together
};

inline ToolResult RunTool(const std::string& command) {
    ToolResult r;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline bool HaveTool(const std::string& name) {
    return RunTool("command -v " + name).status == 0;
}

// A path or argument in single quotes for the shell.
inline std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace stowlark::testing
