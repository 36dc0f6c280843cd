// The menu items of the plug-in API: items plug-ins insert into the main window's menus and
// items (theirs or the program's) they change. An item's clicks then go to the library its
// hint names.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <string>
#include <vector>

#include "mainwindow/DLLTools.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/PluginApi.h"
#include "mainwindow/PluginHandles.h"
#include "platform/StringList.h"

namespace stowlark {

namespace {

// The window's menus in the order a handle is looked for in them.
std::vector<QWidget*> SearchedMenus(TMainForm& form) {
    std::vector<QWidget*> menus{form.findChild<QMenuBar*>("MainMenu")};
    for (const char* name : {"TrayMenu", "PlugMenu", "ConfMenu", "GroupMenu"})
        menus.push_back(form.findChild<QMenu*>(name));
    return menus;
}

// Whether the item is the object a handle names: the item itself or the sub-menu it opens.
bool IsNamedBy(const QAction* item, const QObject* named) {
    return item == named || (item->menu() && item->menu() == named);
}

// The item the object names within the menu, at any depth, with the menu that lists it.
struct FoundItem {
    QAction* item = nullptr;
    QWidget* parent = nullptr;
};
FoundItem FindItem(QWidget* menu, const QObject* named, int depth = 0) {
    // Menus may be made to contain themselves; no window nests them this deep.
    if (!menu || depth > 32) return {};
    for (QAction* item : menu->actions()) {
        if (IsNamedBy(item, named)) return {item, menu};
        if (item->menu())
            if (FoundItem found = FindItem(item->menu(), named, depth + 1); found.item)
                return found;
    }
    return {};
}

FoundItem FindInMenus(TMainForm& form, const QObject* named) {
    if (!named) return {};
    for (QWidget* menu : SearchedMenus(form))
        if (FoundItem found = FindItem(menu, named); found.item) return found;
    return {};
}

// Puts the item at the index among the menu's items; past the end it goes last.
void InsertAt(QWidget* menu, QAction* item, int index) {
    const QList<QAction*> items = menu->actions();
    menu->insertAction(index < items.size() ? items[index] : nullptr, item);
}

// The hint a menu item keeps: the lines of the text, each ended by CR LF.
std::string MenuHint(const char* text) {
    return JoinLines(SplitLines(text));
}

void SendClicksToPlugin(TMainForm& form, QAction* item) {
    QObject::disconnect(item, &QAction::triggered, &form, nullptr);
    QObject::connect(item, &QAction::triggered, &form, [&form, item] { form.PlugMenuClick(item); });
}

}  // namespace

SLW_HMENU InsertPluginMenuItem(TMainForm& form, const TMenuItemData& data) {
    if (!data.Text) return 0;
    auto* item = new QAction(&form);
    item->setText(QString::fromStdString(PluginTextValue(data.Text, "MENU_CAPTION")));
    SetPluginHint(item, MenuHint(data.Text));
    item->setVisible(data.Visible != 0);
    item->setEnabled(data.Enabled != 0);
    SendClicksToPlugin(form, item);

    QObject* named = PluginObjectOf(data.Handle);
    if (FoundItem parent = FindInMenus(form, named); parent.item) {
        // An item that receives items becomes a sub-menu.
        QMenu* submenu = parent.item->menu();
        if (!submenu) {
            submenu = new QMenu(&form);
            parent.item->setMenu(submenu);
        }
        InsertAt(submenu, item, data.Index);
    } else {
        for (QWidget* menu : SearchedMenus(form))
            if (menu && menu == named) {
                InsertAt(menu, item, data.Index);
                break;
            }
    }
    // Placed nowhere, the item is still the window's, and its handle is given all the same.
    return PluginHandleOf(item);
}

bool ChangePluginMenuItem(TMainForm& form, const TMenuItemData& data) {
    if (!data.Text || data.Handle == 0) return false;
    const FoundItem found = FindInMenus(form, PluginObjectOf(data.Handle));
    if (!found.item) return false;
    QAction* item = found.item;
    found.parent->removeAction(item);
    InsertAt(found.parent, item, data.Index);
    item->setText(QString::fromStdString(PluginTextValue(data.Text, "MENU_CAPTION")));
    item->setEnabled(data.Enabled != 0);
    item->setVisible(data.Visible != 0);
    if (data.Checked) item->setCheckable(true);
    item->setChecked(data.Checked != 0);
    SetPluginHint(item, MenuHint(data.Text));
    SendClicksToPlugin(form, item);
    return true;
}

}  // namespace stowlark
