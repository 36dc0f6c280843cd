// The log viewer: the global log or any text file, its size, its deletion and the window's
// placement.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>

#include <fstream>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "settings/LibraryCall.h"
#include "settings/TextFileView.h"
#include "settings/ViewLogUnit.h"
#include "tests/settings/SettingsFixture.h"

namespace stowlark::testing {
namespace {

using settings::TViewLogForm;

class ViewLogTest : public SettingsTest {
protected:
    template <typename Act>
    void Show(const std::function<void()>& call, Act act) {
        bool shown = false;
        OnNextDialog<TViewLogForm>([&](TViewLogForm* form) {
            shown = true;
            act(form);
            if (form->isVisible()) Press(form, Qt::Key_Escape);
        });
        call();
        EXPECT_TRUE(shown);
        EXPECT_EQ(DialogsLeft(), 0);
    }
    template <typename Act>
    void ViewLog(Act act) {
        Show([this] { settings::ViewLog(&host); }, act);
    }
    void WriteFile(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
};

// Whatever the host is called, the global log is the one the program writes.
TEST_F(ViewLogTest, ShowsTheGlobalLogBesideTheProgramWithItsSize) {
    SetProgramFileForTesting(dir / "X");
    WriteFile(dir / "Stowlark.glb", "Stowlark - 1.6\r\nsecond\tline\r\nlast\n");
    WriteFile(dir / "X.glb", "a file named after the host");
    ViewLog([&](TViewLogForm* form) {
        EXPECT_EQ(form->parentWidget(), &host);
        EXPECT_TRUE(form->isModal());
        EXPECT_EQ(form->windowTitle(), "View");
        EXPECT_EQ(form->MenuOper->title(), "&File");
        EXPECT_EQ(form->MenuDeleteFile->text(), "Delete log file");
        EXPECT_EQ(form->MenuDeleteFile->shortcut(), QKeySequence(Qt::Key_Delete));
        EXPECT_EQ(form->MenuExit->text(), "Close  <ESC>");
        EXPECT_EQ(form->minimumSize(), QSize(565, 393));
        EXPECT_EQ(form->StatusPanel->text(), " File size: 34");
        EXPECT_EQ(form->LogView->lines(), QStringList({"Stowlark - 1.6", "second  line", "last"}));
        EXPECT_TRUE(form->LogView->font().fixedPitch());
        Press(form, Qt::Key_F1);
    });
    EXPECT_EQ(help.shown, (std::vector<std::pair<std::string, int>>{{dir / "slwhlp.hlp", 35}}));
}

TEST_F(ViewLogTest, AMissingLogIsSaidAndDeleteDoesNothing) {
    CountingBoxes boxes;
    ViewLog([&](TViewLogForm* form) {
        SetMessageBoxService(&boxes);
        EXPECT_EQ(form->StatusPanel->text(), " Log file not found...");
        EXPECT_TRUE(form->LogView->lines().isEmpty());
        form->MenuDeleteFile->trigger();
        EXPECT_EQ(form->StatusPanel->text(), " Log file not found...");
    });
    EXPECT_TRUE(boxes.questions.empty());
}

TEST_F(ViewLogTest, AnEmptyFileHasTheSizeZero) {
    WriteFile(dir / "empty.txt", "");
    Show([this] { settings::CustomView(&host, dir / "empty.txt"); },
         [](TViewLogForm* form) {
             EXPECT_EQ(form->StatusPanel->text(), " File size: 0");
             EXPECT_TRUE(form->LogView->lines().isEmpty());
             EXPECT_TRUE(form->LogView->isOpen());
         });
}

TEST_F(ViewLogTest, DeleteAsksOnceAndEmptiesTheWindow) {
    const std::string log = dir / "Stowlark.glb";
    WriteFile(log, "one\ntwo\n");
    CountingBoxes boxes;
    ViewLog([&](TViewLogForm* form) {
        SetMessageBoxService(&boxes);
        boxes.answer = false;
        Press(form, Qt::Key_Delete);
        EXPECT_EQ(boxes.questions, std::vector<std::string>{"Are you sure?"});
        EXPECT_TRUE(FileExists(log));
        EXPECT_EQ(form->LogView->lines().size(), 2);

        boxes.answer = true;
        Press(form, Qt::Key_Delete);
        EXPECT_FALSE(FileExists(log));
        EXPECT_TRUE(form->LogView->lines().isEmpty());
        EXPECT_EQ(form->StatusPanel->text(), "");
        EXPECT_TRUE(form->isVisible());
        form->MenuDeleteFile->trigger();  // nothing left to delete: no question
        EXPECT_EQ(boxes.questions.size(), 2u);
    });
}

TEST_F(ViewLogTest, ALongLogOpensAtItsEnd) {
    const std::string log = dir / "Stowlark.glb";
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 1; i <= 100000; ++i) out << "line " << i << " of the global log\r\n";
    }
    ViewLog([&](TViewLogForm* form) {
        const settings::TTextFileView* view = form->LogView;
        ASSERT_EQ(view->lines().size(), 100000);
        EXPECT_GT(view->visibleLines(), 1);
        EXPECT_EQ(view->topLine() + view->visibleLines(), 100000);
        EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
        EXPECT_EQ(view->lines().back(), "line 100000 of the global log");
    });
}

TEST_F(ViewLogTest, ClosingKeepsThePlacementAndEmptiesTheView) {
    WriteFile(dir / "Stowlark.glb", "x\n");
    ViewLog([&](TViewLogForm* form) {
        form->resize(700, 500);
        form->MenuExit->trigger();
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->StatusPanel->text(), "");
        EXPECT_TRUE(form->LogView->lines().isEmpty());
    });
    EXPECT_TRUE(IniFile(ini()).valueExists("LogWindow", "NormPos"));
    // Under a host of another name too.
    SetProgramFileForTesting(dir / "Host");
    ViewLog([&](TViewLogForm* form) {
        EXPECT_EQ(form->size(), QSize(700, 500));
        EXPECT_EQ(form->LogView->lines(), QStringList{"x"});
    });
}

TEST_F(ViewLogTest, AFileWithoutLineEndsShowsAtOnceAndScrollsToItsLastColumn) {
    // A binary file of 48 MB is one line; laying it out whole took minutes at every paint.
    std::string data(48 << 20, 'x');
    data.replace(data.size() - 4, 4, "#END");
    WriteFile(dir / "binary.log", data);
    settings::TTextFileView view;
    view.resize(400, 200);
    view.setFileName(dir / "binary.log");
    ASSERT_TRUE(view.open());
    view.show();
    QScrollBar* h = view.horizontalScrollBar();
    EXPECT_GT(h->maximum(), 0);
    // Scrolled to the end, the last columns are drawn at the right of the view; the start
    // of the line lies far out of sight.
    h->setValue(h->maximum());
    const QImage image = view.viewport()->grab().toImage();
    const QColor paper = view.palette().color(QPalette::Base);
    int inkAt = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < view.fontMetrics().lineSpacing(); ++y)
            if (image.pixelColor(x, y) != paper) inkAt = x;
    EXPECT_GT(inkAt, image.width() / 2);
}

TEST(TextFileViewTest, TabsReachTheNextMultipleOfEight) {
    const std::pair<QString, QString> cases[] = {
        {"a\tb", "a       b"},
        {"12345678\tx", "12345678        x"},
        {"\t\t|", "                |"},
        {"no tabs", "no tabs"},
    };
    for (const auto& [line, expanded] : cases)
        EXPECT_EQ(settings::ExpandTabs(line, 8), expanded) << line.toStdString();
}

}  // namespace
}  // namespace stowlark::testing
