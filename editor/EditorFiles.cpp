/*
 * Supplies the editor with the engine's default settings file name.
 */
#include "editor/EditorFiles.h"

#include "engine/AppOptions.h"

namespace stowlark::editor {

std::string AppIniFileName() {
    return DefaultIniFileName();
}

}  // namespace stowlark::editor
