/*
 * Finds the plug-in libraries under the plug-ins folder, probes each with command 0 and keeps what
 * it reported as a row of the table. Later each event walks the table and, for each row that asked
 * for that command, loads the library again, calls its entry point and gives back references
 * according to the result. The entry point reaches ReportPluginInfo only through the call record,
 * so the probe and that function share one file-wide record, which ProbePlugin clears before and
 * after each probe. The main window's part fills the call record with its handles, sends the exit
 * event once and forwards clicks on plug-in buttons and menu items to the library named in their
 * hint.
 */
#include "mainwindow/DLLTools.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "mainwindow/ListViews.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/PluginApi.h"
#include "mainwindow/PluginHandles.h"
#include "mainwindow/TrayIcon.h"
#include "platform/CodePage.h"
#include "platform/Libraries.h"
#include "platform/Paths.h"

namespace stowlark {

namespace {

// The QAction property that holds an item's NAME=value hint; SetPluginHint writes it and
// PluginHint reads it, and plugItemClick finds the receiving library in it through DLL_NAME.
constexpr const char* HintProperty = "pluginHint";

// The record the plug-in being probed reported last; one for the whole program, used only
// while a library is probed. The texts are copied at once: a plug-in may hand out buffers
// that are gone when its entry point returns.
struct ReportedInfo {
    TPluginInfo info{};
    std::optional<std::string> version, descript, copyright;
};
// A plain function pointer carries no context, so ReportPluginInfo can only write here.
// ProbePlugin clears it before each probe so that an earlier plug-in's report is never taken for
// the current one.
ReportedInfo lastReported;

std::optional<std::string> CopyText(const char* text) {
    if (!text) return std::nullopt;
    return std::string(text);
}

// noexcept because it runs inside plug-in code, so no exception may leave it. If a plug-in reports
// more than once, the last report wins.
void ReportPluginInfo(TPluginInfo info) noexcept {
    try {
        lastReported.info = info;
        // The plug-in's pointers are not kept: its texts are copied.
        lastReported.info.Version = lastReported.info.Descript = lastReported.info.Copyright =
            nullptr;
        // A null text becomes nullopt. ProbePlugin then sets HasTexts to false and the plug-in
        // gets no row, while an empty text still counts as reported.
        lastReported.version = CopyText(info.Version);
        lastReported.descript = CopyText(info.Descript);
        lastReported.copyright = CopyText(info.Copyright);
    } catch (...) {
        // Out of memory: the plug-in counts as having reported nothing.
        lastReported = ReportedInfo{};
    }
}

// At most limit bytes, never ending inside a character.
std::string Cut(const std::string& text, size_t limit) {
    // Example with limit 2 and text "aé" (bytes 61 C3 A9): text[2] is A9, a continuation byte, so
    // end drops to 1 and the result is "a".
    if (text.size() <= limit) return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// The entry point's result; an exception out of the plug-in counts as 0. Its message goes to
// the error output as one line without controls (the file's name and the message may hold
// any byte), or to the caller that asks for it and reports it.
int32_t CallEntryPoint(TPluginMainFunc main, const TPluginCall& call, const std::string& path,
                       std::string* failure = nullptr) {
    std::string what;
    try {
        // The record is passed by value, so nothing the plug-in changes in its copy comes back.
        return main(call);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    // A failure always has a text: an empty one would pass for a call that went well.
    if (what.empty()) what = "unknown exception";
    // ProbePlugin passes failure so that it can write the message to the program's log. Event
    // calls pass nothing, so their failures go only to stderr.
    if (failure)
        *failure = what;
    else
        std::fprintf(stderr, "Stowlark: plug-in %s: %s\n", EscapeControls(path).c_str(),
                     EscapeControls(what).c_str());
    return 0;
}

// Releases a library: null when that worked, else the handle, which stays held.
SLW_HMODULE Release(SLW_HMODULE handle) {
    // When freeing fails, the handle is returned so that the caller's row still points at the
    // library that stays loaded.
    return FreeLibraryFile(handle) ? nullptr : handle;
}

}  // namespace

// Every row gets the exit event whatever it reported. Commands 0, 2 and 3 return false here
// because they reach plug-ins only through ProbePlugin or CallPlugin.
bool TPluginRow::Wants(uint8_t command) const {
    switch (command) {
    case cmdAppStart: return Autoexec;
    case cmdBeforeBackup: return BeforeBackup;
    case cmdBeforeCommand1: return BeforeCommand1;
    case cmdAfterCommand1: return AfterCommand1;
    case cmdBeforeFileAdd: return BeforeFileAdd;
    case cmdAfterFileAdd: return AfterFileAdd;
    case cmdBeforeCommand2: return BeforeCommand2;
    case cmdAfterCommand2: return AfterCommand2;
    case cmdBeforeCopy: return BeforeCopy;
    case cmdAfterBackup: return AfterBackup;
    case cmdAppExit: return true;
    default: return false;
    }
}

// Folders pass so that the walk can descend into them; among files only the ".so" extension
// passes, compared by SameText.
bool IsPluginFileEntry(const DirEntry& entry) {
    return entry.isDirectory || SameText(ExtractFileExt(entry.name), ".so");
}

void FindPluginFiles(const std::string& pluginsDir, StringList& files) {
    files.clear();
    // A missing folder leaves the list empty.
    if (!DirectoryExists(pluginsDir)) return;
    // Depth first: a folder's entries, then each of its subfolders in turn.
    const auto walk = [&](const auto& self, const std::string& folder) -> void {
        StringList subfolders;
        for (const DirEntry& entry : ListDirectory(folder)) {
            if (!IsPluginFileEntry(entry)) continue;
            const std::string path = folder + "/" + entry.name;
            if (entry.isRegular) files.push_back(path);
            // A link to a folder is not walked, so a link that points back up cannot make the walk
            // endless.
            if (entry.isDirectory && !entry.isSymlink) subfolders.push_back(path);
        }
        for (const std::string& sub : subfolders) self(self, sub);
    };
    walk(walk, ExcludeTrailingPathDelimiter(pluginsDir));
    // Drops any path that no longer exists as a file or that lacks the ".so" extension.
    std::erase_if(files, [](const std::string& path) {
        return !FileExists(path) || !SameText(ExtractFileExt(path), ".so");
    });
}

TPluginHost::TPluginHost(std::string pluginsDir, std::function<void(TPluginCall&)> fillHandles,
                         std::function<void(const std::string&)> log)
    : pluginsDir_(std::move(pluginsDir)),
      fillHandles_(std::move(fillHandles)),
      log_(std::move(log)) {}

// Builds the table anew. A library whose probe yields no texts gets no row, for example when it
// failed to load or did not report all three texts.
void TPluginHost::LoadPlugins() {
    rows_.clear();
    StringList files;
    FindPluginFiles(pluginsDir_, files);
    for (const std::string& path : files) {
        TPluginRow row;
        const TProbedPlugin probed = ProbePlugin(path, row.Exports);
        if (!probed.HasTexts) continue;
        const TPluginInfo& info = probed.Info;
        row.Hdl = probed.Handle;
        row.Path = Cut(path, PluginTextLimit);
        row.Descript = Cut(probed.Descript, PluginTextLimit);
        row.Autoexec = info.Autoexec != 0;
        row.BeforeBackup = info.BeforeBackup != 0;
        row.BeforeCommand1 = info.BeforeCommand1 != 0;
        row.AfterCommand1 = info.AfterCommand1 != 0;
        row.BeforeFileAdd = info.BeforeFileAdd != 0;
        row.AfterFileAdd = info.AfterFileAdd != 0;
        row.BeforeCommand2 = info.BeforeCommand2 != 0;
        row.AfterCommand2 = info.AfterCommand2 != 0;
        row.BeforeCopy = info.BeforeCopy != 0;
        row.AfterBackup = info.AfterBackup != 0;
        // The version uses its own limit, not the one for the other texts.
        row.Version = Cut(probed.Version, PluginVersionLimit);
        row.Copyright = Cut(probed.Copyright, PluginTextLimit);
        // Each row goes in front: the table lists the plug-ins last found first.
        rows_.insert(rows_.begin(), std::move(row));
    }
}

TProbedPlugin TPluginHost::ProbePlugin(const std::string& path, PluginExportFlags& exports) {
    // Clears the shared record and every export flag, so that nothing from the previous library
    // carries over.
    lastReported = ReportedInfo{};
    exports.fill(false);
    TProbedPlugin result;
    const std::string initText =
        PluginTextLine("PLG_NAME", path) + PluginTextLine("APP_NAME", ProgramFile());
    TPluginData init{};
    init.Text = initText.c_str();

    // An empty result means the path lies outside the plug-ins folder, so the file is never
    // opened.
    const std::string loadable = loadablePath(path);
    if (loadable.empty()) {
        log_("Plug-in \"" + path + "\" cannot be loaded: it is not in " + pluginsDir_);
        return result;
    }
    std::string error;
    SLW_HMODULE library = LoadLibraryFile(loadable, &error);
    if (!library) {
        log_("Plug-in \"" + path + "\" cannot be loaded: " + error);
        return result;
    }
    bool anyExport = false;
    for (size_t i = 0; i < PluginOptionalExports.size(); ++i) {
        exports[i] = FindEntryPoint(library, PluginOptionalExports[i]) != nullptr;
        anyExport = anyExport || exports[i];
    }
    // Without the main entry point, a library that has none of the optional exports either is
    // released and logged. One that has some is listed as "EXPORT ONLY", and its Handle is null if
    // the release worked.
    auto main = reinterpret_cast<TPluginMainFunc>(FindEntryPoint(library, SLW_PLUGIN_MAIN_NAME));
    if (!main) {
        if (!anyExport) {
            Release(library);
            log_("Plug-in \"" + path + "\" has no entry point " SLW_PLUGIN_MAIN_NAME);
            return result;
        }
        result.Handle = Release(library);
        result.HasTexts = true;
        result.Version = "*";
        result.Descript = "EXPORT ONLY";
        result.Copyright = "*";
        return result;
    }
    // At command 0, Value carries the library's own handle.
    init.Value = reinterpret_cast<intptr_t>(library);
    std::string failure;
    const int32_t kept = CallEntryPoint(main, BuildPluginCall(SLW_CMD_INIT, init), path, &failure);
    // failure holds a text only when the entry point threw. A result of 0 is not a failure; it
    // only means the library is released.
    if (!failure.empty()) {
        Release(library);
        log_("Plug-in \"" + path + "\" failed when it was started: " + failure);
        // Clears whatever the failing plug-in reported before it threw.
        lastReported = ReportedInfo{};
        return result;
    }
    // A non-zero result keeps the probe's reference in the row; otherwise the row holds the handle
    // only if releasing it failed.
    result.Handle = kept != 0 ? library : Release(library);
    result.Info = lastReported.info;
    result.Info.Handle = result.Handle;
    result.HasTexts = lastReported.version && lastReported.descript && lastReported.copyright;
    if (result.HasTexts) {
        result.Version = *lastReported.version;
        result.Descript = *lastReported.descript;
        result.Copyright = *lastReported.copyright;
    }
    return result;
}

TPluginCall TPluginHost::BuildPluginCall(uint8_t command, const TPluginData& data) const {
    TPluginCall call;
    // Zeroing the record leaves every reserved block and padding byte zero, along with CurData at
    // command 0, as the header promises.
    std::memset(&call, 0, sizeof call);
    call.Size = sizeof(TPluginCall);
    call.Command = command;
    call.InData = data;
    if (command != SLW_CMD_INIT) call.CurData = data;
    // Without a fillHandles_ callback, every window and menu handle stays 0.
    if (fillHandles_) fillHandles_(call);
    call.ReportPluginInfo = ReportPluginInfo;
    FillPluginApiSlots(call);
    // A run's events may not start runs or reload the lists under it.
    if (command >= cmdBeforeBackup && command <= cmdAfterBackup) {
        call.RunConfList = nullptr;
        call.UpdateGroups = nullptr;
        call.UpdateSelectConfigs = nullptr;
    }
    return call;
}

// Normalizes both paths lexically, so ".." parts cannot climb out of the folder. The trailing
// delimiter keeps a sibling such as "PluginsX/a.so" from matching "Plugins". Empty input gives "".
std::string TPluginHost::loadablePath(const std::string& path) const {
    namespace fs = std::filesystem;
    if (path.empty() || pluginsDir_.empty()) return "";
    const std::string folder =
        IncludeTrailingPathDelimiter(fs::path(pluginsDir_).lexically_normal().string());
    const std::string result = fs::path(LibraryPath(path)).lexically_normal().string();
    return result.starts_with(folder) ? result : "";
}

// Returns the handle this call still holds, or null when it holds none, including when loading
// failed or the entry point is missing.
SLW_HMODULE TPluginHost::CallPlugin(const std::string& path, uint8_t command,
                                    const TPluginData& data) {
    const std::string loadable = loadablePath(path);
    if (loadable.empty()) return nullptr;
    SLW_HMODULE library = LoadLibraryFile(loadable);
    if (!library) return nullptr;
    auto main = reinterpret_cast<TPluginMainFunc>(FindEntryPoint(library, SLW_PLUGIN_MAIN_NAME));
    if (!main) {
        Release(library);
        return nullptr;
    }
    SLW_HMODULE kept = library;
    // A non-zero result gives back the reference this call took; the exit event gives it
    // back in any case, and one more.
    if (CallEntryPoint(main, BuildPluginCall(command, data), path) != 0) kept = Release(library);
    if (kept && command == cmdAppExit) kept = Release(library);
    return kept;
}

void TPluginHost::DispatchPluginEvent(uint8_t command, const PluginEventData& data) {
    // Only code 1 and codes 5 to 14 are dispatched; clicks and the probe take other paths.
    if (command != cmdAppStart && (command < cmdBeforeBackup || command > cmdAppExit)) return;
    // A plug-in may start runs whose events come through here while this walk goes on: each
    // walk keeps its own copy of the data and its own place in the table.
    const PluginEventData event = data;
    TPluginData record{};
    record.Text = event.Text.c_str();
    record.Value = static_cast<intptr_t>(event.Value);
    record.Flag = event.Flag ? SLW_TRUE : SLW_FALSE;
    // Works by index and rechecks the size on every pass, because a plug-in may change the table
    // while it runs.
    for (size_t row = 0; row < rows_.size(); ++row) {
        if (!rows_[row].Wants(command)) continue;
        // The path is copied before the call so that it stays valid if the row goes away.
        const std::string path = rows_[row].Path;
        SLW_HMODULE kept = CallPlugin(path, command, record);
        // The row's Hdl is replaced by whatever this call still holds: null once the reference is
        // given back.
        if (row < rows_.size()) rows_[row].Hdl = kept;
    }
}

// Frees the handle each row holds and nulls it; the rows themselves stay.
void TPluginHost::UnloadPlugins() {
    for (TPluginRow& row : rows_) {
        FreeLibraryFile(row.Hdl);
        row.Hdl = nullptr;
    }
}

void SetPluginHint(QAction* item, const std::string& hint) {
    item->setProperty(HintProperty, QString::fromStdString(hint));
}

std::string PluginHint(const QAction* item) {
    return item->property(HintProperty).toString().toStdString();
}

// Returns everything after the first '=' of the first line whose name matches key by SameText;
// "A=b=c" with key "A" gives "b=c". With no match, the result is empty.
std::string PluginTextValue(std::string_view text, std::string_view key) {
    for (const std::string& line : SplitLines(text)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos && SameText(std::string_view(line).substr(0, equals), key))
            return line.substr(equals + 1);
    }
    return "";
}

// The main window's side: its handles, its events and the clicks of plug-in items.

void TMainForm::FillPluginHandles(TPluginCall& call) {
    // Submenus are handed out as the handle of their menuAction, so a plug-in names a submenu by
    // its item.
    const auto item = [](QMenu* menu) { return PluginHandleOf(menu->menuAction()); };
    call.Application = PluginHandleOf(QCoreApplication::instance());
    call.MainForm = PluginHandleOf(this);
    call.GrpList = PluginHandleOf(GrpList);
    call.CfgList = PluginHandleOf(CfgList);
    call.LogList = PluginHandleOf(LogList);
    call.Toolbar1 = PluginHandleOf(Toolbar1);
    call.Toolbar4 = PluginHandleOf(Toolbar4);
    call.Toolbar3 = PluginHandleOf(Toolbar3);
    call.StatusBar = PluginHandleOf(statusBar());
    call.MainMenu = PluginHandleOf(menuBar());
    call.OperationsMenu1 = item(OperationsMenu1);
    call.MainMenuStart = PluginHandleOf(MainMenuStart);
    call.MenuShowLog = PluginHandleOf(MenuShowLog);
    call.MainMenuConfigProp = PluginHandleOf(MainMenuConfigProp);
    call.MainMenuProgramProp = PluginHandleOf(MainMenuProgramProp);
    call.ViewMenu = item(ViewMenu);
    call.MainMenuButtons = item(MainMenuButtons);
    call.MainMenuFont = PluginHandleOf(MainMenuFont);
    call.MainMenuShowDescriptions = PluginHandleOf(MainMenuShowDescriptions);
    call.MainMenuShowPanels = PluginHandleOf(MainMenuShowPanels);
    call.MainMenuHideProgram = PluginHandleOf(MainMenuHideProgram);
    call.MenuExit1 = PluginHandleOf(MenuExit1);
    call.AuxMenu = item(AuxMenu);
    call.HelpMenu1 = item(HelpMenu1);
    call.MenuHelp1 = PluginHandleOf(MenuHelp1);
    call.MenuAbout1 = PluginHandleOf(MenuAbout1);
    call.PlugMenu = PluginHandleOf(PlugMenu);
    call.TrayIcon = PluginHandleOf(TrayIcon);
    call.TrayHideItem = PluginHandleOf(TrayHideItem);
    call.TrayMinItem = PluginHandleOf(TrayMinItem);
    call.TrayShowItem = PluginHandleOf(TrayShowItem);
    call.ConfMenu = PluginHandleOf(ConfMenu);
    call.ConfMenuStart = PluginHandleOf(ConfMenuStart);
    call.ConfMenuOpt = PluginHandleOf(ConfMenuOpt);
    call.ConfMenuUpdate = PluginHandleOf(ConfMenuUpdate);
    call.ConfMenuRunRes = PluginHandleOf(ConfMenuRunRes);
    call.ConfMenuDate = PluginHandleOf(ConfMenuDate);
    call.GroupMenu = PluginHandleOf(GroupMenu);
    call.GroupMenuStart = PluginHandleOf(GroupMenuStart);
    call.GroupMenuOpt = PluginHandleOf(GroupMenuOpt);
    call.GroupMenuRunRes = PluginHandleOf(GroupMenuRunRes);
}

void TMainForm::DispatchPluginEvent(TPluginCommand code, const PluginEventData& event) {
    if (plg) plg->DispatchPluginEvent(code, event);
}

void TMainForm::ShutDown() {
    // The flag makes the exit event go out only once, however often ShutDown is called.
    if (shutDown_) return;
    shutDown_ = true;
    PluginEventData exitData;
    exitData.Text = PluginTextLine("APP_NAME", ProgramFile());
    DispatchPluginEvent(cmdAppExit, exitData);
}

void TMainForm::plugItemClick(QAction* item, uint8_t command, const char* captionKey,
                              uintptr_t value) {
    const std::string library = PluginTextValue(PluginHint(item), "DLL_NAME");
    // An item without DLL_NAME in its hint, or a window without a plug-in host, ignores the click.
    if (library.empty() || !plg) return;
    std::string text;
    // SEL_GRP and SEL_CFG lines are added only when their list has a selected row; the caption
    // line always follows them.
    if (const int row = GrpList->selectedRow(); row >= 0)
        text += PluginTextLine("SEL_GRP", GrpList->path(row));
    if (const int row = CfgList->selectedRow(); row >= 0)
        text += PluginTextLine("SEL_CFG", CfgList->path(row));
    text += PluginTextLine(captionKey, item->text().toStdString());
    TPluginData click{};
    click.Text = text.c_str();
    click.Value = static_cast<intptr_t>(value);
    click.Flag = SLW_TRUE;
    // The DLL_NAME value goes through the same plug-ins-folder check as any other call. The handle
    // returned is discarded, so no table row changes.
    plg->CallPlugin(library, command, click);
}

void TMainForm::PlugBtnClick(QAction* button) {
    // For a button, Value is the handle of the toolbar that holds it.
    plugItemClick(button, SLW_CMD_BUTTON_CLICK, "BUTTON_CAPTION", PluginHandleOf(HolderOf(button)));
}

void TMainForm::PlugMenuClick(QAction* item) {
    // For a menu item, Value is the clicked item's own handle.
    plugItemClick(item, SLW_CMD_MENU_CLICK, "MENU_CAPTION", PluginHandleOf(item));
}

}  // namespace stowlark
