// Group runs: every configuration of a group in turn, framed by the group's notices. A run
// list (the export RunConfList) runs any list of configuration files and then resets the
// current group and configuration (CurrentSelection.h).
#pragma once

#include "engine/ConfigRecords.h"
#include "engine/CurrentSelection.h"

namespace stowlark {

// Runs every configuration file of the group's folder (in name order) with one notice before
// the first and one after the last; a cancel empties GroupConfList and so ends the group after
// the configuration that was running. Raises when the folder cannot be listed (nothing has run
// then). False, with nothing done, when another run is active.
bool RunGroup(TAlias group);

}  // namespace stowlark
