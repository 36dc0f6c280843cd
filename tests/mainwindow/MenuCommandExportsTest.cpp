// The main window's commands as exported functions: each clicks its own menu item, which
// runs the item's command only while the item is enabled.
#include <QAction>

#include <map>

#include <gtest/gtest.h>

#include "stowlark/stowlark_plugin.h"
#include "tests/mainwindow/MainWindowFixture.h"

namespace stowlark {
namespace {

class MenuCommandExportsTest : public testing::MainWindowTest {
protected:
    // Every item's command replaced by a count of its clicks, so that dialogs, runs and the
    // closing of the window stay out of the way.
    void CountClicks(TMainForm& form) {
        for (const auto& [exportName, item] : Commands) {
            QAction* action = Find<QAction>(form, item);
            QObject::disconnect(action, &QAction::triggered, &form, nullptr);
            QObject::connect(action, &QAction::triggered, [this, item = item] { ++clicks[item]; });
        }
    }

    static constexpr std::pair<void (*)(), const char*> Commands[] = {
        {MainMenuStartStopClick, "MainMenuStart"},
        {MainMenuConfigPropClick, "MainMenuConfigProp"},
        {MainMenuProgramPropClick, "MainMenuProgramProp"},
        {MainMenuShowLogClick, "MenuShowLog"},
        {MainMenuExitClick, "MenuExit1"},
        {MainMenuButtonsBothClick, "MainMenuButtonsBoth"},
        {MainMenuButtonsTextClick, "MainMenuButtonsText"},
        {MainMenuButtonsGlyphClick, "MainMenuButtonsGlyph"},
        {MainMenuFontClick, "MainMenuFont"},
        {MainMenuShowDescriptionsClick, "MainMenuShowDescriptions"},
        {MainMenuShowAllPanelsClick, "MainMenuShowPanels"},
        {MainMenuHideProgramClick, "MainMenuHideProgram"},
        {MainMenuHelpContentsClick, "MenuHelp1"},
        {MainMenuAboutClick, "MenuAbout1"},
        {MainMenuHomepageClick, "MenuWWW"},
        {TrayMenuShowProgramClick, "TrayShowItem"},
        {TrayMenuHideProgramClick, "TrayHideItem"},
        {TrayMenuMinimizeProgramClick, "TrayMinItem"},
        {ConfMenuRunClick, "ConfMenuStart"},
        {ConfMenuOptClick, "ConfMenuOpt"},
        {ConfMenuUpdateClick, "ConfMenuUpdate"},
        {ConfMenuSwitchToRunResultsClick, "ConfMenuRunRes"},
        {ConfMenuResetLastDateClick, "ConfMenuDate"},
        {GroupMenuRunClick, "GroupMenuStart"},
        {GroupMenuOptClick, "GroupMenuOpt"},
        {GroupMenuUpdateClick, "GroupMenuUpdate"},
        {GroupMenuSwitchToRunResultsClick, "GroupMenuRunRes"},
        {ResMenuSwitchToConfSelectClick, "MenuSwithToConf"},
    };
    std::map<std::string, int> clicks;
};

TEST_F(MenuCommandExportsTest, EachCommandClicksItsOwnItem) {
    WriteIni("Parameters", "HomePage", "https://example.org/");
    auto form = Start();
    FireStartUp(*form);
    CountClicks(*form);
    // Without a notification area the hide command is off; here it is wanted on.
    Find<QAction>(*form, "MainMenuHideProgram")->setEnabled(true);
    for (const auto& [command, item] : Commands) {
        clicks.clear();
        command();
        EXPECT_EQ(clicks, (std::map<std::string, int>{{item, 1}})) << item;
    }
}

TEST_F(MenuCommandExportsTest, DisabledItemsDoNothingAndHiddenOnesStillRun) {
    auto form = Start();
    FireStartUp(*form);
    CountClicks(*form);
    // A run is busy: the setup commands and Exit are disabled; Start is disabled while the run
    // prepares.
    form->SetBusyState();
    form->SetStartEnabled(false);
    MainMenuConfigPropClick();
    MainMenuProgramPropClick();
    MainMenuExitClick();
    MainMenuStartStopClick();
    ResMenuSwitchToConfSelectClick();
    MainMenuHomepageClick();  // no home page is set
    EXPECT_EQ(clicks, (std::map<std::string, int>{}));
    form->SetIdleState();

    QAction* font = Find<QAction>(*form, "MainMenuFont");
    font->setVisible(false);
    MainMenuFontClick();
    EXPECT_EQ(clicks["MainMenuFont"], 1);
}

TEST_F(MenuCommandExportsTest, WithoutAWindowNothingHappens) {
    for (const auto& [command, item] : Commands) command();
}

TEST_F(MenuCommandExportsTest, ButtonModeCommandsChangeTheButtons) {
    auto form = Start();
    FireStartUp(*form);
    MainMenuButtonsGlyphClick();
    EXPECT_EQ(form->ButtonsMode(), 2);
    EXPECT_TRUE(Find<QAction>(*form, "MainMenuButtonsGlyph")->isChecked());
    MainMenuButtonsTextClick();
    EXPECT_EQ(form->ButtonsMode(), 1);
    MainMenuButtonsBothClick();
    EXPECT_EQ(form->ButtonsMode(), 0);
}

}  // namespace
}  // namespace stowlark
