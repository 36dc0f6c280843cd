// The group options dialog and its entry point: what it reads from and writes to a group's
// "group.ini", and that it writes only on OK.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "editor/AliasesOptUnit.h"
#include "engine/MsgBoxes.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "stowlark/stowlark_libraries.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/TempDir.h"
#include "widgets/HelpService.h"
#include "widgets/MessageBoxes.h"

using namespace stowlark;
using stowlark::testing::AnswerNextBox;
using stowlark::testing::OnNextDialog;
using stowlark::testing::SeenBox;
using stowlark::testing::TempDir;

namespace {

// Reads the whole file as bytes, or gives "" when it cannot be read, so a missing file and an
// empty one compare the same here; tests that must tell them apart check std::filesystem::exists
// instead.
std::string FileText(const std::string& path) {
    return ReadFileText(path).value_or("");
}

// Each test gets a fresh temporary program folder with an empty group folder "Aliases" in it, so
// group.ini never carries over from one test to another.
class GroupOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Makes the temporary folder the program's folder, which is why the help file in the F1
        // test is expected at program / "slwhlp.hlp".
        SetProgramFileForTesting(program / "Stowlark");
        std::filesystem::create_directory(group);
    }
    // Clears the program file again so that later tests do not resolve paths into a folder that
    // TempDir removes.
    void TearDown() override { SetProgramFileForTesting(""); }

    // The entry point with the given path; the dialog is handled by the action.
    void ShowThroughEntry(const char* path, std::function<void(TAliasOptForm*)> act) {
        // The handler is registered before the call because the tests check the file right after
        // the call returns, when the dialog is already closed.
        OnNextDialog<TAliasOptForm>(std::move(act));
        ShowGroupOptionsForCaller(&appWindow, path);
    }

    // Declared before group and groupIni, which are built from it; members are initialized in
    // declaration order, so moving it below them would read an unconstructed TempDir.
    TempDir program;
    std::string group = program / "Aliases";
    std::string groupIni = group + "/group.ini";
    // The caller's window; the tests expect it as the owner of both the dialog and its message
    // boxes.
    QWidget appWindow;
};

// Cancel is tried with the Cancel button and with Escape, on a group without a file and on one
// with a file.
TEST_F(GroupOptionsTest, CancelLeavesTheFileAsItWas) {
    const auto changeThenCancel = [](TAliasOptForm* form) {
        form->CommentEdit->setText("changed");
        form->QueryChk->setChecked(true);
        form->DelayEdit->setValue(5);
        form->CancelBtn->click();
    };
    ShowThroughEntry(group.c_str(), changeThenCancel);
    EXPECT_FALSE(std::filesystem::exists(groupIni)) << "no file is made";

    // A comment line and an unreadable delay would not survive any rewrite of the file, so a
    // byte-for-byte match shows that nothing was written.
    const std::string before = "; kept\n[Parameters]\nGroupComment=mine\nMessageDelay=abc\n";
    std::ofstream(groupIni) << before;
    ShowThroughEntry(group.c_str(), changeThenCancel);
    ShowThroughEntry(group.c_str(), [](TAliasOptForm* form) {
        form->CommentEdit->setText("changed");
        form->activateWindow();
        // Escape reaches the dialog only once its window is active, so the key is sent only after
        // that wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        QTest::keyClick(form->CommentEdit, Qt::Key_Escape);
    });
    EXPECT_EQ(FileText(groupIni), before);
    // AliasOptForm is the global form pointer; the entry point sets it for the call and leaves it
    // null afterwards.
    EXPECT_EQ(AliasOptForm, nullptr) << "the form is freed after each call";
}

// With no file, OK writes all six keys in a fixed order: the comment default, both boxes as 0,
// both messages empty and a delay of 60.
TEST_F(GroupOptionsTest, OkOnAGroupWithoutFileWritesTheSixKeysWithTheDefaults) {
    QString title;
    QWidget* owner = nullptr;
    QWidget* focused = nullptr;
    ShowThroughEntry(group.c_str(), [&](TAliasOptForm* form) {
        title = form->windowTitle();
        owner = form->parentWidget();
        // Keeps the button only if it holds the focus and null otherwise, so the check below fails
        // when the focus is elsewhere.
        focused = form->focusWidget() == form->OkBtn ? form->OkBtn : nullptr;
        form->OkBtn->click();
    });
    EXPECT_EQ(title, "Group setup");
    EXPECT_EQ(owner, &appWindow);
    EXPECT_NE(focused, nullptr) << "OK has the focus";
    EXPECT_EQ(FileText(groupIni),
              "[Parameters]\n"
              "GroupComment=*** Created with Stowlark ***\n"
              "QueryOnRun=0\n"
              "ExitOnFinish=0\n"
              "MessageBefore=\n"
              "MessageAfter=\n"
              "MessageDelay=60\n");
}

// Keys already in the file are updated in place and the unknown key "Other" is kept; the four
// missing keys are appended after it in the same order as for a new file.
TEST_F(GroupOptionsTest, OkWritesWhatTheControlsHoldAndKeepsTheRestOfTheFile) {
    std::ofstream(groupIni) << "[Parameters]\nGroupComment=old\nMessageDelay=10\nOther=1\n";
    // With and without a trailing separator the path names the same file.
    ShowThroughEntry((group + "/").c_str(), [](TAliasOptForm* form) {
        EXPECT_EQ(form->CommentEdit->text(), "old");
        EXPECT_EQ(form->DelayEdit->value(), 10);
        form->CommentEdit->setText("Nightly");
        form->QueryChk->setChecked(true);
        form->ExitChk->setChecked(true);
        form->SendDelayEdit->setText("Backup starts");
        form->SendAfterEdit->setText("Backup done");
        form->DelayEdit->setValue(65535);
        form->OkBtn->click();
    });
    EXPECT_EQ(FileText(groupIni),
              "[Parameters]\n"
              "GroupComment=Nightly\n"
              "MessageDelay=65535\n"
              "Other=1\n"
              "QueryOnRun=1\n"
              "ExitOnFinish=1\n"
              "MessageBefore=Backup starts\n"
              "MessageAfter=Backup done\n");
}

// Only the check box is changed, so OK must write; the two texts are then compared as raw bytes,
// which a round trip through UTF-8 would alter.
TEST_F(GroupOptionsTest, OkKeepsTextsThatAreNotUtf8AsTheirBytes) {
    std::ofstream(groupIni) << "[Parameters]\nGroupComment=caf\xe9\nMessageBefore=\xff start\n";
    ShowThroughEntry(group.c_str(), [](TAliasOptForm* form) {
        form->QueryChk->setChecked(true);
        form->OkBtn->click();
    });
    const std::string written = FileText(groupIni);
    EXPECT_NE(written.find("GroupComment=caf\xe9\n"), std::string::npos) << written;
    EXPECT_NE(written.find("MessageBefore=\xff start\n"), std::string::npos) << written;
}

TEST_F(GroupOptionsTest, TheControlsShowTheFileWithItsDefaultsAndLimits) {
    const std::string longComment(300, 'c');
    const struct {
        std::string delay;
        int shown;
    } delays[] = {{"abc", 60}, {"", 60}, {"$20", 32}, {"70000", 65535}, {"-5", 0}};
    for (const auto& d : delays) {
        std::ofstream(groupIni) << "[Parameters]\nGroupComment=" << longComment
                                << "\nMessageDelay=" << d.delay << "\n";
        // -1 is below the control's minimum of 0, so it stays visible if the handler never runs.
        int shown = -1;
        ShowThroughEntry(group.c_str(), [&](TAliasOptForm* form) {
            shown = form->DelayEdit->value();
            EXPECT_EQ(form->CommentEdit->text().toStdString(), longComment)
                << "a longer text is shown whole";
            EXPECT_EQ(form->QueryChk->isChecked(), false);
            EXPECT_EQ(form->SendDelayEdit->text(), "");
            form->OkBtn->click();
        });
        EXPECT_EQ(shown, d.shown) << d.delay;
        EXPECT_NE(FileText(groupIni).find("GroupComment=" + longComment + "\n"), std::string::npos)
            << "and written back unchanged";
        // The delay was not touched, so even "abc" or "70000" must be kept as stored rather than
        // replaced by the value the control showed.
        EXPECT_NE(FileText(groupIni).find("MessageDelay=" + d.delay + "\n"), std::string::npos)
            << "an untouched delay stays as stored";
    }
}

// A timer polls every 10 ms for any modal window; none of the three calls with a null or empty
// path may open one.
TEST_F(GroupOptionsTest, AnEmptyPathShowsNothing) {
    bool shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // A modal window that does appear is closed as well as recorded, so the calls below cannot
        // hang waiting on it.
        if (auto* modal = QApplication::activeModalWidget()) shown = true, modal->close();
    });
    watch.start(10);
    ShowGroupOptionsForCaller(&appWindow, nullptr);
    ShowGroupOptionsForCaller(&appWindow, "");
    ShowGroupOptions("");
    // Lets a timer tick that is still pending run before the result is checked.
    QApplication::processEvents();
    EXPECT_FALSE(shown);
}

// A write that fails, or that another program keeps waiting longer than a read would, is told
// and keeps the dialog open with what was typed; OK saves it once the cause is gone.
TEST_F(GroupOptionsTest, AWriteThatFailsKeepsTheDialogOpenWithWhatWasTyped) {
    struct Case {
        const char* name;
        // Each cause is set up inside the open dialog, after the text was typed, and returns the
        // step that removes it again.
        std::function<std::function<void()>()> cause;  // makes the cause; answers its undoing
        std::string message;
    };
    const Case cases[] = {
        {"a file that cannot be written",
         [this] {
             std::filesystem::remove(groupIni);
             // A directory at the file's path makes the write fail outright.
             std::filesystem::create_directory(groupIni);  // in the way of the file
             return std::function<void()>([this] { std::filesystem::remove(groupIni); });
         },
         "Cannot write file \"" + groupIni + "\"."},
        {"another program's turn that does not end",
         [this] {
             // A lock through another open file is, to flock, another program's.
             const int held = ::open(groupIni.c_str(), O_RDONLY | O_CLOEXEC);
             ::flock(held, LOCK_EX);
             // Closing the descriptor releases the flock, so the second OK can write.
             return std::function<void()>([held] { ::close(held); });
         },
         "The file \"" + groupIni + "\" is busy with another program! Please, save it later."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(groupIni) << "[Parameters]\nGroupComment=old\n";
        SeenBox box;
        bool open = false;
        QString kept;
        ShowThroughEntry(group.c_str(), [&](TAliasOptForm* form) {
            form->CommentEdit->setText("typed");
            const std::function<void()> undo = c.cause();
            AnswerNextBox(box, QMessageBox::Ok);
            const auto start = std::chrono::steady_clock::now();
            form->OkBtn->click();
            // A read waits three seconds; twice that is the fault.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
            // Read after the failed OK: the dialog must still be open and still hold "typed"; the
            // second OK, once the cause is gone, has to save it and close.
            open = form->isVisible();
            kept = form->CommentEdit->text();
            undo();
            form->OkBtn->click();
        });
        EXPECT_EQ(box.text.toStdString(), c.message);
        EXPECT_EQ(box.parent, &appWindow);
        EXPECT_TRUE(open);
        EXPECT_EQ(kept, "typed");
        EXPECT_NE(FileText(groupIni).find("GroupComment=typed\n"), std::string::npos);
    }
}

// OK writes only what was changed in the dialog, into the file as it is then: what another
// program wrote meanwhile stays, and so does a value the dialog could not show.
TEST_F(GroupOptionsTest, OkWritesOnlyTheChangesOntoTheFileAsItIsNow) {
    // 70000 is above the maximum the control can show, yet it must survive because the delay is
    // left untouched.
    std::ofstream(groupIni) << "[Parameters]\nGroupComment=old\nQueryOnRun=0\nExitOnFinish=0\n"
                               "MessageBefore=a\nMessageAfter=b\nMessageDelay=70000\n";
    ShowThroughEntry(group.c_str(), [this](TAliasOptForm* form) {
        // A second IniFile writes the comment while the dialog is open; OK re-reads the file and
        // writes only QueryOnRun, so "theirs" wins over the "old" the dialog showed.
        IniFile other(groupIni);
        other.writeString("Parameters", "GroupComment", "theirs");
        ASSERT_TRUE(other.flush());
        form->QueryChk->setChecked(true);
        form->OkBtn->click();
    });
    EXPECT_EQ(FileText(groupIni),
              "[Parameters]\nGroupComment=theirs\nQueryOnRun=1\nExitOnFinish=0\n"
              "MessageBefore=a\nMessageAfter=b\nMessageDelay=70000\n");
}

TEST_F(GroupOptionsTest, TheBoxesOfTheCallerAreWhatTheyWereAfterTheCall) {
    struct : MessageBoxService {
        void showInfo(const std::string&) override {}
        bool askYesNo(const std::string&) override { return false; }
    } before;
    // The service is reset to null at the end because "before" is a local that is gone once the
    // test returns.
    SetMessageBoxService(&before);
    ShowThroughEntry(group.c_str(), [](TAliasOptForm* form) { form->CancelBtn->click(); });
    EXPECT_EQ(GetMessageBoxService(), &before);
    SetMessageBoxService(nullptr);
}

// When AliasOptForm already points to a form, ShowGroupOptions shows that form instead of making
// one; the pointer is cleared before the local form is destroyed.
TEST_F(GroupOptionsTest, TheEditorUsesTheFormOfItsEntryPoint) {
    TAliasOptForm form;
    AliasOptForm = &form;
    std::string label;
    OnNextDialog<TAliasOptForm>([&](TAliasOptForm* shown) {
        EXPECT_EQ(shown, &form);
        label = shown->Label4->text().toStdString();
        shown->ExitChk->setChecked(true);
        shown->OkBtn->click();
    });
    ShowGroupOptions(group);
    AliasOptForm = nullptr;
    EXPECT_EQ(label, "If the lines is blank then messages won't be sent");
    EXPECT_NE(FileText(groupIni).find("ExitOnFinish=1\n"), std::string::npos);
}

TEST_F(GroupOptionsTest, F1ShowsTheDialogsHelpTopic) {
    struct : HelpService {
        void showContext(const std::string& file, int context) override {
            shown = file + ":" + std::to_string(context);
        }
        std::string shown;
    } help;
    // The F1 key should end in showContext with the help file from the program folder and context
    // 50; reject then closes without writing.
    SetHelpService(&help);
    ShowThroughEntry(group.c_str(), [](TAliasOptForm* form) {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        QTest::keyClick(form->OkBtn, Qt::Key_F1);
        form->reject();
    });
    SetHelpService(nullptr);
    EXPECT_EQ(help.shown, program / "slwhlp.hlp:50");
}

TEST_F(GroupOptionsTest, TheLibraryExportsTheEntryPoint) {
    // The library is looked for in the "bin" folder beside the folder of the running test binary.
    const std::string library =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
        "bin/Marrowby.so";
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto entry = reinterpret_cast<TShowGroupOpt>(dlsym(handle, SLW_SHOW_GROUP_OPT));
    ASSERT_NE(entry, nullptr);
    // A null or an empty path shows nothing, so these calls return with no handler registered.
    entry(&appWindow, nullptr, 0, 0);
    entry(&appWindow, "", 0, 0);
    // The library's dialog is a class of its own: it is found by its name.
    for (bool ok : {false, true}) {
        OnNextDialog<QDialog>([ok](QDialog* shown) {
            EXPECT_EQ(shown->objectName(), "AliasOptForm");
            ok ? shown->accept() : shown->reject();
        });
        entry(&appWindow, group.c_str(), 0, 0);
        EXPECT_EQ(std::filesystem::exists(groupIni), ok);
    }
    dlclose(handle);
}

}  // namespace
