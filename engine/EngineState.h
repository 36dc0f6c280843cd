// The backup engine's run state: lives for the whole program and is shared by the loading of
// configurations, the runs and the main window.
#pragma once

#include <string>

#include "platform/StringList.h"

namespace stowlark {

// The three file lists of the configuration loaded last.
extern StringList IncludeFilesList;
extern StringList ExcludeFilesList;
extern StringList NotCompressList;
// The run's problem lines, printed under "PROBLEMS:".
extern StringList ProblemsList;
// Errors and warnings of the last loaded configuration; not empty means nothing is executed
// or packed.
extern StringList ConfErrorsList;
// The run's block for the global log and the run results.
extern StringList GlobalLogBlock;
// Configuration paths of the group being run.
extern StringList GroupConfList;

// The line of a run cancelled while it packs: the window says it, and the run, which fails
// with the writer's cancel then, finds it among the problems and adds no error of its own.
inline constexpr const char* CancelLine = "ACTION CANCELLED!";

// The run level: an error wins over a warning.
extern bool ErrorFlag;
extern bool WarningFlag;

// Full path of the run's temporary log.
extern std::string TempLogName;

// Adds a line to ProblemsList and sets the error flag.
void AddProblem(const std::string& line);
// Adds a line to ProblemsList unless it holds the line already; sets no flag.
void AddProblemLineOnce(const std::string& line);
// The same, and sets the error flag.
void AddProblemOnce(const std::string& line);

}  // namespace stowlark
