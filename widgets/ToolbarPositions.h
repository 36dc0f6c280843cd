// Where a window's toolbars sit, kept in the application INI file: one section per toolbar,
// named by a prefix and the toolbar's object name (for example "MainWindowToolbar1"), with
// the dock it sits in, its row and position there, whether it is shown, and where it floats.
// A toolbar that floated comes back floating where it was; a dock the window does not have
// (or one the toolbar may not use) brings it back to its home dock. Floating toolbars belong
// to the window: they are hidden while it is hidden and shown with it.
#pragma once

#include <string>
#include <vector>

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QToolBar>

namespace stowlark {

class IniFile;

class ToolbarPositions : public QObject {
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
    // Nothing is written while placements are not stored (PlacementStored).
    void save(IniFile& ini);

    // The section of one toolbar.
    std::string section(const QToolBar* toolbar) const;

    // Takes a docked toolbar out of its dock and puts it on the desktop with its top-left
    // corner at the place (moved onto a screen where it would not lie wholly on one), as
    // dragging it out of its dock does: lying horizontally, still belonging to its dock.
    static void Float(QToolBar* toolbar, QPoint topLeft);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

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
        // Stored floating, waiting for the window to be shown before it floats.
        bool floatPending = false;
        bool shownWhenFloated = false;
        // Floating and hidden only because the window is.
        bool hiddenWithWindow = false;
        bool shown() const {
            return !bar->isHidden() || hiddenWithWindow || (floatPending && shownWhenFloated);
        }
    };

    const Dock* findDock(const std::string& name) const;
    const Dock* findDock(Qt::ToolBarArea area) const;
    // The dock a stored name puts the toolbar in.
    const Dock& dockFor(const Entry& e, const std::string& name) const;
    // The dock a toolbar is laid out in: where it floats from, or where it is docked.
    static const std::string& dockOf(const Place& p);
    // Reads the places of the toolbars the window lays out now.
    void measure();
    // Puts the toolbars into their docks in row and position order.
    void arrange();
    void floatStored(Entry& e);
    // Once the window is on the desktop: the toolbars that float with it.
    void showFloating();

    QPointer<QMainWindow> window_;
    std::string prefix_;
    std::vector<Dock> docks_;
    std::vector<Entry> entries_;
};

}  // namespace stowlark
