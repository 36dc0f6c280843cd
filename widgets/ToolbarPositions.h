// Where a window's toolbars sit, kept in the application INI file: one section per toolbar,
// named by a prefix and the toolbar's object name (for example "MainWindowToolbar1"), with
// the dock it sits in, its row and position there, whether it is shown, and where it floated.
// A toolbar that floated comes back docked where it sat last; a dock the window does not have
// (or one the toolbar may not use) brings it back to its home dock.
#pragma once

#include <string>
#include <vector>

#include <QMainWindow>
#include <QPointer>
#include <QToolBar>

namespace stowlark {

class IniFile;

class ToolbarPositions {
public:
    // A dock: one side of the window and the name the INI file gives it.
    struct Dock {
        std::string name;
        Qt::ToolBarArea area;
    };

    ToolbarPositions(QMainWindow* window, std::string sectionPrefix, std::vector<Dock> docks);

    // The toolbar must already be in the window; home names the dock it belongs in.
    void add(QToolBar* toolbar, std::string home);

    void load(const IniFile& ini);
    void save(IniFile& ini);

    // The section of one toolbar.
    std::string section(const QToolBar* toolbar) const;

private:
    // "+" stands for floating in DockedTo.
    struct Place {
        std::string dockedTo, lastDock;
        int row = 0, pos = 0;
        int floatLeft = 0, floatTop = 0, floatRight = 0;
    };
    struct Entry {
        QPointer<QToolBar> bar;
        std::string home;
        Place place;
    };

    const Dock* findDock(const std::string& name) const;
    const Dock* findDock(Qt::ToolBarArea area) const;
    // The dock a stored name puts the toolbar in.
    const Dock& dockFor(const Entry& e, const std::string& name) const;
    // Reads the places of the toolbars the window lays out now.
    void measure();
    // Puts the toolbars into their docks in row and position order.
    void arrange();

    QPointer<QMainWindow> window_;
    std::string prefix_;
    std::vector<Dock> docks_;
    std::vector<Entry> entries_;
};

}  // namespace stowlark
