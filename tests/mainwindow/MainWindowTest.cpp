// The main window: start-up, the lists, busy and idle, closing, the command line, the
// exception log and what survives a restart.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/ConfigFiles.h"
#include "engine/ConfigRecords.h"
#include "engine/ConfigRun.h"
#include "engine/EngineState.h"
#include "engine/MsgBoxes.h"
#include "mainwindow/AppExceptions.h"
#include "mainwindow/ListViews.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/Program.h"
#include "mainwindow/RunEntry.h"
#include "mainwindow/TrayIcon.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "stowlark/stowlark_api.h"
#include "tests/mainwindow/MainWindowFixture.h"

namespace stowlark {
namespace {

using testing::MainWindowTest;
using testing::ReadAll;

// Checks the window between Start and the start-up timer. An old exception log is removed, both
// lists are filled from the Aliases folder, and the stored selection is restored. Every control
// stays locked until FireStartUp. Only plain files ending in .cfg count as configurations, so the
// fixture's notes.cfg.bak and its folder named folder.cfg are absent from the configuration list.
TEST_F(MainWindowTest, StartUpFillsTheListsAndWaitsForTheTimer) {
    // A log left over from an earlier run; the start is expected to delete it.
    Write(dir / "Stowlark.LOG", "an old exception\n");
    // Both stored names differ in case from what is on disk ("DAILY" against the folder Daily,
    // "two.cfg" against Two.CFG), so restoring them needs a lookup that ignores case.
    WriteIni("MainWindow", "LastGroup", "DAILY");
    WriteIni("MainWindow", "LastConfig", "two.cfg");
    auto form = Start();
    EXPECT_FALSE(FileExists(dir / "Stowlark.LOG"));
    EXPECT_TRUE(form->isVisible());

    TListView* groupsList = List(*form, "GrpList");
    TListView* configs = List(*form, "CfgList");
    EXPECT_EQ(Captions(groupsList), QStringList({"Daily", "weekly"}));
    EXPECT_EQ(Images(groupsList), std::vector<int>({1, 1}));
    EXPECT_EQ(groupsList->path(0), groups() + "/Daily");
    EXPECT_EQ(Captions(configs), QStringList({"one.cfg", "Two.CFG"}));
    // Image 0 marks one.cfg, which was written active; image 9 marks Two.CFG, which was written
    // inactive. Toggling Active swaps the same pair.
    EXPECT_EQ(Images(configs), std::vector<int>({0, 9}));
    EXPECT_EQ(configs->path(1), groups() + "/Daily/Two.CFG");
    // The stored selection, found without regard to case, is loaded and shown.
    EXPECT_EQ(groupsList->selectedRow(), 0);
    EXPECT_EQ(configs->selectedRow(), 1);
    // Loading the inactive Two.CFG writes its state into the log.
    EXPECT_TRUE(LogLines(*form).contains("ACTIVE: NO"));
    EXPECT_EQ(CurrentConf.CfgFullPath, groups() + "/Daily/Two.CFG");
    // Once a configuration is selected, the group's folder name is left empty: the globals hold
    // either a selected group or a selected configuration, not both.
    EXPECT_TRUE(CurrentGroup.FolderName.empty());
    // Only the prefix is compared, because the rest of the panel depends on the machine. An rfind
    // at position 0 returns 0 exactly when the text starts with it.
    EXPECT_EQ(form->StatusPanelText(4).rfind("Computer: [", 0), 0u);
    EXPECT_EQ(Find<QLabel>(*form, "PanelGrpHeader")->text(), "          Groups");
    EXPECT_EQ(Find<QLabel>(*form, "Panel9")->text(), "  Log:");  // the English texts came last
    EXPECT_TRUE(Find<QToolBar>(*form, "Toolbar2")->isHidden());

    // Nothing can be used before the start-up timer fires.
    EXPECT_FALSE(groupsList->isEnabled());
    EXPECT_FALSE(Find<QAction>(*form, "ConfPropBtn")->isEnabled());
    EXPECT_FALSE(Find<QMenu>(*form, "OperationsMenu1")->menuAction()->isEnabled());
    // A busy cursor stays overridden until the timer fires, and FireStartUp removes it.
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    FireStartUp(*form);
    EXPECT_TRUE(groupsList->isEnabled());
    EXPECT_TRUE(Find<QAction>(*form, "ConfPropBtn")->isEnabled());
    EXPECT_TRUE(Find<QMenu>(*form, "OperationsMenu1")->menuAction()->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Without command-line parameters, firing the timer neither runs nor closes anything.
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(closes, 0);
}

// A stored group that no longer exists selects no group. The configuration list then stays empty,
// even though LastConfig names a file found in Daily.
TEST_F(MainWindowTest, GoneGroupSelectsNothing) {
    WriteIni("MainWindow", "LastGroup", "monthly");
    WriteIni("MainWindow", "LastConfig", "one.cfg");
    auto form = Start();
    EXPECT_EQ(List(*form, "GrpList")->selectedRow(), -1);
    EXPECT_EQ(List(*form, "CfgList")->rowCount(), 0);
}

// With ShowDescriptions on, a group or configuration with a non-empty comment shows that comment
// instead of its name. The empty comments of weekly and Two.CFG leave their names. Selection goes
// by caption, so the group is picked by its description.
TEST_F(MainWindowTest, DescriptionsReplaceNamesUnlessEmpty) {
    WriteIni("Parameters", "ShowDescriptions", "1");
    auto form = Start();
    FireStartUp(*form);
    EXPECT_EQ(Captions(List(*form, "GrpList")), QStringList({"Every day", "weekly"}));
    Select(List(*form, "GrpList"), "Every day");
    EXPECT_EQ(Captions(List(*form, "CfgList")), QStringList({"First of the day", "Two.CFG"}));
    // The menu item's check mark follows the stored setting.
    EXPECT_TRUE(Find<QAction>(*form, "MainMenuShowDescriptions")->isChecked());
}

// Both the group and one.cfg get the same over-long comment. The caption keeps LongestShownLine
// characters and adds an ellipsis. With LongestShownLine at N, the comment has 3N characters in 6N
// bytes, and the caption has N characters plus the ellipsis.
TEST_F(MainWindowTest, ALongDescriptionIsShownCutShortInTheLists) {
    // Two bytes a character: the cut falls between characters, never inside one.
    std::string comment;
    // Each pass appends one two-byte UTF-8 sequence, so a cut by bytes at an odd count would split
    // a character.
    for (size_t i = 0; i < 3 * LongestShownLine; ++i) comment += "\xC3\xA9";
    TGroupFile daily;
    daily.GroupComment = comment;
    WriteGroupFile(groups() + "/Daily", daily);
    // Rewrites one.cfg, still active, now with the long comment.
    MakeConfig("Daily", "one.cfg", true, comment);
    WriteIni("Parameters", "ShowDescriptions", "1");
    auto form = Start();
    FireStartUp(*form);
    // QString::left counts characters after decoding, so the expected caption is cut on a
    // character boundary.
    const QString cut = QString::fromStdString(comment).left(LongestShownLine) + QChar(0x2026);
    EXPECT_EQ(Captions(List(*form, "GrpList")), QStringList({cut, "weekly"}));
    Select(List(*form, "GrpList"), cut);
    EXPECT_EQ(Captions(List(*form, "CfgList")), QStringList({cut, "Two.CFG"}));
}

// Selecting a group sets the header, the first log line, CurrentGroup's path and the configuration
// list. The exported selection is the group's path followed by CR LF.
TEST_F(MainWindowTest, SelectingShowsGroupOrConfiguration) {
    auto form = Start();
    FireStartUp(*form);
    TListView* configs = List(*form, "CfgList");
    Select(List(*form, "GrpList"), "weekly");
    EXPECT_EQ(Find<QLabel>(*form, "Panel9")->text(), "GROUP: weekly");
    EXPECT_EQ(LogLines(*form).front(), "GROUP: weekly");
    EXPECT_EQ(CurrentGroup.FolderPath, groups() + "/weekly");
    EXPECT_EQ(Captions(configs), QStringList({"full.cfg"}));
    EXPECT_EQ(GetSelectedItems(), groups() + "/weekly\r\n");

    // Selecting a configuration switches the header and clears the group's folder name. The
    // exported selection becomes the configuration's path.
    Select(configs, "full.cfg");
    EXPECT_EQ(Find<QLabel>(*form, "Panel9")->text(), "CONFIGURATION: full.cfg");
    EXPECT_TRUE(CurrentGroup.FolderName.empty());
    EXPECT_EQ(GetSelectedItems(), groups() + "/weekly/full.cfg\r\n");

    // A configuration whose file has gone cannot be started.
    DeleteFile(groups() + "/weekly/full.cfg");
    // The click handler checks the file again. With the file deleted, it falls back to the neutral
    // header, disables Start and clears the current configuration's name.
    form->CfgListOnClick();
    EXPECT_EQ(Find<QLabel>(*form, "Panel9")->text(), "Select group or configuration...");
    EXPECT_FALSE(Find<QAction>(*form, "StartBtn")->isEnabled());
    EXPECT_TRUE(CurrentConf.CfgFileName.empty());

    // With no group selected, the configuration list is emptied and WarningFlag is set. The
    // exported selection then comes back null.
    List(*form, "GrpList")->clearSelection();
    EXPECT_EQ(Find<QLabel>(*form, "Panel9")->text(), "Select a group...");
    EXPECT_EQ(configs->rowCount(), 0);
    EXPECT_TRUE(WarningFlag);
    EXPECT_EQ(GetSelectedItems(), nullptr);
}

// A double click flips Active in the file itself. The row image follows: 0 becomes 9 and back to
// 0. Turning it off also logs the inactive state.
TEST_F(MainWindowTest, DoubleClickTogglesActive) {
    auto form = Start();
    FireStartUp(*form);
    Select(List(*form, "GrpList"), "Daily");
    TListView* configs = List(*form, "CfgList");
    Select(configs, "one.cfg");
    const std::string file = groups() + "/Daily/one.cfg";
    form->CfgListDblClick();
    EXPECT_EQ(configs->image(0), 9);
    EXPECT_FALSE(IsConfigActive(file));
    EXPECT_TRUE(LogLines(*form).contains("ACTIVE: NO"));
    form->CfgListDblClick();
    EXPECT_EQ(configs->image(0), 0);
    EXPECT_TRUE(IsConfigActive(file));
}

// The Latin-1 byte 0xE9 is not valid UTF-8. These checks need the lists to keep each path byte for
// byte, through selection, starting, toggling and the stored LastGroup and LastConfig. A path that
// was decoded and re-encoded would name a file that does not exist.
TEST_F(MainWindowTest, NamesThatAreNotUtf8StillNameTheirFiles) {
    // Linux names are bytes: Latin-1 names from an old disk or archive are not UTF-8.
    const std::string group = "caf\xe9", folder = groups() + "/" + group;
    const std::string config = "r\xe9sum\xe9.cfg", file = folder + "/" + config;
    MakeConfig(group, config, true, "");
    {
        auto form = Start();
        FireStartUp(*form);
        TListView* groupsList = List(*form, "GrpList");
        TListView* configs = List(*form, "CfgList");
        // Three groups: the new one plus Daily and weekly. The new group is expected in row 0.
        ASSERT_EQ(groupsList->rowCount(), 3);
        EXPECT_EQ(groupsList->path(0), folder);
        groupsList->selectItem(0);
        EXPECT_EQ(CurrentGroup.FolderPath, folder);
        ASSERT_EQ(configs->rowCount(), 1);
        EXPECT_EQ(configs->path(0), file);
        configs->selectItem(0);
        EXPECT_EQ(CurrentConf.CfgFullPath, file);
        EXPECT_TRUE(Find<QAction>(*form, "StartBtn")->isEnabled());
        EXPECT_EQ(GetSelectedItems(), file + "\r\n");
        form->CfgListDblClick();
        EXPECT_FALSE(IsConfigActive(file));
        EXPECT_EQ(ListDirectory(folder).size(), 1u);  // the file itself, no other
        // Closing stores the selection in the INI. The block then ends, destroying the form before
        // the INI is read.
        form->close();
    }
    const IniFile ini(IniFileName);
    EXPECT_EQ(ini.readString("MainWindow", "LastGroup", ""), group);
    EXPECT_EQ(ini.readString("MainWindow", "LastConfig", ""), config);
    // A second start must find the stored non-UTF-8 names again and reselect the configuration in
    // its group.
    auto form = Start();
    EXPECT_EQ(List(*form, "CfgList")->selectedRow(), 0);
}

// Names and texts with tags are given to labels. The accessible name is expected to keep the tags
// literally, which holds only when a label does not take its text as markup.
TEST_F(MainWindowTest, NamesAndLinesThatLookLikeMarkupAreShownAsTheyAre) {
    // What a label shows, as a screen reader reads it out.
    const auto shown = [](QLabel* label) {
        return QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name).toStdString();
    };
    MakeConfig("<u>Weekly", "<s>old.cfg", true, "");
    auto form = Start();
    FireStartUp(*form);
    QLabel* header = Find<QLabel>(*form, "Panel9");
    Select(List(*form, "GrpList"), "<u>Weekly");
    EXPECT_EQ(shown(header), "GROUP: <u>Weekly");
    Select(List(*form, "CfgList"), "<s>old.cfg");
    EXPECT_EQ(shown(header), "CONFIGURATION: <s>old.cfg");
    // The status line and the status bar's panels: a module's message, a user's name.
    form->SetStatus("<b>module</b> failed");
    EXPECT_EQ(shown(Find<QLabel>(*form, "Status")), "<b>module</b> failed");
    form->SetStatusPanel(4, "<i>User</i>");
    EXPECT_EQ(shown(Find<QLabel>(*form, "StatusPanel4")), "<i>User</i>");
}

TEST_F(MainWindowTest, RefreshKeepsTheSelectionAndShowsNewGroups) {
    auto form = Start();
    FireStartUp(*form);
    Select(List(*form, "GrpList"), "Daily");
    Select(List(*form, "CfgList"), "Two.CFG");
    MakeConfig("Annual", "year.cfg", true, "");
    Find<QToolButton>(*form, "UpdateGroupBtn")->click();
    EXPECT_EQ(Captions(List(*form, "GrpList")), QStringList({"Annual", "Daily", "weekly"}));
    EXPECT_EQ(List(*form, "GrpList")->selectedRow(), 1);
    EXPECT_EQ(List(*form, "CfgList")->selectedRow(), 1);
    EXPECT_EQ(CurrentConf.CfgFileName, "Two.CFG");
}

// A folder DAILY holding ONE.cfg now sits beside Daily with one.cfg. The stored exact names must
// win over their twins in other case.
TEST_F(MainWindowTest, NamesThatDifferOnlyInCaseAreTwoGroups) {
    MakeConfig("DAILY", "ONE.cfg", true, "");
    WriteIni("MainWindow", "LastGroup", "DAILY");
    WriteIni("MainWindow", "LastConfig", "ONE.cfg");
    auto form = Start();
    FireStartUp(*form);
    TListView* groupsList = List(*form, "GrpList");
    TListView* configs = List(*form, "CfgList");
    EXPECT_EQ(groupsList->path(groupsList->selectedRow()), groups() + "/DAILY");
    EXPECT_EQ(CurrentConf.CfgFullPath, groups() + "/DAILY/ONE.cfg");
    // A refresh keeps the very group and configuration, so Start runs what was chosen.
    Select(groupsList, "Daily");
    Select(configs, "one.cfg");
    form->RefreshLists();
    EXPECT_EQ(groupsList->path(groupsList->selectedRow()), groups() + "/Daily");
    EXPECT_EQ(CurrentConf.CfgFullPath, groups() + "/Daily/one.cfg");
    // Without the exact name, a name in another case is still found.
    form->RefreshListsSelect(false, "WEEKLY", "FULL.CFG");
    EXPECT_EQ(CurrentConf.CfgFullPath, groups() + "/weekly/full.cfg");
}

// Busy disables the property, exit and switch actions, the button that hides run results, and both
// lists. Start stays usable. The tray icon animates with a working hint. Idle undoes all of it.
TEST_F(MainWindowTest, BusyLocksTheWindowAndIdleFreesIt) {
    auto form = Start();
    FireStartUp(*form);
    const char* lockedActions[] = {"ConfPropBtn",        "ProgramPropBtn",      "ExitBtn",
                                   "MainMenuConfigProp", "MainMenuProgramProp", "MenuExit1",
                                   "MenuSwithToConf"};
    form->SetBusyState();
    for (const char* name : lockedActions)
        EXPECT_FALSE(Find<QAction>(*form, name)->isEnabled()) << name;
    EXPECT_FALSE(Find<QToolButton>(*form, "HideRunResultsBtn")->isEnabled());
    EXPECT_FALSE(List(*form, "GrpList")->isEnabled());
    EXPECT_FALSE(List(*form, "CfgList")->isEnabled());
    EXPECT_TRUE(Find<QAction>(*form, "StartBtn")->isEnabled());  // Start serves as cancel
    auto* tray = Find<TTrayIcon>(*form, "TrayIcon");
    EXPECT_TRUE(tray->animated());
    EXPECT_EQ(tray->hint(), "Stowlark: Working...");

    // Closing is refused, by the Exit command and by Esc; the placement is kept all the same.
    EXPECT_FALSE(FileExists(IniFileName));
    Find<QAction>(*form, "MenuExit1")->trigger();  // disabled: nothing
    form->close();
    // Esc is sent to the log list. While busy it is ignored; after SetIdleState the same event
    // closes the window once.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(Find<QListWidget>(*form, "LogList"), &esc);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(IniFile(IniFileName).valueExists("MainWindow", "NormPos"));

    // Idle stops the animation and puts the tray hint and the title back to the plain program
    // name.
    form->SetIdleState();
    for (const char* name : lockedActions)
        EXPECT_TRUE(Find<QAction>(*form, name)->isEnabled()) << name;
    EXPECT_TRUE(List(*form, "GrpList")->isEnabled());
    EXPECT_FALSE(tray->animated());
    EXPECT_EQ(tray->hint(), "Stowlark");
    EXPECT_EQ(form->ApplicationTitle(), "Stowlark");
    QApplication::sendEvent(Find<QListWidget>(*form, "LogList"), &esc);
    EXPECT_EQ(closes, 1);
}

// An end of session is refused while Working is set, and the hidden window is shown again. Once
// Working is cleared, the session end is accepted and closes the window once.
TEST_F(MainWindowTest, SessionEndRefusedWhileWorking) {
    auto form = Start();
    FireStartUp(*form);
    form->hide();
    Working = true;
    EXPECT_FALSE(form->QueryEndSession());
    EXPECT_TRUE(form->isVisible());  // brought forward, so the user sees why
    EXPECT_EQ(closes, 0);
    Working = false;
    EXPECT_TRUE(form->QueryEndSession());
    EXPECT_EQ(closes, 1);
}

// The exported functions reach the window that Start created. Showing run results swaps both
// stacked panes and disables the group list; hiding them restores the groups pane.
TEST_F(MainWindowTest, ExportsActOnTheWindow) {
    auto form = Start();
    FireStartUp(*form);
    // The groups and configurations panels are pages of stacked widgets, reached here through
    // their parents.
    auto* pane1 = Find<QWidget>(*form, "PanelGroups")->parentWidget();
    auto* stack1 = qobject_cast<QStackedWidget*>(pane1);
    auto* stack2 =
        qobject_cast<QStackedWidget*>(Find<QWidget>(*form, "PanelConfigs")->parentWidget());
    ASSERT_TRUE(stack1 && stack2);

    ShowRunResults();
    EXPECT_EQ(stack1->currentWidget()->objectName(), "PanelHiddenConfigs");
    EXPECT_EQ(stack2->currentWidget()->objectName(), "PanelHiddenInfo");
    EXPECT_FALSE(List(*form, "GrpList")->isEnabled());
    // Each result adds a row with its image: 20 for a warning, 0 for success. The info pane shows
    // the newest result's lines until another row is selected.
    form->AddRunResult("one.cfg", RunImageWarning, {"line 1", "line 2"});
    form->AddRunResult("Two.CFG", RunImageOk, {"only line"});
    EXPECT_EQ(Images(List(*form, "HiddenConfigsList")), std::vector<int>({20, 0}));
    EXPECT_EQ(Find<QPlainTextEdit>(*form, "HiddenInfoList")->toPlainText(), "only line");
    List(*form, "HiddenConfigsList")->selectItem(0);
    EXPECT_EQ(Find<QPlainTextEdit>(*form, "HiddenInfoList")->toPlainText(), "line 1\nline 2");
    // Clearing empties both the result list and the info pane.
    ClearRunResults();
    EXPECT_EQ(List(*form, "HiddenConfigsList")->rowCount(), 0);
    EXPECT_TRUE(Find<QPlainTextEdit>(*form, "HiddenInfoList")->toPlainText().isEmpty());
    HideRunResults();
    EXPECT_EQ(stack1->currentWidget()->objectName(), "PanelGroups");
    EXPECT_TRUE(List(*form, "GrpList")->isEnabled());

    // Disabling all controls also covers the help menu, the About action and the log list, beyond
    // what the busy state locks.
    DisableAllControls();
    EXPECT_FALSE(Find<QAction>(*form, "AboutBtn")->isEnabled());
    EXPECT_FALSE(Find<QMenu>(*form, "HelpMenu1")->menuAction()->isEnabled());
    EXPECT_FALSE(Find<QListWidget>(*form, "LogList")->isEnabled());
    EnableAllControls();
    EXPECT_TRUE(Find<QAction>(*form, "AboutBtn")->isEnabled());
    EXPECT_TRUE(Find<QListWidget>(*form, "LogList")->isEnabled());

    // Only the argument's low byte counts; a desktop without a notification area offers no
    // way to hide the window, since nothing could show it again.
    const bool tray = Find<TTrayIcon>(*form, "TrayIcon")->available();
    for (auto [argument, shown] :
         {std::pair{SLW_FALSE, false}, {SLW_TRUE, true}, {0x100, false}, {0x101, true}}) {
        shown = shown && tray;
        ShowTrayControls(argument);
        EXPECT_EQ(Find<QAction>(*form, "HideBtn")->isVisible(), shown) << argument;
        EXPECT_EQ(Find<QAction>(*form, "MainMenuHideProgram")->isVisible(), shown);
        EXPECT_EQ(Find<QAction>(*form, "MainMenuHideProgram")->isEnabled(), shown);
    }
    // -H together with -S: no tray icon, nothing hides the window.
    form.reset();
    EXPECT_EQ(GetSelectedItems(), nullptr);  // no window: nothing
    // Here nosuch names no group or configuration; -S with -H still leaves no visible hide button
    // and no active tray icon.
    form = Start({"-S", "-H", "nosuch"});
    EXPECT_FALSE(Find<QAction>(*form, "HideBtn")->isVisible());
    EXPECT_FALSE(Find<TTrayIcon>(*form, "TrayIcon")->active());
}

// Closing stores the font, geometry, splitter sizes, toolbar docking, selection and button mode. A
// new start must restore each of them.
TEST_F(MainWindowTest, PlacementToolbarsAndSelectionSurviveARestart) {
    // Family DejaVu Sans at 11 points. The start must apply it to the lists and the log.
    WriteIni("MainWindow", "FontDlg.Font", "DejaVu Sans,11,-1,5,400,0,0,0,0,0,0,0,0,0,0,1");
    {
        auto form = Start();
        FireStartUp(*form);
        EXPECT_EQ(List(*form, "CfgList")->font().family(), "DejaVu Sans");
        EXPECT_EQ(Find<QListWidget>(*form, "LogList")->font().pointSize(), 11);
        // The geometry set here is stored as edges: 100+700=800 and 120+420=540 give
        // "100,120,800,540". Processing events lets the move and resize take effect before the
        // splitter is sized.
        form->setGeometry(100, 120, 700, 420);
        QApplication::processEvents();
        Find<QSplitter>(*form, "SplitCtrl")->setSizes({200, 180, 320});
        // Toolbar1 to the top, the status toolbar below it in a second row.
        form->addToolBar(Qt::TopToolBarArea, Find<QToolBar>(*form, "Toolbar1"));
        form->addToolBarBreak(Qt::TopToolBarArea);
        form->addToolBar(Qt::TopToolBarArea, Find<QToolBar>(*form, "Toolbar3"));
        Select(List(*form, "GrpList"), "Daily");
        Select(List(*form, "CfgList"), "Two.CFG");
        // Button mode 2 gives 30x30 buttons after the restart. Mode 0 gives 85x45, as the next
        // test checks.
        form->SelectButtonsMode(2);
        QApplication::processEvents();
        form->close();
        EXPECT_EQ(closes, 1);
    }
    const IniFile ini(IniFileName);
    // Toolbar4 is stored as not visible. Toolbar2 is hidden from the start, yet its dock is
    // written too.
    const std::tuple<const char*, const char*, const char*> stored[] = {
        {"MainWindow", "NormPos", "100,120,800,540"},
        {"MainWindow", "SplitCtrl.SplitterMain", "200"},
        {"MainWindow", "SplitCtrl.Splitter2", "180"},
        {"MainWindow", "LastGroup", "Daily"},
        {"MainWindow", "LastConfig", "Two.CFG"},
        {"MainWindow", "ButtonsState", "2"},
        {"MainWindowToolbar1", "Rev", "3"},
        {"MainWindowToolbar1", "DockedTo", "Dock1"},
        {"MainWindowToolbar1", "DockRow", "0"},
        {"MainWindowToolbar3", "DockedTo", "Dock1"},
        {"MainWindowToolbar3", "DockRow", "1"},
        {"MainWindowToolbar4", "Visible", "0"},
        {"MainWindowToolbar2", "DockedTo", "Dock1"},
    };
    for (const auto& [section, key, value] : stored)
        EXPECT_EQ(ini.readString(section, key, "<none>"), value) << section << "." << key;

    auto form = Start();
    QApplication::processEvents();
    // The restored geometry equals the one set before closing, not the stored edge form.
    EXPECT_EQ(form->geometry(), QRect(100, 120, 700, 420));
    const QList<int> sizes = Find<QSplitter>(*form, "SplitCtrl")->sizes();
    EXPECT_EQ(sizes[0], 200);
    EXPECT_EQ(sizes[1], 180);
    EXPECT_EQ(form->toolBarArea(Find<QToolBar>(*form, "Toolbar1")), Qt::TopToolBarArea);
    EXPECT_EQ(form->toolBarArea(Find<QToolBar>(*form, "Toolbar3")), Qt::TopToolBarArea);
    EXPECT_TRUE(form->toolBarBreak(Find<QToolBar>(*form, "Toolbar3")));
    EXPECT_EQ(List(*form, "CfgList")->font().family(), "DejaVu Sans");
    EXPECT_EQ(List(*form, "GrpList")->selectedRow(), 0);
    EXPECT_EQ(List(*form, "CfgList")->selectedRow(), 1);
    EXPECT_EQ(form->ButtonsMode(), 2);
    EXPECT_EQ(Find<QToolButton>(*form, "StartBtn")->size(), QSize(30, 30));
}

// ButtonsState 7 is no known mode, so the mode falls back to 0 with its 85x45 buttons.
TEST_F(MainWindowTest, UnknownButtonModeKeepsTextAndIcon) {
    WriteIni("MainWindow", "ButtonsState", "7");
    auto form = Start();
    EXPECT_EQ(form->ButtonsMode(), 0);
    EXPECT_EQ(Find<QToolButton>(*form, "ExitBtn")->size(), QSize(85, 45));
}

// -S, in either case, runs its target once the timer fires and then closes. Backslashes and a name
// without .cfg still resolve to weekly/full.cfg. An unknown target, or none, runs nothing, and the
// window still closes. The title names what was chosen.
TEST_F(MainWindowTest, UnattendedRunsRunTheTargetAndClose) {
    struct Case {
        std::vector<std::string> params;
        std::vector<RunTarget> expected;
        std::string caption;
    } cases[] = {
        {{"-S", "Daily"}, {{RunTarget::Group, groups() + "/Daily"}}, "Stowlark GROUP: Daily"},
        {{"-s", "\\weekly\\full"},
         {{RunTarget::Configuration, groups() + "/weekly/full.cfg"}},
         "Stowlark CONFIGURATION: weekly -> full.cfg"},
        {{"-S", "nosuch"}, {}, "Stowlark"},
        {{"-S"}, {}, "Stowlark"},
    };
    for (const Case& c : cases) {
        runs.clear();
        auto form = Start(c.params);
        FireStartUp(*form);
        // The last parameter names the case in failure messages.
        ASSERT_EQ(runs.size(), c.expected.size()) << c.params.back();
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].kind, c.expected[i].kind);
            EXPECT_EQ(runs[i].path, c.expected[i].path);
        }
        EXPECT_EQ(form->windowTitle().toStdString(), c.caption);
        EXPECT_EQ(closes, 1) << c.params.back();
        EXPECT_FALSE(Working);
        // The close must not have been refused: the run left the window idle.
        EXPECT_FALSE(form->CloseRefused());
    }
}

// Without -S, a named target is only selected: nothing runs and nothing closes. full.cfg, being
// active, logs its active state.
TEST_F(MainWindowTest, NamedTargetWithoutSwitchSIsOnlySelected) {
    auto form = Start({"weekly/full.cfg"});
    FireStartUp(*form);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(List(*form, "CfgList")->selectedRow(), 0);
    EXPECT_EQ(form->windowTitle(), "Stowlark CONFIGURATION: weekly -> full.cfg");
    EXPECT_TRUE(LogLines(*form).contains("ACTIVE: YES"));
}

// assumeNotificationArea stands in for the desktop's answer. -B hides the window only when there
// is a notification area and -H has not taken the tray icon away together with -S.
TEST_F(MainWindowTest, BackgroundSwitchHidesTheWindowOnlyBehindATrayIcon) {
    // A hidden window without a tray icon could only be killed: no notification area, or
    // no icon (-H with -S), shows it.
    struct Case {
        bool notificationArea;
        std::vector<std::string> params;
        bool visible;
    } cases[] = {
        {true, {}, true},
        {true, {"-B"}, false},
        {true, {"-S", "-H", "-B", "nosuch"}, true},
        {false, {"-B"}, true},
    };
    for (const Case& c : cases) {
        TTrayIcon::assumeNotificationArea = c.notificationArea;
        // Each form lives only until the end of this statement.
        EXPECT_EQ(Start(c.params)->isVisible(), c.visible)
            << c.notificationArea << " " << c.params.size();
    }
    TTrayIcon::assumeNotificationArea = true;
    // Lowercase -b with a named group keeps the window hidden after the timer. The tray's show
    // item brings it back, and a click on the icon hides it again.
    auto form = Start({"-b", "Daily"});
    FireStartUp(*form);
    EXPECT_FALSE(form->isVisible());
    form->TrayShowItemClick();
    EXPECT_TRUE(form->isVisible());
    form->TrayIconClick();
    EXPECT_FALSE(form->isVisible());
    TTrayIcon::assumeNotificationArea = false;
}

// Boxes records every message and answers no to every question. Start with nothing selected asks
// for a selection. A group whose only configuration file was deleted has nothing to run. Selecting
// Daily and pressing Start then runs the group without a third message.
TEST_F(MainWindowTest, StartAsksForASelectionOutsideUnattendedRuns) {
    struct Boxes : MessageBoxService {
        StringList shown;
        void showInfo(const std::string& text) override { shown.push_back(text); }
        bool askYesNo(const std::string&) override { return false; }
    } boxes;
    // Set before Start so every message goes to Boxes. It is cleared at the end because Boxes is
    // local and dies with the test.
    SetMessageBoxService(&boxes);
    auto form = Start();
    FireStartUp(*form);
    form->MainMenuStartClick();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "Select group and/or configuration to execute.");
    // Creates the Empty folder; deleting its file leaves a group with no configuration.
    MakeConfig("Empty", "x.cfg", true, "");
    DeleteFile(groups() + "/Empty/x.cfg");
    form->RefreshLists();
    Select(List(*form, "GrpList"), "Empty");
    form->MainMenuStartClick();
    EXPECT_EQ(boxes.shown.back(),
              "No executable configurations in this group.\r\nCreate at least one configuration!");
    EXPECT_TRUE(runs.empty());

    Select(List(*form, "GrpList"), "Daily");
    Find<QAction>(*form, "StartBtn")->trigger();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].kind, RunTarget::Group);
    EXPECT_EQ(boxes.shown.size(), 2u);
    SetMessageBoxService(nullptr);
}

// Two exceptions escape from timers whose context is GrpList. Each becomes one CSV line under the
// header, and the window returns to idle: Working cleared, lists enabled, cursor restored.
TEST_F(MainWindowTest, UncaughtExceptionIsLoggedAndTheWindowGoesIdle) {
    auto form = Start();
    FireStartUp(*form);
    Working = true;
    form->SetBusyState();
    TListView* groupsList = List(*form, "GrpList");
    for (const char* message : {"disk gone, twice", "plain"})
        QTimer::singleShot(0, groupsList, [message] { throw std::runtime_error(message); });
    QApplication::processEvents();

    const std::string log = ReadAll(dir / "Stowlark.LOG");
    const std::string header =
        "DateTime,User,Exception Class,Exception Message,EXE,Application,Sender Class, Sender "
        "ComponentName,Exception Address, System Class, System Msg, System Address\n";
    ASSERT_EQ(log.substr(0, header.size()), header);
    const StringList lines = SplitLines(log.substr(header.size()));
    ASSERT_EQ(lines.size(), 2u) << log;
    // The message is quoted because it holds a comma. After it come the program path, the
    // application name, the sender's class and its object name, then four empty fields.
    const std::string tail = ",std::runtime_error,\"disk gone, twice\"," + dir / "Stowlark" +
                             ",Stowlark,stowlark::TListView,GrpList,,,,";
    EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail);
    EXPECT_NE(lines[1].find(",std::runtime_error,plain,"), std::string::npos);

    EXPECT_FALSE(Working);
    EXPECT_FALSE(form->CloseRefused());
    EXPECT_TRUE(groupsList->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A renamed copy starts a new Stowlark.LOG and writes to it, as every other copy does; a file
// named after the copy is not its own and stays as it is.
TEST_F(MainWindowTest, ARenamedCopyKeepsItsExceptionsInStowlarkLog) {
    // The program now appears as backup-nightly. Stowlark.LOG is still the file that is removed
    // and written; backup-nightly.LOG must be left untouched.
    SetProgramFileForTesting(dir / "backup-nightly");
    Write(dir / "Stowlark.LOG", "an old exception\n");
    Write(dir / "backup-nightly.LOG", "somebody's notes\n");
    auto form = Start();
    FireStartUp(*form);
    EXPECT_FALSE(FileExists(dir / "Stowlark.LOG"));
    QTimer::singleShot(0, List(*form, "GrpList"), [] { throw std::runtime_error("renamed"); });
    QApplication::processEvents();
    EXPECT_NE(
        ReadAll(dir / "Stowlark.LOG").find(",std::runtime_error,renamed," + dir / "backup-nightly"),
        std::string::npos);
    EXPECT_EQ(ReadAll(dir / "backup-nightly.LOG"), "somebody's notes\n");
}

// A real run archives Daily's files into the test's own target folder. A handler throws 200 ms in,
// while the run waits. The log must hold just the header and that one exception. The archive must
// still be made, and the window must end idle.
TEST_F(MainWindowTest, ExceptionDuringARunIsLoggedOnceAndTheRunEndsIdle) {
    // A real run of "weekly/full.cfg" into a target folder of the test's own.
    const std::string cfg = groups() + "/weekly/full.cfg";
    {
        IniFile ini(cfg);
        ini.writeString("Parameters", "TargetPath", dir / "archives");
        ini.writeString("Parameters", "ArcName", "full.zip");
        ini.writeString("IncludeFiles", "@incl@0", groups() + "/Daily/*");
        ASSERT_TRUE(ini.flush());
    }
    // The engine hook now calls RunConf instead of recording the target.
    SetEngineRun([](const RunTarget& t) { RunConf(t.path); });
    auto form = Start({"weekly/full"});
    FireStartUp(*form);
    // A handler that throws while the run waits and keeps the window alive.
    QTimer::singleShot(200, List(*form, "GrpList"),
                       [] { throw std::runtime_error("handler failed"); });
    // The checks after this call rely on the run having finished when it returns.
    form->MainMenuStartClick();

    const StringList lines = SplitLines(ReadAll(dir / "Stowlark.LOG"));
    ASSERT_EQ(lines.size(), 2u);  // the header and the one exception
    EXPECT_NE(lines[1].find(",std::runtime_error,handler failed,"), std::string::npos);
    EXPECT_TRUE(FileExists(dir / "archives/full.zip"));
    EXPECT_FALSE(Working);
    EXPECT_TRUE(List(*form, "GrpList")->isEnabled());
    EXPECT_FALSE(form->CloseRefused());
}

// Two copy targets are tried. A writable folder ends the copy lines with "OK...". A folder under a
// regular file fails with "ERROR copying file!", and the global log records the error. GlobalLog=1
// makes the run write Stowlark.glb; the file is deleted before each case, so only that run's text
// is searched.
TEST_F(MainWindowTest, TheArchiveCopyShowsItsLinesAndAFailedCopyIsAnError) {
    const std::string cfg = groups() + "/weekly/full.cfg";
    WriteIni("Parameters", "GlobalLog", "1");
    Write(dir / "blocker", "a file where the copy folder should be");
    struct Case {
        std::string copyTo;
        const char* lastLine;
        bool problem;
    } cases[] = {
        {dir / "copies", "OK...", false},
        {dir / "blocker/copies", "ERROR copying file!", true},
    };
    SetEngineRun([](const RunTarget& t) { RunConf(t.path); });
    for (const Case& c : cases) {
        IniFile ini(cfg);
        ini.writeString("Parameters", "TargetPath", dir / "archives");
        ini.writeString("Parameters", "ArcName", "full.zip");
        ini.writeString("Parameters", "CopyArcTo", c.copyTo);
        ini.writeString("IncludeFiles", "@incl@0", groups() + "/Daily/*");
        ASSERT_TRUE(ini.flush());
        DeleteFile(dir / "Stowlark.glb");
        auto form = Start({"weekly/full"});
        FireStartUp(*form);
        form->MainMenuStartClick();
        const QStringList lines = LogLines(*form);
        const int copy =
            lines.indexOf(QString::fromStdString("COPY TO: <" + dir / "copies") + "/full.zip>");
        const int blocked = lines.indexOf(
            QString::fromStdString("COPY TO: <" + dir / "blocker/copies") + "/full.zip>");
        // Only one of the two COPY TO lines is present, and indexOf gives -1 for the other, so max
        // picks the found line.
        const int at = std::max(copy, blocked);
        ASSERT_GE(at, 0) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.value(at + 1).toStdString(), c.lastLine);
        const std::string glb = ReadAll(dir / "Stowlark.glb");
        EXPECT_EQ(glb.find("ERROR: archive was not copyied!") != std::string::npos, c.problem);
        // Expected in both cases: the first case created this copy, and nothing removes it before
        // the second.
        EXPECT_EQ(FileExists(dir / "copies/full.zip"), true);
        EXPECT_FALSE(Working);
    }
}

// A log holding exactly LogLimit lines is kept. One more line makes ApplyLogLimit clear the log
// and write three lines: a blank one, the limit message naming 5000, and "Memory freed".
TEST_F(MainWindowTest, LogWindowLimitAndStatusBar) {
    auto form = Start();
    form->ClearLog();
    for (int i = 0; i < TMainForm::LogLimit; ++i) form->AddLogLine("line");
    form->ApplyLogLimit();
    EXPECT_EQ(form->LogLineCount(), TMainForm::LogLimit);
    form->AddLogLine("one more");
    form->ApplyLogLimit();
    EXPECT_EQ(LogLines(*form),
              QStringList({"", "The number of the strings in memory exceeds the limit - 5000",
                           "Memory freed"}));

    QApplication::processEvents();
    // Processing events lets the status bar lay itself out. Panels 0 to 2 start at a width of 2
    // and panel 3 at 120. After progress and text are set, panels 0 and 1 widen to 84 and panel 2
    // to 40.
    EXPECT_EQ(form->StatusPanelWidth(0), 2);
    EXPECT_EQ(form->StatusPanelWidth(1), 2);
    EXPECT_EQ(form->StatusPanelWidth(2), 2);
    EXPECT_EQ(form->StatusPanelWidth(3), 120);
    form->SetTotalProgress(40);
    form->SetFileProgress(7);
    form->SetStatusPanel(2, "40 %");
    QApplication::processEvents();
    EXPECT_EQ(form->StatusPanelWidth(0), 84);
    EXPECT_EQ(form->StatusPanelWidth(1), 84);
    EXPECT_EQ(form->StatusPanelWidth(2), 40);
    EXPECT_EQ(form->StatusPanelText(2), "40 %");
}

}  // namespace
}  // namespace stowlark
