// Starting other programs, without a shell: a program gets exactly the arguments it is
// given, so nothing in an argument can add arguments or run something else.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

// Splits a parameter text into arguments: blanks and tabs separate, double quotes group
// (the quotes themselves are removed; "" inside quotes is one literal quote, "" on its own
// an empty argument). Nothing else is special.
std::vector<std::string> SplitArguments(std::string_view text);

// Opens /dev/null on each standard descriptor that the program was started without (a
// caller's "2>&-"). Else the first files and pipes the program opens take those numbers, and
// a line meant for the error output lands in one of them.
void OpenMissingStandardStreams();

// The executable a bare name (no '/') finds in PATH; empty when none.
std::string FindInPath(std::string_view name);

struct ProcessOutcome {
    bool started = false;   // false: the program could not be started (error tells why)
    bool finished = false;  // waited for, and it ended: exitCode holds its code
    int exitCode = 0;       // a program ended by a signal reports 128 + the signal
    int error = 0;          // errno of a start failure
};

// Runs a command. The command is a program's path (relative to the folder when it is
// relative and holds a '/') or a bare name found in PATH (never in the folder).
// A command that names something other than an executable file (a document, a folder) is
// opened with the desktop's opener "xdg-open", which then gets that path as its only
// argument. The program starts in the folder (empty: the current one) with standard input
// from /dev/null and no other descriptor of ours.
//
// Without waiting, the program runs on its own: the call returns once it has started, and
// it leaves no process behind to be reaped. With waiting, the call returns when the
// program has ended, calling pump() between short waits (no busy loop); when stop()
// answers true the wait ends early and the program goes on running (finished is false).
ProcessOutcome RunProgram(const std::string& command, const std::vector<std::string>& arguments,
                          const std::string& folder, bool wait,
                          const std::function<void()>& pump = {},
                          const std::function<bool()>& stop = {});

}  // namespace stowlark
