/*
 * Drives the editor's configuration pages through their widgets and checks what LoadConfiguration
 * shows and what SaveConfiguration writes back into the INI file. Each test gets fresh pages bound
 * to a fake editor window, a message-box service that records every text and answers no to every
 * question, and a temporary folder holding docs.cfg. The fake window records the modified flag and
 * counts command-state refreshes. Widgets are found by object name, so renaming a control breaks
 * the lookups here. Saves are checked by rereading the file, often against its exact text, so line
 * order, comments and line ends are part of what is tested.
 */
#include "editor/ConfigPages.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include "editor/filesdialog.h"
#include "engine/ConfigFiles.h"
#include "engine/MsgBoxes.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/StringList.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/TempDir.h"

using namespace stowlark;
using stowlark::testing::FileSizeLimit;
using stowlark::testing::kNobody;
using stowlark::testing::kNoGroup;
using stowlark::testing::OnNextDialog;
using stowlark::testing::RunAsNobody;
using stowlark::testing::TempDir;

namespace {

// Editor window whose selection answers are set by each test; commandStates counts
// ApplyCommandStates calls, so a test can tell whether a handler ran, and modified holds what the
// pages last passed to SetModified.
class FakeWindow : public EditorWindowLink {
public:
    // Both selections default to true, so the pages apply every rule; a test clears configSelected
    // to see which rules depend on a selected configuration.
    bool groupSelected = true, configSelected = true, modified = false;
    int commandStates = 0;
    bool IsGroupSelected() const override { return groupSelected; }
    bool IsConfigSelected() const override { return configSelected; }
    void ApplyCommandStates() override { ++commandStates; }
    bool Modified() const override { return modified; }
    void SetModified(bool value) override { modified = value; }
};

// Keeps every text in the order shown; askYesNo always answers no, so any path that asks a
// question takes its negative branch.
class RecordingBoxes : public MessageBoxService {
public:
    std::vector<std::string> shown;
    void showInfo(const std::string& text) override { shown.push_back(text); }
    bool askYesNo(const std::string& text) override {
        shown.push_back(text);
        return false;
    }
};

// Clock whose now() returns whatever the test stores in value, so date formatting gives a known
// result.
struct FixedClock : Clock {
    TDateTime value = 0;
    TDateTime now() const override { return value; }
};

// Empty text when ReadFileText yields nothing, so a missing file compares equal to an empty one.
std::string ReadFile(const std::string& path) {
    return ReadFileText(path).value_or("");
}

class ConfigPagesTest : public ::testing::Test {
protected:
    // The recording boxes are installed before the pages are built, so a box shown during
    // construction or translation is caught; modified is cleared afterwards so every test starts
    // unmodified, whatever construction did.
    void SetUp() override {
        SetMessageBoxService(&boxes);
        pages = std::make_unique<ConfigPages>(window);
        pages->TranslatePages();
        window.modified = false;
        path = dir / "docs.cfg";
    }
    // The pages go first, then the global service and clock are reset, so no later test sees this
    // fixture's boxes or a clock that lived on a test's stack.
    void TearDown() override {
        pages.reset();
        SetMessageBoxService(nullptr);
        SetClock(nullptr);
    }

    // Looks a widget up by object name anywhere below the pages; a missing one is a non-fatal
    // failure naming it, but the null pointer is still returned, so the caller's next use of it
    // would crash.
    template <typename Widget>
    Widget* Find(const char* name) {
        auto* widget = pages->findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Shorthands for the widget types used most; Edit also finds the path fields whose names begin
    // with cmb, since those are line edits.
    QCheckBox* Check(const char* name) { return Find<QCheckBox>(name); }
    QLineEdit* Edit(const char* name) { return Find<QLineEdit>(name); }
    QComboBox* List(const char* name) { return Find<QComboBox>(name); }
    QSpinBox* Spin(const char* name) { return Find<QSpinBox>(name); }

    // A configuration of this program with the given lines after its type keys.
    void WriteConf(const std::string& lines, const std::string& file = "") {
        // Binary mode keeps exactly the bytes and line ends given; the temporary stream is closed
        // at the end of the statement, so the file is complete before anything reads it. Without
        // the leading App and ConfType keys a save is refused, as
        // OnlyAConfigurationOfThisProgramIsSaved shows.
        std::ofstream(file.empty() ? path : file, std::ios::binary)
            << "[Parameters]\nApp=Stowlark\nVer=1.6\nConfType=Config\n"
            << lines;
    }
    // Each call rewrites the whole file, so keys from an earlier Load do not carry over.
    void Load(const std::string& lines) {
        WriteConf(lines);
        pages->LoadConfiguration(path);
    }
    // Rereads the file on every call, so it sees what the last save wrote; an absent key reads as
    // <missing>, which tells it apart from a key stored empty.
    std::string Key(const std::string& key, const std::string& section = "Parameters") {
        return IniFile(path).readValue(section, key).value_or("<missing>");
    }

    TempDir dir;
    std::string path;
    FakeWindow window;
    RecordingBoxes boxes;
    // Declared last, so it is destroyed before the window it was built with.
    std::unique_ptr<ConfigPages> pages;
};

TEST_F(ConfigPagesTest, PagesControlsAndRanges) {
    QTabWidget* notebook = pages->nbMain;
    EXPECT_EQ(pages->objectName(), "PS");
    EXPECT_EQ(notebook->objectName(), "nbMain");
    ASSERT_EQ(notebook->count(), 6);
    const char* names[] = {"pgArchive", "pgFiles", "pgCycles", "pgCommands", "pgMisc", "pgPlugins"};
    const char* titles[] = {"Archive", "Files", "Loops", "Commands", "Misc"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(notebook->widget(i)->objectName(), names[i]);
        // Only the first five tabs are visible; the sixth stays in the widget but hidden, so
        // titles has no entry for it.
        EXPECT_EQ(notebook->isTabVisible(i), i < 5);
        if (i < 5) {
            EXPECT_EQ(notebook->tabText(i), titles[i]);
        }
    }
    EXPECT_EQ(Spin("spnCycleArcDate")->maximum(), 366);
    EXPECT_EQ(Spin("spnCycleArcCount")->maximum(), 1000);
    EXPECT_EQ(Spin("spnCycleConfig")->maximum(), 366);
    EXPECT_EQ(Edit("edtPassword")->maxLength(), 8);
    EXPECT_EQ(Edit("edtPassword")->echoMode(), QLineEdit::Password);
    // The password edit masks its text with the style's password character, checked here to be an
    // asterisk.
    EXPECT_EQ(Edit("edtPassword")->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter), '*');
    EXPECT_EQ(Edit("edtMiscCommentArc")->maxLength(), 255);
    EXPECT_TRUE(Find<QRadioButton>("chkCycleArcDisable")->isChecked());
    EXPECT_TRUE(Check("chkCmd1Wait")->isChecked());
    EXPECT_FALSE(Check("chkCmd2Wait")->isChecked());
    EXPECT_TRUE(Check("chkMiscLogLocal")->isChecked());
    // Before any load, the last-run date shows the same day that the reset button restores in
    // LastRunDateResetAndDamagedDate.
    EXPECT_EQ(Find<QDateEdit>("cmbLastRunDate")->text(), "01.01.1980");
    EXPECT_TRUE(Find<QDateEdit>("cmbLastRunDate")->calendarPopup());
    for (const char* field :
         {"cmbArcPath", "cmbCmd1File", "cmbCmd1Param", "cmbCmd1Directory", "cmbCmd2File",
          "cmbCmd2Param", "cmbCmd2Directory", "cmbCopyArcDirectory", "cmbRemovableLogPath"}) {
        // Each path edit owns a tool button named after it with a Button suffix; the ASSERT stops
        // the case before button->parent() would dereference null.
        auto* button = Find<QToolButton>((std::string(field) + "Button").c_str());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->parent(), Edit(field));
        EXPECT_EQ(button->text(), "...");
    }

    // The four lists and the compression levels.
    const auto items = [](QComboBox* list) {
        // Collects a combo box's entries in order, so a whole list is compared at once, including
        // its length.
        QStringList texts;
        for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
        return texts;
    };
    EXPECT_EQ(
        items(List("cmbDateFormat")),
        QStringList({"yyyymmmmdd", "yymmmmdd", "\"MY_ARC_\"yyyymmdd", "\"MY_ARC_\"mmdd",
                     "\"MY_ARC_\"dd", "yyyymmdd\"_MY_ARC\"", "mmdd\"_MY_ARC\"", "dd\"_MY_ARC\""}));
    EXPECT_EQ(items(List("cmbBakMode")),
              QStringList({"Assign .BAK extention to existing archive (or add time to name)",
                           "Delete existing and create new one",
                           "Work with old archive (see options below)"}));
    EXPECT_EQ(items(List("cmbAddFilesMode")),
              QStringList({"Update old and add new files", "Replace all files and add new files",
                           "Refresh files in archive (not add new)"}));
    for (const char* list : {"cmbCmd1Window", "cmbCmd2Window"})
        EXPECT_EQ(items(List(list)),
                  QStringList({"Normal (default)", "Maximized (full screen)",
                               "Minimized (on the taskbar)", "Hidden (WARNING!)"}));
    EXPECT_EQ(items(List("cmbCompressLevel")),
              QStringList({"0 (none)", "1", "2", "3", "4", "5", "6", "7", "8", "9 (max)"}));
    // Ten compression levels, of which at most five show at a time.
    EXPECT_EQ(List("cmbCompressLevel")->maxVisibleItems(), 5);
    EXPECT_EQ(Find<QLabel>("lblCyclesWarning")->text(),
              "Warning!\nPlease, read the documentation before use of options of this page");
    EXPECT_EQ(Find<QLabel>("lblMiscNotCompress")->text(),
              "Do not compress (for example \"C:\\DATA\\*.ZIP\")");
    // DATA_BCK is also the ArcName that WriteDefaultConfiguration writes, as the CR LF test finds
    // in its output.
    EXPECT_EQ(Edit("edtArcNameUser")->text(), "DATA_BCK");
}

// Every key is loaded and checked in its field, then saved into a separate file and compared key
// by key, so a field dropped in either direction shows up as a mismatch.
TEST_F(ConfigPagesTest, LoadFillsEveryFieldAndSaveWritesItBack) {
    WriteConf(
        "ArcNameAsDate=1\nArcName=docs\nDTFormat=\"MY_ARC_\"yyyymmdd\nTargetPath=/backup\n"
        "SaveDiskInfo=1\nSavePathInfo=0\nIncludeHidden=0\nStoreIn83Format=1\nRecurse=0\n"
        "UseArcAttr=1\nArchiveMode=2\nZipAction=1\nCompressionLevel=9\nCycleArchive=0\n"
        "CycleArcCount=4\nCycleConfig=7\nFirstCycle=1\nLast=05.03.2001\nCommand1=/bin/mount\n"
        "Param1=/mnt/usb\nWindowState1=3\nDirectory1=/tmp\nWait1=0\nCommand2=/bin/sync\n"
        "Param2=-f\nWindowState2=1\nDirectory2=/var\nWait2=1\nCopyArcTo=/copy\nToRemovable=1\n"
        "SaveLogPath=/logs\nLocalLog=0\nZipComment=daily\nConfigComment=my "
        "documents\nActive=0\nOwnKey=kept\n"
        "[IncludeFiles]\n@incl@0=>/home/me\n@incl@1=|/etc\n@incl@2=*.txt\n"
        "[ExcludeFiles]\n@excl@0=*.tmp\n@excl@1=/home/me/cache\n"
        "[NotCompress]\n@ncpr@0=*.ZIP\n@ncpr@1=*.JPG\n");
    // The password goes in through WritePassword rather than as a literal line, and the flush must
    // succeed before the pages load the file.
    IniFile ini(path);
    WritePassword(ini, "s3cret");
    ASSERT_TRUE(ini.flush());
    pages->LoadConfiguration(path);
    // Filling the fields from a file does not count as an edit.
    EXPECT_FALSE(window.modified);

    EXPECT_TRUE(Check("chkArcNameDate")->isChecked());
    EXPECT_EQ(Edit("edtArcNameUser")->text(), "docs");
    EXPECT_EQ(List("cmbDateFormat")->currentText(), "\"MY_ARC_\"yyyymmdd");
    EXPECT_EQ(Edit("cmbArcPath")->text(), "/backup");
    EXPECT_TRUE(Check("chkSaveDiskInfo")->isChecked());
    EXPECT_FALSE(Check("chkSavePathInfo")->isChecked());
    EXPECT_FALSE(Check("chkAddHiddenFiles")->isChecked());
    EXPECT_TRUE(Check("chk83Format")->isChecked());
    EXPECT_FALSE(Check("chkProcessSubdirs")->isChecked());
    EXPECT_TRUE(Check("chkArcAttrib")->isChecked());
    // List positions are the stored numbers as they are: ArchiveMode=2 is the third entry,
    // ZipAction=1 the second, CompressionLevel=9 the tenth.
    EXPECT_EQ(List("cmbBakMode")->currentIndex(), 2);
    EXPECT_EQ(List("cmbAddFilesMode")->currentIndex(), 1);
    EXPECT_EQ(List("cmbCompressLevel")->currentIndex(), 9);
    EXPECT_EQ(Spin("spnCycleArcCount")->value(), 4);
    // CycleArchive=0 with CycleArcCount=4 selects the count radio button.
    EXPECT_TRUE(Find<QRadioButton>("chkCycleArcCount")->isChecked());
    EXPECT_EQ(Spin("spnCycleConfig")->value(), 7);
    EXPECT_TRUE(Check("chkFirstCycle")->isChecked());
    EXPECT_EQ(Find<QDateEdit>("cmbLastRunDate")->date(), QDate(2001, 3, 5));
    EXPECT_EQ(Edit("cmbCmd1File")->text(), "/bin/mount");
    EXPECT_EQ(Edit("cmbCmd1Param")->text(), "/mnt/usb");
    EXPECT_EQ(List("cmbCmd1Window")->currentIndex(), 3);
    EXPECT_EQ(Edit("cmbCmd1Directory")->text(), "/tmp");
    EXPECT_FALSE(Check("chkCmd1Wait")->isChecked());
    EXPECT_EQ(List("cmbCmd2Window")->currentIndex(), 1);
    EXPECT_TRUE(Check("chkCmd2Wait")->isChecked());
    EXPECT_EQ(Edit("cmbCopyArcDirectory")->text(), "/copy");
    EXPECT_TRUE(Check("chkRemovable")->isChecked());
    EXPECT_EQ(Edit("cmbRemovableLogPath")->text(), "/logs");
    EXPECT_EQ(Edit("edtPassword")->text(), "s3cret");
    EXPECT_FALSE(Check("chkMiscLogLocal")->isChecked());
    EXPECT_EQ(Edit("edtMiscCommentArc")->text(), "daily");
    EXPECT_EQ(Edit("edtMiscCommentConfig")->text(), "my documents");
    // The NotCompress keys become lines of the text box, joined by newlines with no trailing one.
    EXPECT_EQ(Find<QPlainTextEdit>("memMiscNotCompress")->toPlainText(), "*.ZIP\n*.JPG");
    auto* exclude = Find<QListWidget>("lstExclude");
    ASSERT_EQ(exclude->count(), 2);
    // Exclude lines keep the order of their keys.
    EXPECT_EQ(exclude->item(1)->text(), "/home/me/cache");

    // Saved into a configuration written as new (another one than the pages loaded, so the
    // run's keys are written too): every key comes back as it was loaded.
    const std::string original = path, copy = dir / "copy.cfg";
    // The copy must already carry valid type keys, because SaveConfiguration refuses a file it
    // does not recognise and never creates one.
    ASSERT_TRUE(WriteDefaultConfiguration(copy));
    IniFile fresh(copy);
    fresh.writeString("Parameters", "OwnKey", "kept");  // keys the pages do not know stay
    ASSERT_TRUE(fresh.flush());
    // Set first, so the check below shows that a successful save clears it and shows no box.
    window.modified = true;
    EXPECT_TRUE(pages->SaveConfiguration(copy));
    EXPECT_FALSE(window.modified);
    EXPECT_TRUE(boxes.shown.empty());
    const IniFile saved(copy), before(original);
    // Every key the loaded file holds in these sections must read back the same from the copy,
    // except Active; OwnKey passes only because it was written into the copy by hand.
    for (const std::string section : {"Parameters", "IncludeFiles", "ExcludeFiles", "NotCompress"})
        for (const std::string& key : before.keys(section)) {
            if (key == "Active") continue;
            EXPECT_EQ(saved.readValue(section, key), before.readValue(section, key))
                << section << "/" << key;
        }
    EXPECT_FALSE(saved.valueExists("Parameters", "Active")) << "saving never writes Active";
    // Two masks, so exactly two keys: the save appends nothing more to the section.
    EXPECT_EQ(saved.keys("NotCompress").size(), 2u);
}

// A folder named in another encoding than UTF-8 is still a folder: saving other edits must
// not turn the bytes of its path into different ones.
TEST_F(ConfigPagesTest, ValuesThatAreNotUtf8KeepTheirBytes) {
    // Each entry is section/key and the raw bytes of its value; Parameters entries need no header,
    // because WriteConf's text already opens that section.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"Parameters/TargetPath", "/backup/caf\xe9"},
        {"Parameters/Command1", "/opt/\xff\xfe\xc3"},
        // An encoded surrogate, and a valid character whose second UTF-16 half looks like a
        // stand-in.
        {"Parameters/ConfigComment", "d\xe9j\xe0 \xed\xa0\x80 vu \xf0\x90\x82\x80"},
        {"IncludeFiles/@incl@0", ">/home/\xe9t\xe9/*"},
        {"ExcludeFiles/@excl@0", "/home/\xe9t\xe9/cache"},
        {"NotCompress/@ncpr@0", "*.\xe9"},
    };
    std::string file;
    std::string section;
    // Builds the file text in table order and writes a section header only when the section
    // changes, so Parameters entries must come first in the table.
    for (const auto& [key, value] : values) {
        const std::string name = key.substr(key.find('/') + 1);
        const std::string owner = key.substr(0, key.find('/'));
        if (owner != "Parameters" && owner != section) file += "[" + owner + "]\n";
        if (owner != "Parameters") section = owner;
        file += name + "=" + value + "\n";
    }
    Load(file);
    // One unrelated field is edited so the save really writes, while the checked values stay as
    // loaded.
    Edit("edtArcNameUser")->setText("edited");
    ASSERT_TRUE(pages->SaveConfiguration(path));
    const IniFile saved(path);
    // Compared as std::string, so any change to a single byte on the way through the fields shows
    // as a mismatch.
    for (const auto& [key, value] : values) {
        const std::string owner = key.substr(0, key.find('/'));
        EXPECT_EQ(saved.readValue(owner, key.substr(key.find('/') + 1)), value) << key;
    }
    EXPECT_EQ(Key("ArcName"), "edited");
}

// A parameter that quotes a path with blanks, and texts with blanks at their ends, come back
// from a save as they were typed: the run splits the parameter at blanks outside quotes.
TEST_F(ConfigPagesTest, TypedQuotesAndBlanksAtTheEndsOfAValueComeBack) {
    // Command1 is set so the parameter field is enabled; an empty command empties its parameters,
    // as EmptyCommandFileEmptiesItsFields shows.
    Load("Command1=/bin/mount\n");
    Edit("cmbCmd1Param")->setText("\"/media/My Disk\"");
    Edit("edtMiscCommentConfig")->setText("  my documents  ");
    Find<QListWidget>("lstExclude")->addItem("\"*.tmp\"");
    ASSERT_TRUE(pages->SaveConfiguration(path));
    // The reload shows what was stored; comparing through toStdString keeps quotes and blanks
    // exactly.
    pages->LoadConfiguration(path);
    EXPECT_EQ(Edit("cmbCmd1Param")->text().toStdString(), "\"/media/My Disk\"");
    EXPECT_EQ(Edit("edtMiscCommentConfig")->text().toStdString(), "  my documents  ");
    EXPECT_EQ(Find<QListWidget>("lstExclude")->item(0)->text().toStdString(), "\"*.tmp\"");
}

// The first character of an include value gives the check state: > is checked, | unchecked, and no
// prefix partly checked; a lone > is an empty checked line.
TEST_F(ConfigPagesTest, IncludePrefixesGiveTheCheckStatesAndComeBack) {
    Load(
        "[IncludeFiles]\n@incl@0=>/home/me\n@incl@1=|/etc/fstab\n@incl@2=/srv/*.txt\n"
        "@incl@3=>\n");
    auto* include = Find<QListWidget>("lstInclude");
    const struct {
        const char* text;
        Qt::CheckState state;
    } expected[] = {{"/home/me", Qt::Checked},
                    {"/etc/fstab", Qt::Unchecked},
                    {"/srv/*.txt", Qt::PartiallyChecked},
                    {"", Qt::Checked}};
    ASSERT_EQ(include->count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(include->item(i)->text(), expected[i].text) << i;
        EXPECT_EQ(include->item(i)->checkState(), expected[i].state) << i;
    }
    EXPECT_FALSE(window.modified);
    // Clicking a check box counts as an edit.
    include->item(2)->setCheckState(Qt::Checked);
    EXPECT_TRUE(window.modified);
    // Set back to partly checked, so the saved value again has no prefix.
    include->item(2)->setCheckState(Qt::PartiallyChecked);
    // The prefixes are written back from the states, so every value reads as loaded, including the
    // lone > of the empty checked line.
    ASSERT_TRUE(pages->SaveConfiguration(path));
    EXPECT_EQ(Key("@incl@0", "IncludeFiles"), ">/home/me");
    EXPECT_EQ(Key("@incl@1", "IncludeFiles"), "|/etc/fstab");
    EXPECT_EQ(Key("@incl@2", "IncludeFiles"), "/srv/*.txt");
    EXPECT_EQ(Key("@incl@3", "IncludeFiles"), ">");

    // An empty list leaves no section.
    include->clear();
    ASSERT_TRUE(pages->SaveConfiguration(path));
    EXPECT_FALSE(IniFile(path).sectionExists("IncludeFiles"));
}

// Every line of a list is shown and saved again, however long the list, and an empty line
// hides none after it; a line of blanks is never stored.
TEST_F(ConfigPagesTest, ListsKeepEveryLineThroughLoadAndSave) {
    // Three hundred entries show that no fixed limit cuts the list.
    std::string include = "[IncludeFiles]\n";
    for (int i = 0; i < 300; ++i)
        include += "@incl@" + std::to_string(i) + "=/data/f" + std::to_string(i) + "\n";
    // @excl@0 is empty, yet the two lines after it still load; the empty line itself is dropped,
    // so two lines show.
    Load(include + "[ExcludeFiles]\n@excl@0=\n@excl@1=*.secret\n@excl@2=*.key\n");
    auto* includeList = Find<QListWidget>("lstInclude");
    auto* excludeList = Find<QListWidget>("lstExclude");
    ASSERT_EQ(includeList->count(), 300);
    EXPECT_EQ(includeList->item(299)->text(), "/data/f299");
    ASSERT_EQ(excludeList->count(), 2);
    EXPECT_EQ(excludeList->item(0)->text(), "*.secret");

    // A line of blanks is added to each list; the saved counts below show that both are skipped.
    excludeList->addItem("   ");
    excludeList->addItem("*.new");
    includeList->addItem(NewCheckLine(" ", Qt::PartiallyChecked));
    includeList->item(299)->setText("/data/last");
    ASSERT_TRUE(pages->SaveConfiguration(path));
    const IniFile saved(path);
    EXPECT_EQ(saved.keys("IncludeFiles").size(), 300u);
    EXPECT_EQ(Key("@incl@299", "IncludeFiles"), "/data/last");
    // Exclude keys are renumbered from zero in list order: *.secret, *.key, then the blank line
    // skipped, so *.new takes @excl@2 and no number is left out.
    EXPECT_EQ(saved.keys("ExcludeFiles"),
              (std::vector<std::string>{"@excl@0", "@excl@1", "@excl@2"}));
    EXPECT_EQ(Key("@excl@0", "ExcludeFiles"), "*.secret");
    EXPECT_EQ(Key("@excl@2", "ExcludeFiles"), "*.new");
}

// A list kept by hand or by another tool: a gap in its numbering hides no line, and its
// notes, keys of the person's own and place in the file stay through every save.
TEST_F(ConfigPagesTest, ListsWrittenByHandKeepEveryLineNoteAndPlace) {
    // Each list section has a comment line; the include section also has a numbering gap from
    // @incl@0 to @incl@3 and a key of its own, and an unknown section follows. The checks compare
    // the file from the IncludeFiles header to its end.
    const std::string lists =
        "[IncludeFiles]\n; home first\n@incl@0=>/home/me\n@incl@3=>/srv\nmine=1\n"
        "[ExcludeFiles]\n; nothing yet\n[Other]\nk=v\n";
    Load("ArcName=docs\n" + lists);
    auto* include = Find<QListWidget>("lstInclude");
    // Both numbered lines load despite the gap; mine=1 is not taken as a list line.
    ASSERT_EQ(include->count(), 2);
    EXPECT_EQ(include->item(1)->text(), "/srv");

    // Another field's save leaves the lists as they are.
    Edit("edtArcNameUser")->setText("edited");
    ASSERT_TRUE(pages->SaveConfiguration(path));
    // A save of an unrelated field leaves the list sections byte for byte, with the comment and
    // the gap.
    EXPECT_EQ(ReadFile(path).substr(ReadFile(path).find("[IncludeFiles]")), lists);

    // A save of the list numbers its lines afresh in the places of the old ones.
    include->addItem(NewCheckLine("/etc", Qt::Unchecked));
    // The added line makes the list be written: its keys are renumbered 0, 1, 2 where the old ones
    // stood, before mine=1, the comment and the other sections stay put, and the unchecked /etc
    // gets the | prefix.
    ASSERT_TRUE(pages->SaveConfiguration(path));
    EXPECT_EQ(ReadFile(path).substr(ReadFile(path).find("[IncludeFiles]")),
              "[IncludeFiles]\n; home first\n@incl@0=>/home/me\n@incl@1=>/srv\n@incl@2=|/etc\n"
              "mine=1\n[ExcludeFiles]\n; nothing yet\n[Other]\nk=v\n");
    // Clearing removes only the numbered keys; the header, its comment and mine=1 remain, unlike
    // the empty list in IncludePrefixesGiveTheCheckStatesAndComeBack, whose section held nothing
    // else and disappeared.
    include->clear();
    ASSERT_TRUE(pages->SaveConfiguration(path));
    EXPECT_EQ(
        ReadFile(path).substr(ReadFile(path).find("[IncludeFiles]")),
        "[IncludeFiles]\n; home first\nmine=1\n[ExcludeFiles]\n; nothing yet\n[Other]\nk=v\n");
}

// Each case is a file the save must refuse: exactly one box is shown, nothing is written, and the
// window stays modified.
TEST_F(ConfigPagesTest, OnlyAConfigurationOfThisProgramIsSaved) {
    const struct {
        const char* name;
        const char* text;  // nullptr: no file
    } cases[] = {
        {"lower-case program", "[Parameters]\nApp=stowlark\nConfType=Config\nArcName=x\n"},
        {"other type", "[Parameters]\nApp=Stowlark\nConfType=Group\nArcName=x\n"},
        {"no type", "[Parameters]\nApp=Stowlark\nArcName=x\n"},
        {"no file", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file name serves every case and is removed first, so the no-file case really
        // has none and no earlier case's file carries over.
        const std::string file = dir / "other.cfg";
        ::unlink(file.c_str());
        if (c.text) std::ofstream(file, std::ios::binary) << c.text;
        boxes.shown.clear();
        window.modified = true;
        EXPECT_FALSE(pages->SaveConfiguration(file));
        // The same text is shown whether the program name differs only in case, the type is
        // another or missing, or there is no file.
        EXPECT_EQ(boxes.shown, std::vector<std::string>{"Unknown type of a configuration!"});
        EXPECT_TRUE(window.modified) << "the edits are still unsaved";
        if (c.text)
            EXPECT_EQ(ReadFile(file), c.text);
        else
            EXPECT_NE(::access(file.c_str(), F_OK), 0) << "saving never creates a file";
    }
}

// A save that fails says so and leaves the edits unsaved, so that they can be saved once the
// cause is gone; the file stays as it was. Another program's turn with the file is waited
// for only as long as a read waits for it.
TEST_F(ConfigPagesTest, ASaveThatFailsKeepsTheEditsToSaveAgain) {
    // cause sets up a failure and returns the function that removes it; save is the call expected
    // to fail, mostly the plain save, but run as another user or under a size limit where the case
    // needs it.
    struct Case {
        const char* name;
        std::function<std::function<void()>()> cause;  // makes the cause; answers its undoing
        std::function<bool()> save;
        const char* message;
    };
    const auto save = [this] { return pages->SaveConfiguration(path); };
    const Case cases[] = {
        {"a folder and file the user may not write",
         [this] {
             // Root writes anywhere: the save runs as nobody.
             ::chmod(dir.path().c_str(), 0555);
             ::chmod(path.c_str(), 0444);
             // The undo restores write permission, so the retry after it can write the file.
             return std::function<void()>([this] {
                 ::chmod(dir.path().c_str(), 0755);
                 ::chmod(path.c_str(), 0644);
             });
         },
         [this] {
             // As root, the effective user is switched to kNobody around the save; if that switch
             // fails, the case returns true, which fails EXPECT_FALSE instead of passing untested.
             // A failed switch back aborts, since the rest of the run would go on as the wrong
             // user.
             const bool asRoot = ::geteuid() == 0;
             if (asRoot && ::seteuid(kNobody) != 0) return true;
             const bool saved = pages->SaveConfiguration(path);
             if (asRoot && ::seteuid(0) != 0) std::abort();
             return saved;
         },
         "Error of saving of a configuration!"},
        {"a full disk", [] { return std::function<void()>([] {}); },
         [this] {
             // The limit object lives until the save has returned, so only this save runs under
             // it.
             const FileSizeLimit full(16);
             return pages->SaveConfiguration(path);
         },
         "Error of saving of a configuration!"},
        {"another program's turn that does not end",
         [this] {
             // A reader that keeps its turn holds off every flush.
             const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
             ::flock(held, LOCK_SH);
             return std::function<void()>([held] { ::close(held); });
         },
         save, "The configuration is busy with another program! Please, save it later."},
        {"a file gone from outside",
         [this] {
             // The text is kept so the undo can write the file again; the substr from ArcName
             // drops the header, which WriteConf writes anew, leaving ArcName=old.
             const std::string kept = ReadFile(path);
             ::unlink(path.c_str());
             return std::function<void()>(
                 [this, kept] { WriteConf(kept.substr(kept.find("ArcName"))); });
         },
         save, "Unknown type of a configuration!"},
    };
    // Each case starts from a fresh load with ArcName=old and an unsaved edit to new, checks that
    // the failure left the file, the field and the modified flag as they were, and then that the
    // same save succeeds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load("ArcName=old\n");
        const std::string before = ReadFile(path);
        Edit("edtArcNameUser")->setText("new");
        boxes.shown.clear();
        const std::function<void()> undo = c.cause();
        EXPECT_FALSE(c.save());
        // Undone before the checks, so the file can be read and the retry can write even in the
        // permission case.
        undo();
        EXPECT_EQ(boxes.shown, std::vector<std::string>{c.message});
        EXPECT_TRUE(window.modified);
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_EQ(Edit("edtArcNameUser")->text(), "new");
        // Saved again once the cause is gone.
        EXPECT_TRUE(pages->SaveConfiguration(path));
        EXPECT_FALSE(window.modified);
        EXPECT_EQ(Key("ArcName"), "new");
    }
}

// Root may write anything, so the saves are made by nobody in a process of its own.
TEST_F(ConfigPagesTest, AnOrdinaryUserSavesAConfigurationThatUserMayWrite) {
    // folderOwner picks who owns the folder and fileGroup the group of the file; the file itself
    // is always owned by kNobody.
    const struct {
        const char* name;
        uid_t folderOwner;
        gid_t fileGroup;
    } cases[] = {{"a group the user is not in", kNobody, 0},
                 {"a folder the user may not write", 0, kNoGroup}};
    // The temporary folder must let other users pass through to reach the subfolders.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so ownership set in one case does not affect the next;
        // path is repointed, so Load and Key use the new file.
        const std::string folder = dir / ("group" + std::to_string(++n));
        ASSERT_TRUE(ForceDirectories(folder));
        path = folder + "/docs.cfg";
        Load("ArcName=old\n");
        ASSERT_EQ(::chown(path.c_str(), kNobody, c.fileGroup), 0);
        // A folder owned by kNobody gets kNoGroup; one owned by root keeps group 0.
        ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner ? kNoGroup : 0), 0);
        Edit("edtArcNameUser")->setText("new");
        // An empty optional means the save could not be run as nobody, and the test is skipped
        // rather than failed.
        const std::optional<bool> saved =
            RunAsNobody([&] { return pages->SaveConfiguration(path); });
        if (!saved) GTEST_SKIP() << "needs root, which may become nobody";
        EXPECT_TRUE(*saved);
        EXPECT_EQ(Key("ArcName"), "new");
        // The save must leave the file's owner and group unchanged; in the first case the saving
        // user is not in the file's group.
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kNobody);
        EXPECT_EQ(st.st_gid, c.fileGroup);
    }
}

// A configuration kept with CR LF line ends, saved with one field changed: only that line
// changes, and every line the save adds ends as the others do.
TEST_F(ConfigPagesTest, ASaveChangesOnlyTheLinesItChangesAndKeepsTheLineEnds) {
    // The default file is rewritten with CR LF after every line and a one-line include list is
    // added; the expected text is the same bytes with only the ArcName value replaced.
    ASSERT_TRUE(WriteDefaultConfiguration(path));
    std::string crlf;
    for (const std::string& line : SplitLines(ReadFile(path))) crlf += line + "\r\n";
    crlf += "[IncludeFiles]\r\n@incl@0=>/home/me\r\n";
    std::ofstream(path, std::ios::binary) << crlf;
    pages->LoadConfiguration(path);
    Edit("edtArcNameUser")->setText("edited");
    std::string expected = crlf;
    const size_t at = expected.find("ArcName=DATA_BCK\r\n");
    ASSERT_NE(at, std::string::npos);
    // The replaced length stops before the line end, so that line keeps its CR LF.
    expected.replace(at, std::string("ArcName=DATA_BCK").size(), "ArcName=edited");
    ASSERT_TRUE(pages->SaveConfiguration(path));
    EXPECT_EQ(ReadFile(path), expected);

    // An exclude list that was not there comes at the end, with CR LF.
    Find<QListWidget>("lstExclude")->addItem("*.tmp");
    ASSERT_TRUE(pages->SaveConfiguration(path));
    // The new section goes after a blank line, and both the blank line and the section's lines end
    // in CR LF like the rest.
    EXPECT_EQ(ReadFile(path), expected + "\r\n[ExcludeFiles]\r\n@excl@0=*.tmp\r\n");
}

// A run in another program writes its keys while the configuration is open here: a save that
// did not change them keeps what the run wrote (a first cycle asked for again would wipe the
// archives the run has just begun), one that changed them writes them.
// Two editors (two windows, or one a plug-in opened) and a direct write on one configuration:
// each save writes what was changed there, so none reverts another's.
TEST_F(ConfigPagesTest, ASaveWritesOnlyWhatWasChangedHere) {
    // Two pages load the same file; the first saves its edits, a direct write then changes
    // ZipComment, and the second saves other edits, after which the file must hold all three.
    Load(
        "ArcName=docs\nConfigComment=old\nZipComment=old\n"
        "[IncludeFiles]\n@incl@0=>/home\n[ExcludeFiles]\n@excl@0=*.tmp\n");
    // The second pages get their own fake window, so their modified flag is separate from the
    // fixture's.
    FakeWindow secondWindow;
    ConfigPages second(secondWindow);
    second.TranslatePages();
    second.LoadConfiguration(path);

    Edit("edtMiscCommentConfig")->setText("first");
    Find<QListWidget>("lstInclude")->addItem(NewCheckLine("/srv", Qt::Checked));
    ASSERT_TRUE(pages->SaveConfiguration(path));
    {
        IniFile plugin(path);
        plugin.writeString("Parameters", "ZipComment", "plug-in");
        ASSERT_TRUE(plugin.flush());
    }
    second.findChild<QLineEdit*>("edtArcNameUser")->setText("second");
    second.findChild<QListWidget*>("lstExclude")->addItem("*.bak");
    ASSERT_TRUE(second.SaveConfiguration(path));

    // ConfigComment comes from the first pages, ZipComment from the direct write and ArcName from
    // the second pages, and the lines each added follow the loaded ones.
    EXPECT_EQ(Key("ConfigComment"), "first");
    EXPECT_EQ(Key("ZipComment"), "plug-in");
    EXPECT_EQ(Key("ArcName"), "second");
    EXPECT_EQ(Key("@incl@1", "IncludeFiles"), ">/srv");
    EXPECT_EQ(Key("@excl@1", "ExcludeFiles"), "*.bak");
    // The first one's next save keeps the second one's work too.
    Edit("edtMiscCommentConfig")->setText("first again");
    // The first pages still show the old ArcName in their field, but their save must not write it
    // back, since that field was not edited there.
    ASSERT_TRUE(pages->SaveConfiguration(path));
    EXPECT_EQ(Key("ArcName"), "second");
    EXPECT_EQ(Key("@excl@1", "ExcludeFiles"), "*.bak");
    EXPECT_EQ(Key("ConfigComment"), "first again");
}

TEST_F(ConfigPagesTest, ASaveKeepsTheKeysARunWroteUnlessTheyWereChangedHere) {
    // Writes Last and FirstCycle from outside the pages, as a run would.
    const auto run = [this](const char* date) {
        IniFile ini(path);
        ini.writeString("Parameters", "Last", date);
        ini.writeBool("Parameters", "FirstCycle", false);
        ASSERT_TRUE(ini.flush());
    };
    // A count cycle with the archive attribute, so FirstCycle can apply.
    Load("CycleArcCount=3\nUseArcAttr=1\nFirstCycle=1\nLast=01.01.1980\n");
    run("13.12.2026");
    Edit("edtArcNameUser")->setText("edited");
    // An edit elsewhere is saved without touching Last or FirstCycle, so the values written from
    // outside survive.
    ASSERT_TRUE(pages->SaveConfiguration(path));
    EXPECT_EQ(Key("ArcName"), "edited");
    EXPECT_EQ(Key("Last"), "13.12.2026");
    EXPECT_EQ(Key("FirstCycle"), "0");

    // After the reload, FirstCycle is checked again and the date reset here; these edits win over
    // the later outside write because they were made in these pages.
    pages->LoadConfiguration(path);
    Check("chkFirstCycle")->click();
    Find<QPushButton>("btnLastRunDateReset")->click();
    run("14.12.2026");
    ASSERT_TRUE(pages->SaveConfiguration(path));
    EXPECT_EQ(Key("Last"), "01.01.1980");
    EXPECT_EQ(Key("FirstCycle"), "1");
}

// The fields show the cycles as a run would apply them; a save writes them so only when it
// writes them at all (here: into a new file), since a value left alone stays as stored.
TEST_F(ConfigPagesTest, FirstCycleIsStoredOnlyWhenItCanApply) {
    const std::string copy = dir / "copy.cfg";
    // Saves to the loaded file, expecting no change since nothing was edited, then into a new
    // default copy where every field is written, so the copy shows what the fields hold.
    const auto saveUntouchedAndCopy = [&] {
        const std::string before = ReadFile(path);
        ASSERT_TRUE(pages->SaveConfiguration(path));
        EXPECT_EQ(ReadFile(path), before);
        ASSERT_TRUE(WriteDefaultConfiguration(copy));
        ASSERT_TRUE(pages->SaveConfiguration(copy));
    };
    // Checked in the file, but no cycle is set: the box shows checked and disabled.
    Load("FirstCycle=1\nUseArcAttr=1\n");
    // The box shows the stored value but is disabled, since no cycle is set.
    EXPECT_TRUE(Check("chkFirstCycle")->isChecked());
    EXPECT_FALSE(Check("chkFirstCycle")->isEnabled());
    saveUntouchedAndCopy();
    // The copy gets 0 because the box cannot apply without a cycle; the loaded file keeps its 1,
    // as the unchanged save showed.
    EXPECT_EQ(IniFile(copy).readString("Parameters", "FirstCycle", ""), "0");

    // Both cycles stored: the count is filled last and wins; the stored flag stays.
    for (const char* stored : {"0", "1"}) {
        SCOPED_TRACE(stored);
        // Both cycles are stored; the date spin ends at 0 once the count is filled, showing that
        // the count cleared it.
        Load(std::string("CycleArchive=10\nCycleArcCount=5\nUseArcAttr=1\nFirstCycle=") + stored +
             "\n");
        EXPECT_EQ(Spin("spnCycleArcCount")->value(), 5);
        EXPECT_EQ(Spin("spnCycleArcDate")->value(), 0);
        EXPECT_TRUE(Find<QRadioButton>("chkCycleArcCount")->isChecked());
        EXPECT_EQ(Check("chkFirstCycle")->isChecked(), stored[0] == '1');
        EXPECT_TRUE(Check("chkFirstCycle")->isEnabled());
        EXPECT_FALSE(window.modified);
        saveUntouchedAndCopy();
        const IniFile saved(copy);
        EXPECT_EQ(saved.readString("Parameters", "CycleArchive", ""), "0");
        EXPECT_EQ(saved.readString("Parameters", "CycleArcCount", ""), "5");
        // FirstCycle is stored as loaded in both cases, since a count cycle with the archive
        // attribute lets it apply.
        EXPECT_EQ(saved.readString("Parameters", "FirstCycle", ""), stored);
    }
}

TEST_F(ConfigPagesTest, CycleSpinsExcludeEachOtherAndSetTheNewLoop) {
    Load("CycleArcCount=5\nUseArcAttr=1\nFirstCycle=0\n");
    // Setting the date spin empties the count spin, selects the date radio button and checks
    // FirstCycle, which is also written on save.
    Spin("spnCycleArcDate")->setValue(30);
    EXPECT_EQ(Spin("spnCycleArcCount")->value(), 0);
    EXPECT_TRUE(Find<QRadioButton>("chkCycleArcDate")->isChecked());
    EXPECT_TRUE(Check("chkFirstCycle")->isChecked());
    EXPECT_TRUE(Check("chkFirstCycle")->isEnabled());
    EXPECT_TRUE(window.modified);
    ASSERT_TRUE(pages->SaveConfiguration(path));
    EXPECT_EQ(Key("CycleArchive"), "30");
    EXPECT_EQ(Key("CycleArcCount"), "0");
    EXPECT_EQ(Key("FirstCycle"), "1");

    // Without the archive attribute no new loop can begin.
    Check("chkArcAttrib")->click();
    EXPECT_FALSE(Check("chkFirstCycle")->isChecked());
    EXPECT_FALSE(Check("chkFirstCycle")->isEnabled());
    // Turning the attribute back on checks FirstCycle again, since a cycle is still set.
    Check("chkArcAttrib")->click();
    EXPECT_TRUE(Check("chkFirstCycle")->isChecked());

    // "Disable" empties both spins and ends the loop.
    window.modified = false;
    // modified was cleared first, so the check below shows that Disable itself counts as an edit.
    Find<QRadioButton>("chkCycleArcDisable")->click();
    EXPECT_EQ(Spin("spnCycleArcDate")->value(), 0);
    EXPECT_EQ(Spin("spnCycleArcCount")->value(), 0);
    EXPECT_TRUE(Find<QRadioButton>("chkCycleArcDisable")->isChecked());
    EXPECT_FALSE(Check("chkFirstCycle")->isChecked());
    EXPECT_FALSE(Check("chkFirstCycle")->isEnabled());
    EXPECT_TRUE(window.modified);
    ASSERT_TRUE(pages->SaveConfiguration(path));
    EXPECT_EQ(Key("CycleArchive"), "0");
    EXPECT_EQ(Key("CycleArcCount"), "0");
    EXPECT_EQ(Key("FirstCycle"), "0");
}

TEST_F(ConfigPagesTest, ArchiveNameAndArchiveModeRules) {
    // ArcNameAsDate=1 disables the user's name field and enables the date format; ArchiveMode=2
    // enables the add-files list.
    Load("ArcNameAsDate=1\nArchiveMode=2\nZipAction=2\n");
    EXPECT_FALSE(Edit("edtArcNameUser")->isEnabled());
    EXPECT_TRUE(List("cmbDateFormat")->isEnabled());
    EXPECT_TRUE(List("cmbAddFilesMode")->isEnabled());

    // Unchecking the date box reverses that: the name field is enabled, and the date-format label,
    // list and test button are disabled.
    Check("chkArcNameDate")->click();
    EXPECT_TRUE(Edit("edtArcNameUser")->isEnabled());
    for (const char* name : {"lblDateFmt", "cmbDateFormat", "btnTestFmt"})
        EXPECT_FALSE(pages->findChild<QWidget*>(name)->isEnabled()) << name;
    EXPECT_TRUE(window.modified);

    // The user switches "If archive exists" from 2 to 0.
    window.modified = false;
    // The first if-exists entry resets the add-files list to its first entry and disables it, so
    // both saved numbers become 0.
    List("cmbBakMode")->setCurrentIndex(0);
    EXPECT_EQ(List("cmbAddFilesMode")->currentIndex(), 0);
    EXPECT_FALSE(List("cmbAddFilesMode")->isEnabled());
    EXPECT_TRUE(window.modified);
    ASSERT_TRUE(pages->SaveConfiguration(path));
    EXPECT_EQ(Key("ArchiveMode"), "0");
    EXPECT_EQ(Key("ZipAction"), "0");
    EXPECT_EQ(Key("ArcNameAsDate"), "0");
}

// A stored position that no entry of its list shows is never overwritten with "no entry":
// the run reads what the file holds.
TEST_F(ConfigPagesTest, StoredPositionOutsideAListLeavesItEmptyAndTheFileAsItIs) {
    // ArchiveMode 5 with three entries, CompressionLevel 12 with ten and WindowState1 -3 match no
    // entry, so those lists show no selection.
    Load("ArchiveMode=5\nZipAction=2\nCompressionLevel=12\nWindowState1=-3\nCommand1=/bin/true\n");
    EXPECT_EQ(List("cmbBakMode")->currentIndex(), -1);
    EXPECT_EQ(List("cmbCompressLevel")->currentIndex(), -1);
    EXPECT_EQ(List("cmbCmd1Window")->currentIndex(), -1);
    EXPECT_EQ(List("cmbAddFilesMode")->currentIndex(), 2) << "the update mode keeps its state";
    // Fields saved together with them change; they stay.
    List("cmbAddFilesMode")->setCurrentIndex(1);
    Edit("cmbCmd1File")->setText("/bin/false");
    // ZipAction and Command1 were edited and are written, yet the neighbours whose lists showed no
    // entry keep their stored numbers.
    ASSERT_TRUE(pages->SaveConfiguration(path));
    EXPECT_EQ(Key("ArchiveMode"), "5");
    EXPECT_EQ(Key("ZipAction"), "1");
    EXPECT_EQ(Key("CompressionLevel"), "12");
    EXPECT_EQ(Key("WindowState1"), "-3");
    EXPECT_EQ(Key("Command1"), "/bin/false");
}

// A stored value that the rules show otherwise (an update mode beside a mode that uses none, a
// window state and parameters without their command) is shown as the rules make it from the
// start, and stays in the file until its field is edited, whichever configuration was shown
// before.
TEST_F(ConfigPagesTest, AValueTheRulesShowOtherwiseStaysUntilItsFieldIsEdited) {
    // Each case loads its keys after a configuration that shows other values, checks that the list
    // shows its first entry without counting as an edit, and checks that a save of another field
    // keeps the stored keys.
    const struct {
        const char* stored;
        const char* list;
        std::vector<std::pair<std::string, std::string>> kept;
    } cases[] = {
        {"ArchiveMode=0\nZipAction=2\n", "cmbAddFilesMode", {{"ZipAction", "2"}}},
        {"Param1=/mnt/usb\nWindowState1=2\n",
         "cmbCmd1Window",
         {{"Param1", "/mnt/usb"}, {"WindowState1", "2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // This first load leaves the add-files list at a non-zero entry, so the checks show that
        // the second load sets the shown entry itself.
        Load("ArchiveMode=2\nZipAction=1\n");
        Load(c.stored);
        pages->UpdateControls();  // as the window does after loading
        EXPECT_EQ(List(c.list)->currentIndex(), 0);
        EXPECT_FALSE(window.modified);
        Edit("edtArcNameUser")->setText("edited");
        ASSERT_TRUE(pages->SaveConfiguration(path));
        EXPECT_EQ(Key("ArcName"), "edited");
        for (const auto& [key, value] : c.kept) EXPECT_EQ(Key(key), value);
    }
}

TEST_F(ConfigPagesTest, EmptyCommandFileEmptiesItsFields) {
    // Clearing a command's file empties its parameters and directory, resets its window list and
    // disables its other controls; the wait box then takes the state it has before any load,
    // checked for the first command and unchecked for the second.
    const struct {
        const char* digit;
        bool waitWhenEmpty;
    } commands[] = {{"1", true}, {"2", false}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.digit);
        const std::string n = c.digit;
        const auto name = [&n](const char* stem, const char* rest) { return stem + n + rest; };
        // Wait is stored opposite to the expected state, so the check shows that clearing really
        // changed it.
        Load("Command" + n + "=/bin/tar\nParam" + n + "=-c\nWindowState" + n + "=2\nDirectory" + n +
             "=/srv\nWait" + n + "=" + (c.waitWhenEmpty ? "0" : "1") + "\n");
        EXPECT_TRUE(Edit(name("cmbCmd", "Param").c_str())->isEnabled());
        Edit(name("cmbCmd", "File").c_str())->clear();
        EXPECT_EQ(Edit(name("cmbCmd", "Param").c_str())->text(), "");
        EXPECT_EQ(Edit(name("cmbCmd", "Directory").c_str())->text(), "");
        EXPECT_EQ(List(name("cmbCmd", "Window").c_str())->currentIndex(), 0);
        EXPECT_EQ(Check(name("chkCmd", "Wait").c_str())->isChecked(), c.waitWhenEmpty);
        for (const char* control :
             {"lblCmd%Param", "cmbCmd%Param", "lblCmd%Window", "cmbCmd%Window", "lblCmd%Directory",
              "cmbCmd%Directory", "chkCmd%Wait"}) {
            // The % in each name is replaced by the command's digit to build the object name.
            const std::string object = QString(control).replace("%", c.digit).toStdString();
            EXPECT_FALSE(pages->findChild<QWidget*>(object.c_str())->isEnabled()) << object;
        }
        EXPECT_TRUE(window.modified);
    }
}

// A command's fields are saved together: parameters that its empty file hides stay in the
// file until the command is edited, and are then saved as shown, never behind a new command.
TEST_F(ConfigPagesTest, ParametersWithoutCommandLoadEmptyAndUnmodified) {
    // Parameters and directory without Command1 load as empty fields, while the file keeps them.
    Load("Param1=/mnt/usb\nDirectory1=/tmp\n");
    EXPECT_EQ(Edit("cmbCmd1Param")->text(), "");
    EXPECT_EQ(Edit("cmbCmd1Directory")->text(), "");
    EXPECT_FALSE(window.modified);
    EXPECT_EQ(Key("Param1"), "/mnt/usb") << "loading writes nothing";
    Edit("edtArcNameUser")->setText("edited");
    ASSERT_TRUE(pages->SaveConfiguration(path));
    EXPECT_EQ(Key("Param1"), "/mnt/usb");
    // Once the command is edited, its fields are saved together, so the hidden parameters are
    // overwritten by the empty fields.
    Edit("cmbCmd1File")->setText("/bin/sync");
    ASSERT_TRUE(pages->SaveConfiguration(path));
    EXPECT_EQ(Key("Command1"), "/bin/sync");
    EXPECT_EQ(Key("Param1"), "");
    EXPECT_EQ(Key("Directory1"), "");
}

TEST_F(ConfigPagesTest, RemovableMediaLogPathFollowsTheBox) {
    Load("ToRemovable=1\nSaveLogPath=/logs\n");
    EXPECT_TRUE(Edit("cmbRemovableLogPath")->isEnabled());
    // Unchecking the box empties and disables the log path and disables its second label.
    Check("chkRemovable")->click();
    EXPECT_EQ(Edit("cmbRemovableLogPath")->text(), "");
    EXPECT_FALSE(Edit("cmbRemovableLogPath")->isEnabled());
    EXPECT_FALSE(Find<QLabel>("lblRemovable2")->isEnabled());
}

TEST_F(ConfigPagesTest, ProgramSetValuesFireOnlyWhenTheyChange) {
    Load("ArcName=docs\nCommand1=/bin/true\n");
    // Handlers call ApplyCommandStates, so an unchanged count after reloading identical values
    // shows that no handler ran.
    const int statesAfterLoad = window.commandStates;
    // Loading the same values again changes no field, so no handler runs.
    pages->LoadConfiguration(path);
    EXPECT_EQ(window.commandStates, statesAfterLoad);
    // A user's choice in a drop-down list counts as an edit.
    List("cmbCompressLevel")->setCurrentIndex(3);
    EXPECT_TRUE(window.modified);
}

TEST_F(ConfigPagesTest, CommentInTheOemCodePageAndPasswordKeptEnciphered) {
    // "Café" in CP437: é is 0x82.
    Load("ZipComment=Caf\x82 backup\nConfigComment=Caf\xC3\xA9\n");
    // The same text is shown from the byte in one comment and the UTF-8 form in the other, and
    // each is written back in its own encoding.
    EXPECT_EQ(Edit("edtMiscCommentArc")->text(), QString::fromUtf8("Café backup"));
    EXPECT_EQ(Edit("edtMiscCommentConfig")->text(), QString::fromUtf8("Café"));
    Edit("edtPassword")->setText("pa55");
    ASSERT_TRUE(pages->SaveConfiguration(path));
    EXPECT_EQ(Key("ZipComment"), "Caf\x82 backup");
    EXPECT_EQ(Key("ConfigComment"), "Caf\xC3\xA9");
    EXPECT_EQ(ReadPassword(IniFile(path)), "pa55");
    // The password is read back through ReadPassword and must not appear as plain text anywhere in
    // the file.
    EXPECT_EQ(ReadFile(path).find("pa55"), std::string::npos) << "never stored in clear";

    // A stored password longer than the field's limit is shown whole and so kept.
    const std::string longPassword = "0123456789ab";
    IniFile ini(path);
    WritePassword(ini, longPassword);
    ASSERT_TRUE(ini.flush());
    pages->LoadConfiguration(path);
    EXPECT_EQ(Edit("edtPassword")->text().toStdString(), longPassword);
    ASSERT_TRUE(pages->SaveConfiguration(path));
    EXPECT_EQ(ReadPassword(IniFile(path)), longPassword);
}

TEST_F(ConfigPagesTest, NotCompressListStoresOnlyTheMasks) {
    Load("");
    // Empty lines and lines of blanks between the masks are dropped, so only two keys are written
    // and their numbering has no gap.
    Find<QPlainTextEdit>("memMiscNotCompress")->setPlainText("*.ZIP\n\n  \n*.JPG\n");
    ASSERT_TRUE(pages->SaveConfiguration(path));
    EXPECT_EQ(Key("@ncpr@0", "NotCompress"), "*.ZIP");
    EXPECT_EQ(Key("@ncpr@1", "NotCompress"), "*.JPG");
    EXPECT_EQ(Key("@ncpr@2", "NotCompress"), "<missing>");
}

TEST_F(ConfigPagesTest, LastRunDateResetAndDamagedDate) {
    Load("Last=01.01.1980\n");
    // The reset button is enabled only when the shown date differs from the one it restores.
    auto* reset = Find<QPushButton>("btnLastRunDateReset");
    EXPECT_FALSE(reset->isEnabled());
    Load("Last=05.03.2001\n");
    EXPECT_TRUE(reset->isEnabled());
    reset->click();
    EXPECT_EQ(Find<QDateEdit>("cmbLastRunDate")->date(), QDate(1980, 1, 1));
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_TRUE(window.modified);
    ASSERT_TRUE(pages->SaveConfiguration(path));
    EXPECT_EQ(Key("Last"), "01.01.1980");

    // A date that is no date is reported; the other fields still show this configuration.
    Load("Last=05.03.2001\nArcName=before\n");
    // The valid date loaded just before shows that the damaged one resets the field rather than
    // keeping the previous configuration's date.
    Load("Last=31.02.2001\nArcName=after\nConfigComment=damaged\n");
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"'31.02.2001' is not a valid date"});
    EXPECT_EQ(Edit("edtArcNameUser")->text(), "after");
    EXPECT_EQ(Edit("edtMiscCommentConfig")->text(), "damaged");
    EXPECT_EQ(Find<QDateEdit>("cmbLastRunDate")->date(), QDate(1980, 1, 1));
    EXPECT_FALSE(window.modified);
}

TEST_F(ConfigPagesTest, TestButtonFormatsTheCurrentDate) {
    // The fixed clock makes the result known: each click shows the clock's value formatted by the
    // pattern typed in the list, with quoted text copied literally and mmmm as the month's full
    // name.
    FixedClock clock;
    clock.value = EncodeDateTime(2001, 3, 5, 14, 30, 0);
    SetClock(&clock);
    Load("ArcNameAsDate=1\n");
    List("cmbDateFormat")->setEditText("\"MY_ARC_\"yyyymmdd");
    Find<QPushButton>("btnTestFmt")->click();
    List("cmbDateFormat")->setEditText("yymmmmdd");
    Find<QPushButton>("btnTestFmt")->click();
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"MY_ARC_20010305", "01March05"}));
}

TEST_F(ConfigPagesTest, IncludeAndExcludeListsAreEditedInTheFilesDialog) {
    TfrmFilesDlg dialog;
    // The pages use this shared dialog pointer; it points at the local dialog for the test and is
    // cleared at the end.
    frmFilesDlg = &dialog;
    Load("[IncludeFiles]\n@incl@0=>/srv\n@incl@1=|/etc\n[ExcludeFiles]\n@excl@0=*.tmp\n");
    auto* include = Find<QListWidget>("lstInclude");

    // Cancel: nothing changes, and the dialog's list is emptied.
    QStringList seen;
    // Runs when the next files dialog is shown: records the list the dialog received, adds a line
    // and cancels.
    OnNextDialog<TfrmFilesDlg>([&](TfrmFilesDlg* shown) {
        for (int i = 0; i < shown->lstSelected->count(); ++i)
            seen << shown->lstSelected->item(i)->text();
        shown->AddSelected("/home", Qt::Checked);
        shown->reject();
    });
    pages->btnAddToIncludeClick();
    // Cancel leaves the include list unchanged, the window unmodified and the dialog's list
    // emptied for its next use.
    EXPECT_EQ(seen, QStringList({"/etc", "/srv"})) << "the dialog keeps its list sorted";
    ASSERT_EQ(include->count(), 2);
    EXPECT_EQ(include->item(0)->text(), "/srv");
    EXPECT_EQ(include->item(1)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(window.modified);
    EXPECT_EQ(dialog.lstSelected->count(), 0);

    // OK: the dialog's lines come back in its order with their states.
    OnNextDialog<TfrmFilesDlg>([](TfrmFilesDlg* shown) {
        shown->AddSelected("/home", Qt::PartiallyChecked);
        shown->accept();
    });
    // Accepting replaces the include list with the dialog's lines in its sorted order, /etc,
    // /home, /srv, each with its own state.
    pages->btnAddToIncludeClick();
    ASSERT_EQ(include->count(), 3);
    EXPECT_EQ(include->item(0)->text(), "/etc");
    EXPECT_EQ(include->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(include->item(1)->text(), "/home");
    EXPECT_EQ(include->item(1)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(include->item(2)->checkState(), Qt::Checked);
    EXPECT_TRUE(window.modified);
    EXPECT_EQ(dialog.lstSelected->count(), 0);

    // The exclude list: only the texts travel.
    OnNextDialog<TfrmFilesDlg>([](TfrmFilesDlg* shown) {
        shown->AddSelected("*.bak", Qt::Checked);
        shown->accept();
    });
    // For the exclude list only the text of the added line is kept, with no check state, and *.bak
    // sorts before *.tmp.
    pages->btnAddToExcludeClick();
    auto* exclude = Find<QListWidget>("lstExclude");
    ASSERT_EQ(exclude->count(), 2);
    EXPECT_EQ(exclude->item(0)->text(), "*.bak");
    EXPECT_FALSE(exclude->item(0)->data(Qt::CheckStateRole).isValid());
    // The saved keys follow the new order of both lists.
    ASSERT_TRUE(pages->SaveConfiguration(path));
    EXPECT_EQ(Key("@excl@0", "ExcludeFiles"), "*.bak");
    EXPECT_EQ(Key("@excl@1", "ExcludeFiles"), "*.tmp");
    EXPECT_EQ(Key("@incl@1", "IncludeFiles"), "/home");
    frmFilesDlg = nullptr;
}

// With no configuration selected, a click still refreshes the command states once, but only the
// new-loop rule runs: the name field stays enabled and FirstCycle disabled.
TEST_F(ConfigPagesTest, WithoutASelectedConfigurationOnlyTheNewLoopRuleApplies) {
    window.configSelected = false;
    const int before = window.commandStates;
    Check("chkArcNameDate")->click();
    EXPECT_EQ(window.commandStates, before + 1);
    EXPECT_TRUE(Edit("edtArcNameUser")->isEnabled()) << "the archive-name rule did not run";
    EXPECT_FALSE(Check("chkFirstCycle")->isEnabled());
}

TEST_F(ConfigPagesTest, PagesEnabledTogetherAndFilesSplitInPercent) {
    // Both calls act on the five visible pages.
    pages->DisableAllPages();
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(pages->nbMain->widget(i)->isEnabled());
    pages->EnableAllPages();
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(pages->nbMain->widget(i)->isEnabled());

    // The pages are sized and shown on the files tab so the splitter has real sizes; the left
    // share must come within two points of thirty percent, while FilesSplitPercent reads back
    // exactly 30.
    pages->resize(490, 400);
    pages->nbMain->setCurrentIndex(1);
    pages->show();
    pages->SetFilesSplitPercent(30);
    auto* split = Find<QSplitter>("splFiles");
    const QList<int> sizes = split->sizes();
    EXPECT_NEAR(sizes[0] * 100.0 / (sizes[0] + sizes[1]), 30, 2);
    EXPECT_EQ(pages->FilesSplitPercent(), 30);
}

}  // namespace
