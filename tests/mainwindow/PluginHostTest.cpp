/*
 * Tests how the main window finds plug-ins under Plugins, probes them into rows, sends them
 * events, runs their clicks and reports their failures. The test plug-in writes one line per call
 * to the log named by STOWLARK_TEST_PLUGIN_LOG, and the plain C plug-in writes to the one named by
 * STOWLARK_TEST_C_PLUGIN_LOG. ReadCalls and ReadFieldLines parse those lines into Call records,
 * and Sequence reduces them to "name:cmd" words, so most checks compare one string of call order.
 * Each test copies libraries in with their control lines, starts the window, and then reads the
 * logs.
 */
#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include <filesystem>
#include <map>
#include <sstream>

#include "mainwindow/DLLTools.h"
#include "mainwindow/ListViews.h"
#include "mainwindow/PluginHandles.h"
#include "mainwindow/TrayIcon.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "tests/mainwindow/PluginFixture.h"

namespace stowlark {
namespace {

namespace fs = std::filesystem;

// One recorded call of the test plug-in.
struct Call {
    // The first word of the log line, which is the name the plug-in logs itself by.
    std::string plugin;
    int cmd = -1;
    // The key=value words that come before " text=".
    std::map<std::string, std::string> fields;
    std::string text;  // with CR and LF as \r and \n
    // A missing key gives one shared static empty string, so lookups never insert a key and the
    // returned reference stays valid.
    const std::string& operator[](const std::string& key) const {
        static const std::string none;
        auto found = fields.find(key);
        return found == fields.end() ? none : found->second;
    }
};

// A missing log reads as empty text and gives no calls. Everything after the first " text=" is the
// text, so it may hold spaces and '='. Only the part before it is split into words.
std::vector<Call> ReadCalls(const std::string& path) {
    std::vector<Call> calls;
    std::istringstream lines(ReadFileText(path).value_or(""));
    for (std::string line; std::getline(lines, line);) {
        Call call;
        const size_t textAt = line.find(" text=");
        if (textAt != std::string::npos) call.text = line.substr(textAt + 6);
        std::istringstream words(line.substr(0, textAt));
        words >> call.plugin;
        for (std::string word; words >> word;) {
            const size_t eq = word.find('=');
            // A word with no '=' gives eq == npos, so its key is the whole word and substr(npos +
            // 1), which wraps to substr(0), makes its value the whole word as well.
            call.fields[word.substr(0, eq)] = word.substr(eq + 1);
        }
        // std::stoi throws on a line without cmd, so such a line fails the test instead of leaving
        // cmd at -1.
        call.cmd = std::stoi(call["cmd"]);
        calls.push_back(call);
    }
    return calls;
}

// Lines of NAME=value words only.
std::vector<Call> ReadFieldLines(const std::string& path) {
    std::vector<Call> calls;
    std::istringstream lines(ReadFileText(path).value_or(""));
    for (std::string line; std::getline(lines, line);) {
        Call call;
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            const size_t eq = word.find('=');
            call.fields[word.substr(0, eq)] = word.substr(eq + 1);
        }
        calls.push_back(call);
    }
    return calls;
}

// "C:1 B:1 A:5" for the calls of the given commands (all when empty).
std::string Sequence(const std::vector<Call>& calls, std::initializer_list<int> cmds = {}) {
    std::string out;
    for (const Call& call : calls) {
        // A call is kept when the list is empty or holds its cmd. For example, {1, 13} keeps B:1
        // and B:13 and drops every other command.
        if (cmds.size() && std::find(cmds.begin(), cmds.end(), call.cmd) == cmds.end()) continue;
        if (!out.empty()) out += ' ';
        out += call.plugin + ":" + std::to_string(call.cmd);
    }
    return out;
}

class PluginHostTest : public testing::PluginTest {
protected:
    void SetUp() override {
        // After the base setup, the C plug-in's log path is put in the environment before any test
        // starts the window.
        PluginTest::SetUp();
        ::setenv("STOWLARK_TEST_C_PLUGIN_LOG", cLog().c_str(), 1);
    }
    // Runs in the reverse order of SetUp, so the variable is gone before the base teardown.
    void TearDown() override {
        ::unsetenv("STOWLARK_TEST_C_PLUGIN_LOG");
        PluginTest::TearDown();
    }
    std::string cLog() const { return dir / "c-calls.log"; }
    std::vector<Call> Calls() const { return ReadCalls(log()); }

    // Returns the first row with that description, or null. The pointer points into the form's row
    // list and is valid only while that list is unchanged.
    static const TPluginRow* Row(const TMainForm& form, const std::string& descript) {
        for (const TPluginRow& row : const_cast<TMainForm&>(form).Plugins().Rows())
            if (row.Descript == descript) return &row;
        return nullptr;
    }
    // A configuration of group "daily" that packs src into archives and copies the archive.
    std::string MakeRunnableConfig() {
        // CopyArcTo adds the copy step, whose event carries COPY_TRG. Recurse is set to "1" along
        // with it.
        return RunnableConfig("docs", {{"CopyArcTo", dir / "copies"}, {"Recurse", "1"}});
    }
};

// The expected list shows the order: in each folder its library files come first, sorted, and then
// its subfolders. This is why deep/z.so precedes deep/er/y.So.
TEST_F(PluginHostTest, FindsLibrariesDepthFirstInSortedOrderWithoutFollowingFolderLinks) {
    StringList files;
    FindPluginFiles(plugins(), files);
    // The folder does not exist yet, and the call must give an empty list rather than fail.
    EXPECT_TRUE(files.empty()) << "no Plugins folder";
    ForceDirectories(plugins());
    FindPluginFiles(plugins(), files);
    EXPECT_TRUE(files.empty()) << "empty Plugins folder";

    // The suffix matches in any case (.SO, .So). notes.txt and x.so.1 must be skipped, and
    // folder.so is searched as a folder, not loaded.
    for (const char* name : {"b.so", "A.SO", "notes.txt", "x.so.1", "deep/z.so", "deep/er/y.So",
                             "c/one.so", "folder.so/inside.so", "outside/linked.so"})
        Put(plugins() + "/" + name, "");
    ::symlink((plugins() + "/outside").c_str(), (plugins() + "/link").c_str());
    ::symlink((plugins() + "/b.so").c_str(), (plugins() + "/also-b.so").c_str());
    // The folder link "link" is not walked, so outside/linked.so is listed once, under its real
    // path. The file link also-b.so is listed like any file.
    FindPluginFiles(plugins(), files);
    const std::string p = plugins() + "/";
    EXPECT_EQ(files,
              (StringList{p + "A.SO", p + "also-b.so", p + "b.so", p + "c/one.so", p + "deep/z.so",
                          p + "deep/er/y.So", p + "folder.so/inside.so", p + "outside/linked.so"}));
}

TEST_F(PluginHostTest, ThreePluginsStandInReverseOrderAndGetEveryEventSo) {
    AddPlugin("A.so", "flags all\n");
    AddPlugin("B.so", "flags BeforeFileAdd\n");
    AddPlugin("sub/C.so", "flags all\n");
    auto form = Start();
    // The first event goes out in the order the files were found.
    EXPECT_EQ(Sequence(Calls()), "A:0 B:0 C:0");
    const auto& rows = form->Plugins().Rows();
    ASSERT_EQ(rows.size(), 3u);
    // Rows are kept in the reverse of that order, so sub/C.so, found last, is row 0.
    EXPECT_EQ(rows[0].Path, plugins() + "/sub/C.so");
    EXPECT_EQ(rows[2].Path, plugins() + "/A.so");
    EXPECT_EQ(rows[0].Descript, "Test plug-in C");
    EXPECT_EQ(rows[0].Version, "1.0");
    EXPECT_EQ(rows[0].Copyright, "(c) the tests");
    EXPECT_EQ(rows[0].Type, 1);
    EXPECT_TRUE(rows[1].BeforeFileAdd);
    EXPECT_FALSE(rows[1].AfterFileAdd);
    EXPECT_FALSE(rows[1].Autoexec);

    // Emptying the log leaves only the calls caused by the two dispatches below.
    std::filesystem::remove(log());
    PluginEventData data;
    data.Text = PluginTextLine("ADD_FILE", "/src/a.txt");
    form->DispatchPluginEvent(cmdBeforeFileAdd, data);
    form->DispatchPluginEvent(cmdAfterFileAdd, data);
    // Events go from row 0 down: C, B, A for cmd 8. For cmd 9 only C and A get it, because B asked
    // only for BeforeFileAdd.
    EXPECT_EQ(Sequence(Calls()), "C:8 B:8 A:8 C:9 A:9");
    // The log writes CR LF as the four characters \r\n.
    for (const Call& call : Calls()) EXPECT_EQ(call.text, "ADD_FILE=/src/a.txt\\r\\n");
}

TEST_F(PluginHostTest, ProbingKeepsRowsForReportedTextsOnly) {
    AddPlugin("1-silent.so", "report none\n");
    AddPlugin("2-empty.so", "report ||\n");
    AddPlugin("3-long.so", "report 123456789012345678901234567890|Long|c\nflags all\n");
    AddPlugin("4-exports.so", "", TEST_PLUGIN_EXPORT_ONLY);
    AddPlugin("5-transient.so", "report transient\n");
    AddPlugin("6-released.so", "report 1|Released|c\nreturn 0 0\n");
    AddPlugin("7-foreign.so", "", FOREIGN_LIBRARY);
    AddPlugin("8-throws.so", "throw 0\n");
    AddPlugin("8-throws-silently.so", "throw 0 silently\n");
    Put(plugins() + "/9-text.so", "not a library");
    // Half copied: loading it would kill the program.
    fs::resize_file(AddPlugin("10-cut.so"), 20000);
    auto form = Start();
    const auto& rows = form->Plugins().Rows();
    // Kept: 2-empty, 3-long, 4-exports, 5-transient and 6-released. The silent, foreign, throwing,
    // text and cut files leave no row.
    ASSERT_EQ(rows.size(), 5u);
    // Reverse order with 1-silent dropped makes 2-empty the last row. An empty report still keeps
    // a row, with all three texts empty.
    EXPECT_EQ(rows[4].Path, plugins() + "/2-empty.so");
    EXPECT_EQ(rows[4].Version + rows[4].Descript + rows[4].Copyright, "");

    const TPluginRow* longRow = Row(*form, "Long");
    ASSERT_TRUE(longRow);
    // The 30-digit version is cut to its first 20 digits.
    EXPECT_EQ(longRow->Version, "12345678901234567890");
    EXPECT_NE(longRow->Hdl, nullptr);

    // Probed after a plug-in that asked for every event, it still asks for none.
    const TPluginRow* exportOnly = Row(*form, "EXPORT ONLY");
    ASSERT_TRUE(exportOnly);
    EXPECT_EQ(exportOnly->Version, "*");
    EXPECT_EQ(exportOnly->Copyright, "*");
    EXPECT_EQ(exportOnly->Hdl, nullptr);
    EXPECT_FALSE(exportOnly->Autoexec || exportOnly->BeforeBackup || exportOnly->AfterBackup);
    EXPECT_TRUE(exportOnly->Exports[0]);  // OnStartClick
    EXPECT_FALSE(exportOnly->Exports[1]);

    // Asked to report a transient text, the plug-in is still listed, under the same default
    // description form as "Test plug-in C".
    const TPluginRow* transient = Row(*form, "Test plug-in 5-transient");
    ASSERT_TRUE(transient);
    EXPECT_EQ(transient->Version, "1.0");
    // 6-released, with its "return 0 0" line, ends probing with a null Hdl.
    EXPECT_EQ(Row(*form, "Released")->Hdl, nullptr);

    const QStringList lines = LogLines(*form);
    // A reason counts only if exactly one log line both quotes the file's full path and holds that
    // reason.
    auto logged = [&](const std::string& name, const char* why) {
        return lines.filter(QString::fromStdString("\"" + plugins() + "/" + name + "\""))
                   .filter(why)
                   .size() == 1;
    };
    EXPECT_TRUE(logged("7-foreign.so", "has no entry point SLW_PLUGIN_MAIN_FUNC"))
        << lines.join("|").toStdString();
    EXPECT_TRUE(logged("8-throws.so", "failed when it was started: told to fail"));
    EXPECT_TRUE(logged("8-throws-silently.so", "failed when it was started: unknown exception"));
    EXPECT_TRUE(logged("9-text.so", "cannot be loaded"));
    EXPECT_TRUE(logged("10-cut.so", "cannot be loaded"));
    // Five files fail, and each gives one line. 1-silent only reports nothing, so it adds no
    // failure line.
    EXPECT_EQ(lines.filter("Plug-in").size(), 5);
}

TEST_F(PluginHostTest, ARunsEventsArriveInOrderWithTheirTexts) {
    const std::string cfg = MakeRunnableConfig();
    AddPlugin("A.so", "flags all\n");
    SetEngineRun(EngineRun);
    // The window starts with "-S daily/docs", which makes startup run that configuration.
    auto form = Start({"-S", "daily/docs"});
    FireStartUp(*form);
    form->ShutDown();
    const std::vector<Call> calls = Calls();
    // Init (0), startup (1), before backup (5), add (8) and added (9) for a.txt then b.txt, copy
    // (12), after backup (13), and exit (14) at ShutDown.
    EXPECT_EQ(Sequence(calls), "A:0 A:1 A:5 A:8 A:9 A:8 A:9 A:12 A:13 A:14");
    ASSERT_EQ(calls.size(), 10u);
    // Turns CR LF into the escaped form the log uses, so expected texts built by PluginTextLine
    // can be compared.
    const auto text = [](const std::string& lines) { return ReplaceAll(lines, "\r\n", "\\r\\n"); };
    EXPECT_EQ(calls[0].text, text(PluginTextLine("PLG_NAME", plugins() + "/A.so") +
                                  PluginTextLine("APP_NAME", ProgramFile())));
    // "cur" is "zero" only at init. Every later call checks for "same" below.
    EXPECT_EQ(calls[0]["cur"], "zero");
    EXPECT_EQ(calls[1].text, "CMD_LINE=" + cfg);
    // The startup event carries the configuration named by -S and flag -1.
    EXPECT_EQ(calls[1]["flag"], "-1");
    // The before-backup text must begin with CFG_NAME followed at once by TMP_ARC.
    EXPECT_EQ(calls[2].text.find("CFG_NAME=" + cfg + "\\r\\nTMP_ARC="), 0u) << calls[2].text;
    EXPECT_NE(calls[2].text.find("\\r\\nFINAL_ARC=" + (dir / "archives/docs.zip")),
              std::string::npos);
    EXPECT_NE(calls[3].text.find("ADD_FILE=" + (dir / "src/a.txt") + "\\r\\n"), std::string::npos);
    EXPECT_NE(calls[6].text.find("FILE=" + (dir / "src/b.txt") + "\\r\\n"), std::string::npos);
    // The second file's added event carries a larger value than the first file's.
    EXPECT_GT(std::stol(calls[6]["value"]), std::stol(calls[4]["value"]));
    EXPECT_NE(calls[7].text.find("COPY_TRG="), std::string::npos);
    EXPECT_EQ(calls[8].text, "CFG_NAME=" + cfg + "\\r\\n");
    // The after-backup event of this successful run carries value 0 and only the CFG_NAME line.
    EXPECT_EQ(calls[8]["value"], "0");
    EXPECT_EQ(calls[9].text, text(PluginTextLine("APP_NAME", ProgramFile())));
    for (const Call& call : calls) {
        // Every call, in or out of a run, sees the same record size and the same count of handles.
        EXPECT_EQ(call["size"], "1432");
        EXPECT_EQ(call["handles"], "41");
        const std::string& slotFlags = call["slots"];
        ASSERT_EQ(slotFlags.size(), 15u);
        EXPECT_EQ(slotFlags[0], '1');  // ReportPluginInfo
        // RunConfList, UpdateGroups and UpdateSelectConfigs: none during a run's events.
        const bool runEvent = call.cmd >= 5 && call.cmd <= 13;
        EXPECT_EQ(slotFlags[7], runEvent ? '0' : '1') << call.cmd;
        if (runEvent) {
            EXPECT_EQ(slotFlags.substr(9, 2), "00");
        }
        if (call.cmd != 0) {
            EXPECT_EQ(call["cur"], "same");
        }
    }
    // Told once: the destruction sends no second exit event.
    form.reset();
    // Still ten calls after the form is destroyed.
    EXPECT_EQ(Calls().size(), 10u);
}

TEST_F(PluginHostTest, APluginStartingARunFromItsEventGetsTheRunsEventsInBetween) {
    const std::string cfg = MakeRunnableConfig();
    AddPlugin("A.so", "flags Autoexec AfterBackup\n");
    // B's control makes its startup event call RunConfList on the configuration.
    AddPlugin("B.so", "flags Autoexec AfterBackup\non 1 call RunConfList " + cfg + "\n");
    SetEngineRun(EngineRun);
    auto form = Start();
    FireStartUp(*form);
    // The nested run's after-backup event (13) reaches B and A before A receives its own startup
    // event (1).
    EXPECT_EQ(Sequence(Calls(), {1, 13}), "B:1 B:13 A:13 A:1");
}

TEST_F(PluginHostTest, TheResultDecidesWhetherTheCallsReferenceIsKept) {
    AddPlugin("A.so", "flags BeforeBackup\nreturn 5 1\n");
    AddPlugin("B.so", "flags BeforeBackup\nreturn 0 0\n");
    AddPlugin("C.so", "flags BeforeBackup\nthrow 5\n");
    auto form = Start();
    const auto& rows = form->Plugins().Rows();  // C, B, A
    ASSERT_EQ(rows.size(), 3u);
    // After startup, A holds a reference and B does not.
    EXPECT_NE(rows[2].Hdl, nullptr);
    EXPECT_EQ(rows[1].Hdl, nullptr);
    // The third field, true, reaches the plug-in as flag -1, as the last check shows.
    form->DispatchPluginEvent(cmdBeforeBackup, PluginEventData{"CFG_NAME=x\r\n", 0, true});
    EXPECT_EQ(rows[2].Hdl, nullptr) << "non-zero result: released";
    EXPECT_NE(rows[1].Hdl, nullptr) << "zero result: held";
    EXPECT_NE(rows[0].Hdl, nullptr) << "an exception counts as zero";
    // C's throw does not stop the event from reaching B and A.
    EXPECT_EQ(Sequence(Calls(), {5}), "C:5 B:5 A:5");
    EXPECT_EQ(Calls().back()["flag"], "-1");
    // The exit event releases the call's reference whatever the result.
    form->ShutDown();
    // Every row ends with a null Hdl.
    for (const TPluginRow& row : rows) EXPECT_EQ(row.Hdl, nullptr) << row.Path;
}

TEST_F(PluginHostTest, AFailureAtAnEventIsOneLineWithoutControls) {
    // The file's name, like the plug-in's message, may hold any byte.
    const std::string path = AddPlugin("\x1b[31mred\nStowlark: forged.so", "flags all\nthrow 5\n");
    auto form = Start();
    ::testing::internal::CaptureStderr();
    form->DispatchPluginEvent(cmdBeforeBackup, PluginEventData{"CFG_NAME=x\r\n", 0, true});
    // The whole capture must be exactly one line: the path passes through EscapeControls, so its
    // newline cannot start a second line.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Stowlark: plug-in " + EscapeControls(path) + ": told to fail\n");
}

// The hint's DLL_NAME line picks the library, and the line itself is removed from the text sent.
// The key matches in any case, as dll_name shows.
TEST_F(PluginHostTest, ClicksSendTheSelectionAndCaptionToTheNamedLibrary) {
    MakeRunnableConfig();
    const std::string path = AddPlugin("A.so");
    auto form = Start();
    auto* toolbar = Find<QToolBar>(*form, "Toolbar2");
    auto* button = toolbar->addAction("Go");
    SetPluginHint(button, "DLL_NAME=" + path + "\r\nBUTTON_CAPTION=Go\r\n");
    auto* item = new QAction("Do it", form.get());
    Find<QMenu>(*form, "PlugMenu")->addAction(item);
    SetPluginHint(item, "MENU_CAPTION=Do it\r\ndll_name=" + path + "\r\n");
    auto* stranger = new QAction("Elsewhere", form.get());
    // TEST_PLUGIN is the built library outside Plugins, so no loaded row matches this name.
    SetPluginHint(stranger, "DLL_NAME=" + std::string(TEST_PLUGIN) + "\r\n");
    auto* nameless = new QAction("Nobody", form.get());
    SetPluginHint(nameless, "BUTTON_CAPTION=Nobody\r\n");

    // With nothing selected, no SEL_GRP or SEL_CFG lines are added.
    List(*form, "GrpList")->clearSelection();
    List(*form, "CfgList")->clearSelection();
    std::filesystem::remove(log());
    form->PlugBtnClick(button);
    form->PlugMenuClick(item);
    form->PlugBtnClick(nameless);
    form->PlugMenuClick(stranger);  // only plug-ins under Plugins are loaded
    std::vector<Call> calls = Calls();
    // The button sends cmd 2 and the menu item sends cmd 3. The nameless and stranger clicks send
    // nothing.
    ASSERT_EQ(Sequence(calls), "A:2 A:3");
    EXPECT_EQ(calls[0].text, "BUTTON_CAPTION=Go\\r\\n");
    // A button's value is its toolbar's handle, while a menu item's value is the item's own
    // handle.
    EXPECT_EQ(calls[0]["value"], std::to_string(PluginHandleOf(toolbar)));
    EXPECT_EQ(calls[0]["flag"], "-1");
    EXPECT_EQ(calls[1].text, "MENU_CAPTION=Do it\\r\\n");
    EXPECT_EQ(calls[1]["value"], std::to_string(PluginHandleOf(item)));

    std::filesystem::remove(log());
    form->RefreshListsSelect(false, "daily", "docs.cfg");
    form->PlugBtnClick(button);
    calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    const TListView* groups = List(*form, "GrpList");
    // With a selection, SEL_GRP and SEL_CFG come before the hint's text.
    EXPECT_EQ(calls[0].text, "SEL_GRP=" + groups->path(groups->selectedRow()) +
                                 "\\r\\nSEL_CFG=" + (dir / "Aliases/daily/docs.cfg") +
                                 "\\r\\nBUTTON_CAPTION=Go\\r\\n");
}

TEST_F(PluginHostTest, APluginInPlainCSeesTheRecordFieldByField) {
    AddPlugin("c.so", "", C_PLUGIN);
    auto form = Start();
    FireStartUp(*form);
    // The value 123456789012 is above the 32-bit range, so its exact return shows the value field
    // keeps 64 bits.
    PluginEventData added{"FILE=/x\r\n", 123456789012, false};
    form->DispatchPluginEvent(cmdAfterFileAdd, added);
    const std::vector<Call> calls = ReadFieldLines(cLog());
    ASSERT_EQ(calls.size(), 3u);
    const Call& init = calls[0];
    // The C plug-in reads the same record size as the test plug-in.
    EXPECT_EQ(init["size"], "1432");
    // At init, value is the first row's Hdl read as an integer.
    EXPECT_EQ(init["value"],
              std::to_string(reinterpret_cast<intptr_t>(form->Plugins().Rows().at(0).Hdl)));
    EXPECT_EQ(init["curtext"], "<null>");
    // Started without -S, the startup event has an empty CMD_LINE and flag 0, not the -1 seen in
    // the run test.
    EXPECT_EQ(calls[1]["text"], "CMD_LINE=");
    EXPECT_EQ(calls[1]["flag"], "0");
    const Call& file = calls[2];
    EXPECT_EQ(file["cmd"], "9");
    EXPECT_EQ(file["text"], "FILE=/x\\r\\n");
    EXPECT_EQ(file["value"], "123456789012");
    // The cur fields mirror the event being sent.
    EXPECT_EQ(file["curtext"], "FILE=/x\\r\\n");
    EXPECT_EQ(file["curvalue"], "123456789012");
    const auto handle = [](QObject* object) { return std::to_string(PluginHandleOf(object)); };
    // A named menu is identified by the handle of its menuAction, not of the QMenu.
    const auto menuItem = [&](const char* name) {
        return handle(Find<QMenu>(*form, name)->menuAction());
    };
    EXPECT_EQ(file["Application"], handle(QCoreApplication::instance()));
    EXPECT_EQ(file["MainForm"], handle(form.get()));
    EXPECT_EQ(file["GrpList"], handle(Find<QObject>(*form, "GrpList")));
    EXPECT_EQ(file["LogList"], handle(Find<QObject>(*form, "LogList")));
    EXPECT_EQ(file["Toolbar1"], handle(Find<QObject>(*form, "Toolbar1")));
    EXPECT_EQ(file["Toolbar3"], handle(Find<QObject>(*form, "Toolbar3")));
    EXPECT_EQ(file["StatusBar"], handle(form->statusBar()));
    EXPECT_EQ(file["MainMenu"], handle(form->menuBar()));
    EXPECT_EQ(file["OperationsMenu1"], menuItem("OperationsMenu1"));
    EXPECT_EQ(file["HelpMenu1"], menuItem("HelpMenu1"));
    EXPECT_EQ(file["MainMenuStart"], handle(Find<QObject>(*form, "MainMenuStart")));
    EXPECT_EQ(file["MenuAbout1"], handle(Find<QObject>(*form, "MenuAbout1")));
    EXPECT_EQ(file["PlugMenu"], handle(Find<QObject>(*form, "PlugMenu")));
    EXPECT_EQ(file["TrayIcon"], handle(Find<QObject>(*form, "TrayIcon")));
    EXPECT_EQ(file["TrayShowItem"], handle(Find<QObject>(*form, "TrayShowItem")));
    EXPECT_EQ(file["ConfMenu"], handle(Find<QObject>(*form, "ConfMenu")));
    EXPECT_EQ(file["ConfMenuDate"], handle(Find<QObject>(*form, "ConfMenuDate")));
    EXPECT_EQ(file["GroupMenuRunRes"], handle(Find<QObject>(*form, "GroupMenuRunRes")));
    EXPECT_EQ(file["ReportPluginInfo"], "1");
    // This slot reads 0 during event 9 but 1 during startup, which matches the run-event rule
    // checked in the run test.
    EXPECT_EQ(file["RunConfList"], "0");
    EXPECT_EQ(calls[1]["RunConfList"], "1");
}

}  // namespace
}  // namespace stowlark
