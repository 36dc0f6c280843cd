// Running the outside checkers (Info-ZIP unzip, 7-Zip, bsdtar, Python) from tests: their exit
// status and everything they print.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <mutex>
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

// A path or argument in single quotes for the shell.
inline std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Whether the tool is on the PATH; each tool is looked for once per test program.
inline bool HaveTool(const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, bool> known;
    const std::lock_guard<std::mutex> guard(lock);
    auto found = known.find(name);
    if (found == known.end())
        found = known.emplace(name, RunTool("command -v " + ShellQuoted(name)).status == 0).first;
    return found->second;
}

// The command that starts the Python interpreter which "python3" on the PATH starts, found
// once per test program: a version manager's launcher in its place may start several
// processes of its own before the interpreter, which on a busy machine costs seconds per
// check.
inline const std::string& Python() {
    static const std::string command = [] {
        const ToolResult r = RunTool("python3 -c 'import sys; print(sys.executable)'");
        const std::string path = r.output.substr(0, r.output.find('\n'));
        return r.status == 0 && !path.empty() ? ShellQuoted(path) : std::string("python3");
    }();
    return command;
}

}  // namespace stowlark::testing
