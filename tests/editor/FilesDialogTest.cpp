// The files selection dialog driven as a user drives it: browsing, adding, editing and
// de-duplicating lines, the answer it gives, and what it keeps in the INI file.
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "editor/FolderModels.h"
#include "editor/filesdialog.h"
#include "engine/MsgBoxes.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/TempDir.h"
#include "widgets/FormPlacement.h"
#include "widgets/HelpService.h"

using namespace stowlark;
using stowlark::testing::OnNextDialog;
using stowlark::testing::TempDir;

namespace {

using Lines = std::vector<std::pair<std::string, Qt::CheckState>>;

// Copies each row's text and check state in display order, so a test can compare the whole list
// with one EXPECT_EQ; an empty list gives an empty vector.
Lines ListLines(const QListWidget& list) {
    Lines lines;
    for (int row = 0; row < list.count(); ++row)
        lines.emplace_back(list.item(row)->text().toStdString(), list.item(row)->checkState());
    return lines;
}

// Pumps events until the condition holds (at most five seconds).
bool WaitFor(const std::function<bool()>& condition) {
    // The condition is checked again after the loop, so the result is its final value even when
    // the five seconds run out; a timeout returns false instead of failing, and the caller chooses
    // between ASSERT and EXPECT.
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 5000) QApplication::processEvents();
    return condition();
}

// A key typed into a widget of a shown window, as the desktop delivers it.
void PressKey(QWidget* target, Qt::Key key) {
    // The window is activated and awaited before the key is sent, so the key goes through an
    // active window; if activation fails, ASSERT_TRUE returns from this void function and the key
    // is never sent.
    target->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(target->window()));
    QTest::keyClick(target, key);
}

// Records every text it is shown or asked, and answers each yes/no question with answer, so tests
// can check the wording and steer the outcome without a modal box.
class Questions : public MessageBoxService {
public:
    void showInfo(const std::string& text) override { asked.push_back(text); }
    bool askYesNo(const std::string& text) override {
        asked.push_back(text);
        return answer;
    }
    std::vector<std::string> asked;
    bool answer = true;
};

// Keeps only the last help file and context it was asked for.
class HelpAsked : public HelpService {
public:
    void showContext(const std::string& file, int context) override { shown = {file, context}; }
    std::pair<std::string, int> shown{"", 0};
};

class FilesDialogTest : public ::testing::Test {
protected:
    // The program file lies inside the fixture's temporary folder, so the INI file and the help
    // file path both resolve under program; questions is registered for every test.
    void SetUp() override {
        SetProgramFileForTesting(program / "Stowlark");
        SetPlacementStoredForTesting(true);  // as on a desktop
        SetMessageBoxService(&questions);
    }
    // Settings are undone in reverse order; the service pointer is cleared before questions is
    // destroyed with the fixture, so no dangling service stays registered.
    void TearDown() override {
        SetMessageBoxService(nullptr);
        SetPlacementStoredForTesting(std::nullopt);
        SetProgramFileForTesting("");
    }
    // The placement test reads this file directly to check what the dialog stored.
    std::string IniFileName() const { return program / "Stowlark.ini"; }

    TempDir program;
    Questions questions;
};

// Sorting ignores case and is stable: lines that compare equal without case keep the order they
// were added in.
TEST_F(FilesDialogTest, LinesStaySortedWithoutCaseAndEqualLinesKeepTheirOrder) {
    TfrmFilesDlg dialog;
    dialog.AddSelected("/data/b.txt", Qt::Checked);
    dialog.AddSelected("/DATA/A.TXT", Qt::Unchecked);
    dialog.AddSelected("/data/B.TXT", Qt::PartiallyChecked);
    dialog.AddSelected("/data/a.txt", Qt::Checked);
    dialog.AddSelected("/data/c.txt", Qt::Unchecked);
    // "/DATA/A.TXT" and "/data/a.txt" are equal without case, so the one added first stays first;
    // likewise "/data/b.txt" stays before "/data/B.TXT".
    EXPECT_EQ(ListLines(*dialog.lstSelected), (Lines{{"/DATA/A.TXT", Qt::Unchecked},
                                                     {"/data/a.txt", Qt::Checked},
                                                     {"/data/b.txt", Qt::Checked},
                                                     {"/data/B.TXT", Qt::PartiallyChecked},
                                                     {"/data/c.txt", Qt::Unchecked}}));
    // Every line steps through three states.
    const Qt::ItemFlags flags = dialog.lstSelected->item(0)->flags();
    EXPECT_TRUE(flags & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(flags & Qt::ItemIsUserTristate);
}

TEST_F(FilesDialogTest, SelectedFoldersAndFilesBecomeGrayedLines) {
    TempDir data;
    std::ofstream(data / "b.txt") << "b";
    std::ofstream(data / ".hidden") << "h";
    std::filesystem::create_directory(data / "Sub");
    std::filesystem::create_directory(data / "empty");
    std::filesystem::create_directory(data / "empty/deeper");
    TfrmFilesDlg dialog;
    dialog.AddSelected(QString::fromStdString(data / "b.txt"), Qt::Checked);

    // The tree reads the folders on the way there first.
    dialog.SelectFolder(QString::fromStdString(data.path()));
    // SelectFolder finishes asynchronously, because the tree must read each folder on the path
    // first, so the test pumps events until the listed folder matches.
    ASSERT_TRUE(WaitFor([&] { return dialog.ListedFolder().toStdString() == data.path(); }));
    // The mask edit shows the chosen folder, as data.folder() spells it, followed by *.*.
    EXPECT_EQ(dialog.edtAddMask->text().toStdString(), data.folder() + "*.*");
    EXPECT_EQ(dialog.ListedFolder().toStdString(), data.path());
    auto* files = dialog.ShellList->model();
    // Four rows are expected: b.txt, .hidden, Sub and empty; deeper sits inside empty and is not
    // counted.
    ASSERT_TRUE(WaitFor([&] { return files->rowCount(dialog.ShellList->rootIndex()) == 4; }))
        << "hidden files are listed too";
    dialog.ShellList->selectAll();
    dialog.btnAddFilesClick();

    const auto line = [&](const std::string& name, Qt::CheckState state) {
        return std::make_pair(data / name, state);
    };
    EXPECT_EQ(ListLines(*dialog.lstSelected),
              (Lines{line(".hidden", Qt::PartiallyChecked), line("b.txt", Qt::Checked),
                     line("b.txt", Qt::PartiallyChecked), line("empty/*.*", Qt::PartiallyChecked),
                     line("Sub/*.*", Qt::PartiallyChecked)}));
    // After adding, the file selection is cleared and the button stays enabled for the next pick.
    EXPECT_TRUE(dialog.ShellList->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_TRUE(dialog.btnAddFiles->isEnabled());

    // A folder that is gone by the time it is chosen, or no folder at all, gives no mask.
    dialog.ShellTree->setCurrentIndex(QModelIndex());
    EXPECT_TRUE(dialog.edtAddMask->text().isEmpty());
    dialog.SelectFolder(QString::fromStdString(data / "empty/deeper"));
    EXPECT_TRUE(WaitFor([&] { return !dialog.edtAddMask->text().isEmpty(); }));
    // The folder is removed after its mask was shown; ShellTreeChange is called by hand because
    // nothing signals the removal, and it must then empty the mask.
    std::filesystem::remove(data / "empty/deeper");
    dialog.ShellTreeChange();
    EXPECT_TRUE(dialog.edtAddMask->text().isEmpty());
}

// FolderTreeModel reports the result of locate through the located signal, not through a return
// value.
TEST_F(FilesDialogTest, TheTreeReadsHiddenFoldersWhenTheyAreOpened) {
    TempDir data;
    std::filesystem::create_directories(data / ".config/inner");
    std::ofstream(data / ".config/file") << "f";
    FolderTreeModel tree;
    QModelIndex found;
    QObject::connect(&tree, &FolderTreeModel::located,
                     [&](const QModelIndex& index) { found = index; });
    tree.locate(QString::fromStdString(data / ".config"));
    ASSERT_TRUE(WaitFor([&] { return found.isValid(); }));
    EXPECT_EQ(tree.filePath(found).toStdString(), data / ".config");
    EXPECT_EQ(tree.data(found, Qt::DisplayRole).toString(), ".config");

    // Subfolders only; a folder is unread until it is opened, and one without subfolders
    // then shows no expander.
    ASSERT_TRUE(tree.canFetchMore(found));
    tree.fetchMore(found);
    ASSERT_TRUE(WaitFor([&] { return !tree.canFetchMore(found) && tree.rowCount(found) == 1; }));
    const QModelIndex inner = tree.index(0, 0, found);
    EXPECT_EQ(tree.filePath(inner).toStdString(), data / ".config/inner");
    // Before inner is read, it claims children; once fetched and found empty, hasChildren turns
    // false, which hides its expander.
    EXPECT_TRUE(tree.hasChildren(inner));
    tree.fetchMore(inner);
    EXPECT_TRUE(WaitFor([&] { return !tree.hasChildren(inner); }));
}

// The mask button with an empty edit, and the add button with only blanks, both add nothing; the
// blank text is also cleared from the edit.
TEST_F(FilesDialogTest, TypedMasksAreAddedGrayedAndDuplicatesShrinkToOne) {
    TfrmFilesDlg dialog;
    dialog.edtAddMask->clear();
    dialog.edtAddMaskButtonClick();
    dialog.edtAddMask->setText(" \t ");
    dialog.btnAddMask->click();
    EXPECT_EQ(dialog.lstSelected->count(), 0) << "an empty or blank mask adds nothing";
    EXPECT_TRUE(dialog.edtAddMask->text().isEmpty());

    dialog.edtAddMask->setText("/data/*.doc");
    dialog.btnAddMask->click();
    EXPECT_TRUE(dialog.edtAddMask->text().isEmpty());
    // Enter in the mask edit adds the mask too, and leaves the dialog open.
    bool open = false;
    // The handler runs while exec shows the dialog; Return in the mask edit must add the line, and
    // open records that the dialog is still visible after the key.
    OnNextDialog<TfrmFilesDlg>([&](TfrmFilesDlg* shown) {
        shown->edtAddMask->setText("/data/*.doc");
        shown->edtAddMask->setFocus();
        PressKey(shown->edtAddMask, Qt::Key_Return);
        open = shown->isVisible();
        shown->reject();
    });
    dialog.exec();
    EXPECT_TRUE(open);
    // The same mask typed twice gives two equal grayed lines, which the duplicates button then
    // reduces to one.
    EXPECT_EQ(ListLines(*dialog.lstSelected), (Lines{{"/data/*.doc", Qt::PartiallyChecked},
                                                     {"/data/*.doc", Qt::PartiallyChecked}}));
    dialog.btnDeleteDup->click();
    EXPECT_EQ(ListLines(*dialog.lstSelected), (Lines{{"/data/*.doc", Qt::PartiallyChecked}}));
}

TEST_F(FilesDialogTest, DeleteDuplicatesKeepsTheLastLineOfEachRunWithItsState) {
    // Each case lists the lines in the order they are added and the lines expected after
    // duplicates are deleted.
    const struct {
        const char* name;
        Lines given;
        Lines kept;
    } cases[] = {
        {"a case pair keeps the later line",
         {{"/d/Read.me", Qt::Checked}, {"/d/READ.ME", Qt::PartiallyChecked}},
         {{"/d/READ.ME", Qt::PartiallyChecked}}},
        {"three case variants become one",
         {{"/d/x.TXT", Qt::Unchecked}, {"/d/X.txt", Qt::Checked}, {"/d/x.txt", Qt::Unchecked}},
         {{"/d/x.txt", Qt::Unchecked}}},
        {"different lines stay",
         {{"/d/a", Qt::Checked}, {"/d/ab", Qt::Checked}, {"/d/b", Qt::Unchecked}},
         {{"/d/a", Qt::Checked}, {"/d/ab", Qt::Checked}, {"/d/b", Qt::Unchecked}}},
        {"runs between other lines",
         {{"/a", Qt::Checked},
          {"/A", Qt::Unchecked},
          {"/b", Qt::Checked},
          {"/c", Qt::Checked},
          {"/C", Qt::PartiallyChecked}},
         {{"/A", Qt::Unchecked}, {"/b", Qt::Checked}, {"/C", Qt::PartiallyChecked}}},
    };
    // A fresh dialog for each case, so no lines carry over between cases.
    for (const auto& c : cases) {
        TfrmFilesDlg dialog;
        for (const auto& [text, state] : c.given)
            dialog.AddSelected(QString::fromStdString(text), state);
        // The menu action is expected to behave like btnDeleteDup: a run of lines equal without
        // case leaves only its last line, with that line's text and state. For example, x.TXT,
        // X.txt and x.txt stay in the given order, and the last, x.txt Unchecked, is kept.
        dialog.menuDeleteDup->trigger();
        EXPECT_EQ(ListLines(*dialog.lstSelected), c.kept) << c.name;
    }
}

TEST_F(FilesDialogTest, DoubleClickEditsTheSelectedLineAndKeepsItsState) {
    TfrmFilesDlg dialog;
    dialog.AddSelected("/a/one", Qt::Checked);
    dialog.AddSelected("/a/two", Qt::Unchecked);

    // No line selected: no box, no change.
    dialog.lstSelected->clearSelection();
    dialog.lstSelected->setCurrentItem(nullptr);
    dialog.lstSelectedDblClick();
    EXPECT_EQ(dialog.lstSelected->count(), 2);

    dialog.lstSelected->setCurrentRow(0);
    // The handler captures the box's title, label and prefilled text, then answers with a new
    // line.
    QString prompt, title, shownText;
    OnNextDialog<QInputDialog>([&](QInputDialog* box) {
        title = box->windowTitle();
        prompt = box->labelText();
        shownText = box->textValue();
        box->setTextValue("/a/zzz");
        box->accept();
    });
    dialog.lstSelectedDblClick();
    EXPECT_EQ(title, "Editing");
    EXPECT_EQ(prompt, "Editing of the chosen line:");
    EXPECT_EQ(shownText, "/a/one");
    // The edited line moves to its sorted place with the state it had.
    EXPECT_EQ(ListLines(*dialog.lstSelected),
              (Lines{{"/a/two", Qt::Unchecked}, {"/a/zzz", Qt::Checked}}));

    // An empty answer keeps the line.
    dialog.lstSelected->setCurrentRow(0);
    OnNextDialog<QInputDialog>([](QInputDialog* box) {
        box->setTextValue("");
        box->accept();
    });
    dialog.lstSelectedDblClick();
    EXPECT_EQ(ListLines(*dialog.lstSelected),
              (Lines{{"/a/two", Qt::Unchecked}, {"/a/zzz", Qt::Checked}}));

    // A line edited to blanks is deleted.
    dialog.lstSelected->setCurrentRow(1);
    OnNextDialog<QInputDialog>([](QInputDialog* box) {
        box->setTextValue("   ");
        box->accept();
    });
    dialog.lstSelectedDblClick();
    EXPECT_EQ(ListLines(*dialog.lstSelected), (Lines{{"/a/two", Qt::Unchecked}}));
}

TEST_F(FilesDialogTest, DeleteRemovesTheSelectedLinesAndDeleteAllAsksFirst) {
    TfrmFilesDlg dialog;
    // On an empty list, delete-all returns without a question, which the empty asked list shows.
    dialog.btnDeleteAll->click();
    EXPECT_TRUE(questions.asked.empty()) << "an empty list is not asked about";
    for (const char* line : {"/1", "/2", "/3", "/4"}) dialog.AddSelected(line, Qt::Checked);
    dialog.lstSelected->item(1)->setSelected(true);
    dialog.lstSelected->item(3)->setSelected(true);
    // Every selected row goes at once: rows 1 and 3 hold "/2" and "/4".
    dialog.btnDeleteItem->click();
    EXPECT_EQ(ListLines(*dialog.lstSelected), (Lines{{"/1", Qt::Checked}, {"/3", Qt::Checked}}));

    // Answering no leaves both lines; the menu action and the button ask the same question, so it
    // is recorded twice in all.
    questions.answer = false;
    dialog.menuDeleteAll->trigger();
    EXPECT_EQ(dialog.lstSelected->count(), 2);
    questions.answer = true;
    dialog.btnDeleteAll->click();
    EXPECT_EQ(dialog.lstSelected->count(), 0);
    EXPECT_EQ(questions.asked, std::vector<std::string>(2, "You really want to clear the list?"));
}

TEST_F(FilesDialogTest, OkGivesTheLinesBackAndEscCancels) {
    TfrmFilesDlg dialog;
    dialog.AddSelected("/x/kept", Qt::Checked);
    // A mask added while the dialog is shown is kept after OK, sorted in among the earlier lines.
    OnNextDialog<TfrmFilesDlg>([](TfrmFilesDlg* shown) {
        shown->edtAddMask->setText("/x/*.log");
        shown->edtAddMaskButtonClick();
        shown->btnOk->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(ListLines(*dialog.lstSelected),
              (Lines{{"/x/*.log", Qt::PartiallyChecked}, {"/x/kept", Qt::Checked}}));

    // Escape, Cancel and closing the window must each give Rejected; the same dialog object is
    // shown again for each.
    for (const auto& close : std::vector<std::function<void(TfrmFilesDlg*)>>{
             [](TfrmFilesDlg* shown) { PressKey(shown->lstSelected, Qt::Key_Escape); },
             [](TfrmFilesDlg* shown) { shown->btnCancel->click(); },
             [](TfrmFilesDlg* shown) { shown->close(); }}) {
        OnNextDialog<TfrmFilesDlg>(close);
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    }
}

TEST_F(FilesDialogTest, ShowingAppliesTheTextsAndTheStoredPlacement) {
    {
        TfrmFilesDlg dialog;
        QSize treePane, panes;
        OnNextDialog<TfrmFilesDlg>([&](TfrmFilesDlg* shown) {
            // Sizes are captured when the dialog is shown, before the handler changes them.
            treePane = shown->Splitter2->widget(0)->size();
            panes = shown->Splitter2->size();
            // These sizes, 300 and 280 pixels, are the values expected later under SplitV and
            // SplitH.
            shown->Splitter2->setSizes({300, shown->Splitter2->width() - 300});
            shown->SplitterMain->setSizes({280, shown->SplitterMain->height() - 280});
            shown->accept();
        });
        dialog.exec();
        EXPECT_EQ(dialog.windowTitle(), "Files selection");
        EXPECT_EQ(dialog.btnAddFiles->text(), "Add selected files");
        EXPECT_EQ(dialog.btnDeleteAll->text(), "Delete all...");
        EXPECT_EQ(dialog.menuDeleteDup->text(), "Delete duplicates");
        EXPECT_EQ(dialog.pnlHeaderSelected->text(), "Double click - string redactor");
        // Without an INI file the tree is 251 pixels wide and the upper panes 262 high.
        EXPECT_EQ(treePane.width(), 251);
        EXPECT_EQ(panes.height(), 262);
        EXPECT_GE(dialog.width(), 667);
        EXPECT_GE(dialog.height(), 445);
    }
    // SplitV holds the tree pane width from Splitter2 and SplitH the upper panes height from
    // SplitterMain; the default of 0 makes a missing key fail the check.
    const IniFile ini(IniFileName());
    EXPECT_EQ(ini.readInteger("FDialogWindow", "SplitV", 0), 300);
    EXPECT_EQ(ini.readInteger("FDialogWindow", "SplitH", 0), 280);
    EXPECT_TRUE(ini.valueExists("FDialogWindow", "NormPos"));

    // A second dialog must read the stored sizes back when it is shown.
    TfrmFilesDlg again;
    int treeWidth = 0, panesHeight = 0;
    OnNextDialog<TfrmFilesDlg>([&](TfrmFilesDlg* shown) {
        treeWidth = shown->Splitter2->sizes().value(0);
        panesHeight = shown->SplitterMain->sizes().value(0);
        shown->reject();
    });
    again.exec();
    EXPECT_EQ(treeWidth, 300);
    EXPECT_EQ(panesHeight, 280);
}

TEST_F(FilesDialogTest, F1ShowsTheDialogsHelpTopic) {
    HelpAsked help;
    // The help service is a local, so it is unregistered before the test ends.
    SetHelpService(&help);
    TfrmFilesDlg dialog;
    OnNextDialog<TfrmFilesDlg>([](TfrmFilesDlg* shown) {
        PressKey(shown->lstSelected, Qt::Key_F1);
        shown->reject();
    });
    dialog.exec();
    SetHelpService(nullptr);
    // F1 asks for the help file next to the program file, with context 52.
    EXPECT_EQ(help.shown, std::make_pair(program / "slwhlp.hlp", 52));
}

}  // namespace
