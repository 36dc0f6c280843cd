#include "widgets/ToolbarPositions.h"

#include <algorithm>
#include <map>
#include <set>

#include <QEvent>
#include <QLayout>

#include "platform/IniFile.h"
#include "widgets/FormPlacement.h"

namespace stowlark {

namespace {
constexpr int Revision = 3;
constexpr const char* Floating = "+";

bool Horizontal(Qt::ToolBarArea area) {
    return area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
}

// Rows count from the window's edge inwards, as the window lays them out.
int DistanceFromEdge(Qt::ToolBarArea area, const QRect& r) {
    switch (area) {
    case Qt::TopToolBarArea: return r.top();
    case Qt::BottomToolBarArea: return -r.bottom();
    case Qt::LeftToolBarArea: return r.left();
    default: return -r.right();
    }
}
}  // namespace

ToolbarPositions::ToolbarPositions(QMainWindow* window, std::string sectionPrefix,
                                   std::vector<Dock> docks)
    : window_(window), prefix_(std::move(sectionPrefix)), docks_(std::move(docks)) {
    window->installEventFilter(this);
}

void ToolbarPositions::add(QToolBar* toolbar, std::string home) {
    Entry e{toolbar, std::move(home), {}};
    e.place.dockedTo = e.place.lastDock = e.home;
    e.place.pos = static_cast<int>(entries_.size());
    entries_.push_back(std::move(e));
}

std::string ToolbarPositions::section(const QToolBar* toolbar) const {
    return prefix_ + toolbar->objectName().toStdString();
}

const ToolbarPositions::Dock* ToolbarPositions::findDock(const std::string& name) const {
    for (const Dock& d : docks_)
        if (d.name == name) return &d;
    return nullptr;
}

const ToolbarPositions::Dock* ToolbarPositions::findDock(Qt::ToolBarArea area) const {
    for (const Dock& d : docks_)
        if (d.area == area) return &d;
    return nullptr;
}

const ToolbarPositions::Dock& ToolbarPositions::dockFor(const Entry& e,
                                                        const std::string& name) const {
    const Dock* dock = findDock(name);
    if (!dock || !e.bar->isAreaAllowed(dock->area)) dock = findDock(e.home);
    return *dock;
}

const std::string& ToolbarPositions::dockOf(const Place& p) {
    return p.dockedTo == Floating ? p.lastDock : p.dockedTo;
}

void ToolbarPositions::Float(QToolBar* toolbar, QPoint topLeft) {
    const bool shown = !toolbar->isHidden();
    // The window flags a toolbar dragged out of its dock gets; they also take it out of the
    // window's layout.
    toolbar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    toolbar->setOrientation(Qt::Horizontal);  // as a toolbar dragged out lies
    toolbar->adjustSize();
    const QSize size = toolbar->size();
    toolbar->move(FitToDesktop(QRect(topLeft, size), size).topLeft());
    if (shown) toolbar->show();
    if (QWidget* window = toolbar->parentWidget(); window && window->layout())
        window->layout()->invalidate();
}

void ToolbarPositions::load(const IniFile& ini) {
    if (!window_) return;
    std::vector<bool> shown(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        shown[i] = !e.bar->isHidden();
        const std::string s = section(e.bar);
        const int rev = ini.readInteger(s, "Rev", 0);
        if (rev != 2 && rev != 3) continue;
        Place p;
        p.dockedTo = ini.readString(s, "DockedTo", e.home);
        p.lastDock = ini.readString(s, "LastDock", p.dockedTo);
        p.row = ini.readInteger(s, "DockRow", 0);
        p.pos = ini.readInteger(s, "DockPos", 0);
        p.floatLeft = ini.readInteger(s, "FloatLeft", 0);
        p.floatTop = ini.readInteger(s, "FloatTop", 0);
        p.floatRight = ini.readInteger(s, "FloatRightX", 0);
        shown[i] = ini.readBool(s, "Visible", true);
        // A toolbar that may not float docks where it sat last; so does every toolbar where
        // nobody places windows (the offscreen platform), which keeps its place stored.
        const bool floating = p.dockedTo == Floating && e.bar->isFloatable() && PlacementStored();
        p.lastDock = dockFor(e, dockOf(p)).name;
        p.dockedTo = floating ? Floating : p.lastDock;
        e.place = p;
        e.floatPending = floating;
        e.shownWhenFloated = floating && shown[i];
    }
    arrange();
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        // Until the window is shown a floating toolbar waits, hidden, in its dock.
        e.bar->setVisible(shown[i] && !e.floatPending);
        if (e.floatPending && window_->isVisible()) floatStored(e);
    }
}

void ToolbarPositions::floatStored(Entry& e) {
    e.floatPending = false;
    e.bar->setVisible(e.shownWhenFloated);
    Float(e.bar, QPoint(e.place.floatLeft, e.place.floatTop));
}

void ToolbarPositions::showFloating() {
    if (!window_ || !window_->isVisible()) return;  // hidden again meanwhile: the next show
    for (Entry& e : entries_) {
        if (e.floatPending) {
            floatStored(e);
        } else if (e.hiddenWithWindow) {
            e.hiddenWithWindow = false;
            e.bar->show();
        }
    }
}

bool ToolbarPositions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Show) {
        // The window reaches the desktop only once its show event has been handled. A
        // floating toolbar shown before would lie beneath it, and the desktop would keep it
        // there: it belongs to a window that did not exist yet.
        QMetaObject::invokeMethod(this, &ToolbarPositions::showFloating, Qt::QueuedConnection);
    } else if (watched == window_ && event->type() == QEvent::Hide) {
        for (Entry& e : entries_)
            if (e.bar->isFloating() && !e.bar->isHidden()) {
                e.hiddenWithWindow = true;
                e.bar->hide();
            }
    }
    return false;
}

void ToolbarPositions::arrange() {
    for (const Dock& dock : docks_) {
        std::vector<Entry*> inDock;
        for (Entry& e : entries_)
            if (dockOf(e.place) == dock.name) inDock.push_back(&e);
        std::stable_sort(inDock.begin(), inDock.end(), [](const Entry* a, const Entry* b) {
            return std::pair(a->place.row, a->place.pos) < std::pair(b->place.row, b->place.pos);
        });
        for (size_t i = 0; i < inDock.size(); ++i) {
            QToolBar* bar = inDock[i]->bar;
            window_->removeToolBar(bar);  // also hides it
            if (i > 0 && inDock[i]->place.row != inDock[i - 1]->place.row)
                window_->addToolBarBreak(dock.area);
            window_->addToolBar(dock.area, bar);
        }
    }
}

void ToolbarPositions::measure() {
    // A window that was never shown has not laid its toolbars out yet.
    if (window_->layout()) window_->layout()->activate();
    // The rows of one dock: the distinct distances from the edge of its shown toolbars.
    std::map<Qt::ToolBarArea, std::set<int>> rows;
    for (Entry& e : entries_) {
        // Still waiting to float: the place read is the place.
        if (e.floatPending) continue;
        const Qt::ToolBarArea area = window_->toolBarArea(e.bar);
        const Dock* dock = findDock(area);
        Place& p = e.place;
        if (e.bar->isFloating()) {
            if (dock) p.lastDock = dock->name;
            p.dockedTo = Floating;
            const QRect r = e.bar->frameGeometry();
            p.floatLeft = r.left();
            p.floatTop = r.top();
            p.floatRight = r.x() + r.width();
            continue;
        }
        p.dockedTo = p.lastDock = dock ? dock->name : e.home;
        if (dock && !e.bar->isHidden())
            rows[area].insert(DistanceFromEdge(area, e.bar->geometry()));
    }
    // Hidden toolbars are not laid out: they keep the row and position they had.
    for (Entry& e : entries_) {
        const Qt::ToolBarArea area = window_->toolBarArea(e.bar);
        if (e.floatPending || e.bar->isFloating() || e.bar->isHidden() || !findDock(area)) continue;
        const std::set<int>& distances = rows[area];
        const QRect r = e.bar->geometry();
        e.place.row = static_cast<int>(
            std::distance(distances.begin(), distances.find(DistanceFromEdge(area, r))));
        e.place.pos = Horizontal(area) ? r.left() : r.top();
    }
}

void ToolbarPositions::save(IniFile& ini) {
    if (!window_ || !PlacementStored()) return;
    measure();
    for (const Entry& e : entries_) {
        const std::string s = section(e.bar);
        const Place& p = e.place;
        ini.writeInteger(s, "Rev", Revision);
        ini.writeBool(s, "Visible", e.shown());
        ini.writeString(s, "DockedTo", p.dockedTo);
        ini.writeString(s, "LastDock", p.lastDock);
        ini.writeInteger(s, "DockRow", p.row);
        ini.writeInteger(s, "DockPos", p.pos);
        ini.writeInteger(s, "FloatLeft", p.floatLeft);
        ini.writeInteger(s, "FloatTop", p.floatTop);
        ini.writeInteger(s, "FloatRightX", p.floatRight);
    }
}

}  // namespace stowlark
