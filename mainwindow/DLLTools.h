// The plug-in host: finds the plug-in libraries under the Plugins folder, asks each for its
// description and the events it wants, keeps one row per plug-in, and calls the plug-ins on
// the program's events and on clicks of the buttons and menu items they made.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/MainWindowServices.h"
#include "platform/Files.h"
#include "platform/StringList.h"
#include "stowlark/stowlark_plugin.h"

class QAction;

namespace stowlark {

// The further exports a plug-in library may have, in the order of the table's fields.
inline constexpr std::array<const char*, SLW_PLUGIN_OPTIONAL_EXPORT_COUNT> PluginOptionalExports = {
    SLW_PLUGIN_OPTIONAL_EXPORTS};
using PluginExportFlags = std::array<bool, SLW_PLUGIN_OPTIONAL_EXPORT_COUNT>;

// The longest texts a row keeps.
constexpr size_t PluginTextLimit = 255;
constexpr size_t PluginVersionLimit = 20;

// One row of the plug-in table.
struct TPluginRow {
    SLW_HMODULE Hdl = nullptr;  // the library held for the plug-in, null when none
    std::string Path;
    std::string Descript;
    int Type = 1;
    bool Autoexec = false;
    bool BeforeBackup = false;
    bool BeforeCommand1 = false;
    bool AfterCommand1 = false;
    bool BeforeFileAdd = false;
    bool AfterFileAdd = false;
    bool BeforeCommand2 = false;
    bool AfterCommand2 = false;
    bool BeforeCopy = false;
    bool AfterBackup = false;
    std::string Version;
    std::string Copyright;
    PluginExportFlags Exports{};  // OnStartClick ... OnInsertToRunResList

    // The row receives this event: 1 and 5 to 13 by its flags, 14 always.
    bool Wants(uint8_t command) const;
};

// What probing one library gave: the reported record, with the texts copied (absent ones
// empty and not present).
struct TProbedPlugin {
    SLW_HMODULE Handle = nullptr;
    TPluginInfo Info{};  // the reported flags; its text pointers are not kept
    bool HasTexts = false;
    std::string Version, Descript, Copyright;
};

// The filter of the search: folders, and files whose extension is ".so" in any case.
bool IsPluginFileEntry(const DirEntry& entry);
// The full paths of the plug-in libraries below the folder: each folder's entries in sorted
// order, then its subfolders one by one (links to folders are not entered).
void FindPluginFiles(const std::string& pluginsDir, StringList& files);

class TPluginHost {
public:
    // fillHandles puts the main window's window and menu handles into a call record; log adds
    // a line to the log window.
    TPluginHost(std::string pluginsDir, std::function<void(TPluginCall&)> fillHandles,
                std::function<void(const std::string&)> log);
    TPluginHost(const TPluginHost&) = delete;
    TPluginHost& operator=(const TPluginHost&) = delete;

    // Builds the table from the libraries found under the plug-ins folder.
    void LoadPlugins();
    // Loads the library, notes its exports and lets it report itself (command 0).
    TProbedPlugin ProbePlugin(const std::string& path, PluginExportFlags& exports);
    TPluginCall BuildPluginCall(uint8_t command, const TPluginData& data) const;
    // Calls the library's entry point; the library handle that stays held for the call, or
    // null. Only libraries under the plug-ins folder are loaded.
    SLW_HMODULE CallPlugin(const std::string& path, uint8_t command, const TPluginData& data);
    // Events 1 and 5 to 14 to the rows that take them, in table order.
    void DispatchPluginEvent(uint8_t command, const PluginEventData& data);
    // Releases the library each row holds.
    void UnloadPlugins();
    void Clear() { rows_.clear(); }

    const std::vector<TPluginRow>& Rows() const { return rows_; }
    const std::string& PluginsDir() const { return pluginsDir_; }

private:
    // The path as the host loads it: absolute, below the plug-ins folder; empty otherwise.
    std::string loadablePath(const std::string& path) const;

    std::string pluginsDir_;
    std::function<void(TPluginCall&)> fillHandles_;
    std::function<void(const std::string&)> log_;
    std::vector<TPluginRow> rows_;
};

// The hint a plug-in gave a button or menu item: its NAME=value lines.
void SetPluginHint(QAction* item, const std::string& hint);
std::string PluginHint(const QAction* item);

// The value of a key in NAME=value lines (ended by CR LF, CR or LF): behind the first "=" of
// the first line whose name equals the key without regard to case; empty when missing.
std::string PluginTextValue(std::string_view text, std::string_view key);

// The plug-in API functions of a call record besides ReportPluginInfo (PluginApi.cpp).
void FillPluginApiSlots(TPluginCall& call);

}  // namespace stowlark
