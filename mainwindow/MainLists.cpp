// The main window's lists, the run results and the busy and idle states.
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

#include "engine/ConfigFiles.h"
#include "engine/ConfigRecords.h"
#include "engine/CurrentSelection.h"
#include "engine/EngineState.h"
#include "mainwindow/Images.h"
#include "mainwindow/ListViews.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/TrayIcon.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

namespace stowlark {

namespace {

// Turns the engine's UTF-8 strings into the text the lists show.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The folder name a group item stands for, and the file name of a configuration item.
std::string GroupName(const std::string& path) {
    // The trailing backslash is stripped before the last part is taken, so a group folder path
    // that ends in one still gives its folder name.
    return ExtractFileName(StripTrailingBackslash(path));
}
std::string ConfigName(const std::string& path) {
    return ExtractFileName(path);
}

// The row whose item has this name, compared without case; where two names differ only in
// case they are two things, and the one written exactly so is meant. -1 when there is none.
int RowNamed(const TListView* list, const std::string& name,
             std::string (*nameOf)(const std::string&)) {
    // Holds the last row whose name matched only without case; an exact match found later still
    // wins.
    int found = -1;
    for (int row = 0; row < list->rowCount(); ++row) {
        const std::string itemName = nameOf(list->path(row));
        if (itemName == name) return row;
        // The search goes on after a case-only match because an exact one may come later. Example:
        // rows "Daily" and "daily" with name "daily" return row 1 at once; name "DAILY" matches
        // neither exactly and returns row 1, the last case-only match.
        if (UpperCase(itemName) == UpperCase(name)) found = row;
    }
    return found;
}

}  // namespace

void TMainForm::FillGroupList(const std::string& rootFolder, TListView* list) {
    // The options are read first so that ShowDescriptions is current for this fill and for the
    // configuration list that is filled after it.
    LoadAppOptions();
    // A missing root folder returns before removeAll, so the list keeps the rows it had;
    // FillConfList empties its list in that case.
    if (!DirectoryExists(rootFolder)) return;
    // Emptying and filling the list is no selection by the user.
    const QSignalBlocker quiet(list);
    list->removeAll();
    for (const std::string& folder : ListGroupFolders(rootFolder)) {
        std::string caption = ExtractFileName(folder);
        if (AppOpt.ShowDescriptions) {
            std::string comment =
                IniFile(GroupFilePath(folder)).readString(ParametersSection, "GroupComment", "");
            if (!comment.empty()) caption = std::move(comment);
        }
        // The caption is the group's comment when it has a non-empty one, else the folder name.
        // ShownLine cuts it to LongestShownLine characters, while the path is stored byte for byte
        // for path().
        list->addPathItem(ShownLine(caption), ImgGroup, folder);
    }
}

// Reads AppOpt as last loaded and does not reload it; FillGroupList reloads it before a group's
// selection leads here.
void TMainForm::FillConfList(const std::string& groupFolder, TListView* list) {
    const QSignalBlocker quiet(list);
    const std::string folder = StripTrailingBackslash(groupFolder);
    if (!DirectoryExists(folder)) {
        list->removeAll();
        return;
    }
    StringList files;
    ListConfFiles(folder, files);
    list->removeAll();
    for (const std::string& file : files) {
        std::string caption = ExtractFileName(file);
        if (AppOpt.ShowDescriptions) {
            std::string comment = IniFile(file).readString(ParametersSection, "ConfigComment", "");
            if (!comment.empty()) caption = std::move(comment);
        }
        // The image records whether the configuration is active; CfgListDblClick reads it back to
        // decide which way to toggle.
        list->addPathItem(ShownLine(caption),
                          IsConfigActive(file) ? ImgConfigActive : ImgConfigInactive, file);
    }
}

// Empty when no row is selected, which ShowConfigEditor accepts.
std::string TMainForm::selectedGroupName() const {
    const int row = GrpList->selectedRow();
    return row < 0 ? "" : GroupName(GrpList->path(row));
}

std::string TMainForm::selectedConfigName() const {
    const int row = CfgList->selectedRow();
    return row < 0 ? "" : ConfigName(CfgList->path(row));
}

void TMainForm::RefreshLists() {
    // The names are taken before the refill, because FillGroupList empties the list and its
    // selection with it.
    RefreshListsSelect(false, selectedGroupName(), selectedConfigName());
}

void TMainForm::RefreshListsSelect(bool fromPaths, const std::string& group,
                                   const std::string& config) {
    FillGroupList(GroupsFolder, GrpList);
    // With fromPaths the callers pass full paths. Example: a group path ending in "\Daily\"
    // becomes the name "Daily".
    const std::string groupName = fromPaths ? GroupName(group) : group;
    const std::string configName = fromPaths ? ConfigName(config) : config;
    // Selecting loads and shows the item as a user's click would.
    if (const int row = RowNamed(GrpList, groupName, GroupName); row >= 0) GrpList->selectItem(row);
    // Looked up only after selecting the group has refilled the configuration list, so a
    // configuration is found only within the newly selected group.
    if (const int row = RowNamed(CfgList, configName, ConfigName); row >= 0)
        CfgList->selectItem(row);
}

void TMainForm::grpListChange() {
    // The flag is false between SetBusyState and SetIdleState, so selection changes made by code
    // during a run load nothing.
    if (grpChangeAttached_) GrpListOnClick();
}

void TMainForm::cfgListChange() {
    if (cfgChangeAttached_) CfgListOnClick();
}

void TMainForm::GrpListOnClick() {
    // Off while the group loads, so a change in the configuration list's selection cannot load a
    // configuration over the group's lines. It is set to true again at the end.
    cfgChangeAttached_ = false;
    CfgList->setUpdatesEnabled(false);
    LogList->setUpdatesEnabled(false);
    const int row = GrpList->selectedRow();
    if (row >= 0) {
        const std::string folder = GrpList->path(row);
        const TAlias group = LoadGroup(folder);
        setPanel9("GROUP: " + group.FolderName);
        // A group is now current, so no configuration may stay current alongside it.
        ClearCurrentConf();
        StringList lines;
        GroupInfoLines(group, lines);
        setLogLines(lines);
        SetStartEnabled(true);
        FillConfList(folder, CfgList);
    } else {
        CfgList->removeAll();
        setPanel9("Select a group...");
        ResetCurrentGroup();
        ClearCurrentConf();
        SetStartEnabled(false);
        LogList->clear();
        WarningFlag = true;
    }
    LogList->setUpdatesEnabled(true);
    CfgList->setUpdatesEnabled(true);
    cfgChangeAttached_ = true;
}

void TMainForm::CfgListOnClick() {
    LogList->setUpdatesEnabled(false);
    const int row = CfgList->selectedRow();
    const std::string file = row < 0 ? "" : CfgList->path(row);
    // The file is checked again because it may have been deleted since the list was filled; a
    // missing file gives the same empty state as no selection.
    if (row >= 0 && FileExists(file)) {
        ResetCurrentGroup();
        StringList lines;
        ConfInfoLines(LoadConf(file), lines);
        setLogLines(lines);
        setPanel9("CONFIGURATION: " + CurrentConf.CfgFileName);
        SetStartEnabled(true);
    } else {
        SetStartEnabled(false);
        ClearCurrentConf();
        ResetCurrentGroup();
        LogList->clear();
        setPanel9("Select group or configuration...");
    }
    LogList->setUpdatesEnabled(true);
}

void TMainForm::CfgListDblClick() {
    const int row = CfgList->selectedRow();
    if (row < 0) return;
    // Toggles the state the row's image records. Example: an active row gives activate == false
    // and turns inactive.
    const bool activate = CfgList->image(row) != ImgConfigActive;
    CfgList->setImage(row, activate ? ImgConfigActive : ImgConfigInactive);
    const StringList subItems = {CfgList->path(row)};
    SetConfActive(&subItems, activate);
    // Reloads the information lines so they show the new state.
    CfgListOnClick();
}

void TMainForm::AddRunResult(const std::string& caption, int image, const StringList& lines) {
    HiddenConfigsList->setUpdatesEnabled(false);
    QStringList subItems;
    // Each result line is cut to LongestShownLine characters for display only.
    for (const std::string& line : lines) subItems << ShownLine(line);
    const int row = HiddenConfigsList->addItem(Q(caption), image, subItems);
    // The newest result is selected and scrolled into view.
    HiddenConfigsList->selectItem(row);
    HiddenConfigsList->scrollToItem(HiddenConfigsList->item(row, 0));
    HiddenConfigsList->setUpdatesEnabled(true);
}

void TMainForm::hiddenConfigsListChange() {
    HiddenInfoList->clear();
    const int row = HiddenConfigsList->selectedRow();
    if (row >= 0) HiddenInfoList->setPlainText(HiddenConfigsList->subItems(row).join('\n'));
}

void TMainForm::ShowRunResults() {
    // The lists are disabled while the result panes cover them; HideRunResults undoes each of
    // these steps.
    GrpList->setEnabled(false);
    CfgList->setEnabled(false);
    pane1_->setCurrentWidget(PanelHiddenConfigs);
    pane2_->setCurrentWidget(PanelHiddenInfo);
}

void TMainForm::HideRunResults() {
    GrpList->setEnabled(true);
    CfgList->setEnabled(true);
    pane1_->setCurrentWidget(PanelGroups);
    pane2_->setCurrentWidget(PanelConfigs);
}

void TMainForm::ClearRunResults() {
    HiddenConfigsList->removeAll();
    HiddenInfoList->clear();
}

void TMainForm::ClearListSelection() {
    CfgList->clearSelection();
    GrpList->clearSelection();
}

// Refuses closing and stops selection handling until SetIdleState. SetIdleState enables everything
// disabled here, plus Start and MenuSwithToConf.
void TMainForm::SetBusyState() {
    SetScreenCursor(Qt::BusyCursor);
    HideRunResultsBtn->setEnabled(false);
    MenuSwithToConf->setEnabled(false);
    closeRefused_ = true;
    grpChangeAttached_ = cfgChangeAttached_ = false;
    GrpList->setEnabled(false);
    CfgList->setEnabled(false);
    TrayIcon->setAnimated(true);
    TrayIcon->setHint("Stowlark: Working...");
    for (QAction* a :
         {ConfPropBtn, ProgramPropBtn, ExitBtn, MainMenuConfigProp, MainMenuProgramProp, MenuExit1})
        a->setEnabled(false);
}

void TMainForm::SetIdleState() {
    SetApplicationTitle("Stowlark");
    packing_ = false;
    HideRunResultsBtn->setEnabled(true);
    closeRefused_ = false;
    grpChangeAttached_ = cfgChangeAttached_ = true;
    GrpList->setEnabled(true);
    CfgList->setEnabled(true);
    SetStatus("");
    TrayIcon->setAnimated(false);
    TrayIcon->setHint("Stowlark");
    // The tray icon is switched on only when the option asks for it. ShowTrayControls hides the
    // Hide controls anyway when no notification area exists.
    if (AppOpt.ShowTrayIcon) TrayIcon->setActive(true);
    ShowTrayControls(AppOpt.ShowTrayIcon);
    SetScreenCursor(std::nullopt);
    for (QAction* a : {StartBtn, ConfPropBtn, ProgramPropBtn, ExitBtn, MainMenuStart,
                       MainMenuConfigProp, MainMenuProgramProp, MenuExit1, MenuSwithToConf})
        a->setEnabled(true);
}

void TMainForm::setAllControlsEnabled(bool enabled) {
    // Shared by DisableAllControls and EnableAllControls, which plug-ins call around their own
    // work.
    for (QWidget* w : {static_cast<QWidget*>(GrpList), static_cast<QWidget*>(CfgList),
                       static_cast<QWidget*>(LogList), static_cast<QWidget*>(UpdateGroupBtn),
                       static_cast<QWidget*>(UpdateConfBtn)})
        w->setEnabled(enabled);
    for (QAction* a : {StartBtn, ConfPropBtn, ProgramPropBtn, GlobalLogBtn, PlugButton, ExitBtn,
                       OperationsMenu1->menuAction(), AuxMenu->menuAction(),
                       HelpMenu1->menuAction(), ViewMenu->menuAction(), MenuSwithToConf,
                       AllPanelsBtn, FontBtn, HelpBtn, AboutBtn, HideBtn})
        a->setEnabled(enabled);
}

void TMainForm::DisableAllControls() {
    // The wait cursor is set before disabling and reset only after enabling, so it covers the
    // whole time the controls are off.
    SetScreenCursor(Qt::WaitCursor);
    setAllControlsEnabled(false);
}

void TMainForm::EnableAllControls() {
    setAllControlsEnabled(true);
    SetScreenCursor(std::nullopt);
}

std::optional<std::string> TMainForm::GetSelectedItems() const {
    // The configuration list comes first; group paths are returned only when no configuration is
    // selected. Example: one selected configuration at "C:\a.cfg" gives "C:\a.cfg\r\n". When
    // neither list has a selection the result is nullopt, and the exported GetSelectedItems
    // returns null.
    for (const TListView* list : {CfgList, GrpList}) {
        std::string text;
        for (const QTableWidgetItem* item : list->selectedItems())
            text += list->path(item->row()) + "\r\n";
        if (!text.empty()) return text;
    }
    return std::nullopt;
}

void TMainForm::ShowTrayControls(bool show) {
    // Without a notification area nothing could bring a hidden window back.
    show = show && TrayIcon->available();
    HideBtn->setVisible(show);
    // The separator that sets the Hide button apart goes with it.
    const QList<QAction*> tools = Toolbar4->actions();
    // The i > 0 check covers a Hide button that is the first tool, which has no separator before
    // it.
    if (const qsizetype i = tools.indexOf(HideBtn); i > 0 && tools[i - 1]->isSeparator())
        tools[i - 1]->setVisible(show);
    MainMenuHideProgram->setVisible(show);
    MainMenuHideProgram->setEnabled(show);
}

void TMainForm::SetTrayIconActive(bool active) {
    TrayIcon->setActive(active);
}

void TMainForm::SetShowDescriptionsChecked(bool checked) {
    MainMenuShowDescriptions->setChecked(checked);
}

}  // namespace stowlark
