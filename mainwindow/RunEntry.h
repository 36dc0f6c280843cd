// What the Start command hands to the backup engine: the run of one configuration file on its
// own, or of the current group as a whole. The program installs the engine's run here when
// it starts; without one, Start enters and leaves the busy state and runs nothing.
#pragma once

#include <functional>
#include <string>

namespace stowlark {

struct RunTarget {
    enum Kind { Configuration, Group };
    Kind kind = Configuration;
    // The configuration file's full path, or the group's folder (the group is CurrentGroup).
    std::string path;
};

using EngineRunFunction = std::function<void(const RunTarget&)>;

// The backup engine's own run of a target, which the program installs.
void EngineRun(const RunTarget& target);
// nullptr (an empty function) takes the engine's run out again.
void SetEngineRun(EngineRunFunction run);
// Runs the target through the installed engine run.
void RunEngineTarget(const RunTarget& target);

}  // namespace stowlark
