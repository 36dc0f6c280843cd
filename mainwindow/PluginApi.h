// What the plug-in API does to the main window's toolbars and menus: the buttons plug-ins
// create or take over, and the menu items they insert or change. The exported functions
// (PluginApi.cpp) are thin adapters over these.
#pragma once

#include "stowlark/stowlark_plugin.h"

class QAction;
class QToolBar;

namespace stowlark {

class TMainForm;

// Creates a toolbar button (ButtonId 0) or changes a fixed one (2 to 12).
void SetButtonState(TMainForm& form, const TButtonState& state);
// Offers every button of the right, left and top toolbars to the callback, each toolbar from
// its last button to its first, and applies what the callback gives back.
void EnumToolbarButtons(TMainForm& form, TEnumButtonsProc proc);
// The toolbar that shows the button; null when none does.
QToolBar* HolderOf(const QAction* button);

// A new menu item under the menu or item the data names (or placed nowhere); its handle.
SLW_HMENU InsertPluginMenuItem(TMainForm& form, const TMenuItemData& data);
// Changes the item the data names; false when it names no item of the window's menus.
bool ChangePluginMenuItem(TMainForm& form, const TMenuItemData& data);

}  // namespace stowlark
