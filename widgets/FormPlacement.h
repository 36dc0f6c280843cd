// A window's placement kept in one section of the application INI file: the normal position
// and size, the show state, and named properties of the window's parts (splitter positions,
// fonts). Restoring applies only the normal position and size and the properties; a window
// that was minimised or maximised opens in its normal state.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

class QScreen;

namespace stowlark {

class FormPlacement {
public:
    FormPlacement(QWidget* form, std::string section);

    void setIniFileName(std::string path) { iniFileName_ = std::move(path); }
    const std::string& iniFileName() const { return iniFileName_; }
    const std::string& section() const { return section_; }

    // A property stored under its own key: read gives the value to write, apply takes the
    // value read back (only when the key is present).
    void addProperty(std::string key, std::function<std::string()> read,
                     std::function<void(const std::string&)> apply);

    // Reads the section and applies what it holds; a missing file or key changes nothing.
    void restore();
    // Writes the placement and the properties; false when the file could not be written.
    // Nothing is written while placements are not stored (PlacementStored).
    bool save() const;

private:
    struct Property {
        std::string key;
        std::function<std::string()> read;
        std::function<void(const std::string&)> apply;
    };
    QPointer<QWidget> form_;
    std::string section_;
    std::string iniFileName_;
    std::vector<Property> properties_;
    QRect applied_;       // where restore put the window
    std::string stored_;  // the normal rectangle it was read from
};

// "left,top,right,bottom" and back; nothing when the text is not four integers.
std::string FormatRect(const QRect& rect);
bool ParseRect(const std::string& text, QRect& rect);

// A stored window rectangle as the desktop can show it: wholly on the screen that shows most
// of it (the primary screen when none shows any of it), moved onto it where it reaches past
// an edge and made smaller where it is larger than the screen's available area, but never
// smaller than the minimum (a window larger than the screen then sits at its top-left
// corner). A size beyond every screen would also cost memory by the gigabyte.
QRect FitToDesktop(const QRect& rect, const QSize& minimum);

// Places the form in the middle of the screen's available area; nothing without a screen.
void CenterOnScreen(QWidget* form, const QScreen* screen);

// Whether window placements, splitter and toolbar positions are written when windows close:
// never on the offscreen platform, where an unattended run has no window that anybody placed
// and what it stored would move the windows of the next desktop start. One rule for the
// program and both libraries, which each hold their own copy of this code.
bool PlacementStored();
// Tests on the offscreen platform that check what a desktop stores say so; nullopt puts the
// rule back.
void SetPlacementStoredForTesting(std::optional<bool> stored);

}  // namespace stowlark
