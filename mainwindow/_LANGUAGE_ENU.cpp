// The main window's English texts, set once when the program starts.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "mainwindow/MainUnit.h"
#include "mainwindow/_LANGUAGE_ENU.h"

namespace stowlark {

std::string GetLanguageName() {
    // Fixed text, independent of anything TranslateMainForm has set.
    return "ENGLISH";
}

// Sets only captions, tooltips and menu titles. Each widget named here must already exist, since
// each is used without a check.
void TMainForm::TranslateMainForm() {
    // The captions leave room for the refresh button at the header's left.
    PanelGrpHeader->setText("          Groups");
    // The same ten-space lead as Groups, for the same room at the left.
    PanelConfHeader->setText("          Configurations");
    // The headers below take a two-space lead only.
    Panel9->setText("  Log:");
    PanelHiddenConfigsHeader->setText("  Finished");
    PanelHiddenInfoHeader->setText("  Run results");
    UpdateGroupBtn->setToolTip("Refresh");
    UpdateConfBtn->setToolTip("Refresh");
    ShowRunResultsBtn->setToolTip("Switch to execution results");
    HideRunResultsBtn->setToolTip("Switch to configurations selection");

    // In Qt an ampersand marks the next letter as the menu's keyboard accelerator: this menu opens
    // with Alt+F, and the others below with Alt+I, Alt+A and Alt+H.
    OperationsMenu1->setTitle("&File");
    MainMenuStart->setText("Start/Stop");
    MainMenuConfigProp->setText("Configuration setup...");
    MainMenuProgramProp->setText("Program setup...");
    MenuShowLog->setText("Global log file...");
    MenuExit1->setText("Exit <ESC>");
    ViewMenu->setTitle("&Interface options");
    MainMenuButtons->setTitle("Buttons");
    MainMenuButtonsBoth->setText("Text and icon");
    MainMenuButtonsText->setText("Text only");
    MainMenuButtonsGlyph->setText("Icon only");
    MainMenuFont->setText("Font...");
    MainMenuShowDescriptions->setText("Show descriptions instead of names");
    MainMenuShowPanels->setText("Show all panels");
    MainMenuHideProgram->setText("Hide the program");
    AuxMenu->setTitle("&Additional");
    HelpMenu1->setTitle("&Help");
    MenuHelp1->setText("Contents");
    MenuAbout1->setText("About");

    // The button and the menu item share one text because the same command starts a run and, while
    // packing, cancels it.
    StartBtn->setText("Start/Stop");
    ConfPropBtn->setText("Options");
    ProgramPropBtn->setText("Program");
    GlobalLogBtn->setText("Global log");
    PlugButton->setText("Plugins");
    ExitBtn->setText("Exit");
    AllPanelsBtn->setText("All panels");
    FontBtn->setText("Font");
    HelpBtn->setText("Help");
    AboutBtn->setText("About");
    HideBtn->setText("Hide");

    // The group and configuration menus have the same four entries; only the configuration menu
    // has one for clearing the archiving date.
    GroupMenuStart->setText("Execute");
    GroupMenuOpt->setText("Setup");
    GroupMenuUpdate->setText("Refresh");
    GroupMenuRunRes->setText("Execution results");
    ConfMenuStart->setText("Execute");
    ConfMenuOpt->setText("Setup");
    ConfMenuUpdate->setText("Refresh");
    ConfMenuRunRes->setText("Execution results");
    ConfMenuDate->setText("Clear archiving date");
    MenuSwithToConf->setText("Configuration selection");
    // The entries of the tray icon's menu.
    TrayShowItem->setText("Show");
    TrayHideItem->setText("Hide");
    TrayMinItem->setText("Minimize");
}

}  // namespace stowlark
