// The global settings dialog: what it reads and writes in section Parameters, its controls'
// rules and its texts.
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "platform/Files.h"
#include "settings/LibraryCall.h"
#include "settings/RegFormUnit.h"
#include "tests/settings/SettingsFixture.h"

namespace stowlark::testing {
namespace {

using settings::TRegForm;

// Each test opens the settings dialog over the fixture's host window, in a program folder of its
// own with its own INI file.
class RegFormTest : public SettingsTest {
protected:
    // Opens the dialog over the host window and acts on it while it is shown.
    template <typename Act>
    void Open(Act act) {
        bool shown = false;
        // The handler is registered before the modal dialog is shown; ShowAppConfForm returns only
        // after the dialog has closed.
        OnNextDialog<TRegForm>([&](TRegForm* form) {
            shown = true;
            act(form);
            if (form->isVisible()) Press(form, Qt::Key_Escape);
        });
        settings::ShowAppConfForm(&host);
        EXPECT_TRUE(shown);
        // Once the call returns, the dialog has been freed and the library no longer holds the
        // host as its window.
        EXPECT_EQ(DialogsLeft(), 0);
        EXPECT_EQ(settings::AppWindow(), nullptr);
    }
};

TEST_F(RegFormTest, OpensWithTheInternalEngineAndWritesTheExtensionAtOnce) {
    Open([&](TRegForm* form) {
        EXPECT_EQ(form->parentWidget(), &host);
        EXPECT_TRUE(form->isModal());
        EXPECT_EQ(settings::AppWindow(), &host);
        EXPECT_EQ(form->size(), QSize(544, 300));
        EXPECT_EQ(form->windowTitle(), "Stowlark - Global settings");
        EXPECT_EQ(form->Status->text(), "Active module: internal compression (ZIP)");
        EXPECT_TRUE(form->chkDefCompress->isChecked());
        EXPECT_FALSE(form->chkGlobalLog->isChecked());
        EXPECT_TRUE(form->chkTrayIcon->isChecked());
        for (QWidget* w :
             {static_cast<QWidget*>(form->DllList), static_cast<QWidget*>(form->btnActivization),
              static_cast<QWidget*>(form->btnOptions)})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_EQ(form->DllList->rowCount(), 0);
        EXPECT_EQ(form->DllList->horizontalHeaderItem(0)->text(), "Module");
        EXPECT_EQ(form->DllList->horizontalHeaderItem(1)->text(), "Description");
        EXPECT_EQ(form->DllList->columnWidth(0), 100);
        EXPECT_EQ(form->DllList->columnWidth(1), 700);
        EXPECT_EQ(form->btnActivization->text(), "Activate module");
        EXPECT_EQ(form->btnOptions->text(), "More...");
        EXPECT_EQ(form->chkDefCompress->text(), "Use internal compression algorithm (ZIP)");
        EXPECT_EQ(form->chkGlobalLog->text(), "Keep global log file");
        EXPECT_EQ(form->chkTrayIcon->text(), "Show tray icon");
        EXPECT_EQ(form->btnOk->text(), "OK");
        EXPECT_TRUE(form->btnOk->isDefault());
        // Written before anything was confirmed.
        EXPECT_EQ(Read("ArcExtension"), "zip");
        // F1 asks the help service for the help file beside the program, at context 60; this is
        // checked after the dialog closes.
        Press(form, Qt::Key_F1);
        // A second call while the dialog is open shows no second one.
        settings::ShowAppConfForm(&host);
        EXPECT_EQ(host.findChildren<TRegForm*>().size(), 1);
        EXPECT_EQ(settings::AppWindow(), &host);
    });
    // Esc left the rest alone.
    EXPECT_EQ(Read("GlobalLog"), "<none>");
    EXPECT_EQ(Read("ShowTrayIcon"), "<none>");
    // The help file's path is inside the program folder.
    EXPECT_EQ(help.shown, (std::vector<std::pair<std::string, int>>{{dir / "slwhlp.hlp", 60}}));
}

TEST_F(RegFormTest, InternalEngineChosenWithOkDeletesTheModule) {
    Write("CompressDLL", "Packer.so");
    Write("ArcExtension", "7z");
    Write("GlobalLog", "1");
    Write("ShowTrayIcon", "0");
    Open([&](TRegForm* form) {
        EXPECT_EQ(form->Status->text(), "Active module: Packer.so");
        EXPECT_FALSE(form->chkDefCompress->isChecked());
        EXPECT_TRUE(form->DllList->isEnabled());
        EXPECT_TRUE(form->chkGlobalLog->isChecked());
        EXPECT_FALSE(form->chkTrayIcon->isChecked());
        // Not listed: nothing selected.
        EXPECT_TRUE(form->DllList->selectedItems().isEmpty());
        // With a module active, ArcExtension is left as it was on opening.
        EXPECT_EQ(Read("ArcExtension"), "7z");

        // The internal engine is now checked, which disables the module list and its buttons.
        form->chkDefCompress->click();
        EXPECT_FALSE(form->DllList->isEnabled());
        EXPECT_FALSE(form->btnOptions->isEnabled());
        EXPECT_EQ(Read("CompressDLL"), "Packer.so");  // a click writes nothing
        // The tray icon was off ("0"), so this click turns it on and OK writes "1".
        form->chkTrayIcon->click();
        form->btnOk->click();
        EXPECT_FALSE(form->isVisible());
    });
    // OK with the internal engine removes the module key and sets the extension back to zip;
    // GlobalLog keeps its 1.
    EXPECT_EQ(Read("CompressDLL"), "<none>");
    EXPECT_EQ(Read("ArcExtension"), "zip");
    EXPECT_EQ(Read("GlobalLog"), "1");
    EXPECT_EQ(Read("ShowTrayIcon"), "1");
}

TEST_F(RegFormTest, EscAndTheCloseBoxLeaveTheFileAsItWas) {
    Write("CompressDLL", "Packer.so");
    const std::string before = ReadFileText(ini()).value();
    // Once closed with Esc, which Open sends, and once with the close box; both times the file
    // must match byte for byte.
    for (const bool closeBox : {false, true}) {
        Open([&](TRegForm* form) {
            form->chkDefCompress->click();
            form->chkGlobalLog->click();
            if (closeBox) form->close();
        });
        EXPECT_EQ(ReadFileText(ini()).value(), before);
    }
}

TEST_F(RegFormTest, UncheckingTheInternalEngineWithoutActivatingKeepsIt) {
    Open([&](TRegForm* form) {
        // Unchecking the internal engine enables the list and the activate button, but OK without
        // activating writes no module.
        form->chkDefCompress->click();
        EXPECT_TRUE(form->DllList->isEnabled());
        EXPECT_TRUE(form->btnActivization->isEnabled());
        form->chkGlobalLog->click();
        form->btnOk->click();
    });
    EXPECT_EQ(Read("CompressDLL"), "<none>");
    EXPECT_EQ(Read("ArcExtension"), "zip");
    EXPECT_EQ(Read("GlobalLog"), "1");
    EXPECT_EQ(Read("ShowTrayIcon"), "1");
}

// A host of another name reads and writes the program's own settings.
TEST_F(RegFormTest, AHostOfAnotherNameKeepsTheSettingsInStowlarkIni) {
    // The program file is renamed; the settings still live in Stowlark.ini, and no Host.ini may
    // appear.
    SetProgramFileForTesting(dir / "Host");
    Write("GlobalLog", "1");
    Open([&](TRegForm* form) {
        EXPECT_TRUE(form->chkGlobalLog->isChecked());
        form->chkTrayIcon->click();
        form->btnOk->click();
    });
    // The tray icon starts checked, so one click makes it "0".
    EXPECT_EQ(Read("ShowTrayIcon"), "0");
    EXPECT_EQ(Read("ArcExtension"), "zip");
    EXPECT_FALSE(FileExists(dir / "Host.ini"));
}

TEST_F(RegFormTest, ModuleButtonsWithoutASelectionAskForOne) {
    // The module is active but has no file, so the list is enabled with no row selected.
    Write("CompressDLL", "Packer.so");
    Open([&](TRegForm* form) {
        for (QPushButton* button : {form->btnActivization, form->btnOptions}) {
            SeenBox seen;
            AnswerNextBox(seen, QMessageBox::Ok);
            button->click();
            EXPECT_EQ(seen.text, "Please, select module from list");
            EXPECT_EQ(seen.title, "Stowlark");
            EXPECT_EQ(seen.icon, QMessageBox::Information);
            EXPECT_EQ(seen.parent, &host);
        }
    });
}

TEST_F(RegFormTest, ActivatingAModuleShowsWhatItRecorded) {
    PlaceModule("Packer.so", "Description=Packs well\n");
    PlaceModule("Other.so", "Description=Packs too\n");
    const std::string handle = std::to_string(reinterpret_cast<intptr_t>(&host));
    Open([&](TRegForm* form) {
        // Other.so sorts before Packer.so, so Packer.so is row 1.
        ASSERT_EQ(form->DllList->rowCount(), 2);
        EXPECT_EQ(form->DllList->item(1, 0)->text(), "Packer.so");
        EXPECT_EQ(form->DllList->item(1, 1)->text(), "Packs well");
        form->chkDefCompress->click();
        form->DllList->selectRow(1);
        form->chkGlobalLog->click();  // lost: activation loads the settings again
        form->btnActivization->click();
        // Activation writes the module key at once.
        EXPECT_EQ(Read("CompressDLL"), "Packer.so");
        EXPECT_EQ(form->Status->text(), "Active module: Packer.so");
        // After activation the internal engine is unchecked, and the global log click is gone.
        EXPECT_FALSE(form->chkDefCompress->isChecked());
        EXPECT_FALSE(form->chkGlobalLog->isChecked());
        // The activated row stays the one selected and current.
        EXPECT_EQ(form->DllList->selectionModel()->selectedRows().size(), 1);
        EXPECT_EQ(form->DllList->currentRow(), 1);

        // The Options button and a double click on the row each call ShowOptions, which gives two
        // entries in the log.
        form->btnOptions->click();
        emit form->DllList->cellDoubleClicked(1, 1);
        form->btnOk->click();
    });
    EXPECT_EQ(Read("CompressDLL"), "Packer.so");
    EXPECT_EQ(Read("GlobalLog"), "0");
    // The first GetLibInfo comes from filling the list on opening; RegisterPlugin and a second
    // GetLibInfo follow the activation. Other.so's calls go to its own file.
    EXPECT_EQ(ReadFileText(dir / "Packer.calls").value_or(""),
              "GetLibInfo " + handle + " 0 0\n" +          //
                  "RegisterPlugin " + handle + " 0 0\n" +  //
                  "GetLibInfo " + handle + " 0 0\n" +      //
                  "ShowOptions " + handle + " 0 0\n" +     //
                  "ShowOptions " + handle + " 0 0\n");
}

// "packer.so" matches row 1 exactly, even though row 0 also matches when case is ignored.
// "ZIPPER.SO" matches only when case is ignored, and "Unzipper.so" matches nothing.
TEST_F(RegFormTest, TheActiveModuleIsSelectedByItsNameExactFirst) {
    PlaceModule("Packer.so", "");
    PlaceModule("packer.so", "");
    PlaceModule("Zipper.so", "");
    struct Case {
        const char* active;
        int row;  // -1: none
    };
    // Listed in the order Packer.so, packer.so, Zipper.so.
    for (const Case c : {Case{"packer.so", 1}, Case{"Packer.so", 0}, Case{"ZIPPER.SO", 2},
                         Case{"Unzipper.so", -1}}) {
        Write("CompressDLL", c.active);
        Open([&](TRegForm* form) {
            const QModelIndexList rows = form->DllList->selectionModel()->selectedRows();
            EXPECT_EQ(rows.isEmpty() ? -1 : rows.front().row(), c.row) << c.active;
        });
    }
}

TEST_F(RegFormTest, OkThatCannotWriteTheFileSaysSoAndStaysOpen) {
    // A file that cannot be read is never written over: what it holds is not known.
    ASSERT_TRUE(ForceDirectories(ini()));
    Open([&](TRegForm* form) {
        form->chkGlobalLog->click();
        SeenBox seen;
        AnswerNextBox(seen, QMessageBox::Ok);
        form->btnOk->click();
        EXPECT_EQ(seen.text.toStdString(),
                  "The settings could not be written to \"" + ini() + "\"");
        EXPECT_EQ(seen.parent, &host);
        // The dialog stays open after the report, so Open closes it with Esc.
        EXPECT_TRUE(form->isVisible());
    });
}

TEST_F(RegFormTest, AnErrorInACallIsShownAndGoesNoFurther) {
    SeenBox seen;
    AnswerNextBox(seen, QMessageBox::Ok);
    // The call throws; RunLibraryCall shows the exception's text in a box owned by the host.
    RunLibraryCall(&host, [] { throw std::runtime_error("Out of luck"); });
    EXPECT_EQ(seen.text, "Out of luck");
    EXPECT_EQ(seen.parent, &host);
    // Even after an error the library no longer holds the host as its window.
    EXPECT_EQ(settings::AppWindow(), nullptr);
}

}  // namespace
}  // namespace stowlark::testing
