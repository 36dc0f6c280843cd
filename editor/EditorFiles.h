// Files the editor library finds beside the program that loaded it.
#pragma once

#include <string>

namespace stowlark::editor {

// "<host program folder>/Stowlark.ini": the one application INI file, where the editor keeps
// its splitter and toolbar positions.
std::string AppIniFileName();

}  // namespace stowlark::editor
