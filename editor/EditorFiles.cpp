#include "editor/EditorFiles.h"

#include "platform/Paths.h"

namespace stowlark::editor {

std::string AppIniFileName() { return ProgramFolder() + "Stowlark.ini"; }

}  // namespace stowlark::editor
