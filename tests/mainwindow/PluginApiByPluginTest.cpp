// The plug-in API as plug-ins reach it: the test plug-in, loaded from the program's Plugins
// folder, calls the functions of its call record as its control file says, and records the
// calls it receives.
#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include "engine/ConfigRun.h"
#include "mainwindow/DLLTools.h"
#include "mainwindow/PluginHandles.h"
#include "stowlark/stowlark_plugin.h"
#include "tests/mainwindow/PluginFixture.h"
#include "zip/ZipWriter.h"

namespace stowlark {
namespace {

// Fixture for the plug-in tests: its helpers read back the file in which the test plug-in records
// each call it receives, one call per line.
class PluginApiByPluginTest : public testing::PluginTest {
protected:
    // The recorded calls, one line each, with the plug-in's name first.
    QStringList Calls() const {
        // The whole log is read again on each call, so the result holds every call recorded so
        // far; SkipEmptyParts drops the empty piece after the final newline.
        return QString::fromStdString(testing::ReadAll(log())).split('\n', Qt::SkipEmptyParts);
    }
    QStringList CallsOf(int command) const {
        // The spaces around " cmd=N " keep command 1 from also matching a longer number such as
        // cmd=12.
        return Calls().filter(QString(" cmd=%1 ").arg(command));
    }
    static QToolButton* ButtonOf(QToolBar* bar, QAction* action) {
        // widgetForAction gives the tool button the bar made for the action; the result is null
        // when the action is not on that bar or its widget is not a QToolButton.
        return qobject_cast<QToolButton*>(bar->widgetForAction(action));
    }
};

// Startup (command 1) makes the plug-in add a right-toolbar button through SetBtnState and a
// plug-ins menu item through InsertMenuItem; a click on either then comes back to it as command 2
// or 3.
TEST_F(PluginApiByPluginTest, APluginsButtonAndMenuItemSendTheirClicksWithTheSelection) {
    // The DLL_NAME in each hint names this very library, which is how the window routes a click
    // back to this plug-in.
    const std::string library = dir / "Plugins/mirror.so";
    // Control lines read "on <command> call <function> <arguments>"; the doubled backslashes put a
    // backslash-r-backslash-n pair into the file as text, so each control line stays a single
    // line.
    AddPlugin("mirror.so",
              "flags Autoexec\n"
              "on 1 call SetBtnState 2 BUTTON_CAPTION=Mirror\\r\\nDLL_NAME=" +
                  library + "\n" +
                  "on 1 call InsertMenuItem MENU_CAPTION=Mirror now\\r\\nDLL_NAME=" + library +
                  "\n");
    auto form = Start();
    // Firing startup sends command 1 to the Autoexec plug-in, which runs both of its "on 1" lines.
    FireStartUp(*form);

    auto* right = Find<QToolBar>(*form, "Toolbar1");
    QAction* button = ByCaption(*form, "Mirror");
    ASSERT_NE(button, nullptr);
    // The right toolbar then holds 8 actions, the new button at index 6 and Exit at index 7.
    ASSERT_EQ(right->actions().size(), 8);
    EXPECT_EQ(right->actions()[6], button);  // in front of Exit
    QAction* item = ByCaption(*form, "Mirror now");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Find<QMenu>(*form, "PlugMenu")->actions().value(0), item);
    // The plug-in records the handle InsertMenuItem returned; exactly one such record shows the
    // insert succeeded once.
    EXPECT_EQ(CallsOf(1).filter("called=InsertMenuItem result=handle").size(), 1);

    // Selecting group Daily and configuration one.cfg makes both clicks carry SEL_GRP and SEL_CFG
    // with absolute paths under groups().
    form->RefreshListsSelect(false, "Daily", "one.cfg");
    ButtonOf(right, button)->click();
    item->trigger();
    const std::string selection =
        "SEL_GRP=" + groups() + "/Daily\\r\\nSEL_CFG=" + groups() + "/Daily/one.cfg\\r\\n";
    // Command 2 comes from the button's click and command 3 from the menu item's trigger, so each
    // list must hold exactly one call.
    const QStringList buttonCalls = CallsOf(2), menuCalls = CallsOf(3);
    ASSERT_EQ(buttonCalls.size(), 1);
    EXPECT_TRUE(buttonCalls[0].startsWith("mirror cmd=2 "));
    EXPECT_TRUE(buttonCalls[0].endsWith(
        QString::fromStdString(" text=" + selection + "BUTTON_CAPTION=Mirror\\r\\n")))
        << buttonCalls[0].toStdString();
    // A button click passes the handle of the toolbar that holds it, while a menu click passes the
    // handle of the item itself.
    EXPECT_TRUE(buttonCalls[0].contains(QString(" value=%1 ").arg(PluginHandleOf(right))));
    ASSERT_EQ(menuCalls.size(), 1);
    EXPECT_TRUE(menuCalls[0].endsWith(
        QString::fromStdString(" text=" + selection + "MENU_CAPTION=Mirror now\\r\\n")))
        << menuCalls[0].toStdString();
    EXPECT_TRUE(menuCalls[0].contains(QString(" value=%1 ").arg(PluginHandleOf(item))));
    // The menu call must carry flag -1; the button call's flag is not checked.
    EXPECT_TRUE(menuCalls[0].contains(" flag=-1 "));
}

// A plug-in that asks for a list run while another run is packing must be refused, leaving the
// second archive unmade.
TEST_F(PluginApiByPluginTest, RunConfListDuringARunIsRefused) {
    // Two runnable configurations are made; only the path of the second goes into the plug-in's
    // RunConfList line.
    RunnableConfig("first");
    const std::string second = RunnableConfig("second");
    const std::string plugin = dir / "Plugins/starter.so";
    AddPlugin("starter.so",
              "flags Autoexec\non 1 call SetBtnState 3 BUTTON_CAPTION=Run second"
              "\\r\\nDLL_NAME=" +
                  plugin + "\non 2 call RunConfList " + second +
                  "\non 2 call GetConfRunErrorsState\n");
    // The engine's own run is used, so the zipper really reports progress during the run.
    SetEngineRun(EngineRun);
    auto form = Start({"daily/first"});
    FireStartUp(*form);
    QAction* button = ByCaption(*form, "Run second");
    ASSERT_NE(button, nullptr);

    // A click on the plug-in's button while the first configuration packs.
    TZipWriter& zipper = form->Zipper();
    // The form's handler is kept and called first, so the window still shows the run's progress
    // while the test hooks in.
    const auto filePercent = zipper.OnFilePercentDone;
    bool clicked = false;
    zipper.OnFilePercentDone = [&](TObject* sender, int32_t percent) {
        filePercent(sender, percent);
        // Only the first progress report clicks, so the plug-in receives exactly one command 2
        // during the run.
        if (clicked) return;
        clicked = true;
        // The click must land while the run is active; without this check a refused request could
        // not be told from a run that had already ended.
        ASSERT_TRUE(RunActive());
        button->trigger();
    };
    Find<QAction>(*form, "MainMenuStart")->trigger();
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(FileExists(dir / "archives/first.zip"));
    EXPECT_FALSE(FileExists(dir / "archives/second.zip"));
    // After the refused RunConfList the plug-in's next call, GetConfRunErrorsState, answered 0,
    // the level that means neither the warning nor the error flag is set.
    EXPECT_EQ(CallsOf(2).filter("called=GetConfRunErrorsState result=0").size(), 1);

    // Once no run is active the same click runs the list.
    zipper.OnFilePercentDone = filePercent;
    // With no run active the same command 2 calls RunConfList again, and this time second.zip is
    // written.
    button->trigger();
    EXPECT_TRUE(FileExists(dir / "archives/second.zip"));
}

// EnumPlugins hands each row of the plug-in table to the callback, which ends the walk early by
// returning non-zero.
TEST_F(PluginApiByPluginTest, EnumPluginsListsTheTableInItsOrder) {
    for (const char* name : {"A.so", "B.so", "C.so"}) AddPlugin(name, "return 0 0\n");
    AddPlugin("held.so", "report 2.5|Held one|(c) held\n");
    auto form = Start();
    // The state is static because the callback is a capture-less lambda passed as a plain function
    // pointer, which cannot reach locals.
    static std::vector<TPluginEntry> entries;
    static std::vector<std::string> texts;
    static int32_t stopAt;
    const auto record = [](TPluginEntry entry) -> int32_t {
        entries.push_back(entry);
        texts.push_back(std::string(entry.Path) + "|" + entry.Descript + "|" + entry.Version + "|" +
                        entry.Copyright);
        // Returns 1 once the count of entries equals stopAt; with stopAt 0 that never happens
        // after a push, so the whole table is walked.
        return static_cast<int32_t>(entries.size()) == stopAt;
    };
    entries.clear();
    texts.clear();
    stopAt = 0;
    EnumPlugins(record);
    const std::string plugins = dir / "Plugins/";
    EXPECT_EQ(texts, (std::vector<std::string>{
                         plugins + "held.so|Held one|2.5|(c) held",
                         plugins + "C.so|Test plug-in C|1.0|(c) the tests",
                         plugins + "B.so|Test plug-in B|1.0|(c) the tests",
                         plugins + "A.so|Test plug-in A|1.0|(c) the tests",
                     }));
    const auto& rows = form->Plugins().Rows();
    // The same number of entries as table rows, compared pairwise below, proves the walk follows
    // the table's own order.
    ASSERT_EQ(entries.size(), rows.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].RecNo, static_cast<int32_t>(i + 1));
        EXPECT_EQ(entries[i].Hdl, rows[i].Hdl);
        EXPECT_EQ(entries[i].Type, 1);
        // OR-ing the two reserved values checks that both are zero in one comparison.
        EXPECT_EQ(entries[i].Reserved[0] | entries[i].Reserved[4], 0);
    }
    EXPECT_NE(entries[0].Hdl, nullptr);  // kept loaded: command 0 returned non-zero
    EXPECT_EQ(entries[1].Hdl, nullptr);

    entries.clear();
    texts.clear();
    // With stopAt 1 the callback returns 1 right after the first entry, so the walk stops there.
    stopAt = 1;
    EnumPlugins(record);
    EXPECT_EQ(entries.size(), 1u);
}

}  // namespace
}  // namespace stowlark
