// The main window with the libraries the build makes, as the program finds them beside
// itself: bindings-end-to-end.sh copies this program into a fresh folder as "Stowlark",
// with Marrowby.so and Tessil.so, so that the program and the libraries agree on the
// program's folder, its INI file and its global log.
#include <dlfcn.h>

#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/AppOptions.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/Program.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "stowlark/stowlark_libraries.h"
#include "tests/support/ModalDialogs.h"
#include "widgets/MessageBoxes.h"

namespace stowlark {
namespace {

using testing::AnswerNextBox;
using testing::OnNextDialog;
using testing::SeenBox;

// Each test starts the main window afresh, with boxes going through a Qt box service the fixture
// owns, so the tests can answer them and check their texts, icons and parent.
class BindingsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Files a former test left in the program folder are deleted so each test starts from
        // default settings; Foreign.so has to go as well, because std::filesystem::copy_file
        // throws when the target already exists.
        for (const char* name : {"Stowlark.ini", "Stowlark.glb", "Foreign.so"})
            DeleteFile(ProgramFolder() + name);
        SetMessageBoxService(&boxes);
        form = StartMainWindow();
        // The boxes get the main window as their owner, which is the parent the failure test
        // expects every report to have.
        boxes.setOwner(form.get());
        // The start-up timer enables the commands; fired now instead of half a second later.
        form->findChild<QTimer*>("StartCmdLine")->stop();
        // Stopping the timer first keeps it from firing a second time in the middle of a test.
        form->StartCmdLineTimer();
    }
    void TearDown() override {
        // The window is destroyed while its box service is still installed, in the reverse of the
        // order SetUp used.
        form.reset();
        SetMessageBoxService(nullptr);
    }

    // Finds a command by its object name anywhere in the window. When the name is missing, the
    // test fails with that name, and ASSERT only returns from this helper, so nothing is
    // triggered.
    void Trigger(const char* action) {
        QAction* item = form->findChild<QAction*>(action);
        ASSERT_NE(item, nullptr) << action;
        item->trigger();
    }
    // Acts on the library's dialog, which must be the one named, and closes it with Esc.
    template <typename Act>
    void OnLibraryDialog(const char* name, Act act) {
        // The handler is registered before the command that opens the modal dialog; it runs while
        // the dialog is shown, and the command returns only after the dialog has closed.
        OnNextDialog<QDialog>([this, name, act](QDialog* dialog) {
            EXPECT_EQ(dialog->objectName(), name);
            // The libraries' dialogs must be owned by the main window, not be free-standing
            // windows.
            EXPECT_EQ(dialog->parentWidget(), form.get());
            act(dialog);
            // The act may already have closed the dialog, for example with OK. Esc is sent only if
            // the dialog is still up, and the dialog is made active first so that the key reaches
            // it.
            if (dialog->isVisible()) {
                dialog->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
    }
    template <typename T>
    static T* Part(QDialog* dialog, const char* name) {
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; the name goes into the failure message.
        T* found = dialog->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static std::string Parameter(const std::string& key) {
        return IniFile(DefaultIniFileName()).readValue("Parameters", key).value_or("<none>");
    }
    static void SetParameter(const std::string& key, const std::string& value) {
        IniFile ini(DefaultIniFileName());
        ini.writeString("Parameters", key, value);
        // The flush must succeed so the value is on disk before the library reads the file.
        ASSERT_TRUE(ini.flush());
    }
    static bool Loaded(const std::string& library) {
        // RTLD_NOLOAD returns a handle only when the library is already in the process and never
        // loads it. That handle counts as a reference, so it is closed again at once.
        void* handle = ::dlopen((ProgramFolder() + library).c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle) ::dlclose(handle);
        return handle != nullptr;
    }

    QtMessageBoxService boxes;
    std::unique_ptr<TMainForm> form;
};

TEST_F(BindingsEndToEnd, TheSettingsDialogListsTheModuleAndActivatesIt) {
    // A module name with no file behind it: the status line shows the configured name whether or
    // not the file exists.
    SetParameter("CompressDLL", "Gone.so");
    bool shown = false;
    OnLibraryDialog("RegForm", [&](QDialog* dialog) {
        shown = true;
        EXPECT_EQ(dialog->windowTitle(), "Stowlark - Global settings");
        auto* status = Part<QLabel>(dialog, "Status");
        EXPECT_EQ(status->text(), "Active module: Gone.so");
        // The companion libraries beside the program are no modules.
        auto* modules = Part<QTableWidget>(dialog, "DllList");
        ASSERT_EQ(modules->rowCount(), 1);
        // Column 0 holds the file name, column 1 the description the module reports.
        EXPECT_EQ(modules->item(0, 0)->text(), "TestModule.so");
        EXPECT_EQ(modules->item(0, 1)->text(), "Test module");
        modules->selectRow(0);
        Part<QPushButton>(dialog, "btnActivization")->click();
        // Activation writes the key at once, before OK is pressed.
        EXPECT_EQ(Parameter("CompressDLL"), "TestModule.so");
        EXPECT_EQ(status->text(), "Active module: TestModule.so");
        // The global log is off by default, so this click turns it on.
        Part<QCheckBox>(dialog, "chkGlobalLog")->click();
        Part<QPushButton>(dialog, "btnOk")->click();
    });
    Trigger("MainMenuProgramProp");
    EXPECT_TRUE(shown);
    // The window reloaded the options the dialog and the module wrote.
    EXPECT_TRUE(AppOpt.GlobalLog);
    EXPECT_EQ(AppOpt.CompressDLL, "TestModule.so");
    // No dialog is left as a child of the window: each call frees its dialog.
    EXPECT_TRUE(form->findChildren<QDialog*>().isEmpty());

    // Back to the internal engine.
    OnLibraryDialog("RegForm", [&](QDialog* dialog) {
        // Checking the internal engine and confirming removes CompressDLL and writes ArcExtension
        // as zip.
        Part<QCheckBox>(dialog, "chkDefCompress")->click();
        Part<QPushButton>(dialog, "btnOk")->click();
    });
    // The toolbar button opens the same settings dialog as the menu command.
    Trigger("ProgramPropBtn");
    EXPECT_EQ(Parameter("CompressDLL"), "<none>");
    EXPECT_EQ(Parameter("ArcExtension"), "zip");
    EXPECT_EQ(AppOpt.CompressDLL, "");
}

TEST_F(BindingsEndToEnd, TheGlobalLogOpensAtItsEndAndIsDeletedAfterOneQuestion) {
    const std::string log = ProgramFolder() + "Stowlark.glb";
    {
        std::ofstream out(log);
        // 100000 lines make a file long enough that opening at its end can be told apart from
        // opening at its start.
        for (int i = 1; i <= 100000; ++i) out << "line " << i << "\n";
    }
    bool shown = false;
    SeenBox question;
    OnLibraryDialog("ViewLogForm", [&](QDialog* dialog) {
        shown = true;
        EXPECT_EQ(dialog->windowTitle(), "View");
        EXPECT_EQ(Part<QLabel>(dialog, "StatusPanel")->text().toStdString(),
                  " File size: " + std::to_string(*FileSize(log)));
        const QScrollBar* lines = Part<QAbstractScrollArea>(dialog, "LogView")->verticalScrollBar();
        EXPECT_GT(lines->maximum(), 99000);
        EXPECT_EQ(lines->value(), lines->maximum());
        // The answer has to be set up before the delete command, since the question is modal.
        AnswerNextBox(question, QMessageBox::Yes);
        Part<QAction>(dialog, "MenuDeleteFile")->trigger();
        EXPECT_FALSE(FileExists(log));
        // Once the log is deleted, the status line is cleared.
        EXPECT_EQ(Part<QLabel>(dialog, "StatusPanel")->text(), "");
    });
    Trigger("MenuShowLog");
    EXPECT_TRUE(shown);
    // SeenBox keeps what the question showed, so it can be checked after the dialog has closed.
    EXPECT_EQ(question.text, "Are you sure?");
    EXPECT_EQ(question.title, "Stowlark");
    EXPECT_EQ(question.icon, QMessageBox::Question);
    // Tessil.so stays loaded after its dialog has closed.
    EXPECT_TRUE(Loaded("Tessil.so"));
}

TEST_F(BindingsEndToEnd, TheEditorIsLoadedAndCalled) {
    // With no group yet the editor first asks for one; cancelled, it stays open until closed.
    bool asked = false;
    // Without a group the editor asks for one first. The handler for the editor's own dialog is
    // registered only inside this one, so it catches the next dialog, which follows the cancelled
    // question.
    OnNextDialog<QInputDialog>([&](QInputDialog* box) {
        asked = box->windowTitle() == "New group";
        box->reject();
        // Nothing to do in the editor: the dialog is only closed with Esc.
        OnLibraryDialog("frmMain", [](QDialog*) {});
    });
    Trigger("MainMenuConfigProp");
    EXPECT_TRUE(asked);
    // Marrowby.so stays loaded after the editor has closed.
    EXPECT_TRUE(Loaded("Marrowby.so"));
}

TEST_F(BindingsEndToEnd, TheViewerShowsAFileItIsGiven) {
    const std::string file = ProgramFolder() + "notes.txt";
    std::ofstream(file) << "first\tcolumn\nsecond\n";
    void* library = ::dlopen((ProgramFolder() + "Tessil.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    // The viewer's entry point is looked up by its exported name and called through the
    // TCustomView type.
    auto* customView = reinterpret_cast<TCustomView>(::dlsym(library, SLW_CUSTOM_VIEW));
    ASSERT_NE(customView, nullptr);
    // A named file, then a null name. "first\tcolumn\nsecond\n" is 5+1+6+1+6+1 = 20 bytes; with a
    // null name the status says the log was not found.
    for (const char* name : {file.c_str(), static_cast<const char*>(nullptr)}) {
        OnLibraryDialog("ViewLogForm", [&](QDialog* dialog) {
            EXPECT_EQ(Part<QLabel>(dialog, "StatusPanel")->text().toStdString(),
                      name ? " File size: 20" : " Log file not found...");
        });
        // The handler is registered before the call, because the view is modal and the call
        // returns only after it is closed.
        customView(form.get(), name, 0, 0);
    }
    ::dlclose(library);
    DeleteFile(file);
}

TEST_F(BindingsEndToEnd, LibrariesThatCannotServeAreReportedAndNotKept) {
    // The library is copied in under a fixed name, and the INI keys in the cases point the
    // commands at it.
    std::filesystem::copy_file(FOREIGN_LIBRARY, ProgramFolder() + "Foreign.so");
    struct Case {
        const char* key;
        const char* library;
        const char* command;
        std::string message;
        QMessageBox::Icon icon;
    };
    // Each case names a key, the library written to it, the command that loads it, and the report
    // expected. The two AppConfigDLL cases show no icon; the ConfigDLL case shows the information
    // icon.
    const Case cases[] = {
        {"AppConfigDLL", "Foreign.so", "MainMenuProgramProp",
         "Library \"Foreign.so\" is damaged or doesn't belong to \"STOWLARK\"",
         QMessageBox::NoIcon},
        {"AppConfigDLL", "Missing.so", "MenuShowLog", "Error loading library \"Missing.so\"",
         QMessageBox::NoIcon},
        {"ConfigDLL", "Foreign.so", "MainMenuConfigProp",
         "Library \"Foreign.so\" is damaged or doesn't belong to \"STOWLARK\"",
         QMessageBox::Information},
    };
    for (const Case& c : cases) {
        SetParameter(c.key, c.library);
        SeenBox seen;
        // Answered with OK before the command runs, since the report is modal.
        AnswerNextBox(seen, QMessageBox::Ok);
        Trigger(c.command);
        EXPECT_EQ(seen.text.toStdString(), c.message);
        EXPECT_EQ(seen.icon, c.icon) << c.message;
        EXPECT_EQ(seen.title, "Stowlark");
        EXPECT_EQ(seen.parent, form.get());
        // A library that cannot serve is unloaded again, not kept in the process.
        EXPECT_FALSE(Loaded(c.library)) << c.library;
    }
}

}  // namespace
}  // namespace stowlark
