/*
 * Defines the run state that the whole engine shares: the file, problem and log lists, the error
 * and warning flags and the temporary log's path, with helpers that add problem lines.
 */
#include "engine/EngineState.h"

#include <algorithm>

namespace stowlark {

StringList IncludeFilesList;
StringList ExcludeFilesList;
StringList NotCompressList;
StringList ProblemsList;
StringList ConfErrorsList;
StringList GlobalLogBlock;
StringList GroupConfList;

bool ErrorFlag = false;
bool WarningFlag = false;

std::string TempLogName;

void AddProblem(const std::string& line) {
    ProblemsList.push_back(line);
    ErrorFlag = true;
}

void AddProblemLineOnce(const std::string& line) {
    // Duplicates are found by exact string equality in a linear search.
    if (std::find(ProblemsList.begin(), ProblemsList.end(), line) == ProblemsList.end())
        ProblemsList.push_back(line);
}

void AddProblemOnce(const std::string& line) {
    AddProblemLineOnce(line);
    ErrorFlag = true;
}

}  // namespace stowlark
