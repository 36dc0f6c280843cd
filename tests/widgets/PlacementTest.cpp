// Window placement and toolbar positions kept in the INI file and brought back.
#include <algorithm>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QToolBar>
#include <QWindow>

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/IniFile.h"
#include "tests/support/TempDir.h"
#include "widgets/FormPlacement.h"
#include "widgets/ToolbarPositions.h"

using namespace stowlark;

namespace {

// These tests check what a desktop stores; the offscreen platform's own rule has a test below.
[[maybe_unused]] const bool storedAsOnADesktop = (SetPlacementStoredForTesting(true), true);

// A window with four toolbars, each at home in its own dock.
struct DockedWindow {
    QMainWindow window;
    QToolBar* bars[4];
    ToolbarPositions positions{&window,
                               "Win",
                               {{"Dock1", Qt::TopToolBarArea},
                                {"Dock2", Qt::LeftToolBarArea},
                                {"Dock3", Qt::RightToolBarArea},
                                {"Dock4", Qt::BottomToolBarArea}}};
    DockedWindow() {
        window.setCentralWidget(new QLabel("area"));
        window.resize(640, 480);
        const Qt::ToolBarArea homes[] = {Qt::RightToolBarArea, Qt::TopToolBarArea,
                                         Qt::BottomToolBarArea, Qt::LeftToolBarArea};
        const char* homeNames[] = {"Dock3", "Dock1", "Dock4", "Dock2"};
        for (int i = 0; i < 4; ++i) {
            bars[i] = new QToolBar;
            bars[i]->setObjectName(QString("Toolbar%1").arg(i + 1));
            bars[i]->addAction(QString("button %1").arg(i + 1));
            window.addToolBar(homes[i], bars[i]);
            positions.add(bars[i], homeNames[i]);
        }
        bars[1]->setFloatable(false);
        bars[2]->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    }
};

// Takes a toolbar out of its dock onto the desktop, as dragging it out does.
void FloatByHand(QToolBar* bar, QPoint at) {
    bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    bar->move(at);
    bar->show();
    QApplication::processEvents();
}

// Whether a window was already on the desktop each time a toolbar showed: a floating toolbar
// shown before its window would lie beneath it.
class ShowOrder : public QObject {
public:
    ShowOrder(QToolBar* bar, QWidget* window) : window_(window) { bar->installEventFilter(this); }
    std::vector<bool> windowShown;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            windowShown.push_back(window_->windowHandle() && window_->windowHandle()->isVisible());
        return false;
    }

private:
    QWidget* window_;
};

std::string Read(const IniFile& ini, const std::string& section, const std::string& key) {
    return ini.readString(section, key, "<none>");
}

}  // namespace

TEST(FormPlacement, PositionSizeAndPropertiesComeBack) {
    stowlark::testing::TempDir dir;
    const std::string ini = dir / "Stowlark.ini";
    std::string kept = "first";
    {
        QWidget form;
        form.setGeometry(110, 120, 500, 300);
        FormPlacement placement(&form, "MainWindow");
        placement.setIniFileName(ini);
        placement.addProperty(
            "Part.Value", [&] { return kept; }, [](const std::string&) {});
        form.show();
        form.showMaximized();  // the stored state is not brought back
        ASSERT_TRUE(placement.save());
    }
    const IniFile file(ini);
    EXPECT_EQ(Read(file, "MainWindow", "NormPos"), "110,120,610,420");
    EXPECT_EQ(Read(file, "MainWindow", "ShowCmd"), "3");
    EXPECT_EQ(Read(file, "MainWindow", "Visible"), "1");
    EXPECT_EQ(Read(file, "MainWindow", "MinMaxPos"), "-1,-1,-1,-1");
    for (const char* key : {"Flags", "PixelsPerInch", "FormVersion"})
        EXPECT_TRUE(file.valueExists("MainWindow", key)) << key;
    EXPECT_EQ(Read(file, "MainWindow", "Part.Value"), "first");

    QWidget form;
    std::string applied;
    FormPlacement placement(&form, "MainWindow");
    placement.setIniFileName(ini);
    placement.addProperty(
        "Part.Value", [] { return ""; }, [&](const std::string& v) { applied = v; });
    placement.addProperty(
        "Part.Missing", [] { return ""; }, [&](const std::string&) { FAIL(); });
    placement.restore();
    EXPECT_EQ(form.geometry(), QRect(110, 120, 500, 300));
    EXPECT_FALSE(form.isMaximized());
    EXPECT_EQ(applied, "first");
}

TEST(FormPlacement, DamagedPositionsAreIgnored) {
    stowlark::testing::TempDir dir;
    const std::string ini = dir / "Stowlark.ini";
    for (const char* bad : {"1,2,3", "a,b,c,d", "10,10,5,5", "1,2,3,4,5", ""}) {
        IniFile file(ini);
        file.writeString("MainWindow", "NormPos", bad);
        ASSERT_TRUE(file.flush());
        QWidget form;
        form.setGeometry(30, 40, 200, 100);
        FormPlacement placement(&form, "MainWindow");
        placement.setIniFileName(ini);
        placement.restore();
        EXPECT_EQ(form.geometry(), QRect(30, 40, 200, 100)) << bad;
    }
}

TEST(FormPlacement, PlacesTheDesktopCannotShowAreFittedAndKept) {
    stowlark::testing::TempDir dir;
    const std::string ini = dir / "Stowlark.ini";
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize minimum(300, 200);
    const auto at = [&](int x, int y, QSize size) { return QRect(QPoint(x, y), size); };
    const auto stored = [](QRect r) { return FormatRect(r); };
    const QSize size(500, 400);
    // The corner a 500 by 400 window takes at the desktop's bottom right.
    const int right = desktop.x() + desktop.width() - 500;
    const int bottom = desktop.y() + desktop.height() - 400;
    const struct {
        std::string stored;
        QRect expected;
    } cases[] = {
        // Larger than any screen: as large as the screen (the memory behind a window grows
        // with its area), and on it.
        {"0,0,2147483647,2147483647", at(desktop.x(), desktop.y(), desktop.size())},
        {"10,20,40010,40020", at(desktop.x(), desktop.y(), desktop.size())},
        // Nothing of it on a screen: moved onto the primary one, size kept.
        {"-100000,-100000,-99500,-99600", at(desktop.x(), desktop.y(), size)},
        {"99999,99999,100499,100399", at(right, bottom, size)},
        // A width or height no integer holds: no rectangle.
        {"2147483647,2147483647,-2147483648,-2147483648", QRect(30, 40, 400, 300)},
        {"-2147483648,0,2147483647,10", QRect(30, 40, 400, 300)},
        // Partly past an edge: moved in until it lies wholly on the screen.
        {"-50,-60,450,340", at(desktop.x(), desktop.y(), size)},
        {stored(at(right + 40, desktop.y() + 10, size)), at(right, desktop.y() + 10, size)},
        {stored(at(desktop.x() + 7, bottom + 1, size)), at(desktop.x() + 7, bottom, size)},
        // Wholly on it: as stored; smaller than the least: at the least size.
        {stored(at(right, bottom, size)), at(right, bottom, size)},
        {"5,6,15,16", at(5, 6, minimum)},
    };
    for (const auto& c : cases) {
        {
            IniFile file(ini);
            file.writeString("MainWindow", "NormPos", c.stored);
            ASSERT_TRUE(file.flush());
        }
        QWidget form;
        form.setMinimumSize(minimum);
        form.setGeometry(30, 40, 400, 300);
        FormPlacement placement(&form, "MainWindow");
        placement.setIniFileName(ini);
        placement.restore();
        EXPECT_EQ(form.geometry(), c.expected) << c.stored;
        // Not moved since: the stored place stays for a desktop that can show it.
        ASSERT_TRUE(placement.save());
        const std::string unchanged =
            c.expected == QRect(30, 40, 400, 300) ? "30,40,430,340" : c.stored;
        EXPECT_EQ(IniFile(ini).readString("MainWindow", "NormPos", ""), unchanged) << c.stored;
    }
    // Moved by the user: the new place is kept.
    {
        IniFile file(ini);
        file.writeString("MainWindow", "NormPos", "10,20,40010,40020");
        ASSERT_TRUE(file.flush());
    }
    QWidget form;
    FormPlacement placement(&form, "MainWindow");
    placement.setIniFileName(ini);
    placement.restore();
    form.setGeometry(15, 25, 400, 300);
    ASSERT_TRUE(placement.save());
    EXPECT_EQ(IniFile(ini).readString("MainWindow", "NormPos", ""), "15,25,415,325");
}

TEST(ToolbarPositions, DocksRowsAndVisibilityComeBack) {
    stowlark::testing::TempDir dir;
    IniFile ini(dir / "Stowlark.ini");
    {
        DockedWindow w;
        // Two rows at the bottom, two toolbars side by side on the right.
        w.window.addToolBar(Qt::BottomToolBarArea, w.bars[1]);
        w.window.addToolBarBreak(Qt::BottomToolBarArea);
        w.window.addToolBar(Qt::BottomToolBarArea, w.bars[2]);
        w.window.addToolBar(Qt::RightToolBarArea, w.bars[3]);
        w.bars[0]->hide();
        w.window.show();
        QApplication::processEvents();
        w.positions.save(ini);
    }
    EXPECT_EQ(Read(ini, "WinToolbar2", "Rev"), "3");
    EXPECT_EQ(Read(ini, "WinToolbar2", "DockedTo"), "Dock4");
    EXPECT_EQ(Read(ini, "WinToolbar2", "LastDock"), "Dock4");
    EXPECT_EQ(Read(ini, "WinToolbar2", "DockRow"), "0");
    EXPECT_EQ(Read(ini, "WinToolbar3", "DockRow"), "1");
    EXPECT_EQ(Read(ini, "WinToolbar4", "DockedTo"), "Dock3");
    EXPECT_EQ(Read(ini, "WinToolbar1", "Visible"), "0");
    for (const char* key : {"DockPos", "FloatLeft", "FloatTop", "FloatRightX"})
        EXPECT_TRUE(ini.valueExists("WinToolbar1", key)) << key;

    DockedWindow w;
    w.positions.load(ini);
    w.window.show();
    QApplication::processEvents();
    EXPECT_EQ(w.window.toolBarArea(w.bars[1]), Qt::BottomToolBarArea);
    EXPECT_EQ(w.window.toolBarArea(w.bars[2]), Qt::BottomToolBarArea);
    EXPECT_EQ(w.window.toolBarArea(w.bars[3]), Qt::RightToolBarArea);
    EXPECT_TRUE(w.window.toolBarBreak(w.bars[2]));
    EXPECT_GT(w.bars[1]->y(), w.bars[2]->y());  // the first row sits at the window's edge
    EXPECT_TRUE(w.bars[0]->isHidden());
    EXPECT_FALSE(w.bars[3]->isHidden());
    w.bars[0]->show();
    QApplication::processEvents();
    EXPECT_EQ(w.window.toolBarArea(w.bars[0]), Qt::RightToolBarArea);
    EXPECT_EQ(w.bars[0]->x(), w.bars[3]->x());  // one row of the right dock
    EXPECT_LT(w.bars[0]->y(), w.bars[3]->y());

    // Saved again unchanged, the file says the same.
    IniFile again(dir / "again.ini");
    w.positions.save(again);
    for (const char* section : {"WinToolbar2", "WinToolbar3", "WinToolbar4"})
        for (const char* key : {"DockedTo", "DockRow"})
            EXPECT_EQ(Read(again, section, key), Read(ini, section, key)) << section << key;
}

TEST(ToolbarPositions, StoredDocksTheWindowCannotUseFallBack) {
    struct Case {
        const char* toolbar;
        std::string rev, dockedTo, lastDock;
        Qt::ToolBarArea expected;
        bool floating = false;
    } cases[] = {
        {"Toolbar1", "3", "Dock1", "Dock1", Qt::TopToolBarArea},
        {"Toolbar1", "2", "Dock4", "Dock4", Qt::BottomToolBarArea},
        {"Toolbar1", "3", "Dock7", "Dock7", Qt::RightToolBarArea},  // a pane's dock: home
        // Floating, from the dock it sat in last.
        {"Toolbar1", "3", "+", "Dock2", Qt::LeftToolBarArea, true},
        {"Toolbar1", "3", "+", "Dock12", Qt::RightToolBarArea, true},
        {"Toolbar2", "3", "+", "Dock4", Qt::BottomToolBarArea},      // may not float
        {"Toolbar1", "1", "Dock1", "Dock1", Qt::RightToolBarArea},   // unknown revision
        {"Toolbar3", "3", "Dock2", "Dock2", Qt::BottomToolBarArea},  // not allowed there
        {"Toolbar3", "3", "Dock1", "Dock1", Qt::TopToolBarArea},
    };
    stowlark::testing::TempDir dir;
    for (const Case& c : cases) {
        IniFile ini(dir / "Stowlark.ini");
        const std::string section = std::string("Win") + c.toolbar;
        ini.eraseSection(section);
        ini.writeString(section, "Rev", c.rev);
        ini.writeString(section, "Visible", "1");
        ini.writeString(section, "DockedTo", c.dockedTo);
        ini.writeString(section, "LastDock", c.lastDock);
        DockedWindow w;
        w.positions.load(ini);
        w.window.show();
        QApplication::processEvents();
        QToolBar* bar = w.window.findChild<QToolBar*>(c.toolbar);
        EXPECT_EQ(w.window.toolBarArea(bar), c.expected)
            << c.toolbar << " Rev=" << c.rev << " DockedTo=" << c.dockedTo;
        EXPECT_EQ(bar->isFloating(), c.floating) << c.toolbar << " DockedTo=" << c.dockedTo;
        EXPECT_FALSE(bar->isHidden());
    }
}

TEST(ToolbarPositions, AFloatingToolbarComesBackFloatingWhereItWas) {
    stowlark::testing::TempDir dir;
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint place = desktop.topLeft() + QPoint(120, 90);
    IniFile ini(dir / "Stowlark.ini");
    {
        DockedWindow w;
        w.window.show();
        QApplication::processEvents();
        FloatByHand(w.bars[0], place);
        // The window closes first; what it took along is still shown when it comes back.
        w.window.close();
        QApplication::processEvents();
        w.positions.save(ini);
    }
    EXPECT_EQ(Read(ini, "WinToolbar1", "DockedTo"), "+");
    EXPECT_EQ(Read(ini, "WinToolbar1", "LastDock"), "Dock3");
    EXPECT_EQ(Read(ini, "WinToolbar1", "Visible"), "1");
    EXPECT_EQ(Read(ini, "WinToolbar1", "FloatLeft"), std::to_string(place.x()));
    EXPECT_EQ(Read(ini, "WinToolbar1", "FloatTop"), std::to_string(place.y()));

    DockedWindow w;
    ShowOrder order(w.bars[0], &w.window);
    w.positions.load(ini);
    // Nothing of a window shows before the window does.
    EXPECT_TRUE(w.bars[0]->isHidden());
    w.window.show();
    QApplication::processEvents();
    EXPECT_TRUE(w.bars[0]->isFloating());
    EXPECT_FALSE(w.bars[0]->isHidden());
    EXPECT_EQ(w.bars[0]->pos(), place);
    EXPECT_EQ(w.window.toolBarArea(w.bars[0]), Qt::RightToolBarArea);
    // It goes and comes with the window.
    w.window.hide();
    EXPECT_TRUE(w.bars[0]->isHidden());
    w.window.show();
    QApplication::processEvents();
    EXPECT_FALSE(w.bars[0]->isHidden());
    // Each time above the window, which was on the desktop first.
    EXPECT_FALSE(order.windowShown.empty());
    EXPECT_EQ(std::count(order.windowShown.begin(), order.windowShown.end(), false), 0);
    IniFile again(dir / "again.ini");
    w.positions.save(again);
    for (const char* key : {"DockedTo", "Visible", "FloatLeft", "FloatTop"})
        EXPECT_EQ(Read(again, "WinToolbar1", key), Read(ini, "WinToolbar1", key)) << key;

    // A place no screen shows any more: on the screen.
    ini.writeInteger("WinToolbar1", "FloatLeft", -30000);
    DockedWindow moved;
    moved.positions.load(ini);
    moved.window.show();
    QApplication::processEvents();
    EXPECT_TRUE(moved.bars[0]->isFloating());
    EXPECT_TRUE(desktop.contains(moved.bars[0]->frameGeometry()));
}

TEST(Placement, NothingIsStoredWhereNobodyPlacedTheWindow) {
    stowlark::testing::TempDir dir;
    const std::string file = dir / "Stowlark.ini";
    DockedWindow w;
    FormPlacement placement(&w.window, "MainWindow");
    placement.setIniFileName(file);
    // The rule itself, on the platform of unattended runs.
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    SetPlacementStoredForTesting(std::nullopt);
    EXPECT_FALSE(PlacementStored());
    IniFile ini(file);
    w.positions.save(ini);
    EXPECT_TRUE(placement.save());
    // A toolbar stored floating stays in its dock: nobody would see it float.
    IniFile floating(dir / "floating.ini");
    floating.writeString("WinToolbar1", "Rev", "3");
    floating.writeString("WinToolbar1", "DockedTo", "+");
    floating.writeString("WinToolbar1", "LastDock", "Dock2");
    w.positions.load(floating);
    w.window.show();
    EXPECT_FALSE(w.bars[0]->isFloating());
    EXPECT_EQ(w.window.toolBarArea(w.bars[0]), Qt::LeftToolBarArea);
    SetPlacementStoredForTesting(true);
    ASSERT_TRUE(ini.flush());
    EXPECT_FALSE(FileExists(file));
    EXPECT_TRUE(placement.save());
    EXPECT_TRUE(IniFile(file).valueExists("MainWindow", "NormPos"));
}
