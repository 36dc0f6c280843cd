// Group runs and run lists: every configuration of a group in turn, framed by the group's
// notices; any list of configuration files for a plug-in; and the resets of the current group
// and configuration.
#pragma once

#include "engine/ConfigRecords.h"

namespace stowlark {

// Runs every configuration file of the group's folder (in name order) with one notice before
// the first and one after the last; a cancel empties GroupConfList and so ends the group after
// the configuration that was running. Raises when the folder cannot be listed (nothing has run
// then). False, with nothing done, when another run is active.
bool RunGroup(TAlias group);

// Afterwards no group is current; the group's notice texts stay.
void ResetCurrentGroup();
// Forgets which configuration file is current; its other fields stay.
void ClearCurrentConf();

}  // namespace stowlark
