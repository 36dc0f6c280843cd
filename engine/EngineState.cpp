#include "engine/EngineState.h"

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

}  // namespace stowlark
