// The window and menu handles plug-ins see: opaque non-zero identifiers for the main window's
// objects. An object keeps its identifier for its whole life; identifiers are never used
// twice while the program runs, so one kept by a plug-in past its object's end names nothing.
// A menu (the menu bar, a pop-up menu) is named by its QMenuBar or QMenu, a menu item by its
// QAction; an item that opens a submenu by the submenu's menuAction().
#pragma once

#include <cstdint>

#include <QObject>

namespace stowlark {

// The object's identifier, given on first use; 0 for null.
uintptr_t PluginHandleOf(QObject* object);
// The live object an identifier names; null for 0, for an unknown identifier and for one
// whose object is gone.
QObject* PluginObjectOf(uintptr_t handle);

template <class T>
T* PluginObjectAs(uintptr_t handle) {
    return qobject_cast<T*>(PluginObjectOf(handle));
}

}  // namespace stowlark
