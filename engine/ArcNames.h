// Naming rules of a run.
#pragma once

#include <string>

namespace stowlark {

// "." followed by the value of ArcExtension in the application INI file, read at each use;
// an empty or missing value gives ".zip".
std::string ArcExtension();

}  // namespace stowlark
