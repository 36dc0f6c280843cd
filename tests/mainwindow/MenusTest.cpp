// The main window's menus, toolbars and commands: items, texts, shortcuts and images, the
// button modes, the Additional menu, the companion libraries, help, About, the home page,
// the keyboard, lines that are never cut short, and floating toolbars.
#include <QAction>
#include <QApplication>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <filesystem>

#include <gtest/gtest.h>

#include "engine/AppOptions.h"
#include "engine/MsgBoxes.h"
#include "mainwindow/Images.h"
#include "mainwindow/TrayIcon.h"
#include "mainwindow/_LANGUAGE_ENU.h"
#include "platform/Libraries.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/ModalDialogs.h"
#include "widgets/HelpService.h"
#include "widgets/MessageBoxes.h"

namespace stowlark {
namespace {

using testing::AnswerNextBox;
using testing::OnNextDialog;
using testing::SeenBox;

// Stands in for the desktop opener. Each target handed to open is appended to opened in call order
// and reported as opened, so a test can check exactly what would have been launched, and how
// often, without starting anything.
struct RecordingOpener : DesktopOpener {
    std::vector<std::string> opened;
    bool open(const std::string& target) override {
        opened.push_back(target);
        return true;
    }
};

// Stands in for the help service by recording each requested file and context pair in call order.
// Tests compare the whole vector, so both extra and missing help calls fail.
struct RecordingHelp : HelpService {
    std::vector<std::pair<std::string, int>> shown;
    void showContext(const std::string& file, int context) override {
        shown.emplace_back(file, context);
    }
};

// Each test gets the recording opener and help service from this fixture. Tests that need boxes
// install their own message box service. Every replaced service is cleared again in TearDown.
class MenusTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The services receive pointers to this fixture's own members, so they are handed back in
        // TearDown before those members are destroyed.
        SetDesktopOpener(&opener);
        SetHelpService(&help);
    }
    void TearDown() override {
        // The message box service is cleared here even though SetUp never sets it. Several tests
        // install one that lives on their stack, and a failed ASSERT can leave a test before it
        // cleans up.
        SetMessageBoxService(nullptr);
        SetHelpService(nullptr);
        SetDesktopOpener(nullptr);
        MainWindowTest::TearDown();
    }

    // The window as a user finds it: started, shown and active.
    std::unique_ptr<TMainForm> Ready(std::vector<std::string> params = {}) {
        // Ready starts the window and runs its start-up step, then waits for it to become active.
        // Keyboard tests send keys to focused widgets, which needs an active window. EXPECT is
        // used because gtest's ASSERT only works in functions returning void.
        auto form = Start(std::move(params));
        FireStartUp(*form);
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return form;
    }
    // The action is looked up by object name on each call, so it also reaches items created after
    // the window was built.
    static void Trigger(const TMainForm& form, const char* action) {
        Find<QAction>(form, action)->trigger();
    }
    // Separators become "-" and other items their object names. A menu's layout, separators
    // included, can then be compared with one list, for example MainMenuStart, -,
    // MainMenuConfigProp and so on.
    static QStringList ItemNames(const QList<QAction*>& items) {
        QStringList names;
        for (const QAction* a : items) names << (a->isSeparator() ? "-" : a->objectName());
        return names;
    }
    // What a companion library's stand-in was called with, one line per call.
    static std::string CompanionCalls(const std::string& library) {
        // The library file is loaded again by its path, and its CompanionCalls entry returns the
        // calls it recorded. Without that entry the text is "<not loaded>", so a comparison fails
        // with a readable value instead of calling a null pointer.
        LibraryHandle handle = LoadLibraryFile(library);
        const auto calls =
            reinterpret_cast<const char* (*)()>(FindEntryPoint(handle, "CompanionCalls"));
        // The returned text is copied into a std::string before the handle is freed, so the result
        // no longer depends on the library staying loaded.
        std::string text = calls ? calls() : "<not loaded>";
        FreeLibraryFile(handle);
        return text;
    }
    // The started window's home-page item and button; its boxes go to the recorder.
    struct HomePageControls {
        std::unique_ptr<TMainForm> form;
        QAction* item;
        QPushButton* button;
    };
    // The recorder is installed before Start, so boxes raised during start-up are recorded too.
    // The form is moved into the result, and the item and button pointers stay valid only while
    // that form lives.
    HomePageControls StartForTheHomePage(testing::RecordedBoxes& boxes) {
        SetMessageBoxService(&boxes);
        auto form = Start();
        FireStartUp(*form);
        auto* item = Find<QAction>(*form, "MenuWWW");
        auto* button = Find<QPushButton>(*form, "HomepageBtn");
        return {std::move(form), item, button};
    }
    // A hint as the desktop shows it: a tooltip that looks like markup is shown as rich text.
    static QString ShownHint(const QString& hint) {
        // Plain hints are returned unchanged. A hint that Qt would take for rich text is parsed as
        // HTML and flattened, so tests compare what a user would read. For example, an escaped
        // "&lt;b&gt;" reads as "<b>".
        if (!Qt::mightBeRichText(hint)) return hint;
        QTextDocument document;
        document.setHtml(hint);
        return document.toPlainText();
    }
    static std::string Window(const TMainForm& form) {
        return std::to_string(reinterpret_cast<uintptr_t>(static_cast<const QWidget*>(&form)));
    }

    RecordingOpener opener;
    RecordingHelp help;
};

// Each table row gives an item's object name, text, shortcut and image index. Top menus carry -1
// and have no image.
TEST_F(MenusTest, MenusHoldEveryItemWithItsTextShortcutAndImage) {
    auto form = Start();
    const struct {
        const char* name;
        const char* text;
        const char* shortcut;
        int image;
    } items[] = {
        {"MainMenuStart", "Start/Stop", "F4", 5},
        {"MainMenuConfigProp", "Configuration setup...", "F6", 16},
        {"MainMenuProgramProp", "Program setup...", "F9", 10},
        {"MenuShowLog", "Global log file...", "F5", 11},
        {"MenuExit1", "Exit <ESC>", "F10", 4},
        {"MainMenuButtonsItem", "Buttons", "", 12},
        {"MainMenuButtonsBoth", "Text and icon", "", 19},
        {"MainMenuButtonsText", "Text only", "", 19},
        {"MainMenuButtonsGlyph", "Icon only", "", 19},
        {"MainMenuFont", "Font...", "Ctrl+Z", 13},
        {"MainMenuShowDescriptions", "Show descriptions instead of names", "Ctrl+D", 14},
        {"MainMenuShowPanels", "Show all panels", "Ctrl+P", 15},
        {"MainMenuHideProgram", "Hide the program", "F8", 17},
        {"MenuHelp1", "Contents", "Ctrl+F2", 7},
        {"MenuAbout1", "About", "F2", 6},
        {"MenuWWW", "Stowlark homepage", "", 18},
        {"OperationsMenu1Item", "&File", "", -1},
        {"ViewMenuItem", "&Interface options", "", -1},
        {"AuxMenuItem", "&Additional", "", -1},
        {"HelpMenu1Item", "&Help", "", -1},
    };
    for (const auto& item : items) {
        const QAction* a = Find<QAction>(*form, item.name);
        EXPECT_EQ(a->text(), item.text) << item.name;
        EXPECT_EQ(a->shortcut().toString(), item.shortcut) << item.name;
        // Two things are checked: the index the form reports for the item, and the icon itself. A
        // matching cacheKey means the icon comes from the same MainImage entry, not just one with
        // similar pixels.
        EXPECT_EQ(form->MainMenuGetImageIndex(a), item.image) << item.name;
        EXPECT_EQ(a->icon().cacheKey(), MainImage(item.image).cacheKey()) << item.name;
    }
    EXPECT_TRUE(Find<QAction>(*form, "MenuWWW")->font().bold());
    EXPECT_TRUE(Find<QAction>(*form, "MenuWWW")->font().underline());
    // On a fresh start, the text-and-icon mode is the checked button mode.
    EXPECT_TRUE(Find<QAction>(*form, "MainMenuButtonsBoth")->isChecked());

    // The order of the menu bar and of each menu is fixed, separators included.
    EXPECT_EQ(ItemNames(form->menuBar()->actions()),
              QStringList({"OperationsMenu1Item", "ViewMenuItem", "AuxMenuItem", "HelpMenu1Item"}));
    EXPECT_EQ(ItemNames(Find<QMenu>(*form, "OperationsMenu1")->actions()),
              QStringList({"MainMenuStart", "-", "MainMenuConfigProp", "MainMenuProgramProp",
                           "MenuShowLog", "-", "MenuExit1"}));
    EXPECT_EQ(ItemNames(Find<QMenu>(*form, "ViewMenu")->actions()),
              QStringList({"MainMenuButtonsItem", "MainMenuFont", "MainMenuShowDescriptions",
                           "MainMenuShowPanels", "MainMenuHideProgram"}));
    EXPECT_EQ(ItemNames(Find<QMenu>(*form, "HelpMenu1")->actions()),
              QStringList({"MenuHelp1", "MenuAbout1", "MenuWWW"}));

    // The pop-up menus, the toolbars' buttons and the texts of the window's parts.
    const std::pair<const char*, QStringList> popups[] = {
        {"GroupMenu", {"Execute", "Setup", "Refresh", "Execution results"}},
        {"ConfMenu", {"Execute", "Setup", "Refresh", "Execution results", "Clear archiving date"}},
        {"ResMenu", {"Configuration selection"}},
        {"TrayMenu", {"Show", "Hide", "Minimize"}},
    };
    // The pop-up menus are compared by visible text only, in order.
    for (const auto& [name, texts] : popups) {
        QStringList shown;
        for (const QAction* a : Find<QMenu>(*form, name)->actions()) shown << a->text();
        EXPECT_EQ(shown, texts) << name;
    }
    // Each toolbar's texts and image indexes run in parallel lists. An index of -1 skips the icon
    // check for separators and for the plugins button, whose glyph is checked separately below.
    const std::tuple<const char*, QStringList, std::vector<int>> toolbars[] = {
        {"Toolbar1",
         {"Start/Stop", "Options", "Program", "Global log", "Plugins", "-", "Exit"},
         {5, 16, 10, 11, -1, -1, 4}},
        {"Toolbar4", {"All panels", "Font", "Help", "About", "-", "Hide"}, {15, 13, 7, 6, -1, 17}},
    };
    for (const auto& [name, texts, images] : toolbars) {
        const QList<QAction*> buttons = Find<QToolBar>(*form, name)->actions();
        // ASSERT is used because the loop indexes texts and images by the button count. A
        // different count would read past the end of the lists.
        ASSERT_EQ(buttons.size(), texts.size()) << name;
        for (int i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i]->isSeparator() ? "-" : buttons[i]->text(), texts[i]) << name;
            if (images[i] >= 0) {
                EXPECT_EQ(buttons[i]->icon().cacheKey(), MainImage(images[i]).cacheKey())
                    << texts[i].toStdString();
            }
        }
        EXPECT_EQ(Find<QToolBar>(*form, name)->windowTitle(), "Stowlark");
    }
    EXPECT_EQ(Find<QAction>(*form, "PlugButton")->icon().cacheKey(), PluginGlyph().cacheKey());
    // The plugins toolbar cannot float, and Toolbar3 may not dock on the left.
    EXPECT_FALSE(Find<QToolBar>(*form, "Toolbar2")->isFloatable());
    EXPECT_FALSE(Find<QToolBar>(*form, "Toolbar3")->isAreaAllowed(Qt::LeftToolBarArea));

    // Header captions are compared exactly, including their leading blanks.
    const std::pair<const char*, const char*> captions[] = {
        {"PanelGrpHeader", "          Groups"},
        {"PanelConfHeader", "          Configurations"},
        {"Panel9", "  Log:"},
        {"PanelHiddenConfigsHeader", "  Finished"},
        {"PanelHiddenInfoHeader", "  Run results"},
    };
    for (const auto& [name, text] : captions) EXPECT_EQ(Find<QLabel>(*form, name)->text(), text);
    const std::pair<const char*, const char*> hints[] = {
        {"UpdateGroupBtn", "Refresh"},
        {"UpdateConfBtn", "Refresh"},
        {"ShowRunResultsBtn", "Switch to execution results"},
        {"HideRunResultsBtn", "Switch to configurations selection"},
    };
    for (const auto& [name, text] : hints)
        EXPECT_EQ(Find<QToolButton>(*form, name)->toolTip(), text);
    // The English strings module is the one in use, which every text compared above relies on.
    EXPECT_EQ(GetLanguageName(), "ENGLISH");
}

// A button added to the plugins toolbar after a mode is chosen must still take that mode's style
// and size.
TEST_F(MenusTest, ButtonModesSizeEveryButtonAlsoThoseAddedLater) {
    auto form = Start();
    QToolBar* plugins = Find<QToolBar>(*form, "Toolbar2");
    const auto expectEvery = [&](Qt::ToolButtonStyle style, QSize size) {
        int buttons = 0;
        for (const char* name : {"Toolbar1", "Toolbar2", "Toolbar3", "Toolbar4"})
            for (const QToolButton* b : Find<QToolBar>(*form, name)->findChildren<QToolButton*>())
                if (b->defaultAction()) {
                    ++buttons;
                    EXPECT_EQ(b->toolButtonStyle(), style) << b->objectName().toStdString();
                    EXPECT_EQ(b->size(), size) << b->objectName().toStdString();
                }
        // The minimum count keeps the check from passing when no buttons were found at all.
        EXPECT_GE(buttons, 12);
    };
    Trigger(*form, "MainMenuButtonsText");
    plugins->addAction(MainImage(ImgMenuItem), "A plug-in");
    expectEvery(Qt::ToolButtonTextOnly, QSize(85, 30));
    Trigger(*form, "MainMenuButtonsGlyph");
    expectEvery(Qt::ToolButtonIconOnly, QSize(30, 30));
    EXPECT_EQ(form->ButtonsMode(), 2);
    // Choosing the mode directly gives the same result as the menu, and it also checks the
    // matching menu item.
    form->SelectButtonsMode(0);
    expectEvery(Qt::ToolButtonTextUnderIcon, QSize(85, 45));
    EXPECT_TRUE(Find<QAction>(*form, "MainMenuButtonsBoth")->isChecked());
}

TEST_F(MenusTest, CaptionsTurnBlueUnderTheMouseOnTheMainToolbars) {
    auto form = Start();
    // A plug-in button is added so that its caption can be checked to keep its colour, unlike the
    // program's own buttons.
    QToolButton* plugin = qobject_cast<QToolButton*>(
        Find<QToolBar>(*form, "Toolbar2")
            ->widgetForAction(Find<QToolBar>(*form, "Toolbar2")->addAction("A plug-in")));
    const std::pair<QToolButton*, bool> buttons[] = {
        {Find<QToolButton>(*form, "StartBtn"), true},
        {Find<QToolButton>(*form, "HideBtn"), true},
        {plugin, false},
    };
    for (auto [button, turnsBlue] : buttons) {
        const QColor normal = button->palette().color(QPalette::ButtonText);
        ASSERT_NE(normal, QColor(Qt::blue));
        // Enter and leave events are sent straight to the button, so the check does not rely on a
        // real pointer. On leave, the original colour must come back exactly.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(button, &enter);
        EXPECT_EQ(button->palette().color(QPalette::ButtonText),
                  turnsBlue ? QColor(Qt::blue) : normal);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        EXPECT_EQ(button->palette().color(QPalette::ButtonText), normal);
    }
}

TEST_F(MenusTest, AdditionalMenuOpensTheFilesOfTheMenuFolder) {
    // With no Menu folder in the program directory, the Additional menu has no items.
    EXPECT_TRUE(Find<QMenu>(*Start(), "AuxMenu")->actions().isEmpty());  // no folder: no items

    const std::string menu = dir / "Menu";
    ForceDirectories(menu + "/Tools.d");
    // The names mix upper- and lower-case extensions, a dot file, an ampersand and a name with two
    // dots. The Tools.d subfolder and the folder link below are expected to be left out of the
    // menu.
    for (const char* name : {"b.txt", "A note.TXT", ".profile", "Tom & Jerry.sh", "two.dots.pdf"})
        Write(menu + "/" + name, "x");
    std::filesystem::create_directory_symlink(dir.path(), menu + "/Link to folder");
    auto form = Start();
    const QList<QAction*> items = Find<QMenu>(*form, "AuxMenu")->actions();
    QStringList captions;
    for (const QAction* a : items) {
        captions << a->text();
        EXPECT_EQ(a->icon().cacheKey(), MainImage(ImgMenuItem).cacheKey());
    }
    // Items are sorted and numbered &0 to &4 as shortcut keys. Only the last extension is dropped,
    // so ".profile" stays whole and "two.dots.pdf" becomes "two.dots". A single & is doubled so it
    // is shown rather than taken as a shortcut mark.
    EXPECT_EQ(captions,
              QStringList({"&0 .profile", "&1 A note", "&2 b", "&3 Tom && Jerry", "&4 two.dots"}));
    // The tooltip carries the full path with its original extension.
    EXPECT_EQ(items[1]->toolTip().toStdString(), menu + "/A note.TXT");

    // The caption shows a doubled &, but the opener gets the file's real path with a single one.
    items[3]->trigger();
    EXPECT_EQ(opener.opened, std::vector<std::string>{menu + "/Tom & Jerry.sh"});
    // A file deleted since the menu was built: nothing happens.
    DeleteFile(menu + "/b.txt");
    // The item still exists after its file is deleted, but triggering it calls the opener no
    // further.
    items[2]->trigger();
    EXPECT_EQ(opener.opened.size(), 1u);
}

TEST_F(MenusTest, CommandsCallTheCompanionLibraries) {
    std::filesystem::copy_file(COMPANION_LIBRARY, dir / "Marrowby.so");
    std::filesystem::copy_file(COMPANION_LIBRARY, dir / "Tessil.so");
    auto form = Start();
    FireStartUp(*form);
    const std::string window = Window(*form);
    Trigger(*form, "MainMenuConfigProp");
    Select(List(*form, "GrpList"), "Daily");
    Trigger(*form, "ConfPropBtn");
    Select(List(*form, "CfgList"), "Two.CFG");
    Trigger(*form, "ConfMenuOpt");
    // The setup command runs four ways: menu, button, pop-up menu and double-click. Each gives one
    // ShowConfForm line naming the group and configuration selected at that moment. The
    // double-click's line still names Daily and Two.CFG.
    emit List(*form, "GrpList")->doubleClicked(List(*form, "GrpList")->model()->index(1, 0));
    EXPECT_EQ(CompanionCalls(dir / "Marrowby.so"),
              "ShowConfForm " + window + " \"\" \"\" 0 0\n" +           //
                  "ShowConfForm " + window + " \"Daily\" \"\" 0 0\n" +  //
                  "ShowConfForm " + window + " \"Daily\" \"Two.CFG\" 0 0\n" + "ShowConfForm " +
                  window + " \"Daily\" \"Two.CFG\" 0 0\n");

    // Program setup goes to Tessil.so once. The log is opened three ways, by menu, button and
    // double-click on the first log line, and each opening adds one _ViewLog line.
    Trigger(*form, "ProgramPropBtn");
    Trigger(*form, "MenuShowLog");
    Trigger(*form, "GlobalLogBtn");
    auto* log = Find<QListWidget>(*form, "LogList");
    ASSERT_GT(log->count(), 0);
    emit log->doubleClicked(log->model()->index(0, 0));
    EXPECT_EQ(CompanionCalls(dir / "Tessil.so"),
              "ShowAppConfForm " + window + " 0 0\n" + "_ViewLog " + window + " 0 0\n" +
                  "_ViewLog " + window + " 0 0\n" + "_ViewLog " + window + " 0 0\n");
    // The tray icon is left enabled after the library calls.
    EXPECT_TRUE(Find<TTrayIcon>(*form, "TrayIcon")->enabled());
}

TEST_F(MenusTest, LibrariesThatCannotServeAreReported) {
    // Tessil.so is a library that does not belong to the program, and Marrowby.so is missing. The
    // two commands therefore fail in different ways.
    std::filesystem::copy_file(FOREIGN_LIBRARY, dir / "Tessil.so");
    auto form = Start();
    FireStartUp(*form);
    // Real message boxes parented to the form are used here. AnswerNextBox records each box's
    // text, icon, title and parent, then closes it.
    QtMessageBoxService boxes(form.get());
    SetMessageBoxService(&boxes);
    SeenBox seen;
    AnswerNextBox(seen, QMessageBox::Ok);
    Trigger(*form, "MainMenuConfigProp");
    EXPECT_EQ(seen.text, "Error loading library \"Marrowby.so\"");
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(seen.title, "Stowlark");

    AnswerNextBox(seen, QMessageBox::Ok);
    Trigger(*form, "MainMenuProgramProp");
    EXPECT_EQ(seen.text, "Library \"Tessil.so\" is damaged or doesn't belong to \"STOWLARK\"");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.title, "Stowlark");
    EXPECT_EQ(seen.parent, form.get());

    // The options are read again at each use.
    WriteIni("Parameters", "AppConfigDLL", "Viewer.so");
    AnswerNextBox(seen, QMessageBox::Ok);
    Trigger(*form, "MenuShowLog");
    EXPECT_EQ(seen.text, "Error loading library \"Viewer.so\"");
    EXPECT_TRUE(Find<TTrayIcon>(*form, "TrayIcon")->enabled());
}

TEST_F(MenusTest, FontGoesToEveryListAndStaysWithTheWindow) {
    {
        auto form = Start();
        FireStartUp(*form);
        // OnNextDialog answers the font dialog when it opens. The dialog's object name must be
        // FontDlg.
        OnNextDialog<QFontDialog>([](QFontDialog* dialog) {
            EXPECT_EQ(dialog->objectName(), "FontDlg");
            dialog->setCurrentFont(QFont("DejaVu Sans", 13));
            dialog->accept();
        });
        // A font accepted in the dialog reaches all five lists, not only the one that has focus.
        Trigger(*form, "FontBtn");
        for (const char* name :
             {"LogList", "HiddenConfigsList", "HiddenInfoList", "GrpList", "CfgList"}) {
            EXPECT_EQ(Find<QWidget>(*form, name)->font().family(), "DejaVu Sans") << name;
            EXPECT_EQ(Find<QWidget>(*form, name)->font().pointSize(), 13) << name;
        }
        // Cancelled: nothing changes.
        OnNextDialog<QFontDialog>([](QFontDialog* dialog) {
            dialog->setCurrentFont(QFont("DejaVu Serif", 9));
            dialog->reject();
        });
        Trigger(*form, "MainMenuFont");
        EXPECT_EQ(Find<QWidget>(*form, "CfgList")->font().pointSize(), 13);
        form->close();
    }
    EXPECT_EQ(Find<QWidget>(*Start(), "GrpList")->font().pointSize(), 13);
}

// The lists ask for "Courier New", which few desktops have: the dialog opens on the font they
// really show, so that OK without a change leaves them as they are.
TEST_F(MenusTest, TheFontDialogOpensOnTheFontTheListsShow) {
    auto form = Start();
    FireStartUp(*form);
    const char* lists[] = {"LogList", "HiddenConfigsList", "HiddenInfoList", "GrpList", "CfgList"};
    // QFontInfo resolves the font the list really draws with, which may differ from the one it
    // asked for. That font must be fixed-pitch.
    const QFontInfo shown(Find<QWidget>(*form, "CfgList")->font());
    ASSERT_TRUE(shown.fixedPitch());
    // The requested font description is kept so it can be compared after OK without a change.
    const std::string stored = Find<QWidget>(*form, "CfgList")->font().toString().toStdString();
    OnNextDialog<QFontDialog>([&](QFontDialog* dialog) {
        EXPECT_EQ(dialog->currentFont().family().toStdString(), shown.family().toStdString());
        // The dialog opens on the family actually shown, at point size 8.
        EXPECT_EQ(dialog->currentFont().pointSize(), 8);
        dialog->accept();
    });
    Trigger(*form, "MainMenuFont");
    // Accepting without a change leaves each list's stored font description as it was, and still
    // fixed-pitch.
    for (const char* name : lists) {
        const QFont font = Find<QWidget>(*form, name)->font();
        EXPECT_EQ(font.toString().toStdString(), stored) << name;
        EXPECT_TRUE(QFontInfo(font).fixedPitch()) << name;
    }
    // A change made in the dialog still reaches every list.
    OnNextDialog<QFontDialog>([&](QFontDialog* dialog) {
        QFont larger = dialog->currentFont();
        larger.setPointSize(11);
        dialog->setCurrentFont(larger);
        dialog->accept();
    });
    Trigger(*form, "FontBtn");
    for (const char* name : lists) {
        const QFontInfo font(Find<QWidget>(*form, name)->font());
        EXPECT_EQ(font.family().toStdString(), shown.family().toStdString()) << name;
        EXPECT_EQ(font.pointSize(), 11) << name;
    }
}

TEST_F(MenusTest, DescriptionsAreWrittenAtOnceAndASecondClickRestoresThem) {
    // The key starts at "0", so the first click turns descriptions on.
    WriteIni("Parameters", "ShowDescriptions", "0");
    auto form = Start();
    FireStartUp(*form);
    QAction* item = Find<QAction>(*form, "MainMenuShowDescriptions");
    item->trigger();
    // The key is written to the settings file at the click. The group list then shows Daily's
    // description, "Every day", in place of its folder name. weekly has no description and keeps
    // its name.
    EXPECT_EQ(IniFile(IniFileName).readString("Parameters", "ShowDescriptions", ""), "1");
    EXPECT_EQ(Captions(List(*form, "GrpList")), QStringList({"Every day", "weekly"}));
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_EQ(IniFile(IniFileName).readString("Parameters", "ShowDescriptions", ""), "0");
    EXPECT_EQ(Captions(List(*form, "GrpList")), QStringList({"Daily", "weekly"}));
    EXPECT_FALSE(item->isChecked());
}

// A choice that cannot reach the settings (a folder, or a file the user made read-only) is not
// dropped without a word.
TEST_F(MenusTest, DescriptionsThatCannotBeWrittenSaySo) {
    // The settings file is replaced by a folder of the same name, so writing must fail.
    testing::RecordedBoxes boxes(true);
    SetMessageBoxService(&boxes);
    auto form = Start();
    FireStartUp(*form);
    DeleteFile(IniFileName);
    ASSERT_TRUE(ForceDirectories(IniFileName));
    QAction* item = Find<QAction>(*form, "MainMenuShowDescriptions");
    item->trigger();
    // Exactly one box names the settings file. The item stays unchecked and the group list keeps
    // its names, so nothing is shown that was not saved.
    EXPECT_EQ(boxes.shown,
              StringList{"The settings could not be written to \"" + IniFileName + "\""});
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(Captions(List(*form, "GrpList")), QStringList({"Daily", "weekly"}));
}

TEST_F(MenusTest, ShowAllPanelsShowsTheToolbarsAndThePluginsOnesOnlyWithButtons) {
    // Toolbar1 is hidden first, so the command has to show it again.
    auto form = Ready();
    Find<QToolBar>(*form, "Toolbar1")->hide();
    Trigger(*form, "AllPanelsBtn");
    for (const char* name : {"Toolbar1", "Toolbar3", "Toolbar4"})
        EXPECT_TRUE(Find<QToolBar>(*form, name)->isVisible()) << name;
    // The plugins toolbar stays hidden while it has no buttons.
    EXPECT_FALSE(Find<QToolBar>(*form, "Toolbar2")->isVisible());
    // Without a notification area there is no Hide button, nor the separator before it.
    const QAction* separator = Find<QToolBar>(*form, "Toolbar4")->actions()[4];
    ASSERT_TRUE(separator->isSeparator());
    EXPECT_EQ(separator->isVisible(), Find<TTrayIcon>(*form, "TrayIcon")->available());
    // Once the plugins toolbar has a button, the same command shows it.
    Find<QToolBar>(*form, "Toolbar2")->addAction("A plug-in");
    Trigger(*form, "MainMenuShowPanels");
    EXPECT_TRUE(Find<QToolBar>(*form, "Toolbar2")->isVisible());
}

TEST_F(MenusTest, ClearArchivingDateResetsTheSelectedConfiguration) {
    const std::string file = groups() + "/Daily/one.cfg";
    IniFile ini(file);
    // The configuration starts with a Last value that the command must replace.
    ini.writeString("Parameters", "Last", "05.05.2020");
    ASSERT_TRUE(ini.flush());
    auto form = Start();
    FireStartUp(*form);
    // With no configuration selected, the file keeps its value.
    Trigger(*form, "ConfMenuDate");  // nothing selected: nothing happens
    EXPECT_EQ(IniFile(file).readString("Parameters", "Last", ""), "05.05.2020");
    Select(List(*form, "GrpList"), "Daily");
    Select(List(*form, "CfgList"), "one.cfg");
    Trigger(*form, "ConfMenuDate");
    // The command writes a fixed value to Last and leaves the selection on the first row.
    EXPECT_EQ(IniFile(file).readString("Parameters", "Last", ""), "01.01.1980");
    EXPECT_EQ(List(*form, "CfgList")->selectedRow(), 0);
    // A file gone meanwhile is not made again.
    DeleteFile(file);
    // When the file is already gone, the command does not write it again, and the configuration
    // list is refreshed to the files that remain.
    Trigger(*form, "ConfMenuDate");
    EXPECT_FALSE(FileExists(file));
    EXPECT_EQ(Captions(List(*form, "CfgList")), QStringList({"Two.CFG"}));
}

TEST_F(MenusTest, HelpAndAbout) {
    auto form = Start();
    FireStartUp(*form);
    // The help file is looked for in the program directory.
    const std::string helpFile = dir / "slwhlp.hlp";
    Trigger(*form, "MenuHelp1");
    Trigger(*form, "HelpBtn");
    // The menu item and the button ask for the same context. The application-level help event asks
    // for a different one.
    form->AppEventsHelp();
    EXPECT_EQ(help.shown, (std::vector<std::pair<std::string, int>>{
                              {helpFile, 10}, {helpFile, 10}, {helpFile, 35}}));

    // The About box's title carries the program version, its text is the program name, and it must
    // show an image.
    OnNextDialog<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), "Stowlark - version 1.6");
        EXPECT_EQ(box->text(), "Stowlark");
        EXPECT_FALSE(box->iconPixmap().isNull());
        box->accept();
    });
    Trigger(*form, "AboutBtn");
}

// No address is built in: the item and the button stay in their places, disabled with a hint,
// until the key names one. Only a web address is opened; anything else is refused in a box
// that names the key.
TEST_F(MenusTest, TheHomePageOpensOnlyAWebAddressThatTheUserSet) {
    testing::RecordedBoxes boxes(true);
    // The home-page item lives in the Help menu. The button sits in the menu bar's top-right
    // corner, is 80 pixels wide and is labelled Homepage.
    auto [form, item, button] = StartForTheHomePage(boxes);
    EXPECT_EQ(button->text(), "Homepage");
    EXPECT_EQ(button->width(), 80);
    EXPECT_EQ(form->menuBar()->cornerWidget(Qt::TopRightCorner), button);
    EXPECT_TRUE(Find<QMenu>(*form, "HelpMenu1")->actions().contains(item));
    // Each address is written, the options are reloaded and the records are cleared. Then both the
    // item and the button are fired. An accepted address is therefore opened twice, and a refused
    // one shows two identical boxes.
    const auto homePage = [&](const std::string& address) {
        WriteIni("Parameters", "HomePage", address);
        LoadAppOptions();
        opener.opened.clear();
        boxes.shown.clear();
        item->trigger();
        button->click();
    };
    const QString unset = "No home page is set (key HomePage in Stowlark.ini)";
    // An empty key disables both controls and gives both the same hint naming the key.
    homePage("");
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(item->toolTip(), unset);
    EXPECT_EQ(button->toolTip(), unset);
    EXPECT_TRUE(opener.opened.empty());

    // Only http and https addresses with a host name are opened. Scheme and host are lowercased in
    // what is opened, while the path keeps its case. File URLs, script schemes, bare paths,
    // command lines, https with no host and ftp are refused.
    const struct {
        std::string address, opened;
    } cases[] = {
        {"https://example.org/backup", "https://example.org/backup"},
        {"HTTP://Example.ORG/Docs", "http://example.org/Docs"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"/usr/bin/xterm", ""},
        {"xterm -e sh", ""},
        {"https:///etc/passwd", ""},
        {"ftp://example.org/", ""},
    };
    for (const auto& c : cases) {
        homePage(c.address);
        EXPECT_TRUE(item->isEnabled()) << c.address;
        EXPECT_TRUE(button->isEnabled()) << c.address;
        // The hint shows the address exactly as written, refused ones included.
        EXPECT_EQ(ShownHint(button->toolTip()).toStdString(), c.address);
        if (!c.opened.empty()) {
            EXPECT_EQ(opener.opened, std::vector<std::string>(2, c.opened)) << c.address;
            EXPECT_TRUE(boxes.shown.empty()) << c.address;
        } else {
            EXPECT_TRUE(opener.opened.empty()) << c.address;
            const std::string refused = "The home page \"" + c.address +
                                        "\" was not opened: only valid http and https "
                                        "addresses with a host name are opened (key HomePage "
                                        "in Stowlark.ini).";
            EXPECT_EQ(boxes.shown, StringList(2, refused)) << c.address;
        }
    }
    // Clearing the key afterwards disables both controls again.
    homePage("");
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(button->isEnabled());
}

// A click opens what the key says at that moment, not what it said when the options were
// loaded: an address removed or changed meanwhile is not opened. Blanks are no address.
TEST_F(MenusTest, TheHomePageIsTheKeyAsItStandsAtTheClick) {
    testing::RecordedBoxes boxes(true);
    // The key is loaded with one address, then changed before the click. The click opens the
    // changed address.
    auto [form, item, button] = StartForTheHomePage(boxes);
    WriteIni("Parameters", "HomePage", "https://example.org/");
    LoadAppOptions();
    WriteIni("Parameters", "HomePage", "https://example.net/");
    button->click();
    // The next value is a non-web address: it is refused with one box.
    WriteIni("Parameters", "HomePage", "file:///etc/passwd");
    item->trigger();
    // An empty key at the click opens nothing and shows no box. That click also disables the item
    // and the button.
    WriteIni("Parameters", "HomePage", "");
    item->trigger();
    EXPECT_EQ(opener.opened, std::vector<std::string>{"https://example.net/"});
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(button->isEnabled());

    // A key of only blanks counts as unset after a reload.
    WriteIni("Parameters", "HomePage", "   ");  // stored as "   " in quotes
    LoadAppOptions();
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(button->isEnabled());
}

// The hint shows the address as it is written, never as markup, and however long it is, in
// lines that fit the screen, as the box that refuses one does.
TEST_F(MenusTest, TheHomePageIsShownAsWrittenAndInSight) {
    testing::RecordedBoxes boxes(true);
    const auto controls = StartForTheHomePage(boxes);
    QPushButton* button = controls.button;
    // The available width of the primary screen is the limit that every unbroken piece of text
    // must stay under.
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    // Whether no piece that cannot break runs off the screen: a hint's lines, or a box's words
    // (the box breaks its lines at blanks).
    const auto inSight = [&](const QString& text, const QFont& font, const char* breaks) {
        // The text is split on the given pattern, and any piece at least as wide as the screen
        // fails the check.
        for (const QString& piece : text.split(QRegularExpression(breaks)))
            if (QFontMetrics(font).horizontalAdvance(piece) >= screenWidth) return false;
        return true;
    };
    // The three addresses are markup that must not be rendered, a very long web address and a very
    // long refused file URL.
    const std::string markup = "<b>https://example.org/</b> &amp; <img src=x>";
    const std::string longAddress = "https://example.org/" + std::string(3000, 'w') + "/end";
    for (const std::string& address : {markup, longAddress, "file:///" + std::string(3000, 'w')}) {
        WriteIni("Parameters", "HomePage", address);
        LoadAppOptions();
        const QString hint = ShownHint(button->toolTip());
        EXPECT_TRUE(inSight(hint, QToolTip::font(), "\n")) << address.substr(0, 30);
        // Broken into lines, it still begins and ends as the address does.
        const QString unbroken = QString(hint).remove('\n');
        // Short addresses must come back exactly once the line breaks are removed. Long ones are
        // checked only by their first and last 30 characters.
        if (address.size() < 64) {
            EXPECT_EQ(unbroken.toStdString(), address);
        }
        EXPECT_TRUE(unbroken.startsWith(QString::fromStdString(address.substr(0, 30))));
        EXPECT_TRUE(unbroken.endsWith(QString::fromStdString(address.substr(address.size() - 30))));
    }
    boxes.shown.clear();
    // The last address written is the long file URL, so the click raises one refusal box. Its
    // words must fit the screen and it must name the key.
    button->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(inSight(QString::fromStdString(boxes.shown[0]), QApplication::font(), "\\s"));
    EXPECT_NE(boxes.shown[0].find("(key HomePage in Stowlark.ini)"), std::string::npos);
}

TEST_F(MenusTest, KeysReachTheirCommands) {
    auto form = Ready();
    TListView* groupsList = List(*form, "GrpList");
    Select(groupsList, "Daily");
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers = {}) {
        // The desktop gives the window its keys back when a box closes; the offscreen
        // platform has to be told.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(groupsList, Qt::Key(key), modifiers);
    };
    // F4 starts a run of the selected group. The run is recorded by the fixture in runs.
    press(Qt::Key_F4);
    ASSERT_EQ(runs.size(), 1u);
    form->HideRunResults();
    // Start is off for a moment after a run.
    QAction* start = Find<QAction>(*form, "StartBtn");
    // Start is re-enabled shortly after a run. The wait is up to ten seconds before Return is
    // tried.
    EXPECT_TRUE(QTest::qWaitFor([&] { return start->isEnabled(); }, 10000));
    press(Qt::Key_Return);  // Start is the window's default button
    EXPECT_EQ(runs.size(), 2u);
    form->HideRunResults();

    // F1 and Ctrl+F2 ask for different help contexts, F1 first.
    press(Qt::Key_F1);
    press(Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(help.shown.size(), 2u);
    EXPECT_EQ(help.shown[0].second, 35);
    EXPECT_EQ(help.shown[1].second, 10);

    QtMessageBoxService boxes(form.get());
    SetMessageBoxService(&boxes);
    // F6, F9 and F5 reach the two setup commands and the log. With no companion libraries present,
    // each one raises a load error box.
    for (int key : {Qt::Key_F6, Qt::Key_F9, Qt::Key_F5}) {
        SeenBox seen;
        AnswerNextBox(seen, QMessageBox::Ok);
        press(key);
        EXPECT_NE(seen.text.indexOf("Error loading library"), -1) << key;
    }
    SeenBox about;
    AnswerNextBox(about, QMessageBox::Ok);
    press(Qt::Key_F2);
    EXPECT_EQ(about.title, "Stowlark - version 1.6");
    OnNextDialog<QFontDialog>([](QFontDialog* dialog) { dialog->reject(); });
    // Ctrl+Z opens the font dialog, which is rejected.
    press(Qt::Key_Z, Qt::ControlModifier);
    // Ctrl+D turns descriptions on in the loaded options, and Ctrl+P shows the panels.
    press(Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(AppOpt.ShowDescriptions);
    press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(Find<QToolBar>(*form, "Toolbar4")->isVisible());
    // Without a notification area nothing could bring a hidden window back.
    press(Qt::Key_F8);
    // F8 hides the window only when a tray icon can bring it back.
    EXPECT_EQ(form->isVisible(), !Find<TTrayIcon>(*form, "TrayIcon")->available());
    form->TrayShowItemClick();
    // F10 exits, which the fixture counts in closes.
    press(Qt::Key_F10);
    EXPECT_EQ(closes, 1);
}

TEST_F(MenusTest, TabGoesFromPaneToPaneAndArrowsWithinAList) {
    auto form = Ready();
    TListView* groupsList = List(*form, "GrpList");
    QWidget* configs = List(*form, "CfgList");
    QWidget* log = Find<QListWidget>(*form, "LogList");
    groupsList->setFocus();
    groupsList->selectItem(0);
    // Tab is sent to whichever widget has focus, and the helper returns the widget that has focus
    // afterwards.
    const auto tab = [](Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        return QApplication::focusWidget();
    };
    // Tab cycles through groups, configurations and log and back to groups. Shift+Tab goes the
    // other way.
    EXPECT_EQ(tab(), configs);
    EXPECT_EQ(tab(), log);
    EXPECT_EQ(tab(), groupsList);
    EXPECT_EQ(tab(Qt::ShiftModifier), log);
    EXPECT_EQ(tab(Qt::ShiftModifier), configs);
    EXPECT_EQ(tab(Qt::ShiftModifier), groupsList);
    // Tabbing keeps the group selection. Down moves it to the next row and makes that group
    // current.
    EXPECT_EQ(groupsList->selectedRow(), 0);
    QTest::keyClick(groupsList, Qt::Key_Down);
    EXPECT_EQ(groupsList->selectedRow(), 1);
    EXPECT_EQ(CurrentGroup.FolderName, "weekly");

    // The run results take the place of the two lists.
    form->ShowRunResults();
    QWidget* results = List(*form, "HiddenConfigsList");
    results->setFocus();
    EXPECT_EQ(tab(), Find<QPlainTextEdit>(*form, "HiddenInfoList"));
    EXPECT_EQ(tab(), log);
    EXPECT_EQ(tab(), results);
}

TEST_F(MenusTest, LongLinesAndCaptionsAreNeverCutShort) {
    // The configuration has a 220-character comment, and descriptions are on, so the list shows
    // that comment.
    MakeConfig("Daily", "long.cfg", true, std::string(220, 'W'));
    WriteIni("Parameters", "ShowDescriptions", "1");
    auto form = Ready();
    auto* log = Find<QListWidget>(*form, "LogList");
    const QString wide(400, 'W');
    form->ClearLog();
    form->AddLogLine(wide.toStdString());
    form->AddLogLine("short");
    form->ScrollLogToEnd(false);
    // The width is measured in the log's own font. The line's rectangle must be at least that
    // wide, and the scroll range plus the viewport must reach its end.
    const int needed = log->fontMetrics().horizontalAdvance(wide);
    EXPECT_EQ(log->textElideMode(), Qt::ElideNone);
    EXPECT_GE(log->visualItemRect(log->item(0)).width(), needed);
    EXPECT_GE(log->horizontalScrollBar()->maximum() + log->viewport()->width(), needed);
    // Emptied, the log is as wide as what it holds again.
    form->ClearLog();
    form->AddLogLine("short");
    QApplication::processEvents();
    // After the log is cleared, only a short line remains, so the horizontal scroll range drops to
    // zero.
    EXPECT_EQ(log->horizontalScrollBar()->maximum(), 0);
    // Lines added by a run are measured in batches, by adding up their characters where
    // that gives their drawn width, else by laying them out: none is cut short.
    QFont drawn = log->font();
    drawn.setKerning(false);
    // The lines cover a long path, accented Latin, CJK, right-to-left text and combining marks.
    // Three short lines come before each one, so it is always row 3.
    const QString lines[] = {
        "PROCESSING: </srv/AVATAR/Typography/WAVE/" + QString(150, 'W') + ">",
        QString::fromUtf8("Ärger über ßéè ").repeated(20),
        QString::fromUtf8("日本語").repeated(40),
        QString::fromUtf8("سلام ").repeated(40),
        QString::fromUtf8("e\u0301a\u0308").repeated(60),
    };
    for (const QString& line : lines) {
        form->ClearLog();
        for (int i = 0; i < 3; ++i) form->AddLogLine("short");
        form->AddLogLine(line.toStdString());
        form->AddLogLine("short");
        form->ScrollLogToEnd(false);
        const int width = QFontMetrics(drawn).horizontalAdvance(line);
        EXPECT_GE(log->visualItemRect(log->item(3)).width(), width) << line.toStdString();
    }

    // Descriptions are on, so the group is selected by its description.
    Select(List(*form, "GrpList"), "Every day");
    TListView* configs = List(*form, "CfgList");
    const int comment = configs->fontMetrics().horizontalAdvance(QString(220, 'W'));
    EXPECT_EQ(configs->textElideMode(), Qt::ElideNone);
    // The configuration column must hold the whole comment plus the icon beside it.
    EXPECT_GE(configs->columnWidth(0), comment + configs->iconSize().width());
    // A run result with a 260-character name widens the results list's column to fit that name.
    form->AddRunResult(std::string(260, 'W'), 0, {"line"});
    TListView* results = List(*form, "HiddenConfigsList");
    EXPECT_GE(results->columnWidth(0), results->fontMetrics().horizontalAdvance(QString(260, 'W')));
    // What is wider than its pane scrolls sideways into view.
    for (TListView* list : {configs, results}) {
        // Events are processed first so the scroll bar reflects the new column widths.
        QApplication::processEvents();
        EXPECT_GE(list->horizontalScrollBar()->maximum() + list->viewport()->width(),
                  list->columnWidth(0))
            << list->objectName().toStdString();
    }
}

// However narrow the user makes a pane, its header's caption never runs under the button at
// the header's right edge.
TEST_F(MenusTest, HeaderCaptionsAreNeverCoveredByTheirButtons) {
    auto form = Ready();
    // The splitter's sizes are given for its left, middle and right panes. Only the middle one,
    // holding the configurations or the run info, changes, down to one pixel.
    auto* splitter = Find<QSplitter>(*form, "SplitCtrl");
    const std::pair<const char*, const char*> headers[] = {
        {"PanelConfHeader", "ShowRunResultsBtn"}, {"PanelHiddenInfoHeader", "HideRunResultsBtn"}};
    for (const bool results : {false, true}) {
        if (results) form->ShowRunResults();
        for (const int width : {1, 60, 130, 400}) {
            splitter->setSizes({100, width, 2000});
            QApplication::processEvents();
            // The bool indexes the pair: false picks the configurations header and true picks the
            // run-info header.
            const auto& [name, buttonName] = headers[results];
            const auto* header = Find<QLabel>(*form, name);
            const auto* button = Find<QToolButton>(*form, buttonName);
            // The caption ends where its text's advance ends inside the label's contents. That
            // point must lie left of the button, and the button must stay inside the header.
            const int captionEnd = header->contentsRect().left() +
                                   header->fontMetrics().horizontalAdvance(header->text());
            EXPECT_LT(captionEnd, button->x()) << name << " at " << width;
            EXPECT_TRUE(header->rect().contains(button->geometry())) << name << " at " << width;
        }
    }
}

TEST_F(MenusTest, AFloatingToolbarComesBackFloatingWhereItWas) {
    const QPoint place(150, 100);
    {
        auto form = Ready();
        auto* bar = Find<QToolBar>(*form, "Toolbar1");
        // Dragged out of its dock.
        bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        bar->move(place);
        bar->show();
        QApplication::processEvents();
        form->close();
        // The desktop may take a closed window's toolbars along before the program ends.
        bar->hide();
    }
    const IniFile ini(IniFileName);
    // The toolbar's section records "+" for DockedTo, along with its visibility.
    EXPECT_EQ(ini.readString("MainWindowToolbar1", "DockedTo", ""), "+");
    EXPECT_EQ(ini.readString("MainWindowToolbar1", "Visible", ""), "1");

    auto form = Start();
    QApplication::processEvents();
    auto* bar = Find<QToolBar>(*form, "Toolbar1");
    EXPECT_TRUE(bar->isFloating());
    EXPECT_TRUE(bar->isVisible());
    // On restart the bar is floating, visible and at the same screen position.
    EXPECT_EQ(bar->pos(), place);
    // Started hidden behind a tray icon, the toolbar waits for the window.
    TTrayIcon::assumeNotificationArea = true;
    form = Start({"-B"});
    bar = Find<QToolBar>(*form, "Toolbar1");
    EXPECT_FALSE(bar->isVisible());
    form->TrayShowItemClick();
    // The flag is reset before the checks below, so the next test starts without an assumed
    // notification area.
    TTrayIcon::assumeNotificationArea = false;
    EXPECT_TRUE(bar->isFloating());
    EXPECT_TRUE(bar->isVisible());
}

}  // namespace
}  // namespace stowlark
