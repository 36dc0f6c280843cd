// The main window's commands as functions plug-ins call by name. Each one clicks its menu item
// as the user would: a disabled item does nothing, a hidden one still runs its command.
#include <QAction>

#include "mainwindow/ExportBoundary.h"
#include "stowlark/stowlark_plugin.h"

namespace {

void ClickMenuItem(const char* item) noexcept {
    stowlark::OnWindow(item, [item](stowlark::TMainForm& form) {
        // trigger() refuses an item that is disabled itself; one that is only hidden runs.
        if (auto* action = form.findChild<QAction*>(item)) action->trigger();
    });
}

}  // namespace

#define SLW_MENU_COMMAND(exportName, item)              \
    extern "C" SLW_API void exportName(void) noexcept { \
        ClickMenuItem(item);                            \
    }

SLW_MENU_COMMAND(MainMenuStartStopClick, "MainMenuStart")
SLW_MENU_COMMAND(MainMenuConfigPropClick, "MainMenuConfigProp")
SLW_MENU_COMMAND(MainMenuProgramPropClick, "MainMenuProgramProp")
SLW_MENU_COMMAND(MainMenuShowLogClick, "MenuShowLog")
SLW_MENU_COMMAND(MainMenuExitClick, "MenuExit1")
SLW_MENU_COMMAND(MainMenuButtonsBothClick, "MainMenuButtonsBoth")
SLW_MENU_COMMAND(MainMenuButtonsTextClick, "MainMenuButtonsText")
SLW_MENU_COMMAND(MainMenuButtonsGlyphClick, "MainMenuButtonsGlyph")
SLW_MENU_COMMAND(MainMenuFontClick, "MainMenuFont")
SLW_MENU_COMMAND(MainMenuShowDescriptionsClick, "MainMenuShowDescriptions")
SLW_MENU_COMMAND(MainMenuShowAllPanelsClick, "MainMenuShowPanels")
SLW_MENU_COMMAND(MainMenuHideProgramClick, "MainMenuHideProgram")
SLW_MENU_COMMAND(MainMenuHelpContentsClick, "MenuHelp1")
SLW_MENU_COMMAND(MainMenuAboutClick, "MenuAbout1")
SLW_MENU_COMMAND(MainMenuHomepageClick, "MenuWWW")
SLW_MENU_COMMAND(TrayMenuShowProgramClick, "TrayShowItem")
SLW_MENU_COMMAND(TrayMenuHideProgramClick, "TrayHideItem")
SLW_MENU_COMMAND(TrayMenuMinimizeProgramClick, "TrayMinItem")
SLW_MENU_COMMAND(ConfMenuRunClick, "ConfMenuStart")
SLW_MENU_COMMAND(ConfMenuOptClick, "ConfMenuOpt")
SLW_MENU_COMMAND(ConfMenuUpdateClick, "ConfMenuUpdate")
SLW_MENU_COMMAND(ConfMenuSwitchToRunResultsClick, "ConfMenuRunRes")
SLW_MENU_COMMAND(ConfMenuResetLastDateClick, "ConfMenuDate")
SLW_MENU_COMMAND(GroupMenuRunClick, "GroupMenuStart")
SLW_MENU_COMMAND(GroupMenuOptClick, "GroupMenuOpt")
SLW_MENU_COMMAND(GroupMenuUpdateClick, "GroupMenuUpdate")
SLW_MENU_COMMAND(GroupMenuSwitchToRunResultsClick, "GroupMenuRunRes")
SLW_MENU_COMMAND(ResMenuSwitchToConfSelectClick, "MenuSwithToConf")
