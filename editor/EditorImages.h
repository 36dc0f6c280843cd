// The editor window's images, drawn by the library itself so that none can be missing.
#pragma once

#include <QIcon>

namespace stowlark {

// The image at an index of the editor's image list (TfrmMain::Image); empty outside it.
QIcon EditorImage(int index);

}  // namespace stowlark
