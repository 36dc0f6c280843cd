// The log viewer: the global log or any text file, its size, its deletion and the window's
// placement.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "settings/LibraryCall.h"
#include "settings/TextFileView.h"
#include "settings/ViewLogUnit.h"
#include "tests/settings/SettingsFixture.h"

namespace stowlark::testing {
namespace {

using settings::TTextFileView;
using settings::TViewLogForm;

QStringList Lines(const TTextFileView& view) {
    QStringList lines;
    for (int i = 0; i < view.lineCount(); ++i) lines << view.line(i);
    return lines;
}

// The memory this process takes up now.
int64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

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
        EXPECT_EQ(Lines(*form->LogView), QStringList({"Stowlark - 1.6", "second  line", "last"}));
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
        EXPECT_TRUE(Lines(*form->LogView).isEmpty());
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
             EXPECT_TRUE(Lines(*form->LogView).isEmpty());
             EXPECT_TRUE(form->LogView->isOpen());
         });
}

TEST_F(ViewLogTest, AFileThatCannotBeReadIsSaidToBeSo) {
    // Shown as an empty view with its size only, such a file passed for an empty log.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const std::string& file : {std::string(dir / "fifo"), std::string("/dev/null")}) {
        Show([&] { settings::CustomView(&host, file); },
             [&](TViewLogForm* form) {
                 const QString status = form->StatusPanel->text();
                 EXPECT_TRUE(status.startsWith(" File size: 0 - ")) << status.toStdString();
                 EXPECT_TRUE(status.contains("not a regular file")) << status.toStdString();
                 EXPECT_FALSE(form->LogView->isOpen());
                 // However long the reason, the window keeps its width.
                 EXPECT_LE(form->minimumSizeHint().width(), 565);
             });
    }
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
        EXPECT_EQ(Lines(*form->LogView).size(), 2);

        boxes.answer = true;
        Press(form, Qt::Key_Delete);
        EXPECT_FALSE(FileExists(log));
        EXPECT_TRUE(Lines(*form->LogView).isEmpty());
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
        ASSERT_EQ(view->lineCount(), 100000);
        EXPECT_GT(view->visibleLines(), 1);
        EXPECT_EQ(view->topLine() + view->visibleLines(), 100000);
        EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
        EXPECT_EQ(view->line(view->lineCount() - 1), "line 100000 of the global log");
    });
}

TEST_F(ViewLogTest, ClosingKeepsThePlacementAndEmptiesTheView) {
    WriteFile(dir / "Stowlark.glb", "x\n");
    ViewLog([&](TViewLogForm* form) {
        form->resize(700, 500);
        form->MenuExit->trigger();
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->StatusPanel->text(), "");
        EXPECT_TRUE(Lines(*form->LogView).isEmpty());
    });
    EXPECT_TRUE(IniFile(ini()).valueExists("LogWindow", "NormPos"));
    // Under a host of another name too.
    SetProgramFileForTesting(dir / "Host");
    ViewLog([&](TViewLogForm* form) {
        EXPECT_EQ(form->size(), QSize(700, 500));
        EXPECT_EQ(Lines(*form->LogView), QStringList{"x"});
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

TEST_F(ViewLogTest, AFileCutShortWhileShownIsShownAfreshWithItsNewSize) {
    const std::string log = dir / "Stowlark.glb";
    WriteFile(log, "first run\nsecond run\nthird run\n");
    ViewLog([&](TViewLogForm* form) {
        // Lines added while the window is open are not shown: it shows the file as opened.
        std::ofstream(log, std::ios::app) << "fourth run\n";
        form->LogView->viewport()->repaint();
        QApplication::processEvents();
        EXPECT_EQ(Lines(*form->LogView), QStringList({"first run", "second run", "third run"}));
        // Emptied and written anew by another program: noticed when the lines are read.
        WriteFile(log, "new\n");
        form->LogView->viewport()->repaint();
        QApplication::processEvents();
        EXPECT_EQ(form->StatusPanel->text(), " File size: 4");
        EXPECT_EQ(Lines(*form->LogView), QStringList{"new"});
        // Gone: said as at the start.
        WriteFile(log, "");
        ASSERT_TRUE(DeleteFile(log));
        form->LogView->viewport()->repaint();
        QApplication::processEvents();
        EXPECT_EQ(form->StatusPanel->text(), " Log file not found...");
        EXPECT_EQ(form->LogView->lineCount(), 0);
    });
}

// The top line of a view as it was when the view was last drawn.
class TopLineDrawn : public QObject {
public:
    explicit TopLineDrawn(TTextFileView& view) : view_(view) {
        view.viewport()->installEventFilter(this);
    }
    QString line;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) line = view_.line(view_.topLine());
        return false;
    }

private:
    TTextFileView& view_;
};

// A view of a file, indexed a few bytes at a time so that every way a line can lie across
// the steps is met.
class TextFileViewTest : public ::testing::Test {
protected:
    void Open(const std::string& text, int64_t step) {
        OpenShown(text, step, false);
        view.indexAll();
    }
    // Opened as the window opens it, the index only begun.
    void OpenShown(const std::string& text, int64_t step, bool shown = true) {
        std::ofstream(dir / "file.txt", std::ios::binary) << text;
        view.setFileName(dir / "file.txt");
        view.setIndexStep(step);
        view.resize(300, 200);
        if (shown) view.show();
        ASSERT_TRUE(view.open());
    }
    static std::string NumberedLines(int count, const std::string& end) {
        std::string text;
        for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + end;
        return text;
    }
    TempDir dir;
    TTextFileView view;
};

TEST_F(TextFileViewTest, LinesAreTheTextBetweenLineEnds) {
    const struct {
        std::string text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"one line without an end", {"one line without an end"}},
        {"one\n", {"one"}},
        {"\n", {""}},
        {"a\n\nb\n\n", {"a", "", "b", ""}},
        {"dos\r\nlines\r\n", {"dos", "lines"}},
        {"a lone CR at the end\r", {"a lone CR at the end"}},
        {"cr\rinside\n", {"cr\rinside"}},
        {"tab\there\n", {"tab     here"}},
        {"\xc3\xa4\xc3\xb6\xc3\xbc utf-8\n", {QString::fromUtf8("äöü utf-8")}},
    };
    for (const int64_t step : {int64_t(1), int64_t(2), int64_t(3), TTextFileView::IndexStep}) {
        for (const auto& c : cases) {
            Open(c.text, step);
            EXPECT_TRUE(view.indexed());
            EXPECT_EQ(Lines(view), c.lines) << "step " << step << ": " << c.text;
        }
    }
}

TEST_F(TextFileViewTest, ALargeFileShowsItsEndFirstAndIndexesTheRestInSteps) {
    OpenShown(NumberedLines(20000, "\r\n"), 4096);
    view.scrollToEnd();
    // Only the end has been read: a window of lines and what the last step brought.
    ASSERT_FALSE(view.indexed());
    EXPECT_GT(view.lineCount(), view.visibleLines());
    EXPECT_LT(view.lineCount(), 1000);
    EXPECT_EQ(view.line(view.lineCount() - 1), "line 20000");
    EXPECT_EQ(view.topLine() + view.visibleLines(), view.lineCount());
    // One step at a time while the window is in use: the end stays in sight...
    const int indexed = view.lineCount();
    QApplication::processEvents();
    EXPECT_GT(view.lineCount(), indexed);
    EXPECT_EQ(view.topLine() + view.visibleLines(), view.lineCount());
    // ...and so does any other line the user has scrolled to.
    view.verticalScrollBar()->setValue(10);
    const QString top = view.line(view.topLine());
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_FALSE(view.indexed());
    EXPECT_EQ(view.line(view.topLine()).toStdString(), top.toStdString());
    // Ctrl+Home goes to the start of the file, however far the index has come.
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier);
    QApplication::sendEvent(&view, &home);
    EXPECT_TRUE(view.indexed());
    EXPECT_EQ(view.lineCount(), 20000);
    EXPECT_EQ(view.topLine(), 0);
    EXPECT_EQ(view.line(0), "line 1");
    EXPECT_EQ(view.line(19999), "line 20000");
}

TEST_F(TextFileViewTest, ALineWithoutItsStartYetIsIndexedAStepAtATime) {
    // A file without line ends has its one line's start at the file's start: opening it must
    // not read the whole file at once, nor must a step of the index while the window is used.
    std::string text(1 << 20, 'x');
    OpenShown(text.replace(text.size() - 4, 4, "#END"), 4096);
    EXPECT_FALSE(view.indexed());
    QApplication::processEvents();
    EXPECT_FALSE(view.indexed());
    while (!view.indexed()) QApplication::processEvents();
    ASSERT_EQ(view.lineCount(), 1);
    EXPECT_TRUE(view.line(0).endsWith("#END"));
}

TEST_F(TextFileViewTest, AViewAtTheTopBeforeTheIndexIsDoneEndsAtTheFilesFirstLine) {
    OpenShown(NumberedLines(20000, "\n"), 4096);
    view.scrollToEnd();
    QScrollBar* v = view.verticalScrollBar();
    // Scrolled (the wheel, a key, the bar) to the first line indexed so far: the view
    // follows the lines found above it until it shows the file's first.
    v->setValue(0);
    ASSERT_FALSE(view.indexed());
    const TopLineDrawn drawn(view);
    while (!view.indexed()) QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(view.topLine(), 0);
    EXPECT_EQ(view.line(0), "line 1");
    EXPECT_EQ(drawn.line.toStdString(), "line 1") << "the lines found are drawn, not counted only";
    // A bar being dragged stays under the mouse while lines come.
    view.close();
    ASSERT_TRUE(view.open());
    v->setSliderDown(true);
    v->setValue(5);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(v->value(), 5);
    v->setSliderDown(false);
}

TEST_F(TextFileViewTest, CtrlHomeOnALargeFileGoesToTheTopAtOnce) {
    // Indexing the whole of a large log first held the window still for seconds.
    OpenShown(NumberedLines(8000000, "\n"), TTextFileView::IndexStep);
    view.scrollToEnd();
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier);
    QApplication::sendEvent(&view, &home);
    EXPECT_FALSE(view.indexed());
    EXPECT_EQ(view.topLine(), 0);
    while (!view.indexed()) QApplication::processEvents();
    EXPECT_EQ(view.topLine(), 0);
    EXPECT_EQ(view.line(0), "line 1");
    EXPECT_EQ(view.lineCount(), 8000000);
}

TEST_F(TextFileViewTest, MillionsOfShortLinesTakeLittleMemory) {
    // Every line start kept took 8 bytes: a file of empty lines took eight times its size.
    const int64_t lines = 16 << 20;
    {
        std::ofstream out(dir / "file.txt", std::ios::binary);
        const std::string block(1 << 20, '\n');
        for (int64_t i = 0; i < lines; i += block.size()) out << block;
    }
    view.setFileName(dir / "file.txt");
    view.resize(300, 200);
    const int64_t before = ResidentBytes();
    ASSERT_TRUE(view.open());
    view.indexAll();
    EXPECT_LT(ResidentBytes() - before, 16 << 20);
    ASSERT_EQ(view.lineCount(), lines);
    EXPECT_EQ(view.line(0), "");
    EXPECT_EQ(view.line(lines - 1), "");
}

TEST_F(TextFileViewTest, LinesBetweenTheStartsKeptAreFoundAgain) {
    // Runs of short lines longer than the index keeps starts for, lines longer than it reads
    // again between two kept starts, and long lines among them.
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i) {
        const size_t length = i % 997 == 5   ? TTextFileView::MarkBytes * 3 / 2
                              : i % 331 == 7 ? TTextFileView::LongLine + 10
                                             : size_t(i * 7919 % 120);
        std::string line(length, char('a' + i % 26));
        lines.push_back(line.replace(0, std::min<size_t>(length, 6), std::to_string(i)));
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    for (const int64_t step : {int64_t(4096), TTextFileView::IndexStep}) {
        Open(text, step);
        ASSERT_EQ(view.lineCount(), 3000);
        // From the end backwards and from the start forwards, as scrolling reads them.
        for (int i = 2999; i >= 0; --i)
            ASSERT_EQ(view.line(i).toStdString(), lines[i]) << "step " << step << ", line " << i;
        for (int i = 0; i < 3000; i += 7)
            ASSERT_EQ(view.line(i).toStdString(), lines[i]) << "step " << step << ", line " << i;
    }
}

TEST_F(TextFileViewTest, TheEndOfALineTooWideForAScrollBarCanBeReached) {
    // A line of a few hundred megabytes (a file without line ends) is wider in pixels than a
    // scroll bar counts: its end lay beyond the bar's end.
    const int64_t holes = int64_t(400) << 20;
    {
        std::ofstream out(dir / "file.txt", std::ios::binary);
        out.seekp(holes);
        out << std::string(200, ' ') << "#";
    }
    view.setFileName(dir / "file.txt");
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(view.open());
    view.indexAll();
    QScrollBar* h = view.horizontalScrollBar();
    h->setValue(h->maximum());
    // The blanks before the last character fill the view: nothing but the last character is
    // drawn, at the right.
    const QImage image = view.viewport()->grab().toImage();
    const QColor paper = view.palette().color(QPalette::Base);
    int firstInk = -1;
    for (int x = 0; x < image.width() && firstInk < 0; ++x)
        for (int y = 0; y < view.fontMetrics().lineSpacing(); ++y)
            if (image.pixelColor(x, y) != paper) firstInk = x;
    EXPECT_GT(firstInk, image.width() / 2);
}

TEST(TextFileViewTabs, TabsReachTheNextMultipleOfEight) {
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
