#include "editor/configurator.h"

#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/AliasesOptUnit.h"
#include "editor/EditorFiles.h"
#include "editor/EditorImages.h"
#include "editor/InputBox.h"
#include "editor/_LANGUAGE_ENU.h"
#include "editor/filesdialog.h"
#include "engine/ConfigFiles.h"
#include "engine/MsgBoxes.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "widgets/FormPlacement.h"
#include "widgets/HelpService.h"
#include "widgets/LibraryCall.h"
#include "widgets/ToolbarPositions.h"

namespace stowlark {

std::string InitialGroupName;
std::string InitialConfigName;
std::string CurrentGroupPath;
std::string CurrentConfigPath;
std::string ConfigBuffer;
std::string AppConfigDllName;
TfrmMain* frmMain = nullptr;

using editor::AppIniFileName;

namespace {

constexpr std::string_view WindowSection = "ConfiguratorWindow";
constexpr int PathRole = Qt::UserRole;
constexpr int ImageRole = Qt::UserRole + 1;
// The image a configuration item had when it was listed or its flag last stored: only a state
// the person toggled away from it is written.
constexpr int StoredImageRole = Qt::UserRole + 2;
// The help topics of the pages "Archive" to "Misc".
constexpr int FirstPageHelpContext = 41;

// The pattern with its "%s" replaced by the text.
std::string Format(std::string_view pattern, const std::string& text) {
    std::string result(pattern);
    if (const size_t at = result.find("%s"); at != std::string::npos) result.replace(at, 2, text);
    return result;
}

std::string Upper(const std::string& text) {
    return QString::fromStdString(text).toUpper().toStdString();
}

bool SameWithoutCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// The entry of the folder that the name would collide with: the one of exactly that name, else
// one whose name differs only in case; never the skipped path. Empty when there is none.
std::string FindEntry(const std::string& folder, const std::string& name,
                      const std::string& skip = {}) {
    const std::string base = IncludeTrailingPathDelimiter(folder);
    struct stat st {};
    if (base + name != skip && ::lstat((base + name).c_str(), &st) == 0) return base + name;
    for (const DirEntry& e : ListDirectory(folder))
        if (base + e.name != skip && SameWithoutCase(e.name, name)) return base + e.name;
    return {};
}

// The entry of the folder renamed to the new name, unless another entry holds that name (also
// in other case): then nothing is renamed. The rename never replaces what is there. Returns
// the entry that holds the name now.
std::string RenameInFolder(const std::string& folder, const std::string& oldPath,
                           const std::string& newName) {
    if (std::string taken = FindEntry(folder, newName, oldPath); !taken.empty()) return taken;
    const std::string newPath = IncludeTrailingPathDelimiter(folder) + newName;
    RenameFile(oldPath, newPath);
    return newPath;
}

// The box that refuses a typed group or configuration name.
std::string RefusedNameMessage(const std::string& name) {
    std::string shown = name;
    for (char& c : shown)
        if (c == '\0') c = ' ';
    return Format(
        "The name \"%s\" cannot be used: a name must not be empty, \".\" or \"..\", must not "
        "contain \"/\", and a group's name must not begin with a dot",
        shown);
}

// Deletes a folder with everything in it. A link is removed as a link: what it leads to lies
// outside the folder and stays.
bool DeleteTree(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return DeleteFile(folder);
    // Entries of a folder the owner may not write to cannot be removed.
    ::chmod(folder.c_str(), (st.st_mode & 07777) | S_IRWXU);
    const auto entries = TryListDirectory(folder);
    if (!entries) return false;
    for (const DirEntry& e : *entries)
        if (!DeleteTree(IncludeTrailingPathDelimiter(folder) + e.name)) return false;
    return RemoveDir(folder);
}

}  // namespace

std::string ConfigItemName(const std::string& path) {
    if (DirectoryExists(path)) return ExtractFileName(ExcludeTrailingPathDelimiter(path));
    const std::string name = ExtractFileName(path);
    return name.substr(0, name.size() - ExtractFileExt(name).size());
}

std::string InvalidNameMessage(const std::string& name) {
    if (!name.empty() && name != "." && name != ".." &&
        name.find_first_of(std::string_view("/\0", 2)) == std::string::npos)
        return {};
    return RefusedNameMessage(name);
}

std::string InvalidGroupNameMessage(const std::string& name) {
    // A folder whose name starts with "." is hidden, and hidden folders are no groups: the
    // group would be made and never listed.
    return name.starts_with('.') ? RefusedNameMessage(name) : InvalidNameMessage(name);
}

std::string InvalidConfigNameMessage(const std::string& name) {
    const std::string refused = InvalidNameMessage(name);
    // An answer such as ".cfg" leaves no name once the extension is set.
    return refused.empty() ? InvalidNameMessage(ConfigItemName(ChangeFileExt(name, ".cfg")))
                           : refused;
}

TfrmMain::TfrmMain(QWidget* parent) : QDialog(parent) {
    setObjectName("frmMain");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    pages = new ConfigPages(*this);
    buildLists();
    buildCommands();

    btnClose = new QPushButton;
    btnClose->setObjectName("btnClose");
    btnClose->setAutoDefault(false);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* work = new QHBoxLayout;
    work->addWidget(pages, 1);
    work->addWidget(splMain);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(work, 1);
    layout->addLayout(bottom);

    placement_ = std::make_unique<FormPlacement>(this, std::string(WindowSection));
    placement_->setIniFileName(AppIniFileName());
    const std::vector<ToolbarPositions::Dock> groupDocks = {{"Dock1", Qt::TopToolBarArea},
                                                            {"Dock2", Qt::LeftToolBarArea},
                                                            {"Dock3", Qt::RightToolBarArea},
                                                            {"Dock4", Qt::BottomToolBarArea}};
    const std::vector<ToolbarPositions::Dock> configDocks = {{"Dock5", Qt::TopToolBarArea},
                                                             {"Dock6", Qt::LeftToolBarArea},
                                                             {"Dock7", Qt::RightToolBarArea},
                                                             {"Dock8", Qt::BottomToolBarArea}};
    groupToolbar_ =
        std::make_unique<ToolbarPositions>(dockGroups, std::string(WindowSection), groupDocks);
    groupToolbar_->add(Toolbar1, "Dock3");
    configToolbar_ =
        std::make_unique<ToolbarPositions>(dockConfigs, std::string(WindowSection), configDocks);
    configToolbar_->add(Toolbar2, "Dock7");

    fitToContents();
    placement_->restore();
    // Until a list has a selection, nothing can be edited.
    ApplyCommandStates();
}

void TfrmMain::fitToContents() {
    // The pages show whole (the page scroller scrolls only what a small screen cannot show),
    // and so do the toolbars beside the lists.
    if (QWidget* content = pages->widget()) {
        const int frame = 2 * pages->frameWidth();
        pages->setMinimumSize(content->sizeHint().expandedTo(content->minimumSizeHint()) +
                              QSize(frame, frame));
    }
    for (QMainWindow* dock : {dockGroups, dockConfigs})
        dock->setMinimumHeight(dock->findChild<QToolBar*>()->sizeHint().height());
    for (QLayout* nested : findChildren<QLayout*>()) nested->invalidate();
    layout()->invalidate();
    setFixedSize(QSize(701, 430).expandedTo(sizeHint()).expandedTo(minimumSizeHint()));
}

TfrmMain::~TfrmMain() {
    FormDestroy();
}

void TfrmMain::buildLists() {
    splMain = new QSplitter(Qt::Vertical);
    splMain->setObjectName("splMain");
    splMain->setChildrenCollapsible(false);
    splMain->setFixedWidth(230);

    const auto pane = [this](const char* header, const char* list, const char* docks,
                             const char* toolbar, QLabel*& headerLabel, QListWidget*& listWidget,
                             QMainWindow*& dock, QToolBar*& bar) {
        auto* widget = new QWidget;
        auto* column = new QVBoxLayout(widget);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        headerLabel = new QLabel;
        headerLabel->setObjectName(header);
        headerLabel->setAlignment(Qt::AlignCenter);
        headerLabel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        headerLabel->setMinimumHeight(22);
        QFont bold = headerLabel->font();
        bold.setBold(true);
        headerLabel->setFont(bold);
        column->addWidget(headerLabel);

        dock = new QMainWindow;
        dock->setObjectName(docks);
        dock->setWindowFlags(Qt::Widget);
        listWidget = new QListWidget;
        listWidget->setObjectName(list);
        listWidget->setSelectionMode(QAbstractItemView::SingleSelection);
        listWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
        listWidget->setIconSize(QSize(16, 16));
        listWidget->setContextMenuPolicy(Qt::CustomContextMenu);
        listWidget->setTextElideMode(Qt::ElideNone);
        dock->setCentralWidget(listWidget);
        bar = new QToolBar;
        bar->setObjectName(toolbar);
        bar->setFloatable(false);
        bar->setIconSize(QSize(24, 24));
        dock->addToolBar(Qt::RightToolBarArea, bar);
        column->addWidget(dock, 1);
        splMain->addWidget(widget);
    };
    pane("pnlHeaderGroups", "lstGroups", "dockGroups", "Toolbar1", pnlHeaderGroups, lstGroups,
         dockGroups, Toolbar1);
    pane("pnlHeaderConfigs", "lstConfigs", "dockConfigs", "Toolbar2", pnlHeaderConfigs, lstConfigs,
         dockConfigs, Toolbar2);

    connect(lstGroups, &QListWidget::itemSelectionChanged, this, &TfrmMain::groupsSelectionChanged);
    connect(lstConfigs, &QListWidget::itemSelectionChanged, this,
            &TfrmMain::configsSelectionChanged);
    connect(lstGroups, &QListWidget::itemDoubleClicked, this, &TfrmMain::menuGrpOptClick);
    connect(lstConfigs, &QListWidget::itemDoubleClicked, this, &TfrmMain::lstConfigsDblClick);
}

QAction* TfrmMain::newAction(const char* name, int image) {
    auto* action = new QAction(this);
    action->setObjectName(name);
    if (image >= 0) action->setIcon(EditorImage(image));
    return action;
}

void TfrmMain::buildCommands() {
    btnGrpNew = newAction("btnGrpNew", ImgGroupNew);
    btnGrpRename = newAction("btnGrpRename", ImgGroupRename);
    btnGrpDelete = newAction("btnGrpDelete", ImgGroupDelete);
    btnGrpRefresh = newAction("btnGrpRefresh", ImgGroupRefresh);
    btnGrpOptions = newAction("btnGrpOptions", ImgGroupSetup);
    btnExplorer = newAction("btnExplorer", ImgExplorer);
    btnCfgNew = newAction("btnCfgNew", ImgConfigNew);
    btnCfgRename = newAction("btnCfgRename", ImgConfigRename);
    btnCfgDelete = newAction("btnCfgDelete", ImgConfigDelete);
    const auto place = [](QToolBar* bar, std::initializer_list<QAction*> buttons) {
        for (QAction* a : buttons) {
            bar->addAction(a);
            QWidget* button = bar->widgetForAction(a);
            button->setObjectName(a->objectName());
            button->setFixedSize(30, 30);
        }
    };
    place(Toolbar1,
          {btnGrpNew, btnGrpRename, btnGrpDelete, btnGrpRefresh, btnGrpOptions, btnExplorer});
    place(Toolbar2, {btnCfgNew, btnCfgRename, btnCfgDelete});

    menuGrp = new QMenu(this);
    menuGrp->setObjectName("menuGrp");
    menuGrpOpt = newAction("menuGrpOpt", ImgGroupSetup);
    menuGrpRefresh = newAction("menuGrpRefresh", ImgGroupRefresh);
    menuGrpNew = newAction("menuGrpNew", ImgGroupNew);
    menuGrpRename = newAction("menuGrpRename", ImgGroupRename);
    menuGrpInsert = newAction("menuGrpInsert");
    menuGrpDelete = newAction("menuGrpDelete", ImgGroupDelete);
    menuGrp->addActions({menuGrpOpt, menuGrpRefresh, menuGrpNew, menuGrpRename, menuGrpInsert});
    menuGrp->addSeparator();
    menuGrp->addAction(menuGrpDelete);

    menuCfg = new QMenu(this);
    menuCfg->setObjectName("menuCfg");
    menuCfgNew = newAction("menuCfgNew", ImgConfigNew);
    menuCfgRename = newAction("menuCfgRename", ImgConfigRename);
    menuCfgCopy = newAction("menuCfgCopy");
    menuCfgDelete = newAction("menuCfgDelete", ImgConfigDelete);
    menuCfg->addActions({menuCfgNew, menuCfgRename, menuCfgCopy});
    menuCfg->addSeparator();
    menuCfg->addAction(menuCfgDelete);

    const std::pair<QAction*, void (TfrmMain::*)()> commands[] = {
        {btnGrpOptions, &TfrmMain::menuGrpOptClick},
        {menuGrpOpt, &TfrmMain::menuGrpOptClick},
        {btnGrpRefresh, &TfrmMain::menuGrpRefreshClick},
        {menuGrpRefresh, &TfrmMain::menuGrpRefreshClick},
        {btnGrpNew, &TfrmMain::menuGrpNewClick},
        {menuGrpNew, &TfrmMain::menuGrpNewClick},
        {btnGrpRename, &TfrmMain::menuGrpRenameClick},
        {menuGrpRename, &TfrmMain::menuGrpRenameClick},
        {menuGrpInsert, &TfrmMain::menuGrpInsertClick},
        {btnGrpDelete, &TfrmMain::menuGrpDeleteClick},
        {menuGrpDelete, &TfrmMain::menuGrpDeleteClick},
        {btnCfgNew, &TfrmMain::menuCfgNewClick},
        {menuCfgNew, &TfrmMain::menuCfgNewClick},
        {btnCfgRename, &TfrmMain::menuCfgRenameClick},
        {menuCfgRename, &TfrmMain::menuCfgRenameClick},
        {menuCfgCopy, &TfrmMain::menuCfgCopyClick},
        {btnCfgDelete, &TfrmMain::menuCfgDeleteClick},
        {menuCfgDelete, &TfrmMain::menuCfgDeleteClick},
        {btnExplorer, &TfrmMain::btnExplorerClick},
    };
    for (const auto& [action, handler] : commands)
        connect(action, &QAction::triggered, this, handler);

    connect(lstGroups, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { menuGrp->exec(lstGroups->viewport()->mapToGlobal(at)); });
    connect(lstConfigs, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { menuCfg->exec(lstConfigs->viewport()->mapToGlobal(at)); });
}

// The selection.

std::string TfrmMain::ItemPath(const QListWidgetItem* item) {
    // Kept as bytes: a name that is not UTF-8 still names its file.
    return item ? item->data(PathRole).toByteArray().toStdString() : std::string();
}

bool TfrmMain::IsGroupSelected() const {
    return !lstGroups->selectedItems().isEmpty();
}

bool TfrmMain::IsConfigSelected() const {
    return !lstConfigs->selectedItems().isEmpty();
}

std::string TfrmMain::SelectedGroupPath() const {
    const auto items = lstGroups->selectedItems();
    return items.isEmpty() ? std::string() : ItemPath(items.first());
}

std::string TfrmMain::SelectedConfigPath() const {
    const auto items = lstConfigs->selectedItems();
    return items.isEmpty() ? std::string() : ItemPath(items.first());
}

std::string TfrmMain::SelectedGroupName() const {
    return ConfigItemName(SelectedGroupPath());
}

std::string TfrmMain::SelectedConfigName() const {
    return ConfigItemName(SelectedConfigPath());
}

bool TfrmMain::IsItemActive(int row) const {
    return lstConfigs->item(row)->data(ImageRole).toInt() == ImgConfigActive;
}

void TfrmMain::addPathItem(QListWidget* list, const std::string& path, int image) {
    auto* item =
        new QListWidgetItem(EditorImage(image), QString::fromStdString(ConfigItemName(path)));
    item->setData(PathRole, QByteArray::fromStdString(path));
    item->setData(ImageRole, image);
    item->setData(StoredImageRole, image);
    list->addItem(item);
}

int TfrmMain::FindNamed(const QListWidget* list, const std::string& name, int skip) {
    for (int row = 0; row < list->count(); ++row)
        if (row != skip && ConfigItemName(ItemPath(list->item(row))) == name) return row;
    for (int row = 0; row < list->count(); ++row)
        if (row != skip && SameWithoutCase(ConfigItemName(ItemPath(list->item(row))), name))
            return row;
    return -1;
}

bool TfrmMain::SelectByName(QListWidget* list, const std::string& name) {
    const int row = FindNamed(list, name);
    if (row < 0) return false;
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    return true;
}

void TfrmMain::Reselect(QListWidget* list, const std::string& path) {
    const QSignalBlocker quiet(list);
    for (int row = 0; row < list->count(); ++row)
        if (ItemPath(list->item(row)) == path) {
            list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            return;
        }
    list->clearSelection();
}

// Lists and selection changes.

void TfrmMain::ListGroups() {
    std::vector<std::string> groups = ListGroupFolders(GroupsFolderPath());
    // Hidden folders (a version-control or desktop folder beside the groups) are no groups.
    std::erase_if(groups, [](const std::string& path) { return ExtractFileName(path)[0] == '.'; });
    {
        // Emptying a list selects nothing else: no handler runs for it.
        const QSignalBlocker quiet(lstGroups);
        lstGroups->clear();
    }
    // Without any group there is no configuration to show either.
    if (groups.empty()) emptyConfigurations();
    for (const std::string& path : groups) addPathItem(lstGroups, path, ImgGroup);
}

void TfrmMain::emptyConfigurations() {
    const QSignalBlocker quiet(lstConfigs);
    lstConfigs->clear();
    configSelected_.clear();
}

void TfrmMain::ListConfigurations(const std::string& groupPath) {
    configsAttached_ = false;
    emptyConfigurations();
    const std::string folder = ExcludeTrailingPathDelimiter(groupPath);
    if (!folder.empty() && DirectoryExists(folder))
        for (const std::string& path : ListConfigFiles(folder))
            addPathItem(lstConfigs, path,
                        IsConfigActive(path) ? ImgConfigActive : ImgConfigInactive);
    configsAttached_ = true;
}

void TfrmMain::SelectGroupAndConfig(const std::string& group, const std::string& config) {
    if (group.empty()) return;
    // A bare folder name names a group of the groups folder, also when it holds a dot.
    const std::string groupPath = group.find(PathDelim) == std::string::npos
                                      ? IncludeTrailingPathDelimiter(GroupsFolderPath()) + group
                                      : group;
    SelectByName(lstGroups, ConfigItemName(groupPath));
    if (!config.empty()) SelectByName(lstConfigs, ConfigItemName(config));
}

void TfrmMain::RefreshGroups() {
    if (!leavingConfiguration()) return;
    ListGroups();
    SelectGroupAndConfig(CurrentGroupPath, CurrentConfigPath);
    // The group went (deleted, or renamed outside): none of its configurations stays listed
    // or editable, since it could be saved only where it was.
    if (!IsGroupSelected()) {
        emptyConfigurations();
        pages->UpdateControls();
    }
}

void TfrmMain::groupsSelectionChanged() {
    if (!groupsAttached_) return;
    // Edits that could not be saved keep their group selected.
    if (!selectionChanging(configSelected_)) {
        Reselect(lstGroups, CurrentGroupPath);
        return;
    }
    lstGroupsChange();
}

void TfrmMain::configsSelectionChanged() {
    const std::string before = configSelected_;
    configSelected_ = SelectedConfigPath();
    if (!configsAttached_) return;
    // Edits that could not be saved stay shown with their configuration selected.
    if (!selectionChanging(before)) {
        configSelected_ = before;
        Reselect(lstConfigs, before);
        return;
    }
    lstConfigsChange();
}

bool TfrmMain::selectionChanging(const std::string& configPath) {
    StoreActiveFlags();
    if (FModified && !configPath.empty()) {
        // The configuration's group is the folder it is in, whatever the group list shows.
        const std::string question = "Save a configuration \"" +
                                     ExtractFileName(ExtractFileDir(configPath)) + " -> " +
                                     ConfigItemName(configPath) + "\"?";
        // A save that failed has said why; its edits stay for another try.
        if (AskYesNo(question) && !pages->SaveConfiguration(configPath)) return false;
    }
    FModified = false;
    return true;
}

bool TfrmMain::leavingConfiguration() {
    return selectionChanging(configSelected_);
}

void TfrmMain::lstGroupsChange() {
    CurrentGroupPath = SelectedGroupPath();
    ListConfigurations(CurrentGroupPath);
    pages->UpdateControls();
}

void TfrmMain::lstConfigsChange() {
    // A configuration renamed or deleted outside would load as an empty one, whose edits could
    // never be saved: the list shows what the group holds now instead.
    if (IsConfigSelected() && !FileExists(SelectedConfigPath())) {
        ListConfigurations(CurrentGroupPath);
        pages->UpdateControls();
        return;
    }
    pages->SetListsUpdatesEnabled(false);
    CurrentConfigPath = SelectedConfigPath();
    pages->LoadConfiguration(CurrentConfigPath);
    pages->SetListsUpdatesEnabled(true);
    pages->UpdateControls();
}

void TfrmMain::ApplyCommandStates() {
    const bool group = IsGroupSelected(), config = IsConfigSelected();
    if (config)
        pages->EnableAllPages();
    else
        pages->DisableAllPages();
    lstConfigs->setVisible(group);

    QAction* const configCommands[] = {btnCfgNew,  btnCfgRename,  btnCfgDelete,
                                       menuCfgNew, menuCfgRename, menuCfgDelete};
    QAction* const groupCommands[] = {btnGrpRename, btnGrpDelete,  btnGrpOptions,
                                      menuGrpOpt,   menuGrpRename, menuGrpDelete};
    const auto enable = [](auto& actions, bool on) {
        for (QAction* a : actions) a->setEnabled(on);
    };
    if (group && config) {
        enable(configCommands, true);
    } else if (config) {
        enable(configCommands, true);
        for (QAction* a : {btnCfgNew, menuCfgNew, menuCfgCopy}) a->setEnabled(false);
        enable(groupCommands, false);
    } else if (group) {
        for (QAction* a : {btnCfgRename, btnCfgDelete, menuCfgRename, menuCfgDelete})
            a->setEnabled(false);
        for (QAction* a : {btnCfgNew, menuCfgNew, menuCfgCopy}) a->setEnabled(true);
        enable(groupCommands, true);
    } else {
        enable(configCommands, false);
        menuCfgCopy->setEnabled(false);
        enable(groupCommands, false);
    }
}

void TfrmMain::StoreActiveFlags() {
    for (int row = 0; row < lstConfigs->count(); ++row) {
        QListWidgetItem* item = lstConfigs->item(row);
        // A flag the person left alone is not written: its file may have been changed, or
        // renamed over, outside meanwhile.
        if (item->data(ImageRole) == item->data(StoredImageRole)) continue;
        const std::string path = ItemPath(item);
        if (!FileExists(path)) continue;
        IniFile ini(path);
        const bool active = IsItemActive(row);
        if (ini.readBool(ParametersSection, "Active", true) != active) {
            ini.writeBool(ParametersSection, "Active", active);
            // Written as an edit is saved: another program's turn with the file is waited for
            // no longer than a read waits. A flag not written stays toggled, to be written
            // when the selection changes next.
            if (!ini.flushExisting(IniFile::LockWait::AsLongAsARead)) {
                ReportSaveFailure();
                continue;
            }
        }
        item->setData(StoredImageRole, item->data(ImageRole));
    }
}

// Creating, renaming, copying and deleting.

bool TfrmMain::CreateGroup() {
    std::string name;
    if (!InputQuery(this, "New group", "Enter group name:", name) || name.empty()) return false;
    if (const std::string refused = InvalidGroupNameMessage(name); !refused.empty()) {
        ShowInfo(refused);
        menuGrpNewClick();
        return false;
    }
    const std::string groupsFolder = GroupsFolderPath();
    const std::string path = IncludeTrailingPathDelimiter(groupsFolder) + name;
    const auto taken = [&] {
        ShowInfo(Format("The group \"%s\" already exists, enter other name", name));
        menuGrpNewClick();
        return false;
    };
    if (!FindEntry(groupsFolder, name).empty()) return taken();
    if (!leavingConfiguration() || !ForceDirectories(groupsFolder)) return false;
    // What another program made under the name while the question was open is not taken
    // over as the new group.
    if (!CreateDir(path)) return errno == EEXIST ? taken() : false;
    ListGroups();
    SelectGroupAndConfig(path, "");
    return true;
}

bool TfrmMain::CreateConfiguration() {
    if (!IsGroupSelected()) {
        ShowInfo("Please, select/create group an configuration");
        return false;
    }
    std::string name;
    if (!InputQuery(this, "Creation of a configuration",
                    "Enter a name for a new configuration:", name) ||
        name.empty())
        return false;
    if (const std::string refused = InvalidConfigNameMessage(name); !refused.empty()) {
        ShowInfo(refused);
        menuCfgNewClick();
        return false;
    }
    const std::string fileName = ChangeFileExt(name, ".cfg");
    const std::string group = SelectedGroupPath();
    const std::string path = IncludeTrailingPathDelimiter(group) + fileName;
    const auto taken = [&] {
        ShowInfo(
            Format("The configuration \"%s\" already exists, enter other name", Upper(fileName)));
        menuCfgNewClick();
        return false;
    };
    if (!FindEntry(group, fileName).empty()) return taken();
    if (!leavingConfiguration()) return false;
    // A file that another program made under the name while the question was open stays.
    if (!CreateDefaultConfiguration(path)) return errno == EEXIST ? taken() : false;
    ListConfigurations(group);
    SelectGroupAndConfig(group, path);
    return true;
}

void TfrmMain::menuGrpRenameClick() {
    if (!IsGroupSelected() || SelectedGroupName().empty()) return;
    std::string name = SelectedGroupName();
    if (!InputQuery(this, "Renaming of group", "Enter the new name of group:", name) ||
        name.empty())
        return;
    if (const std::string refused = InvalidGroupNameMessage(name); !refused.empty()) {
        ShowInfo(refused);
        return;
    }
    const std::string groupsFolder = GroupsFolderPath();
    const std::string oldPath = SelectedGroupPath();
    if (!DirectoryExists(oldPath) || IncludeTrailingPathDelimiter(groupsFolder) + name == oldPath ||
        !leavingConfiguration())
        return;
    const std::string target = RenameInFolder(groupsFolder, oldPath, name);
    if (!DirectoryExists(target)) return;
    ListGroups();
    SelectGroupAndConfig(target, "");
}

void TfrmMain::menuCfgRenameClick() {
    if (!IsConfigSelected()) return;
    std::string name = SelectedConfigName();
    if (!InputQuery(this, "Renaming of a configuration", "Enter the new name:", name) ||
        name.empty())
        return;
    // The name shown, confirmed as it is, asks for no rename: ".cfg" would otherwise replace
    // what follows a dot in it, or the extension's case.
    if (name == SelectedConfigName()) return;
    if (const std::string refused = InvalidConfigNameMessage(name); !refused.empty()) {
        ShowInfo(refused);
        return;
    }
    const std::string fileName = ChangeFileExt(name, ".cfg");
    const std::string group = SelectedGroupPath();
    const std::string oldPath = SelectedConfigPath();
    if (!FileExists(oldPath) || IncludeTrailingPathDelimiter(group) + fileName == oldPath ||
        !leavingConfiguration())
        return;
    const std::string target = RenameInFolder(group, oldPath, fileName);
    if (!FileExists(target)) return;
    ListConfigurations(group);
    SelectGroupAndConfig(group, target);
}

void TfrmMain::menuGrpDeleteClick() {
    if (!IsGroupSelected()) return;
    if (!AskYesNo(Format("You really want to remove group \"%s\" together with all contents?",
                         SelectedGroupName())))
        return;
    const std::string path = SelectedGroupPath();
    if (!DeleteTree(path)) {
        ShowInfo("Error of deleting of a group!");
        return;
    }
    // The configuration shown went with its group, and so did its edits.
    FModified = false;
    if (DirectoryExists(path)) return;
    RefreshGroups();
}

void TfrmMain::menuCfgDeleteClick() {
    if (!IsConfigSelected()) return;
    if (AskYesNo(Format("You really want to remove a configuration \"%s\"?",
                        Upper(SelectedConfigName())))) {
        if (!DeleteFile(SelectedConfigPath())) {
            ShowInfo("Configuration delete error!");
            return;
        }
        // Its edits went with it.
        FModified = false;
    }
    if (!leavingConfiguration()) return;
    ListConfigurations(SelectedGroupPath());
    pages->UpdateControls();
}

void TfrmMain::menuCfgCopyClick() {
    ConfigBuffer = SelectedConfigPath();
}

bool TfrmMain::CopyConfigToGroup(const std::string& source, const std::string& groupFolder,
                                 std::string& newPath) {
    const std::optional<std::string> content = ReadFileText(source);
    if (!content)
        throw std::runtime_error("Cannot open file \"" + source + "\". " + SystemErrorText(errno));
    const std::string folder = ExcludeTrailingPathDelimiter(groupFolder);
    if (!ForceDirectories(folder)) return false;
    // The name is taken when it is chosen: a paste never writes over a file.
    const std::string name = CreateFreeName(folder, "Inserted_%d.cfg");
    if (name.empty()) return false;
    newPath = IncludeTrailingPathDelimiter(folder) + name;
    if (!WriteFileAtomic(newPath, *content)) {
        DeleteFile(newPath);
        return false;
    }
    // The copy is a configuration of its own: its first run gives it its own identity, so
    // that neither takes the other's archives for its own.
    IniFile copy(newPath);
    copy.deleteKey(ParametersSection, ConfigIdKey);
    if (!copy.flush()) {
        DeleteFile(newPath);
        return false;
    }
    return FileExists(newPath);
}

void TfrmMain::menuGrpInsertClick() {
    if (ConfigBuffer.empty()) {
        ShowInfo(
            "The internal buffer is empty! \r\n It is necessary to copy a configuration and then "
            "to insert her(it) into the necessary group.");
        return;
    }
    if (!IsGroupSelected()) {
        ShowInfo(
            "It is necessary to choose group, into which it is necessary to insert a "
            "configuration");
        return;
    }
    // The copy is read from the file: edits saved now are in it.
    if (!leavingConfiguration()) return;
    const std::string group = SelectedGroupPath();
    std::string newPath;
    try {
        if (!CopyConfigToGroup(ConfigBuffer, group, newPath)) {
            ShowInfo("Mistake at an insert of a configuration from the buffer!");
            return;
        }
    } catch (const std::runtime_error& e) {
        ShowInfo(e.what());
        return;
    }
    ListConfigurations(group);
    SelectGroupAndConfig(group, newPath);
}

void TfrmMain::lstConfigsDblClick() {
    if (!IsConfigSelected()) return;
    // Its active flag is one more change of the configuration shown: its edits are asked for
    // first, as when it is left, and it then shows as stored.
    if (FModified && SelectedConfigPath() == configSelected_) {
        if (!leavingConfiguration()) return;
        lstConfigsChange();
        if (!IsConfigSelected()) return;
    }
    QListWidgetItem* item = lstConfigs->selectedItems().first();
    const int image =
        item->data(ImageRole).toInt() == ImgConfigActive ? ImgConfigInactive : ImgConfigActive;
    item->setData(ImageRole, image);
    item->setIcon(EditorImage(image));
}

void TfrmMain::menuGrpOptClick() {
    if (IsGroupSelected()) ShowGroupOptions(SelectedGroupPath());
}

void TfrmMain::btnExplorerClick() {
    if (!Opener().open(GroupsFolderPath())) ShowInfo("Mistake at start \"Explorer.exe\"");
}

// The window's life.

void TfrmMain::setVisible(bool visible) {
    // The window is made ready, and sized for its texts, before it reaches the screen.
    if (visible && !shown_) {
        shown_ = true;
        FormShow();
    }
    QDialog::setVisible(visible);
}

void TfrmMain::FormShow() {
    FModified = false;
    const IniFile ini(AppIniFileName());
    groupToolbar_->load(ini);
    configToolbar_->load(ini);
    TranslateEditorForm(*this);
    fitToContents();  // the English texts take their own room
    ListGroups();
    groupsAttached_ = configsAttached_ = true;
    SelectGroupAndConfig(InitialGroupName, InitialConfigName);
    splitMain_ = ini.readInteger(WindowSection, "SplitMain", DefaultSplitMain);
    layout()->activate();  // the splitter's height is known from here on
    splMain->setSizes(
        {splitMain_, std::max(1, splMain->height() - splMain->handleWidth() - splitMain_)});
    pages->SetFilesSplitPercent(ini.readInteger(WindowSection, "SplitFiles", DefaultSplitFiles));
    // Without any group the user is asked for one, and then for its first configuration, once
    // the window is on the screen.
    if (lstGroups->count() == 0)
        QTimer::singleShot(0, this, [this] {
            if (CreateGroup()) CreateConfiguration();
        });
}

bool TfrmMain::FormCloseQuery() {
    return leavingConfiguration();
}

void TfrmMain::done(int result) {
    if (FormCloseQuery()) QDialog::done(result);
}

void TfrmMain::FormDestroy() {
    if (!shown_ || !PlacementStored()) return;
    IniFile ini(AppIniFileName());
    groupToolbar_->save(ini);
    configToolbar_->save(ini);
    ini.writeInteger(WindowSection, "SplitMain", splMain->sizes().value(0, splitMain_));
    ini.writeInteger(WindowSection, "SplitFiles", pages->FilesSplitPercent());
    ini.flush();
    placement_->save();
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        const bool onPages = pages->isAncestorOf(focusWidget());
        const int page = pages->nbMain ? pages->nbMain->currentIndex() : 0;
        Help().showContext(ProgramHelpFile(), onPages ? FirstPageHelpContext + page : HelpContext);
        return;
    }
    QDialog::keyPressEvent(event);
}

// The entry.

void ShowEditor(QWidget* appWindow, const std::string& groupName, const std::string& configName) {
    // A call made while a window of an earlier one shows (a plug-in that clicks the command
    // meanwhile) brings the window on top to the front: the call would free the earlier
    // call's windows, and with them the edits not saved in them.
    if (frmMain || AliasOptForm) {
        RaiseIfOpen(QApplication::activeModalWidget());
        return;
    }
    // Whatever happens, no window outlives the call.
    struct FreeWindows {
        ~FreeWindows() {
            delete AliasOptForm;
            AliasOptForm = nullptr;
            delete frmFilesDlg;
            frmFilesDlg = nullptr;
            delete frmMain;
            frmMain = nullptr;
        }
    } freeWindows;
    if (!frmMain) frmMain = new TfrmMain(appWindow);
    InitialGroupName = groupName;
    InitialConfigName = configName;
    // The dialogs open over the editor window.
    if (!frmFilesDlg) frmFilesDlg = new TfrmFilesDlg(frmMain);
    if (!AliasOptForm) AliasOptForm = new TAliasOptForm(frmMain);
    AppConfigDllName =
        IniFile(AppIniFileName()).readString(ParametersSection, "AppConfigDLL", "Tessil.so");
    frmMain->exec();
}

}  // namespace stowlark
