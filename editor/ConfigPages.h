// The pages on which one configuration is edited: the notebook `nbMain` in its page scroller,
// every field of the configuration file, the rules that tie the fields together, and loading
// and saving.
#pragma once

#include <string>

#include <QScrollArea>

class QTabWidget;

namespace stowlark {

// What the pages need of the editor window around them.
class EditorWindowLink {
public:
    virtual ~EditorWindowLink() = default;
    virtual bool IsGroupSelected() const = 0;
    virtual bool IsConfigSelected() const = 0;
    // The window's command states for the current selection: its buttons and menu items, the
    // visibility of the configuration list, and the pages enabled or disabled as a whole.
    virtual void ApplyCommandStates() = 0;
    // The window's modified flag: the configuration shown has edits that are not saved.
    virtual bool Modified() const = 0;
    virtual void SetModified(bool modified) = 0;
};

class ConfigPages : public QScrollArea {
    Q_OBJECT
public:
    ConfigPages(EditorWindowLink& window, QWidget* parent = nullptr);

    // Applies every rule that ties the fields and the window's commands together.
    void UpdateControls();
    // Fill the fields from a configuration file / write them into it (never creates it).
    void LoadConfiguration(const std::string& path);
    void SaveConfiguration(const std::string& path);
    void EnableAllPages();
    void DisableAllPages();
    // The English captions, hints and list entries of the pages.
    void TranslatePages();
    // Position of the bar between the include and the exclude list, in percent.
    int FilesSplitPercent() const;
    void SetFilesSplitPercent(int percent);
    // Suspends or resumes the redrawing of the include and exclude lists.
    void SetListsUpdatesEnabled(bool enabled);

    QTabWidget* nbMain = nullptr;

private:
    EditorWindowLink& window_;
};

}  // namespace stowlark
