/*
 * Tests that drive the configuration editor window: each test builds groups and configurations
 * under the temporary folder's Aliases, opens the window through the EditorTest fixture, and then
 * triggers its actions, list selections, keys or mouse clicks. Typed answers come from
 * InputAnswers and yes/no answers from the RecordedBoxes queue. The checks then read the files on
 * disk, the list captions and selection, and the boxes shown in order. Tests with a case table
 * rebuild the folder for each case, often through restartWithTwoConfigs, so no case sees another's
 * files. The last tests go through ShowEditor and the group options entry point instead, and their
 * checks run from QTimer::singleShot or OnNextDialog callbacks while those calls are still
 * running.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QtTest/QTest>

#include "editor/AliasesOptUnit.h"
#include "editor/filesdialog.h"
#include "platform/IniFile.h"
#include "tests/editor/EditorDriving.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/ProcessSupport.h"
#include "widgets/HelpService.h"

namespace stowlark::testing {
namespace {

using Answers = std::vector<std::optional<std::string>>;

// A missing file reads as "<missing>", so a comparison with expected content fails with a readable
// value and not with an empty string.
std::string Read(const std::string& path) {
    return ReadFileText(path).value_or("<missing>");
}

// With no group folders at all, opening the window asks for a group and then for a configuration.
// The typed name "docs" becomes the file docs.cfg, listed by the caption "docs" without the
// extension.
TEST_F(EditorTest, AnEmptyGroupsFolderAsksForAGroupAndThenForItsFirstConfiguration) {
    InputAnswers answers(Answers{"Daily", "docs"});
    TfrmMain& w = open();
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(answers.seen[0].title, "New group");
    EXPECT_EQ(answers.seen[0].prompt, "Enter group name:");
    EXPECT_EQ(answers.seen[0].start, "");
    EXPECT_EQ(answers.seen[1].title, "Creation of a configuration");
    EXPECT_EQ(answers.seen[1].prompt, "Enter a name for a new configuration:");

    EXPECT_TRUE(DirectoryExists(groupPath("Daily")));
    // rfind with start position 0 can only match at the beginning, so this checks that the new
    // file starts with the given section and key.
    EXPECT_EQ(Read(configPath("Daily", "docs.cfg")).rfind("[Parameters]\nApp=Stowlark\n", 0), 0u);
    EXPECT_EQ(captions(w.lstGroups), std::vector<std::string>{"Daily"});
    EXPECT_EQ(selected(w.lstGroups), "Daily");
    EXPECT_EQ(selected(w.lstConfigs), "docs");
    EXPECT_EQ(CurrentGroupPath, groupPath("Daily"));
    EXPECT_EQ(CurrentConfigPath, configPath("Daily", "docs.cfg"));
    EXPECT_TRUE(boxes.shown.empty());
}

// A nullopt answer cancels the input box, so no Aliases folder may be made at all.
TEST_F(EditorTest, CancellingTheFirstGroupLeavesTheWindowEmpty) {
    InputAnswers answers(Answers{std::nullopt});
    TfrmMain& w = open();
    EXPECT_EQ(w.lstGroups->count(), 0);
    EXPECT_FALSE(DirectoryExists(dir / "Aliases"));
}

// The taken-name check ignores case, so "DAILY" is refused as well, even though on Linux it would
// be a separate folder.
TEST_F(EditorTest, ATakenGroupNameAsksAgainAlsoWhenItDiffersOnlyInCase) {
    makeGroup("daily");
    TfrmMain& w = open("daily");
    for (const char* taken : {"daily", "DAILY"}) {
        boxes.shown.clear();
        // Each round gives a taken name and then a cancel: two input boxes seen prove the command
        // asked again after the refusal box and stopped at the cancel.
        InputAnswers answers(Answers{taken, std::nullopt});
        w.btnGrpNew->trigger();
        EXPECT_EQ(answers.seen.size(), 2u);
        EXPECT_EQ(boxes.shown, std::vector<std::string>{std::string("The group \"") + taken +
                                                        "\" already exists, enter other name"});
        EXPECT_EQ(captions(w.lstGroups), std::vector<std::string>{"daily"});
        EXPECT_EQ(selected(w.lstGroups), "daily");
    }
    // Only the first folder exists; neither refused name made a folder.
    EXPECT_EQ(ListDirectory(dir / "Aliases").size(), 1u);
}

TEST_F(EditorTest, ANewConfigurationTakesTheExtensionCfgAndATakenNameIsToldUpperCased) {
    makeGroup("g");
    TfrmMain& w = open("g");
    {
        // The typed extension is replaced, not kept: "daily.bak" gives daily.cfg.
        InputAnswers answers(Answers{"daily.bak"});
        w.menuCfgNew->trigger();
    }
    EXPECT_TRUE(FileExists(configPath("g", "daily.cfg")));
    EXPECT_EQ(selected(w.lstConfigs), "daily");
    for (const char* taken : {"daily.bak", "Daily"}) {
        boxes.shown.clear();
        // Both "daily.bak" and "Daily" map to the same file name, and the refusal shows that name
        // upper-cased with its .cfg, so both rounds expect "DAILY.CFG".
        InputAnswers answers(Answers{taken, std::nullopt});
        w.btnCfgNew->trigger();
        EXPECT_EQ(boxes.shown,
                  std::vector<std::string>{
                      "The configuration \"DAILY.CFG\" already exists, enter other name"});
    }
    EXPECT_EQ(captions(w.lstConfigs), std::vector<std::string>{"daily"});
}

// A name that another program takes while the save question for the configuration shown is
// open: the new group or configuration is refused as a taken name, and what the other program
// made stays as it was, neither written over nor listed as the new one.
TEST_F(EditorTest, ANameTakenWhileTheSaveQuestionIsOpenIsRefusedAndLeftAlone) {
    // Each case is one create command, together with the file another program makes below Aliases
    // while the save question is open.
    const struct {
        const char* name;
        std::function<void(TfrmMain&)> command;
        std::string made;  // the other program's file, below the groups folder
        // For the configuration case, g then holds a.cfg, b.cfg and c.cfg, which is 3 entries. For
        // the group case, c holds only notes.txt, which is 1 entry.
        size_t beside;     // the entries of its folder then
        std::string refusal;
    } cases[] = {
        {"configuration", [](TfrmMain& w) { w.btnCfgNew->trigger(); }, "g/c.cfg", 3,
         "The configuration \"C.CFG\" already exists, enter other name"},
        {"group", [](TfrmMain& w) { w.btnGrpNew->trigger(); }, "c/notes.txt", 1,
         "The group \"c\" already exists, enter other name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restartWithTwoConfigs();
        TfrmMain& w = open("g", "a.cfg");
        // Setting the name field marks the shown configuration as modified, so the command asks
        // the save question first.
        w.findChild<QLineEdit*>("edtArcNameUser")->setText("edited");
        const std::string made = dir / ("Aliases/" + c.made);
        boxes.shown.clear();
        // Yes saves the edit. whileAsking runs inside askYesNo before that answer is returned, so
        // the name is taken after any check made before the question and before any made after it.
        boxes.answers = {true};
        boxes.whileAsking = [&] {
            ForceDirectories(ExtractFileDir(made));
            std::ofstream(made) << "theirs\n";
        };
        {
            // "c" is the name that gets taken. The cancel ends the second input box the command
            // shows after the refusal.
            InputAnswers answers(Answers{"c", std::nullopt});
            c.command(w);
        }
        // Cleared so that no later question, such as one asked while the window closes, makes the
        // file again.
        boxes.whileAsking = nullptr;
        EXPECT_EQ(boxes.shown,
                  (std::vector<std::string>{"Save a configuration \"g -> a\"?", c.refusal}));
        EXPECT_EQ(Read(made), "theirs\n");
        // The folder holds exactly the expected entries: nothing of the editor's was added beside
        // the other program's file.
        EXPECT_EQ(ListDirectory(ExtractFileDir(made)).size(), c.beside);
        EXPECT_EQ(captions(w.lstGroups), std::vector<std::string>{"g"});
        EXPECT_EQ(captions(w.lstConfigs), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(selected(w.lstConfigs), "a");
        // Yes to the save question still wrote the edit into a.cfg, even though the command itself
        // was refused.
        EXPECT_EQ(IniFile(configPath("g", "a.cfg")).readString("Parameters", "ArcName", ""),
                  "edited");
    }
}

// The window opens with no group selected, so calling CreateConfiguration directly must fail and
// tell so in a box.
TEST_F(EditorTest, ANewConfigurationNeedsASelectedGroup) {
    makeGroup("g");
    TfrmMain& w = open();
    EXPECT_FALSE(w.CreateConfiguration());
    EXPECT_EQ(boxes.shown,
              std::vector<std::string>{"Please, select/create group an configuration"});
}

// Names that would reach outside the groups folder, name nothing or make a group that is never
// listed are refused with a box.
TEST_F(EditorTest, NamesThatLeaveTheGroupsFolderOrHideAGroupAreRefused) {
    makeConfig("g", "a.cfg");
    TfrmMain& w = open("g", "a.cfg");
    // The explicit length keeps the NUL byte inside the name; a plain string literal would stop at
    // "x".
    const std::string nul("x\0y", 3);
    struct Case {
        QAction* command;
        std::string name;
    };
    const Case cases[] = {
        {w.menuGrpNew, ".."},
        {w.menuGrpNew, "."},
        {w.menuGrpNew, "../out"},
        {w.menuGrpNew, nul},
        {w.menuCfgNew, "../../evil"},
        {w.menuCfgNew, ".cfg"},
        {w.menuCfgNew, ".."},
        {w.menuGrpRename, "../out"},
        {w.menuGrpRename, ".."},
        {w.menuCfgRename, "../out"},
        {w.menuCfgRename, ".cfg"},
        // A hidden folder would be made and never listed as a group.
        {w.menuGrpNew, ".hidden"},
        {w.btnGrpNew, ".g"},
        {w.menuGrpRename, ".g"},
    };
    for (const Case& c : cases) {
        // The action's object name and the typed name together tell which row of the table failed.
        SCOPED_TRACE(c.command->objectName().toStdString() + " " + c.name);
        boxes.shown.clear();
        // Creating asks again after the box; renaming stops.
        const bool creates =
            c.command == w.menuGrpNew || c.command == w.btnGrpNew || c.command == w.menuCfgNew;
        // Create commands get a second answer, a cancel, for the input box they show again after
        // the refusal. A rename gets one answer only.
        InputAnswers answers(creates ? Answers{c.name, std::nullopt} : Answers{c.name});
        c.command->trigger();
        // Exactly one box per name, and it starts with "The name \"". The full text is checked
        // only for the hidden-folder case.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].rfind("The name \"", 0), 0u) << boxes.shown[0];
        if (c.name == ".hidden")
            EXPECT_EQ(boxes.shown[0],
                      "The name \".hidden\" cannot be used: a name must not be empty, \".\" or "
                      "\"..\", must not contain \"/\", and a group's name must not begin with a "
                      "dot");
    }
    // Names such as "../out" from Aliases, or "../../evil" from Aliases/g, would land directly in
    // the temporary folder, so only Aliases may be there.
    EXPECT_EQ(ListDirectory(dir.path()).size(), 1u);  // only Aliases
    EXPECT_EQ(ListDirectory(dir / "Aliases").size(), 1u);
    EXPECT_EQ(ListDirectory(groupPath("g")).size(), 1u);
    EXPECT_EQ(selected(w.lstGroups), "g");
    EXPECT_EQ(selected(w.lstConfigs), "a");
}

// OK on a rename box that still shows the name renames nothing: not a name with a dot, not an
// extension in other case, not a name that is no UTF-8.
TEST_F(EditorTest, ConfirmingTheNameShownRenamesNothing) {
    // The three cases are a name with an inner dot, an upper-case extension, and group and file
    // names whose bytes are not valid UTF-8.
    const std::vector<std::pair<std::string, std::string>> made = {
        {"g", "x.y.cfg"}, {"g", "u.CFG"}, {"caf\xe9", "b\xe8.cfg"}};
    for (const auto& [group, file] : made) makeConfig(group, file);
    // Lists the entry names of a folder. everything takes a snapshot of Aliases and of both group
    // folders, which is compared with the first snapshot after each case.
    const auto names = [this](const std::string& folder) {
        std::vector<std::string> result;
        for (const DirEntry& e : ListDirectory(folder)) result.push_back(e.name);
        return result;
    };
    const auto everything = [&] {
        return std::vector{names(dir / "Aliases"), names(groupPath("g")),
                           names(groupPath("caf\xe9"))};
    };
    const auto before = everything();
    TfrmMain& w = open();
    for (const auto& [group, file] : made) {
        SCOPED_TRACE(file);
        w.SelectGroupAndConfig(group, file);
        // Makes sure the selection really reached that file, so an unchanged snapshot cannot come
        // from renaming with nothing selected.
        ASSERT_EQ(w.SelectedConfigPath(), configPath(group, file));
        for (QAction* rename : {w.menuCfgRename, w.menuGrpRename}) {
            // AsShown confirms the box with its starting text untouched. The configuration is
            // renamed first, then the group.
            InputAnswers answers({InputAnswers::AsShown});
            rename->trigger();
        }
        EXPECT_EQ(everything(), before);
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// The target is B.cfg in upper case, so the typed names "B" and "b.cfg" can only match it when
// case and extension are ignored.
TEST_F(EditorTest, RenamingOntoAnotherConfigurationRenamesNothingAndSelectsIt) {
    makeConfig("g", "a.cfg");
    makeConfig("g", "B.cfg");
    {
        IniFile a(configPath("g", "a.cfg"));
        a.writeString("Parameters", "ArcName", "first");
        a.flush();
    }
    const std::string before = Read(configPath("g", "a.cfg")),
                      other = Read(configPath("g", "B.cfg"));
    TfrmMain& w = open("g", "a.cfg");
    for (const char* taken : {"B", "b.cfg"}) {
        // Each round selects "a" again, because the round before moved the selection to "B".
        select(w.lstConfigs, "a");
        InputAnswers answers(Answers{taken});
        w.btnCfgRename->trigger();
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].title, "Renaming of a configuration");
        EXPECT_EQ(answers.seen[0].prompt, "Enter the new name:");
        // The rename box starts with the caption, without the .cfg extension.
        EXPECT_EQ(answers.seen[0].start, "a");
        EXPECT_EQ(Read(configPath("g", "a.cfg")), before);
        EXPECT_EQ(Read(configPath("g", "B.cfg")), other);
        EXPECT_EQ(selected(w.lstConfigs), "B");
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// A change of case only must not be refused as a taken name, even though the taken-name check
// ignores case: a.cfg becomes A.cfg, and the group daily becomes Daily.
TEST_F(EditorTest, RenamingChangesOnlyTheCaseOfANameOnLinux) {
    makeConfig("daily", "a.cfg");
    TfrmMain& w = open("daily", "a.cfg");
    {
        InputAnswers answers(Answers{"A"});
        w.menuCfgRename->trigger();
    }
    // The group holds only one file, so the first entry is the renamed one.
    EXPECT_EQ(ListDirectory(groupPath("daily"))[0].name, "A.cfg");
    EXPECT_EQ(selected(w.lstConfigs), "A");
    {
        InputAnswers answers(Answers{"Daily"});
        w.menuGrpRename->trigger();
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].title, "Renaming of group");
        EXPECT_EQ(answers.seen[0].prompt, "Enter the new name of group:");
        EXPECT_EQ(answers.seen[0].start, "daily");
    }
    EXPECT_TRUE(FileExists(configPath("Daily", "A.cfg")));
    EXPECT_FALSE(DirectoryExists(groupPath("daily")));
    EXPECT_EQ(selected(w.lstGroups), "Daily");
    // CurrentGroupPath follows the renamed group folder.
    EXPECT_EQ(CurrentGroupPath, groupPath("Daily"));
}

// Renaming the group onto the existing name "two" neither merges nor replaces: both folders keep
// their files, and the selection moves to "two".
TEST_F(EditorTest, RenamingAGroupOntoAnotherKeepsBoth) {
    makeConfig("one", "a.cfg");
    makeConfig("two", "b.cfg");
    TfrmMain& w = open("one");
    InputAnswers answers(Answers{"two"});
    w.menuGrpRename->trigger();
    EXPECT_TRUE(FileExists(configPath("one", "a.cfg")));
    EXPECT_TRUE(FileExists(configPath("two", "b.cfg")));
    EXPECT_EQ(selected(w.lstGroups), "two");
}

// A pasted configuration is one of its own: it does not carry the identity by which the
// source's archives are known.
TEST_F(EditorTest, PastingTwiceMakesInserted0AndInserted1) {
    makeConfig("from", "docs.cfg");
    const std::string source = configPath("from", "docs.cfg");
    // This is the file text before ConfigId is added. The pasted copies must equal it, so pasting
    // drops that key.
    const std::string withoutId = Read(source);
    IniFile ini(source);
    ini.writeString("Parameters", "ConfigId", "0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(ini.flush());
    makeGroup("to");
    TfrmMain& w = open("from", "docs.cfg");
    w.menuCfgCopy->trigger();
    // Copy stores the source file's path in ConfigBuffer, not its contents.
    EXPECT_EQ(ConfigBuffer, source);
    select(w.lstGroups, "to");
    // The second paste must not overwrite Inserted_0; it counts up to Inserted_1, and the last one
    // pasted is selected.
    w.menuGrpInsert->trigger();
    w.menuGrpInsert->trigger();
    EXPECT_EQ(Read(configPath("to", "Inserted_0.cfg")), withoutId);
    EXPECT_EQ(Read(configPath("to", "Inserted_1.cfg")), withoutId);
    EXPECT_NE(Read(source), withoutId) << "the source keeps its identity";
    EXPECT_EQ(captions(w.lstConfigs), (std::vector<std::string>{"Inserted_0", "Inserted_1"}));
    EXPECT_EQ(selected(w.lstConfigs), "Inserted_1");
    EXPECT_TRUE(boxes.shown.empty());
}

// Three pastes fail in this order: an empty buffer, no group selected, and a source deleted after
// it was copied. Because the buffer holds a path, the file is read only when pasting.
TEST_F(EditorTest, PasteReportsAnEmptyBufferAMissingGroupAndAVanishedSource) {
    makeConfig("g", "a.cfg");
    TfrmMain& w = open("g");
    // Copy with no configuration selected empties the buffer, so the next paste reports it as
    // empty.
    w.menuCfgCopy->trigger();  // nothing selected: the buffer is emptied
    w.menuGrpInsert->trigger();
    select(w.lstConfigs, "a");
    w.menuCfgCopy->trigger();
    w.lstGroups->clearSelection();
    w.menuGrpInsert->trigger();
    select(w.lstGroups, "g");
    DeleteFile(configPath("g", "a.cfg"));
    w.menuGrpInsert->trigger();
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[0],
              "The internal buffer is empty! \r\n It is necessary to copy a configuration and "
              "then to insert her(it) into the necessary group.");
    EXPECT_EQ(boxes.shown[1],
              "It is necessary to choose group, into which it is necessary to insert a "
              "configuration");
    EXPECT_EQ(boxes.shown[2],
              "Cannot open file \"" + configPath("g", "a.cfg") + "\". No such file or directory");
    // The failed paste left nothing in g, which lost its only file.
    EXPECT_EQ(ListDirectory(groupPath("g")).size(), 0u);
}

// A double click toggles the active flag of the selected configuration. The list shows the new
// state at once, and the flag is written only when the configuration is left.
TEST_F(EditorTest, TogglingTwiceWritesNothingAndOnceWritesActive) {
    makeConfig("g", "a.cfg");
    makeConfig("g", "b.cfg");
    const std::string untouched = Read(configPath("g", "a.cfg"));
    struct stat before {};
    ::stat(configPath("g", "a.cfg").c_str(), &before);
    TfrmMain& w = open("g", "a.cfg");
    w.lstConfigsDblClick();
    EXPECT_FALSE(w.IsItemActive(0));
    // The second toggle restores the stored value. Selecting b then leaves a with nothing to
    // write, and the unchanged inode below proves that.
    w.lstConfigsDblClick();
    select(w.lstConfigs, "b");
    struct stat after {};
    ::stat(configPath("g", "a.cfg").c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);  // an INI write replaces the file
    EXPECT_EQ(Read(configPath("g", "a.cfg")), untouched);

    // b is now selected, so this toggles b. Closing the window must write its flag.
    w.lstConfigsDblClick();  // b
    w.close();
    EXPECT_FALSE(IsConfigActive(configPath("g", "b.cfg")));
    form.reset();
    // Read back as the inactive image.
    TfrmMain& again = open("g");
    // Row 0 is a, which was never changed, and row 1 is b, which was written as inactive.
    EXPECT_TRUE(again.IsItemActive(0));
    EXPECT_FALSE(again.IsItemActive(1));
}

// The list writes only what the person toggled: a flag changed outside meanwhile, or a file
// that now stands under another listed name, keeps its value.
TEST_F(EditorTest, ActiveFlagsChangedOutsideAreKept) {
    for (const char* name : {"a.cfg", "b.cfg", "c.cfg"}) makeConfig("g", name);
    // Writing Active=false through IniFile stores "0", as the flags read back below show.
    const auto makeInactive = [this](const char* name) {
        IniFile ini(configPath("g", name));
        ini.writeBool("Parameters", "Active", false);
        ASSERT_TRUE(ini.flush());
    };
    makeInactive("a.cfg");
    TfrmMain& w = open("g", "c.cfg");
    // The window now shows a as inactive, and that state is what a stale write would put back.
    ASSERT_FALSE(w.IsItemActive(0));
    // Outside: a and b swap their files, and c is made inactive.
    std::filesystem::rename(configPath("g", "a.cfg"), configPath("g", "t"));
    std::filesystem::rename(configPath("g", "b.cfg"), configPath("g", "a.cfg"));
    std::filesystem::rename(configPath("g", "t"), configPath("g", "b.cfg"));
    makeInactive("c.cfg");
    // "missing" is the default returned when the key is absent, which tells an absent key apart
    // from a written value.
    const auto flags = [this] {
        std::map<std::string, std::string> active;
        for (const char* name : {"a.cfg", "b.cfg", "c.cfg"})
            active[name] =
                IniFile(configPath("g", name)).readString("Parameters", "Active", "missing");
        return active;
    };
    const auto before = flags();
    ASSERT_EQ(before, (std::map<std::string, std::string>{
                          {"a.cfg", "missing"}, {"b.cfg", "0"}, {"c.cfg", "0"}}));

    // Leaving c and closing would rewrite all three flags if the list wrote its own image back.
    // The flags must stay as they were outside.
    select(w.lstConfigs, "a");
    w.close();
    EXPECT_EQ(flags(), before);
}

TEST_F(EditorTest, UnsavedEditsAreAskedForBeforeTheSelectionChangesAndWhenClosing) {
    makeConfig("g", "a.cfg");
    makeConfig("g", "b.cfg");
    TfrmMain& w = open("g", "a.cfg");
    // The save question names the configuration as "group -> caption". No drops the edit and
    // clears Modified before the new selection is shown.
    w.SetModified(true);
    boxes.answers = {false};
    select(w.lstConfigs, "b");
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Save a configuration \"g -> a\"?"});
    EXPECT_FALSE(w.Modified());

    w.SetModified(true);
    boxes.answers = {false};
    w.close();
    // Closing asks about b, the configuration shown at that moment.
    EXPECT_EQ(boxes.shown.back(), "Save a configuration \"g -> b\"?");
    EXPECT_FALSE(w.Modified());
}

// Enter in a field is no edit: it neither changes a value nor clicks a button of the pages.
TEST_F(EditorTest, EnterInAFieldChangesNothing) {
    makeConfig("g", "a.cfg");
    {
        IniFile ini(configPath("g", "a.cfg"));
        // The values put in the fields that the Enter keys go to. FirstCycle is "0", so
        // chkFirstCycle must stay unchecked if no button of the pages is clicked.
        for (const auto& [key, value] : {std::pair{"CycleArcCount", "3"},
                                         {"UseArcAttr", "1"},
                                         {"FirstCycle", "0"},
                                         {"CycleConfig", "2"},
                                         {"ArcNameAsDate", "1"},
                                         {"Last", "05.03.2001"}})
            ini.writeString("Parameters", key, value);
        ASSERT_TRUE(ini.flush());
    }
    const std::string before = Read(configPath("g", "a.cfg"));
    TfrmMain& w = open("g", "a.cfg");
    ASSERT_FALSE(w.Modified());
    w.activateWindow();
    // The key clicks reach the focused field only while the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    for (const char* field : {"spnCycleArcCount", "spnCycleArcDate", "spnCycleConfig",
                              "cmbLastRunDate", "cmbDateFormat", "edtArcNameUser"}) {
        SCOPED_TRACE(field);
        auto* widget = w.findChild<QWidget*>(field);
        ASSERT_NE(widget, nullptr);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Return);
        // Both Return and keypad Enter are sent to each field.
        QTest::keyClick(widget, Qt::Key_Enter);
        EXPECT_FALSE(w.Modified());
        EXPECT_FALSE(w.findChild<QCheckBox*>("chkFirstCycle")->isChecked());
        EXPECT_EQ(boxes.shown, std::vector<std::string>{});
    }
    w.close();
    // Closing wrote nothing, because no edit was recorded.
    EXPECT_EQ(Read(configPath("g", "a.cfg")), before);
}

// Every command that leaves the configuration shown asks about its unsaved edits first; Yes
// saves them where the configuration is at that moment, No drops them, and then the command
// acts.
TEST_F(EditorTest, EveryCommandThatLeavesAnEditedConfigurationAsksFirst) {
    struct Case {
        const char* name;
        // Each entry of typed answers one input box of the command, in order.
        Answers typed;            // the input boxes the command asks
        std::deque<bool> before;  // answers to the command's own questions
        std::function<void(TfrmMain&)> act;
        // A path relative to Aliases. For renames and for paste it is the new place, so Yes must
        // save after the configuration has moved, or must save before it is copied.
        std::string savedAt;  // where the configuration shown is afterwards
    };
    // The click and double click go through the list viewport, so the list's own selection and
    // double-click handling run, not just lstConfigsDblClick.
    const auto doubleClick = [](QListWidget* list, int row) {
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    };
    const Case cases[] = {
        {"new configuration", {"c"}, {}, [](TfrmMain& w) { w.btnCfgNew->trigger(); }, "g/a.cfg"},
        {"new group", {"h"}, {}, [](TfrmMain& w) { w.menuGrpNew->trigger(); }, "g/a.cfg"},
        {"rename configuration",
         {"renamed"},
         {},
         [](TfrmMain& w) { w.menuCfgRename->trigger(); },
         "g/renamed.cfg"},
        {"rename group", {"g2"}, {}, [](TfrmMain& w) { w.btnGrpRename->trigger(); }, "g2/a.cfg"},
        {"no to a delete", {}, {false}, [](TfrmMain& w) { w.btnCfgDelete->trigger(); }, "g/a.cfg"},
        {"refresh", {}, {}, [](TfrmMain& w) { w.btnGrpRefresh->trigger(); }, "g/a.cfg"},
        {"paste",
         {},
         {},
         [](TfrmMain& w) {
             // Copy puts g/a.cfg in the buffer, and paste into g makes Inserted_0. With Yes that
             // copy already holds "edited", so the save came before the file was read.
             w.menuCfgCopy->trigger();
             w.menuGrpInsert->trigger();
         },
         "g/Inserted_0.cfg"},
        {"toggling another configuration active",
         {},
         {},
         [&](TfrmMain& w) {
             w.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
             // Row 1 is b: the first click already leaves a, so the save question comes before the
             // toggle.
             doubleClick(w.lstConfigs, 1);
         },
         "g/a.cfg"},
        {"toggling the configuration shown active",
         {},
         {},
         [&](TfrmMain& w) {
             w.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
             doubleClick(w.lstConfigs, 0);
         },
         "g/a.cfg"},
    };
    for (const Case& c : cases) {
        for (const bool save : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (save ? ", yes" : ", no"));
            restartWithTwoConfigs();
            TfrmMain& w = open("g", "a.cfg");
            w.findChild<QLineEdit*>("edtArcNameUser")->setText("edited");
            ASSERT_TRUE(w.Modified());
            boxes.shown.clear();
            boxes.answers = c.before;
            // The save answer goes after the command's own answers, so exactly one more question
            // is expected.
            boxes.answers.push_back(save);
            {
                InputAnswers answers(c.typed);
                c.act(w);
            }
            EXPECT_EQ(boxes.shown.size(), c.before.size() + 1);
            EXPECT_EQ(boxes.shown.empty() ? "" : boxes.shown.back(),
                      "Save a configuration \"g -> a\"?");
            EXPECT_FALSE(w.Modified());
            // "DATA_BCK" is the stored ArcName of a default configuration, which is what remains
            // when No drops the edit.
            EXPECT_EQ(
                IniFile(dir / ("Aliases/" + c.savedAt)).readString("Parameters", "ArcName", ""),
                save ? "edited" : "DATA_BCK");
            boxes.shown.clear();
            w.close();
            // After the command, Modified is false, so closing must not ask about the same edit
            // again.
            EXPECT_EQ(boxes.shown, std::vector<std::string>{}) << "asked once";
        }
    }
}

// Toggling the configuration shown asks for its edits first; it then shows as stored, and the
// toggled flag is written when the configuration is left.
TEST_F(EditorTest, TogglingTheConfigurationShownAsksForItsEditsFirst) {
    makeConfig("g", "a.cfg");
    TfrmMain& w = open("g", "a.cfg");
    auto* name = w.findChild<QLineEdit*>("edtArcNameUser");
    name->setText("dropped");
    boxes.answers = {false};
    // No drops the edit, and the toggle then reloads the pages from the file: the field shows the
    // stored "DATA_BCK" again.
    w.lstConfigsDblClick();
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Save a configuration \"g -> a\"?"});
    EXPECT_EQ(name->text(), "DATA_BCK");
    EXPECT_FALSE(w.Modified());
    EXPECT_FALSE(w.IsItemActive(0));

    name->setText("kept");
    boxes.answers = {true};
    // Yes saves "kept" before toggling back to active. The third toggle has no edit, so it asks
    // nothing, and closing writes Active as "0".
    w.lstConfigsDblClick();
    EXPECT_TRUE(w.IsItemActive(0));
    w.lstConfigsDblClick();
    w.close();
    const IniFile saved(configPath("g", "a.cfg"));
    EXPECT_EQ(saved.readString("Parameters", "ArcName", ""), "kept");
    EXPECT_EQ(saved.readString("Parameters", "Active", ""), "0");
    // Two boxes in all: one save question for each toggle that came with an edit.
    EXPECT_EQ(boxes.shown.size(), 2u);
}

// A save that fails keeps the person where the edits are: the configuration stays selected
// and shown with its edits, still modified, and the same step saves them once it can.
TEST_F(EditorTest, AFailedSaveKeepsTheEditsAndTheConfigurationShown) {
    struct Case {
        const char* name;
        // The action that leaves the edited configuration. In the second round it runs again, with
        // no limit, to save.
        std::function<void(TfrmMain&)> leave;
    };
    const Case cases[] = {
        {"clicking another configuration",
         [](TfrmMain& w) {
             w.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
             const QPoint at = w.lstConfigs->visualItemRect(w.lstConfigs->item(1)).center();
             QTest::mouseClick(w.lstConfigs->viewport(), Qt::LeftButton, {}, at);
         }},
        {"selecting another group", [](TfrmMain& w) { select(w.lstGroups, "h"); }},
        {"a command", [](TfrmMain& w) { w.btnGrpRefresh->trigger(); }},
        {"toggling it active", [](TfrmMain& w) { w.lstConfigsDblClick(); }},
        {"closing", [](TfrmMain& w) { w.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartWithTwoConfigs();
        makeGroup("h");
        const std::string before = Read(configPath("g", "a.cfg"));
        TfrmMain& w = open("g", "a.cfg");
        auto* name = w.findChild<QLineEdit*>("edtArcNameUser");
        name->setText("edited");
        boxes.shown.clear();
        boxes.answers = {true};
        {
            // Within this scope the save is expected to fail with the error box. After the scope
            // the same action must succeed.
            const FileSizeLimit diskFull(16);
            c.leave(w);
        }
        EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Save a configuration \"g -> a\"?",
                                                         "Error of saving of a configuration!"}));
        EXPECT_TRUE(w.Modified());
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(selected(w.lstGroups), "g");
        EXPECT_EQ(selected(w.lstConfigs), "a");
        EXPECT_EQ(name->text(), "edited");
        // The toggle case was stopped by the failed save before the flag changed.
        EXPECT_TRUE(w.IsItemActive(0)) << "nothing was toggled";
        EXPECT_EQ(Read(configPath("g", "a.cfg")), before);

        boxes.answers = {true};
        // The same action now saves the edit that was kept, with one more Yes.
        c.leave(w);
        EXPECT_FALSE(w.Modified());
        EXPECT_EQ(IniFile(configPath("g", "a.cfg")).readString("Parameters", "ArcName", ""),
                  "edited");
    }
}

// Another program that holds a configuration (flock) keeps the window no longer than a read
// waits for it: the edit or the toggled active flag is told as not saved and stays, and lands
// once the file is free.
TEST_F(EditorTest, AConfigurationAnotherProgramHoldsStopsTheWindowNoLongerThanARead) {
    struct Case {
        const char* name;
        std::function<void(TfrmMain&)> edit;
        std::vector<std::string> shown;
        // The key that must land once the file is free, with its expected value.
        const char* key;
        const char* value;
    };
    const std::string busy =
        "The configuration is busy with another program! Please, save it later.";
    const Case cases[] = {
        {"an edit",
         [](TfrmMain& w) { w.findChild<QLineEdit*>("edtArcNameUser")->setText("edited"); },
         {"Save a configuration \"g -> a\"?", busy},
         "ArcName",
         "edited"},
        {"a toggled active flag",
         [](TfrmMain& w) { w.lstConfigsDblClick(); },
         {busy},
         "Active",
         "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartWithTwoConfigs();
        const std::string before = Read(configPath("g", "a.cfg"));
        TfrmMain& w = open("g", "a.cfg");
        c.edit(w);
        // A lock through another open file is, to flock, another program's.
        const int held = ::open(configPath("g", "a.cfg").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        boxes.shown.clear();
        boxes.answers = {true};
        const auto start = std::chrono::steady_clock::now();
        // Leaving a is what triggers the write of the edit or of the flag while the lock is held.
        select(w.lstConfigs, "b");
        // A read waits three seconds; twice that is the fault.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        ::close(held);
        EXPECT_EQ(boxes.shown, c.shown);
        // Nothing reached the file while it was locked.
        EXPECT_EQ(Read(configPath("g", "a.cfg")), before);

        boxes.shown.clear();
        boxes.answers = {true};
        // Whether the failed write kept a selected or moved on to b, selecting the other one
        // leaves a again or reaches it, which writes the pending change now that the lock is gone.
        select(w.lstConfigs, selected(w.lstConfigs) == "a" ? "b" : "a");
        // The busy box is gone. Only the edit case asks its save question again, so that is one
        // box fewer than before.
        EXPECT_EQ(boxes.shown.size(), c.shown.size() - 1);
        EXPECT_EQ(IniFile(configPath("g", "a.cfg")).readString("Parameters", c.key, ""), c.value);
    }
}

TEST_F(EditorTest, DeletingAConfigurationRefillsTheListEvenAfterNo) {
    makeConfig("g", "a.cfg");
    makeConfig("g", "b.cfg");
    TfrmMain& w = open("g", "a.cfg");
    boxes.answers = {false};
    // The question names the configuration by its caption upper-cased, "A".
    w.btnCfgDelete->trigger();
    EXPECT_EQ(boxes.shown,
              std::vector<std::string>{"You really want to remove a configuration \"A\"?"});
    EXPECT_EQ(captions(w.lstConfigs), (std::vector<std::string>{"a", "b"}));
    // Even after No, the list is filled again and nothing stays selected.
    EXPECT_EQ(selected(w.lstConfigs), "");

    // The edits of a deleted configuration go with it, without a question.
    select(w.lstConfigs, "b");
    w.SetModified(true);
    boxes.answers = {true};
    w.menuCfgDelete->trigger();
    EXPECT_FALSE(FileExists(configPath("g", "b.cfg")));
    EXPECT_EQ(captions(w.lstConfigs), std::vector<std::string>{"a"});
    // Two boxes, both delete questions. The modified b asked no save question.
    EXPECT_EQ(boxes.shown.size(), 2u);
}

TEST_F(EditorTest, DeletingAGroupRemovesItsContentsButNotWhatALinkLeadsTo) {
    makeConfig("g", "a.cfg");
    // A subfolder made read-only (0555) holds a file, so deleting the group must get past that
    // mode.
    ForceDirectories(groupPath("g") + "/sub");
    WriteFileAtomic(groupPath("g") + "/sub/keep.txt", "x");
    ::chmod((groupPath("g") + "/sub").c_str(), 0555);
    ForceDirectories(dir / "outside");
    WriteFileAtomic(dir / "outside/precious.txt", "data");
    ::symlink((dir / "outside").c_str(), (groupPath("g") + "/link").c_str());
    makeGroup("h");
    TfrmMain& w = open("g");

    // No to the delete question leaves the group in place.
    boxes.answers = {false};
    w.menuGrpDelete->trigger();
    EXPECT_TRUE(DirectoryExists(groupPath("g")));

    boxes.answers = {true};
    w.btnGrpDelete->trigger();
    EXPECT_EQ(boxes.shown.back(),
              "You really want to remove group \"g\" together with all contents?");
    EXPECT_FALSE(DirectoryExists(groupPath("g")));
    EXPECT_EQ(Read(dir / "outside/precious.txt"), "data");
    EXPECT_EQ(captions(w.lstGroups), std::vector<std::string>{"h"});
}

TEST_F(EditorTest, DeletingAGroupLeavesNoneOfItsConfigurationsListed) {
    makeConfig("g", "a.cfg");
    makeConfig("h", "b.cfg");
    TfrmMain& w = open("g", "a.cfg");
    const auto pagesEnabled = [&] { return w.findChild<QWidget*>("pgArchive")->isEnabled(); };
    ASSERT_TRUE(pagesEnabled());

    // The edits of its configuration go with the group, without a question.
    w.SetModified(true);
    boxes.answers = {true};
    w.menuGrpDelete->trigger();
    // Only the delete question appears; the edit of the shown configuration is dropped with the
    // group.
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(captions(w.lstGroups), std::vector<std::string>{"h"});
    EXPECT_EQ(w.lstConfigs->count(), 0);
    // With no group selected, the configuration list is hidden and the pages are disabled.
    EXPECT_TRUE(w.lstConfigs->isHidden());
    EXPECT_FALSE(pagesEnabled());

    select(w.lstGroups, "h");
    select(w.lstConfigs, "b");
    boxes.answers = {true};
    // Deleting the last group, with one of its configurations selected, empties both lists.
    w.menuGrpDelete->trigger();
    EXPECT_EQ(w.lstGroups->count(), 0);
    EXPECT_EQ(w.lstConfigs->count(), 0);
    EXPECT_FALSE(pagesEnabled());
}

// A group renamed or deleted outside the editor: after Refresh none of its configurations
// stays on the pages to be edited and then lost, as it could only be saved where it was.
TEST_F(EditorTest, ARefreshAfterTheGroupWentOutsideLeavesNothingToEdit) {
    const std::pair<const char*, std::function<void()>> outside[] = {
        {"renamed", [this] { std::filesystem::rename(groupPath("g"), groupPath("g2")); }},
        {"deleted", [this] { std::filesystem::remove_all(groupPath("g")); }},
    };
    // Each round builds the folder again without the window, then changes g outside while a is
    // shown.
    for (const auto& [name, change] : outside) {
        SCOPED_TRACE(name);
        form.reset();
        std::filesystem::remove_all(dir / "Aliases");
        makeConfig("g", "a.cfg");
        makeConfig("h", "b.cfg");
        TfrmMain& w = open("g", "a.cfg");
        change();
        w.btnGrpRefresh->trigger();
        // After Refresh no group is selected, so no configuration of the vanished g can still be
        // edited.
        EXPECT_EQ(selected(w.lstGroups), "");
        EXPECT_EQ(w.lstConfigs->count(), 0);
        EXPECT_FALSE(w.IsConfigSelected());
        EXPECT_FALSE(w.findChild<QWidget*>("pgArchive")->isEnabled());
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// A configuration renamed or deleted outside is not shown as an empty one to be edited and then
// lost: selecting it, by the mouse or the keys, lists what the group holds now.
TEST_F(EditorTest, SelectingAConfigurationThatWentOutsideListsTheGroupAgain) {
    makeConfig("g", "a.cfg");
    makeConfig("g", "b.cfg");
    makeConfig("g", "c.cfg");
    TfrmMain& w = open("g", "a.cfg");
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // b's file is renamed outside, but the list still shows it as "b" in row 1.
    std::filesystem::rename(configPath("g", "b.cfg"), configPath("g", "renamed.cfg"));

    const QPoint at = w.lstConfigs->visualItemRect(w.lstConfigs->item(1)).center();
    // Clicking the vanished row lists the group again, sorted, with nothing selected: a, c,
    // renamed.
    QTest::mouseClick(w.lstConfigs->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(captions(w.lstConfigs), (std::vector<std::string>{"a", "c", "renamed"}));
    EXPECT_FALSE(w.IsConfigSelected());
    EXPECT_FALSE(w.findChild<QWidget*>("pgArchive")->isEnabled());

    DeleteFile(configPath("g", "c.cfg"));
    select(w.lstConfigs, "a");
    w.lstConfigs->setFocus();
    // The Down key moves from a to c, which was deleted, so the list is filled again in the same
    // way.
    QTest::keyClick(w.lstConfigs, Qt::Key_Down);
    EXPECT_EQ(captions(w.lstConfigs), (std::vector<std::string>{"a", "renamed"}));
    EXPECT_FALSE(w.IsConfigSelected());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(EditorTest, CommandStatesFollowTheSelection) {
    makeConfig("g", "a.cfg");
    TfrmMain& w = open();
    // Turns each action's enabled state into '1' or '0'. The parts are configuration commands,
    // group commands that need a group, and commands that always work; then "pages" or "-", and
    // "+list" when the configuration list shows.
    const auto enabled = [](std::initializer_list<QAction*> actions) {
        std::string states;
        for (QAction* a : actions) states += a->isEnabled() ? '1' : '0';
        return states;
    };
    const auto states = [&] {
        return enabled({w.btnCfgNew, w.btnCfgRename, w.btnCfgDelete, w.menuCfgNew, w.menuCfgRename,
                        w.menuCfgDelete, w.menuCfgCopy}) +
               "/" +
               enabled({w.btnGrpRename, w.btnGrpDelete, w.btnGrpOptions, w.menuGrpOpt,
                        w.menuGrpRename, w.menuGrpDelete}) +
               "/" +
               enabled({w.btnGrpNew, w.btnGrpRefresh, w.menuGrpNew, w.menuGrpRefresh,
                        w.menuGrpInsert, w.btnExplorer}) +
               "/" + (w.findChild<QWidget*>("pgArchive")->isEnabled() ? "pages" : "-") +
               (w.lstConfigs->isHidden() ? "" : "+list");
    };
    EXPECT_EQ(states(), "0000000/000000/111111/-");
    select(w.lstGroups, "g");
    // With only a group selected, the configuration part "1001001" enables new and copy, while
    // rename and delete stay off.
    EXPECT_EQ(states(), "1001001/111111/111111/-+list");
    select(w.lstConfigs, "a");
    EXPECT_EQ(states(), "1111111/111111/111111/pages+list");
    // Selections are cleared without the usual handlers, so ApplyCommandStates is called directly
    // to check the states it computes with no group.
    w.lstGroups->clearSelection();  // the group handlers run with no group
    w.lstConfigs->setCurrentRow(-1);
    w.ApplyCommandStates();
    EXPECT_EQ(states(), "0000000/000000/111111/-");
}

TEST_F(EditorTest, SplitterAndToolbarPositionsAreKeptBetweenCalls) {
    makeConfig("g", "a.cfg");
    TfrmMain& w = open("g");
    // Qt may adjust the requested 240 to fit the window, so the size that results is read back. It
    // must differ from the default, so that reading it back proves it was stored.
    w.splMain->setSizes({240, 100});
    const int split = w.splMain->sizes().value(0);
    ASSERT_NE(split, TfrmMain::DefaultSplitMain);
    w.close();
    form.reset();
    const IniFile ini(dir / "Stowlark.ini");
    // Closing stores the splitter, toolbar docks and normal placement in Stowlark.ini beside the
    // program file.
    EXPECT_EQ(ini.readInteger("ConfiguratorWindow", "SplitMain", 0), split);
    EXPECT_TRUE(ini.valueExists("ConfiguratorWindow", "SplitFiles"));
    EXPECT_EQ(ini.readString("ConfiguratorWindowToolbar1", "DockedTo", ""), "Dock3");
    EXPECT_EQ(ini.readString("ConfiguratorWindowToolbar2", "DockedTo", ""), "Dock7");
    EXPECT_TRUE(ini.valueExists("ConfiguratorWindow", "NormPos"));

    TfrmMain& again = open("g");
    // A second window starts from the stored splitter size, not the default.
    EXPECT_EQ(again.splMain->sizes().value(0), split);
}

// Under a host of another name the window's placement still goes to the one INI file beside
// the program.
TEST_F(EditorTest, AHostOfAnotherNameKeepsThePlacementInStowlarkIni) {
    // The program file is renamed for this test only. TearDown sets it back.
    SetProgramFileForTesting(dir / "Host");
    makeConfig("g", "a.cfg");
    open("g").close();
    form.reset();
    EXPECT_TRUE(IniFile(dir / "Stowlark.ini").valueExists("ConfiguratorWindow", "NormPos"));
    EXPECT_FALSE(FileExists(dir / "Host.ini"));
}

TEST_F(EditorTest, TheInitialNamesSelectAGroupWithADotAndOnlyAConfigurationOfIt) {
    makeConfig("my.group", "x.cfg");
    makeConfig("other", "y.cfg");
    // y.cfg belongs to "other". Only configurations of the selected group are matched, so nothing
    // is selected and only x is listed.
    TfrmMain& w = open("my.group", "y.cfg");
    EXPECT_EQ(selected(w.lstGroups), "my.group");
    EXPECT_EQ(captions(w.lstConfigs), std::vector<std::string>{"x"});
    EXPECT_EQ(selected(w.lstConfigs), "");
}

TEST_F(EditorTest, GroupsAreListedWithoutCaseAndTiesByExactNameAndHiddenFoldersSkipped) {
    for (const char* g : {"b", "A", "a", "C", ".hidden"}) makeGroup(g);
    TfrmMain& w = open();
    // The order ignores case, and ties fall back to the exact bytes, so "A" comes before "a".
    // ".hidden" is not listed.
    EXPECT_EQ(captions(w.lstGroups), (std::vector<std::string>{"A", "a", "b", "C"}));
}

// Records the path it was asked to open and reports failure, so the editor's error box can be
// checked.
class FailingOpener : public DesktopOpener {
public:
    bool open(const std::string& target) override {
        opened = target;
        return false;
    }
    std::string opened;
};

TEST_F(EditorTest, TheExplorerOpensTheGroupsFolderAndTellsWhenItCannot) {
    makeGroup("g");
    FailingOpener opener;
    SetDesktopOpener(&opener);
    TfrmMain& w = open();
    w.btnExplorer->trigger();
    // Reset before the checks, so a failed check cannot leave the opener set for later tests.
    SetDesktopOpener(nullptr);
    EXPECT_EQ(opener.opened, dir / "Aliases");
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Mistake at start \"Explorer.exe\""});
}

// The last-run date that a run writes while the editor saves the same file is kept: each
// write applies its own keys to the file as it is on disk.
TEST_F(EditorTest, ASaveWhileARunWritesLastKeepsBothWrites) {
    makeConfig("g", "a.cfg");
    // editor loads the file before run writes it, so editor's flush must not put back its earlier
    // image without Last.
    IniFile editor(configPath("g", "a.cfg"));
    editor.writeString("Parameters", "ArcName", "edited");
    {
        IniFile run(configPath("g", "a.cfg"));
        run.writeString("Parameters", "Last", "05.03.2001");
        ASSERT_TRUE(run.flush());
    }
    ASSERT_TRUE(editor.flush());
    const IniFile after(configPath("g", "a.cfg"));
    EXPECT_EQ(after.readString("Parameters", "ArcName", ""), "edited");
    EXPECT_EQ(after.readString("Parameters", "Last", ""), "05.03.2001");
}

// A call made while a window of an earlier call shows (a plug-in that clicks the command
// meanwhile) brings that window to the front, with what was typed in it, and returns.
TEST_F(EditorTest, ACallMadeWhileAWindowShowsKeepsItAndWhatWasTypedInIt) {
    makeConfig("g", "a.cfg");
    const std::string groupIni = groupPath("g") + "/group.ini";
    // The callback runs once ShowEditor is processing events. A nested ShowEditor call with the
    // window open returns at once and keeps the typed text.
    QTimer::singleShot(0, [&] {
        frmMain->findChild<QLineEdit*>("edtArcNameUser")->setText("typed");
        ShowEditor(nullptr, "g", "a.cfg");
        ASSERT_NE(frmMain, nullptr);
        EXPECT_EQ(frmMain->findChild<QLineEdit*>("edtArcNameUser")->text(), "typed");
        // Yes to the save question on close, so the typed name reaches a.cfg before the outer call
        // returns.
        boxes.answers = {true};
        frmMain->close();
    });
    ShowEditor(nullptr, "g", "a.cfg");
    EXPECT_EQ(IniFile(configPath("g", "a.cfg")).readString("Parameters", "ArcName", ""), "typed");

    for (const std::string second : {"editor", "group options"}) {
        SCOPED_TRACE("the group options, then the " + second);
        // The handler runs while the group options dialog shows. It types the comment, makes the
        // nested call, checks that the same dialog is still up with that text, and confirms it.
        OnNextDialog<TAliasOptForm>([&](TAliasOptForm* form) {
            form->CommentEdit->setText(QString::fromStdString(second));
            if (second == "editor")
                ShowEditor(nullptr, "g", "a.cfg");
            else
                ShowGroupOptionsForCaller(nullptr, groupPath("g").c_str());
            ASSERT_EQ(AliasOptForm, form);
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(form->CommentEdit->text().toStdString(), second);
            form->OkBtn->click();
        });
        ShowGroupOptionsForCaller(nullptr, groupPath("g").c_str());
        // OK stores the comment as GroupComment in the group's group.ini.
        EXPECT_EQ(IniFile(groupIni).readString("Parameters", "GroupComment", ""), second);
    }
    // Both window globals are cleared after the calls.
    EXPECT_EQ(frmMain, nullptr);
    EXPECT_EQ(AliasOptForm, nullptr);
}

TEST_F(EditorTest, TwoCallsLeaveNoWindowAndKeepTheBuffer) {
    makeConfig("from", "a.cfg");
    makeGroup("to");
    // Each call reads AppConfigDLL from Stowlark.ini again. The second call, after the key is
    // removed, expects the fallback name instead of First.so.
    WriteFileAtomic(dir / "Stowlark.ini", "[Parameters]\nAppConfigDLL=First.so\n");
    const int widgetsBefore = QApplication::allWidgets().size();
    // While the editor shows, the main, files and group options windows all exist. Copy puts a.cfg
    // in the buffer before closing.
    QTimer::singleShot(0, [] {
        ASSERT_NE(frmMain, nullptr);
        ASSERT_NE(frmFilesDlg, nullptr);
        ASSERT_NE(AliasOptForm, nullptr);
        frmMain->menuCfgCopy->trigger();
        frmMain->close();
    });
    ShowEditor(nullptr, "from", "a.cfg");
    EXPECT_EQ(frmMain, nullptr);
    EXPECT_EQ(frmFilesDlg, nullptr);
    EXPECT_EQ(AliasOptForm, nullptr);
    EXPECT_EQ(AppConfigDllName, "First.so");
    EXPECT_EQ(ConfigBuffer, configPath("from", "a.cfg"));

    WriteFileAtomic(dir / "Stowlark.ini", "[Parameters]\n");
    QTimer::singleShot(0, [] {
        // The buffer kept from the first call is pasted into "to" as Inserted_0.
        frmMain->menuGrpInsert->trigger();
        frmMain->close();
    });
    ShowEditor(nullptr, "to", "");
    EXPECT_EQ(AppConfigDllName, "Tessil.so");
    EXPECT_TRUE(FileExists(configPath("to", "Inserted_0.cfg")));
    // Lets deferred deletions run, so that the widget count shows that both calls left no widgets
    // behind.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);
}

}  // namespace
}  // namespace stowlark::testing
