// What the engine takes as selected: the main window's list handlers and the run lists
// reset the current group and configuration through these two.
#pragma once

namespace stowlark {

// No group is current afterwards: its comment, folder name and path are emptied and its two
// flags cleared; the notice keys keep their values.
void ResetCurrentGroup();
// Empties App, Ver, ConfType, CfgFileName and CfgFullPath of the current configuration and
// marks it invalid; its other fields keep their values.
void ClearCurrentConf();

}  // namespace stowlark
