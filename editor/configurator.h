// The editor window: the groups and their configurations in two lists with their toolbars and
// pop-up menus, the pages of the configuration selected, and the commands that create, rename,
// copy, paste and delete groups and configurations. The window asks before unsaved edits are
// lost, and keeps its splitter and toolbar positions in the application INI file.
#pragma once

#include <memory>
#include <string>

#include <QDialog>

#include "editor/ConfigPages.h"

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMainWindow;
class QMenu;
class QPushButton;
class QSplitter;
class QToolBar;

namespace stowlark {

class FormPlacement;
class ToolbarPositions;

// Values kept by the library while it stays loaded, from one call of the editor to the next.
extern std::string InitialGroupName;   // the group folder name the editor was called with
extern std::string InitialConfigName;  // the configuration file name it was called with
extern std::string CurrentGroupPath;   // the group whose configurations are listed
extern std::string CurrentConfigPath;  // the configuration shown in the pages
extern std::string ConfigBuffer;       // the configuration copied into the internal buffer
// The settings library's name as the options give it, read again by every call.
extern std::string AppConfigDllName;

// The display name of a path: the last component of an existing folder, otherwise the file
// name without its extension.
std::string ConfigItemName(const std::string& path);
// Why a name typed for a group or a configuration cannot be used (it would leave the groups
// folder or name nothing): empty when it can.
std::string InvalidNameMessage(const std::string& name);
// The same for a group's name, which must not make a hidden folder either.
std::string InvalidGroupNameMessage(const std::string& name);
// The same for a configuration's name, which gets the extension ".cfg".
std::string InvalidConfigNameMessage(const std::string& name);

class TfrmMain : public QDialog, public EditorWindowLink {
    Q_OBJECT
public:
    // Images of the window's image list.
    enum Image {
        ImgGroup = 0,
        ImgConfigActive = 1,
        ImgGroupNew = 2,
        ImgGroupRename = 3,
        ImgGroupDelete = 4,
        ImgGroupRefresh = 5,
        ImgGroupSetup = 6,
        ImgConfigNew = 7,
        ImgConfigRename = 8,
        ImgConfigDelete = 9,
        ImgConfigInactive = 10,
        ImgExplorer = 11,
    };
    static constexpr int HelpContext = 40;
    static constexpr int DefaultSplitMain = 208;
    static constexpr int DefaultSplitFiles = 50;

    explicit TfrmMain(QWidget* parent = nullptr);
    // Saves the toolbar, splitter and window positions.
    ~TfrmMain() override;

    // EditorWindowLink.
    bool IsGroupSelected() const override;
    bool IsConfigSelected() const override;
    void ApplyCommandStates() override;
    bool Modified() const override { return FModified; }
    void SetModified(bool modified) override { FModified = modified; }

    // The selection: paths of the selected items and their display names; empty when none.
    std::string SelectedGroupPath() const;
    std::string SelectedConfigPath() const;
    std::string SelectedGroupName() const;
    std::string SelectedConfigName() const;
    // Whether a configuration item shows the active image.
    bool IsItemActive(int row) const;

    void ListGroups();
    void ListConfigurations(const std::string& groupPath);
    void SelectGroupAndConfig(const std::string& group, const std::string& config);
    void RefreshGroups();
    bool CreateGroup();
    bool CreateConfiguration();
    bool CopyConfigToGroup(const std::string& source, const std::string& groupFolder,
                           std::string& newPath);
    // Writes "Active" into the listed configurations whose image differs from their file.
    void StoreActiveFlags();

    // The commands.
    void menuGrpOptClick();
    void menuGrpRefreshClick() { RefreshGroups(); }
    void menuGrpNewClick() { CreateGroup(); }
    void menuGrpRenameClick();
    void menuGrpInsertClick();
    void menuGrpDeleteClick();
    void menuCfgNewClick() { CreateConfiguration(); }
    void menuCfgRenameClick();
    void menuCfgCopyClick();
    void menuCfgDeleteClick();
    void btnExplorerClick();
    void lstConfigsDblClick();

    // Components, named as the window's parts are named.
    QSplitter* splMain = nullptr;
    QLabel *pnlHeaderGroups = nullptr, *pnlHeaderConfigs = nullptr;
    QListWidget *lstGroups = nullptr, *lstConfigs = nullptr;
    QMainWindow *dockGroups = nullptr, *dockConfigs = nullptr;  // the docks around each list
    QToolBar *Toolbar1 = nullptr, *Toolbar2 = nullptr;
    QAction *btnGrpNew, *btnGrpRename, *btnGrpDelete, *btnGrpRefresh, *btnGrpOptions;
    QAction* btnExplorer;
    QAction *btnCfgNew, *btnCfgRename, *btnCfgDelete;
    QMenu *menuGrp = nullptr, *menuCfg = nullptr;
    QAction *menuGrpOpt, *menuGrpRefresh, *menuGrpNew, *menuGrpRename, *menuGrpInsert;
    QAction* menuGrpDelete;
    QAction *menuCfgNew, *menuCfgRename, *menuCfgCopy, *menuCfgDelete;
    ConfigPages* pages = nullptr;
    QPushButton* btnClose = nullptr;

public slots:
    // Every way of closing ends here: the active flags are stored and unsaved edits asked for.
    void done(int result) override;
    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLists();
    void buildCommands();
    // The window's fixed size: room for the pages and the toolbars.
    void fitToContents();
    QAction* newAction(const char* name, int image = -1);
    void FormShow();
    // False when the window stays open: the edits that were to be saved could not be.
    bool FormCloseQuery();
    void FormDestroy();
    // Before the selection of either list changes (called with the configuration selected
    // until then): the active flags are stored and unsaved edits asked for. False when Yes
    // was answered and the save failed: the edits stay, and the configuration must stay.
    bool selectionChanging(const std::string& configPath);
    // The same before a command leaves the configuration shown (it lists the groups or the
    // configurations again, or renames what the configuration is in): Yes saves the edits
    // where the configuration is now. False when the command must not go on.
    bool leavingConfiguration();
    void lstGroupsChange();
    void lstConfigsChange();
    void groupsSelectionChanged();
    void configsSelectionChanged();
    // Selects the item whose display name is the one given: the exact name, else the first
    // that differs only in case. False when there is none.
    static bool SelectByName(QListWidget* list, const std::string& name);
    // Selects the item of this path again, without running the list's handlers.
    static void Reselect(QListWidget* list, const std::string& path);
    static std::string ItemPath(const QListWidgetItem* item);
    void addPathItem(QListWidget* list, const std::string& path, int image);
    // Empties the configuration list without running its handlers.
    void emptyConfigurations();
    // The item of a list (other than the one skipped) whose display name is the name, exactly
    // or without case; -1 when there is none.
    static int FindNamed(const QListWidget* list, const std::string& name, int skip = -1);

    bool FModified = false;
    bool shown_ = false;
    // The handlers of the lists run only while attached; the configuration selected until now.
    bool groupsAttached_ = false, configsAttached_ = false;
    std::string configSelected_;
    int splitMain_ = DefaultSplitMain;
    std::unique_ptr<FormPlacement> placement_;
    std::unique_ptr<ToolbarPositions> groupToolbar_, configToolbar_;
};

// The window while the editor library's entry point runs; null otherwise.
extern TfrmMain* frmMain;

// The editor's entry: makes the window and its dialogs, shows it modally with the group and
// configuration given selected, and frees them again, also when something fails. A call made
// while a window of an earlier call shows brings that window to the front and returns.
void ShowEditor(QWidget* appWindow, const std::string& groupName, const std::string& configName);

}  // namespace stowlark
