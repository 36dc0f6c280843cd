// The editor window's English texts, applied each time the window is shown.
#pragma once

namespace stowlark {

class TfrmMain;

// The title, the headers, the Close button, the hints of the toolbar buttons and the captions
// of the pop-up menus; then the texts of the pages.
void TranslateEditorForm(TfrmMain& form);

}  // namespace stowlark
