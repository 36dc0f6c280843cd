// The plug-in API called directly on a started main window: progress, log, tray, run state,
// notices, lists, toolbar buttons and menu items.

// Before Qt, whose "slots" keyword would stand for the receiver's parameter of that name.
#include "tests/engine/NoticeListener.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProgressBar>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "engine/EngineState.h"
#include "engine/MainWindowServices.h"
#include "engine/MsgBoxes.h"
#include "mainwindow/DLLTools.h"
#include "mainwindow/Images.h"
#include "mainwindow/PluginHandles.h"
#include "mainwindow/TrayIcon.h"
#include "platform/Libraries.h"
#include "stowlark/stowlark_plugin.h"
#include "tests/mainwindow/MainWindowFixture.h"

namespace stowlark {
namespace {

// Each test gets a started window whose startup has fired and whose message boxes are recorded;
// the plug-in API functions are free functions that act on that window.
class PluginApiTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The box service is installed before Start so any box raised during startup is recorded
        // too.
        SetMessageBoxService(&boxes);
        form = Start();
        FireStartUp(*form);
    }
    void TearDown() override {
        // Teardown runs in the reverse order of SetUp: the window goes while the recorded box
        // service is still in place.
        form.reset();
        SetMessageBoxService(nullptr);
        MainWindowTest::TearDown();
    }

    QToolBar* Bar(const char* name) const { return Find<QToolBar>(*form, name); }
    QAction* Action(const char* name) const { return Find<QAction>(*form, name); }
    // The items of a menu or toolbar by caption, separators as "-".
    static QStringList Captions(const QWidget* menu) {
        QStringList captions;
        // Separators have no text, so they are listed as "-" to let tests compare whole layouts.
        for (const QAction* a : menu->actions()) captions << (a->isSeparator() ? "-" : a->text());
        return captions;
    }
    QStringList Buttons(const char* bar) const { return Captions(Bar(bar)); }
    // Value-initialisation zeroes every field not set here, so the button has no bitmap and
    // OwnAction is false unless a test sets them.
    static TButtonState Button(uint8_t id, uint8_t place, const char* text) {
        TButtonState state{};
        state.ButtonId = id;
        state.Place = place;
        state.Enabled = SLW_TRUE;
        state.Visible = SLW_TRUE;
        state.Text = text;
        return state;
    }
    // As with Button, the remaining fields, Checked among them, start at zero.
    static TMenuItemData MenuItem(SLW_HMENU handle, uint16_t index, const char* text) {
        TMenuItemData data{};
        data.Handle = handle;
        data.Index = index;
        data.Text = text;
        data.Enabled = SLW_TRUE;
        data.Visible = SLW_TRUE;
        return data;
    }
    // The button a toolbar shows for the action.
    static QToolButton* Widget(QAction* button) {
        // The first toolbar among the action's associated objects is used; an action on no toolbar
        // gives null.
        for (QObject* holder : button->associatedObjects())
            if (auto* bar = qobject_cast<QToolBar*>(holder))
                return qobject_cast<QToolButton*>(bar->widgetForAction(button));
        return nullptr;
    }

    // Message boxes the window shows during a test are recorded here rather than displayed.
    testing::RecordedBoxes boxes{false};
    std::unique_ptr<TMainForm> form;
};

// Each case gives the input percents, bytes, files and status, then the expected bar values, panel
// texts and widths.
TEST_F(PluginApiTest, ProgressIsClampedAndShownInKilobytes) {
    const struct {
        uint8_t file, total;
        int32_t bytes, files;
        const char* status;
        int fileBar, totalBar;
        const char* percent;
        const char* kilobytes;
        int fileWidth, totalWidth;
    } cases[] = {
        {150, 255, 1023, 7, "Packing", 100, 100, "100 %", "0 KB", 84, 84},
        {30, 0, 2048, 0, nullptr, 30, 0, "0 %", "2 KB", 84, 2},
        {0, 42, -1025, 3, "", 0, 42, "42 %", "-1 KB", 2, 84},
    };
    // The first case clamps 150 and 255 to 100; 1023 bytes shows "0 KB" and -1025 shows "-1 KB",
    // so kilobytes are truncated toward zero.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        TProgressState state{};
        state.FilePercent = c.file;
        state.TotalPercent = c.total;
        state.Bytes = c.bytes;
        state.Files = c.files;
        state.StatusText = c.status;
        SetProgressState(state);
        EXPECT_EQ(Find<QProgressBar>(*form, "FileProgress")->value(), c.fileBar);
        EXPECT_EQ(Find<QProgressBar>(*form, "TotalProgress")->value(), c.totalBar);
        EXPECT_EQ(form->StatusPanelText(2), c.percent);
        EXPECT_EQ(form->StatusPanelText(3), c.kilobytes);
        EXPECT_EQ(form->StatusPanelText(4), "PROCESSED: " + std::to_string(c.files) + " FILES");
        // A null status text leaves the label empty.
        EXPECT_EQ(Find<QLabel>(*form, "Status")->text().toStdString(), c.status ? c.status : "");
        // In these cases a bar at 0 percent narrows to width 2 and any other keeps 84, and
        // StatusPanel2 is 40 wide exactly when the total bar is at 84, otherwise 2.
        EXPECT_EQ(Find<QProgressBar>(*form, "FileProgress")->maximumWidth(), c.fileWidth);
        EXPECT_EQ(Find<QProgressBar>(*form, "TotalProgress")->maximumWidth(), c.totalWidth);
        EXPECT_EQ(form->findChild<QLabel*>("StatusPanel2")->maximumWidth(),
                  c.totalWidth == 84 ? 40 : 2);
    }
}

// The log holds at most 5000 lines, and the check is made before the new line is added.
TEST_F(PluginApiTest, LogLinesCheckTheLimitFirst) {
    for (const int before : {5000, 5001}) {
        form->ClearLog();
        for (int i = 0; i < before; ++i) form->AddLogLine("line");
        AddStringToLogWin("from the plug-in");
        // A null line adds nothing: with 5000 lines before, the log ends with 5001, the plug-in's
        // line last.
        AddStringToLogWin(nullptr);
        const QStringList lines = LogLines(*form);
        if (before == 5000) {
            EXPECT_EQ(lines.size(), 5001);
            EXPECT_EQ(lines.back(), "from the plug-in");
        } else {
            // At 5001 lines the next add clears the log and writes an empty line, the limit notice
            // and "Memory freed" before the plug-in's own line.
            EXPECT_EQ(lines, (QStringList{"",
                                          "The number of the strings in memory exceeds the "
                                          "limit - 5000",
                                          "Memory freed", "from the plug-in"}));
        }
    }
}

TEST_F(PluginApiTest, TrayStateSetsTheIconInOrder) {
    auto* tray = form->findChild<TTrayIcon*>("TrayIcon");
    TTrayState state{};
    state.Show = SLW_TRUE;
    state.Enabled = SLW_FALSE;
    state.Hint = "Plug-in at work";
    // Show makes the icon active, Enabled false disables it, and the hint is taken as given.
    SetTrayState(state);
    EXPECT_TRUE(tray->active());
    EXPECT_FALSE(tray->enabled());
    EXPECT_EQ(tray->hint(), "Plug-in at work");
    // A zeroed state has Show false and no hint.
    state = TTrayState{};
    state.Enabled = 1;  // any non-zero value is true
    SetTrayState(state);
    EXPECT_FALSE(tray->active());
    EXPECT_TRUE(tray->enabled());
    EXPECT_EQ(tray->hint(), "Plug-in at work");  // no hint given: it stays
}

// The level is 1 whenever the warning flag is set, even with the error flag too; only the error
// flag alone gives 2.
TEST_F(PluginApiTest, RunStateAndResultsOfTheEngine) {
    const struct {
        bool warning, error;
        int32_t level;
    } levels[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}, {true, true, 1}};
    for (const auto& l : levels) {
        WarningFlag = l.warning;
        ErrorFlag = l.error;
        EXPECT_EQ(GetConfRunErrorsState(), l.level) << l.warning << l.error;
    }
    // The flags are global, so they are cleared before the next checks and the next test.
    WarningFlag = ErrorFlag = false;
    RunResults = {"RESULTS:", "", "Archive: <a.zip>"};
    // Every line, the empty one and the last included, is followed by \r\n.
    EXPECT_STREQ(GetConfRunResults(), "RESULTS:\r\n\r\nArchive: <a.zip>\r\n");
    RunResults.clear();
    // An empty result list gives an empty string, not null.
    EXPECT_STREQ(GetConfRunResults(), "");
}

TEST_F(PluginApiTest, NoticesGoToTheReceiver) {
    // Pointing XDG_RUNTIME_DIR at the test folder keeps the notices inside this test.
    testing::ScopedEnv runtime("XDG_RUNTIME_DIR", dir / "run");
    ASSERT_TRUE(ForceDirectories(dir / "run"));
    // With no receiver listening the call returns SLW_FALSE.
    EXPECT_EQ(SendMessageToParlox(".", "aux", "main"), SLW_FALSE);  // nobody listens
    testing::Receiver receiver(dir / "notices", {"qfen", "auxqfen"});
    EXPECT_EQ(SendMessageToParlox(".", "Archiving", "Backup starts"), SLW_TRUE);
    const StringList lines = receiver.Drain();
    // The message goes to the qfen slot and the caption to auxqfen; in both lines the number
    // before the text equals its length, 13 for "Backup starts" and 9 for "Archiving".
    EXPECT_EQ(testing::OfSlot(lines, "qfen"), StringList{"qfen 13 Backup starts"});
    EXPECT_EQ(testing::OfSlot(lines, "auxqfen"), StringList{"auxqfen 9 Archiving"});
}

TEST_F(PluginApiTest, ListsAreReloadedAndSelectedByNameOrPath) {
    auto* groupList = List(*form, "GrpList");
    auto* configs = List(*form, "CfgList");
    // With SLW_FALSE the group and configuration are given as plain names.
    UpdateSelectConfigs(SLW_FALSE, "weekly", "full.cfg");
    EXPECT_EQ(groupList->caption(groupList->selectedRow()), "weekly");
    EXPECT_EQ(configs->caption(configs->selectedRow()), "full.cfg");
    // With SLW_TRUE they are full paths, and the lists show only the last part with its case kept,
    // as in Two.CFG.
    UpdateSelectConfigs(SLW_TRUE, (groups() + "/Daily").c_str(),
                        (groups() + "/Daily/Two.CFG").c_str());
    EXPECT_EQ(groupList->caption(groupList->selectedRow()), "Daily");
    EXPECT_EQ(configs->caption(configs->selectedRow()), "Two.CFG");
    MakeConfig("monthly", "all.cfg", true, "");
    // Reloading the groups picks up the new folder without changing the selected group.
    UpdateGroups();
    EXPECT_TRUE(MainWindowTest::Captions(groupList).contains("monthly"));
    EXPECT_EQ(groupList->caption(groupList->selectedRow()), "Daily");  // the selection stays
}

TEST_F(PluginApiTest, NewButtonsTakeTheirPlaceCaptionAndImage) {
    // Right toolbar, an image that cannot be found: in front of Exit, with the default icon.
    SetBtnState([] {
        // Id 0 asks for a new button, and place 2 puts it on the right toolbar.
        TButtonState s = Button(0, 2, "BUTTON_CAPTION=Mirror\r\nDLL_NAME=mirror.so\r\n");
        // The handle is not that of any loaded library, so no image can be found under it.
        s.BitmapInstance = reinterpret_cast<SLW_HMODULE>(0x5000);
        s.BitmapName = "NO_SUCH_IMAGE";
        return s;
    }());
    // A separator comes before the new button, and Exit stays last.
    EXPECT_EQ(Buttons("Toolbar1").mid(Buttons("Toolbar1").size() - 3),
              (QStringList{"-", "Mirror", "Exit"}));
    QAction* mirror = ByCaption(*form, "Mirror");
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->icon().cacheKey(), DefaultButtonGlyph().cacheKey());
    // The hint keeps the button's text, which here already ends with \r\n.
    EXPECT_EQ(PluginHint(mirror), "BUTTON_CAPTION=Mirror\r\nDLL_NAME=mirror.so\r\n");

    // Top toolbar (place 0 or 3), shown; left toolbar; a code of no toolbar.
    EXPECT_FALSE(Bar("Toolbar2")->isVisibleTo(form.get()));
    // Places 0 and 3 both mean the top toolbar, hidden until it gets its first button.
    SetBtnState(Button(0, 0, "BUTTON_CAPTION=Top\r\n"));
    SetBtnState(Button(0, 3, "BUTTON_CAPTION=Top too"));
    SetBtnState(Button(0, 1, "BUTTON_CAPTION=Left"));
    // An unknown place still makes an action, but one on no toolbar.
    SetBtnState(Button(0, 9, "BUTTON_CAPTION=Nowhere"));
    EXPECT_EQ(Buttons("Toolbar2"), (QStringList{"Top", "Top too"}));
    EXPECT_TRUE(Bar("Toolbar2")->isVisibleTo(form.get()));
    EXPECT_EQ(Buttons("Toolbar4").back(), "Left");
    ASSERT_NE(ByCaption(*form, "Nowhere"), nullptr);
    EXPECT_TRUE(ByCaption(*form, "Nowhere")->associatedObjects().isEmpty());
    // Without a BitmapInstance the icon stays null, unlike the default glyph a named but missing
    // image gets.
    EXPECT_TRUE(ByCaption(*form, "Top")->icon().isNull());  // no library named: no icon at all

    // The buttons take the window's size and display, also when the mode changes.
    form->SetButtonsGlyphOnly();
    for (const char* caption : {"Mirror", "Top", "Left"}) {
        const QToolButton* widget = Widget(ByCaption(*form, caption));
        ASSERT_NE(widget, nullptr) << caption;
        EXPECT_EQ(widget->size(), QSize(30, 30)) << caption;
    }

    // Ids 1 and 13 change nothing.
    const QStringList right = Buttons("Toolbar1");
    // Ids 1 and 13 neither add nor change a button; no action captioned "One" exists afterwards.
    SetBtnState(Button(1, 2, "BUTTON_CAPTION=One"));
    SetBtnState(Button(13, 2, "BUTTON_CAPTION=Thirteen"));
    EXPECT_EQ(Buttons("Toolbar1"), right);
    EXPECT_EQ(ByCaption(*form, "One"), nullptr);
}

TEST_F(PluginApiTest, ANewRightButtonBringsAMovedExitButtonBackBehindIt) {
    // Id 7 with place 1 moves Exit onto the left toolbar.
    SetBtnState(Button(7, 1, "BUTTON_CAPTION=Exit"));  // Exit to the left toolbar
    ASSERT_EQ(Buttons("Toolbar4").back(), "Exit");
    // A new right button brings Exit back behind it and takes it off the left toolbar.
    SetBtnState(Button(0, 2, "BUTTON_CAPTION=Mirror"));
    // One Exit button, last on the right toolbar.
    EXPECT_EQ(Buttons("Toolbar1").mid(Buttons("Toolbar1").size() - 2),
              (QStringList{"Mirror", "Exit"}));
    EXPECT_FALSE(Buttons("Toolbar4").contains("Exit"));
}

// At the window's first size the right toolbar has room for the Plugins button and a
// plug-in's own one: neither pushes Exit into the toolbar's overflow menu.
TEST_F(PluginApiTest, ANewRightButtonLeavesExitInSightAtTheFirstSize) {
    // A visible Plugins button makes the right toolbar fuller, and processEvents lets the layout
    // settle before the geometry is checked.
    Action("PlugButton")->setVisible(true);  // a plug-in that has menu items
    SetBtnState(Button(0, 2, "BUTTON_CAPTION=Mirror"));
    QApplication::processEvents();
    const QToolBar* bar = Bar("Toolbar1");
    const QToolButton* exit = Widget(Action("ExitBtn"));
    ASSERT_NE(exit, nullptr);
    EXPECT_TRUE(exit->isVisible());
    EXPECT_TRUE(bar->rect().contains(exit->geometry())) << bar->height();
    // qt_toolbar_ext_button is the name Qt gives a toolbar's overflow button; absent or hidden
    // means nothing spilled over.
    const auto* overflow = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
    EXPECT_TRUE(!overflow || !overflow->isVisible());
}

// The image is a PNG named BitmapName in the folder of the library whose handle is BitmapInstance.
TEST_F(PluginApiTest, ButtonImagesAreFilesInThePluginsFolder) {
    const std::filesystem::path folder = dir / "Plugins/imaging";
    std::filesystem::create_directories(folder);
    // The companion library is copied into the folder so a real module handle points there.
    std::filesystem::copy_file(COMPANION_LIBRARY, folder / "imaging.so");
    QPixmap red(16, 16);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString((folder / "ARROW.png").string())));
    LibraryHandle library = LoadLibraryFile((folder / "imaging.so").string());
    ASSERT_NE(library, nullptr);
    TButtonState state = Button(0, 3, "BUTTON_CAPTION=Arrow");
    state.BitmapInstance = library;
    state.BitmapName = "ARROW";
    SetBtnState(state);
    const QIcon icon = ByCaption(*form, "Arrow")->icon();
    ASSERT_FALSE(icon.isNull());
    // A red centre pixel shows the icon came from the saved file.
    EXPECT_EQ(icon.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));

    // A fixed button whose image cannot be found loses its icon: no default for it.
    state = Button(SLW_BTN_HELP, 0xFF, "");
    state.BitmapInstance = library;
    // "../ARROW" resolves to no file in this setup, so the help button's image is not found.
    state.BitmapName = "../ARROW";
    SetBtnState(state);
    EXPECT_TRUE(Action("HelpBtn")->icon().isNull());
    FreeLibraryFile(library);
}

TEST_F(PluginApiTest, FixedButtonsMoveHomeAndChangeHands) {
    // The Font button to the top toolbar and back home to the left one.
    SetBtnState(Button(SLW_BTN_FONT, 3, "BUTTON_CAPTION=Letters"));
    EXPECT_EQ(Buttons("Toolbar2"), QStringList{"Letters"});
    EXPECT_TRUE(Bar("Toolbar2")->isVisibleTo(form.get()));
    // Place 0 sends a fixed button back to its own toolbar.
    SetBtnState(Button(SLW_BTN_FONT, 0, ""));
    EXPECT_EQ(Buttons("Toolbar2"), QStringList{});
    EXPECT_EQ(Buttons("Toolbar4").back(), "Letters");  // an empty caption leaves it
    // The empty text also leaves the button with an empty hint.
    EXPECT_EQ(PluginHint(Action("FontBtn")), "");

    // Handed to a plug-in, the Options button opens no editor; given back, it does again.
    SetBtnState(Button(SLW_BTN_CONF_PROP, 0, "DLL_NAME=nothing.so"));
    Action("ConfPropBtn")->trigger();
    EXPECT_EQ(boxes.shown, StringList{});
    TButtonState own = Button(SLW_BTN_CONF_PROP, 0, nullptr);
    // OwnAction gives the built-in action back; the box shows that the built-in options editor's
    // library cannot be loaded here.
    own.OwnAction = SLW_TRUE;
    SetBtnState(own);
    Action("ConfPropBtn")->trigger();
    EXPECT_EQ(boxes.shown, StringList{"Error loading library \"Marrowby.so\""});

    // The plug-ins' button with its own action only opens its menu; given to a plug-in its
    // click is the plug-in's and the arrow opens the menu.
    const auto popup = [&] { return Widget(Action("PlugButton"))->popupMode(); };
    SetBtnState(Button(SLW_BTN_PLUGINS, 0, "DLL_NAME=p.so"));
    // Given to a plug-in, the button's click is the plug-in's and only its arrow opens the menu.
    EXPECT_EQ(popup(), QToolButton::MenuButtonPopup);
    TButtonState plugins = Button(SLW_BTN_PLUGINS, 0, nullptr);
    plugins.OwnAction = SLW_TRUE;
    SetBtnState(plugins);
    EXPECT_EQ(popup(), QToolButton::InstantPopup);

    // Place 2 puts a fixed button at the end of the right toolbar, after Exit.
    SetBtnState(Button(SLW_BTN_ABOUT, 2, ""));
    EXPECT_EQ(Buttons("Toolbar1").back(), "About");
}

// EnumButtons passes each button's state to the callback and applies whatever the callback leaves
// in *out.
TEST_F(PluginApiTest, EnumButtonsOffersEveryButtonAndAppliesWhatComesBack) {
    SetBtnState(Button(0, 3, "BUTTON_CAPTION=Top"));
    // The window's mode 2 is reported to the callback as display mode 1; the two numberings
    // differ.
    form->SelectButtonsMode(2);  // icon only
    int modeCommands = 0;
    for (const char* mode : {"MainMenuButtonsBoth", "MainMenuButtonsText", "MainMenuButtonsGlyph"})
        QObject::connect(Action(mode), &QAction::triggered, [&] { ++modeCommands; });
    // HideBtn is hidden (no notification area) but enabled: it must stay so.
    ASSERT_FALSE(Action("HideBtn")->isVisible());

    static std::vector<std::pair<std::string, int>> offered;
    static std::vector<int> modes;
    offered.clear();
    modes.clear();
    // The callback hands back each state unchanged.
    EnumButtons([](TButtonInfo* out, TButtonInfo in) {
        offered.emplace_back(in.Caption, in.Place);
        modes.push_back(in.DisplayMode);
        *out = in;
    });
    // The twelve buttons: the right toolbar's (place 2), the left one's (place 1) including the
    // hidden Hide, then the top one's (place 3).
    const std::vector<std::pair<std::string, int>> expected = {
        {"Exit", 2},    {"Plugins", 2},    {"Global log", 2}, {"Program", 2},
        {"Options", 2}, {"Start/Stop", 2}, {"Hide", 1},       {"About", 1},
        {"Help", 1},    {"Font", 1},       {"All panels", 1}, {"Top", 3}};
    EXPECT_EQ(offered, expected);
    EXPECT_EQ(modes, std::vector<int>(expected.size(), 1));  // icon only is 1 here
    // Applying each button's display mode runs one mode command per button, yet the window's mode
    // stays at 2.
    EXPECT_EQ(modeCommands, static_cast<int>(expected.size()));
    EXPECT_EQ(form->ButtonsMode(), 2);
    EXPECT_EQ(Buttons("Toolbar1").back(), "Exit");
    Action("HideBtn")->setVisible(true);
    // Showing Hide again finds it still enabled: applying a hidden button's state did not disable
    // it.
    EXPECT_TRUE(Action("HideBtn")->isEnabled());

    // A callback that changes one field leaves the others as they were; text only is 2.
    EnumButtons([](TButtonInfo* out, TButtonInfo in) {
        if (std::string(in.Caption) == "Top") {
            out->Place = SLW_PLACE_LEFT;
            out->Caption = "Moved";
            out->DisplayMode = 2;
        }
    });
    // The callback's display mode 2 (text only) sets the window's mode to 1.
    EXPECT_EQ(form->ButtonsMode(), 1);
    EXPECT_EQ(Buttons("Toolbar2"), QStringList{});
    EXPECT_EQ(Buttons("Toolbar4").back(), "Moved");
    // The untouched buttons keep their places and state: Start/Stop is still first on the right
    // toolbar and enabled.
    EXPECT_EQ(Buttons("Toolbar1").first(), "Start/Stop");
    EXPECT_TRUE(Action("StartBtn")->isEnabled());
}

TEST_F(PluginApiTest, MenuItemsAreInsertedWhereTheHandleSays) {
    auto* plugMenu = Find<QMenu>(*form, "PlugMenu");
    auto* operations = Find<QMenu>(*form, "OperationsMenu1");
    // Into a pop-up menu itself, into an item of the menu bar (its sub-menu), and past the end.
    const SLW_HMENU first =
        InsertMenuItem(MenuItem(PluginHandleOf(plugMenu), 0, "MENU_CAPTION=First\nDLL_NAME=a.so"));
    InsertMenuItem(MenuItem(PluginHandleOf(plugMenu), 0, "MENU_CAPTION=Before"));
    // An index past the end appends.
    InsertMenuItem(MenuItem(PluginHandleOf(plugMenu), 1000, "MENU_CAPTION=Last"));
    // Index 0 goes in front, so "Before" lands ahead of "First".
    EXPECT_EQ(Captions(plugMenu), (QStringList{"Before", "First", "Last"}));
    auto* firstItem = PluginObjectAs<QAction>(first);
    ASSERT_NE(firstItem, nullptr);
    // Lines separated by "\n" are stored with "\r\n", and a final "\r\n" is added.
    EXPECT_EQ(PluginHint(firstItem), "MENU_CAPTION=First\r\nDLL_NAME=a.so\r\n");
    EXPECT_FALSE(firstItem->isChecked());
    // The handle of a menu bar item's action inserts into that item's sub-menu, here at index 1.
    InsertMenuItem(MenuItem(PluginHandleOf(operations->menuAction()), 1, "MENU_CAPTION=Second"));
    EXPECT_EQ(Captions(operations).mid(0, 3), (QStringList{"Start/Stop", "Second", "-"}));

    // Into a plain item: it becomes a sub-menu. Into the menu bar: a top-level item.
    QAction* about = Action("MenuAbout1");
    // Inserting into a plain item first gives it a sub-menu.
    InsertMenuItem(MenuItem(PluginHandleOf(about), 0, "MENU_CAPTION=Inner"));
    ASSERT_NE(about->menu(), nullptr);
    EXPECT_EQ(Captions(about->menu()), QStringList{"Inner"});
    InsertMenuItem(MenuItem(PluginHandleOf(form->menuBar()), 0, "MENU_CAPTION=Front"));
    EXPECT_EQ(Captions(form->menuBar()).first(), "Front");

    // A handle of nothing: an item all the same, in no menu, which cannot be changed.
    const SLW_HMENU stray = InsertMenuItem(MenuItem(987654321, 0, "MENU_CAPTION=Stray"));
    EXPECT_NE(stray, 0u);
    EXPECT_TRUE(PluginObjectAs<QAction>(stray)->associatedObjects().isEmpty());
    // ChangeMenuItem refuses an item that is in no menu.
    EXPECT_EQ(ChangeMenuItem(MenuItem(stray, 0, "MENU_CAPTION=Changed")), SLW_FALSE);
    // Null text inserts nothing and returns 0.
    EXPECT_EQ(InsertMenuItem(MenuItem(PluginHandleOf(plugMenu), 0, nullptr)), 0u);
}

TEST_F(PluginApiTest, ChangedItemsMoveAndTakeTheirNewState) {
    auto* conf = Find<QMenu>(*form, "ConfMenu");
    QAction* start = Action("ConfMenuStart");
    // Changing an item also moves it to the index given, with 1000 meaning the end; text after the
    // caption stays in the hint.
    TMenuItemData data = MenuItem(PluginHandleOf(start), 1000, "MENU_CAPTION=Run it\r\nX=1");
    data.Checked = SLW_TRUE;
    data.Enabled = SLW_FALSE;
    EXPECT_EQ(ChangeMenuItem(data), SLW_TRUE);
    EXPECT_EQ(conf->actions().back(), start);
    EXPECT_EQ(start->text(), "Run it");
    EXPECT_TRUE(start->isChecked());
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(PluginHint(start), "MENU_CAPTION=Run it\r\nX=1\r\n");
    data.Index = 0;
    data.Enabled = SLW_TRUE;
    EXPECT_EQ(ChangeMenuItem(data), SLW_TRUE);
    // Index 0 moves the item to the front of the same menu.
    EXPECT_EQ(conf->actions().front(), start);
    // Its clicks now go to a plug-in: without a library named, nothing runs.
    List(*form, "GrpList")->selectItem(0);
    start->trigger();
    EXPECT_EQ(runs.size(), 0u);

    // Handle 0, null text, and the handle of a menu instead of an item each return SLW_FALSE.
    EXPECT_EQ(ChangeMenuItem(MenuItem(0, 0, "MENU_CAPTION=x")), SLW_FALSE);
    EXPECT_EQ(ChangeMenuItem(MenuItem(PluginHandleOf(start), 0, nullptr)), SLW_FALSE);
    EXPECT_EQ(ChangeMenuItem(MenuItem(PluginHandleOf(conf), 0, "MENU_CAPTION=x")), SLW_FALSE);
}

TEST_F(PluginApiTest, CallRecordsCarryTheApi) {
    TPluginCall call{};
    // The record handed to plug-ins gets each API function's own address.
    FillPluginApiSlots(call);
    EXPECT_EQ(call.SetTrayState, &SetTrayState);
    EXPECT_EQ(call.SetProgressState, &SetProgressState);
    EXPECT_EQ(call.AddStringToLogWin, &AddStringToLogWin);
    EXPECT_EQ(call.InsertMenuItem, &InsertMenuItem);
    EXPECT_EQ(call.ChangeMenuItem, &ChangeMenuItem);
    EXPECT_EQ(call.SetBtnState, &SetBtnState);
    EXPECT_EQ(call.RunConfList, &RunConfList);
    EXPECT_EQ(call.ApplyAppOptions, &ApplyAppOptions);
    EXPECT_EQ(call.UpdateGroups, &UpdateGroups);
    EXPECT_EQ(call.UpdateSelectConfigs, &UpdateSelectConfigs);
    EXPECT_EQ(call.SendMessageToParlox, &SendMessageToParlox);
    EXPECT_EQ(call.GetConfRunResults, &GetConfRunResults);
    EXPECT_EQ(call.EnumButtons, &EnumButtons);
    EXPECT_EQ(call.GetConfRunErrorsState, &GetConfRunErrorsState);
}

TEST_F(PluginApiTest, WithoutAWindowNothingHappens) {
    // With the window gone, each call returns without effect, the callbacks are never called and
    // the insert returns 0.
    form.reset();
    int called = 0;
    // A static pointer lets the capture-less lambdas, passed as function pointers, reach the local
    // count.
    static int* counter = &called;
    EnumPlugins([](TPluginEntry) -> int32_t { return ++*counter; });
    EnumButtons([](TButtonInfo*, TButtonInfo) { ++*counter; });
    EXPECT_EQ(called, 0);
    AddStringToLogWin("line");
    SetProgressState(TProgressState{});
    SetTrayState(TTrayState{});
    SetBtnState(Button(0, 2, "BUTTON_CAPTION=x"));
    EXPECT_EQ(InsertMenuItem(MenuItem(1, 0, "MENU_CAPTION=x")), 0u);
    EXPECT_EQ(ChangeMenuItem(MenuItem(1, 0, "MENU_CAPTION=x")), SLW_FALSE);
    UpdateGroups();
    UpdateSelectConfigs(SLW_TRUE, nullptr, nullptr);
}

TEST_F(PluginApiTest, CallsFromAnotherThreadLeaveTheWindowAlone) {
    // A plug-in's worker thread may not reach into the window while the window's thread runs.
    const int linesBefore = static_cast<int>(LogLines(*form).size());
    const int itemsBefore = static_cast<int>(form->findChildren<QAction*>().size());
    // Starting at 1 makes a 0 afterwards prove the call returned 0.
    SLW_HMENU inserted = 1;
    std::thread worker([&] {
        AddStringToLogWin("from a worker");
        SetBtnState(Button(0, 2, "BUTTON_CAPTION=x"));
        inserted = InsertMenuItem(MenuItem(1, 0, "MENU_CAPTION=x"));
        // The menu command is called from the worker too; the checks cover only that no log line
        // or action was added.
        MainMenuShowDescriptionsClick();
    });
    worker.join();
    EXPECT_EQ(inserted, 0u);
    EXPECT_EQ(static_cast<int>(LogLines(*form).size()), linesBefore);
    EXPECT_EQ(static_cast<int>(form->findChildren<QAction*>().size()), itemsBefore);
}

// The fixture's window is started without any plug-ins, so its table is empty.
TEST_F(PluginApiTest, AnEmptyPluginTableCallsNothing) {
    static int calls = 0;
    calls = 0;
    // The comma expression counts the call and returns 0 so the walk would go on.
    EnumPlugins([](TPluginEntry) -> int32_t { return ++calls, 0; });
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace stowlark
