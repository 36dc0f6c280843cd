// The plug-in API: the functions plug-ins call, by name or through the call record, to read
// the program's state and change its main window. Each converts its plain arguments and
// records into calls on the window and the engine; none throws back into the plug-in.
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/AppOptions.h"
#include "engine/EngineState.h"
#include "engine/MainWindowServices.h"
#include "engine/NetSendUnit.h"
#include "mainwindow/DLLTools.h"
#include "mainwindow/ExportBoundary.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/PluginApi.h"
#include "mainwindow/TrayIcon.h"
#include "stowlark/stowlark_plugin.h"

using stowlark::OnWindow;
using stowlark::TMainForm;

namespace {

// Turns a null argument into an empty string, so the std::string constructor never receives a null
// pointer and callers need no null checks of their own.
std::string Text(const char* text) {
    return text ? text : "";
}

}  // namespace

// Hands each loaded plug-in's row to the callback in list order. A null callback returns before
// the window is touched.
extern "C" SLW_API void EnumPlugins(TEnumPluginsProc proc) SLW_NOEXCEPT {
    if (!proc) return;
    OnWindow("EnumPlugins", [proc](TMainForm& form) {
        // Copies: the texts stay valid while the callback runs, whatever it calls.
        const std::vector<stowlark::TPluginRow> rows = form.Plugins().Rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            const stowlark::TPluginRow& row = rows[i];
            TPluginEntry entry{};
            entry.Hdl = row.Hdl;
            // RecNo counts from 1, so the third row reports 3.
            entry.RecNo = static_cast<int32_t>(i + 1);
            entry.Path = row.Path.c_str();
            entry.Descript = row.Descript.c_str();
            entry.Type = static_cast<uint8_t>(row.Type);
            entry.Version = row.Version.c_str();
            entry.Copyright = row.Copyright.c_str();
            // A non-zero answer from the callback ends the enumeration early; the rows after it
            // are not offered.
            if (proc(entry) != 0) break;
        }
    });
}

// Reports 0 when neither flag is set, and 2 only when the error flag is set without the warning
// flag.
extern "C" SLW_API int32_t GetConfRunErrorsState(void) SLW_NOEXCEPT {
    // A warning is reported before an error: with both the level reads 1.
    if (stowlark::WarningFlag) return 1;
    return stowlark::ErrorFlag ? 2 : 0;
}

extern "C" SLW_API void EnumButtons(TEnumButtonsProc proc) SLW_NOEXCEPT {
    if (!proc) return;
    OnWindow("EnumButtons", [proc](TMainForm& form) { stowlark::EnumToolbarButtons(form, proc); });
}

// The returned pointer stays valid only until the next call. If joining the lines throws, the
// caller gets an empty text rather than an exception.
extern "C" SLW_API const char* GetConfRunResults(void) SLW_NOEXCEPT {
    // Each call replaces the text the call before handed out.
    static std::string text;
    try {
        text = stowlark::JoinLines(stowlark::RunResults);
    } catch (...) {
        text.clear();
    }
    return text.c_str();
}

// Null texts are sent as empty strings. Any exception from sending is reported as SLW_FALSE, so
// nothing propagates into the plug-in.
extern "C" SLW_API SLW_BOOL SendMessageToParlox(const char* server, const char* auxText,
                                                const char* mainText) SLW_NOEXCEPT {
    try {
        return stowlark::SendNotice(Text(server), Text(auxText), Text(mainText)) ? SLW_TRUE
                                                                                 : SLW_FALSE;
    } catch (...) {
        return SLW_FALSE;
    }
}

extern "C" SLW_API void UpdateSelectConfigs(SLW_BOOL fullPaths, const char* group,
                                            const char* config) SLW_NOEXCEPT {
    OnWindow("UpdateSelectConfigs", [&](TMainForm& form) {
        // Both names may be null; they reach RefreshListsSelect as empty strings.
        form.RefreshListsSelect(fullPaths != 0, Text(group), Text(config));
    });
}

extern "C" SLW_API void ApplyAppOptions(void) SLW_NOEXCEPT {
    OnWindow("ApplyAppOptions", [](TMainForm&) { stowlark::LoadAppOptions(); });
}

extern "C" SLW_API void UpdateGroups(void) SLW_NOEXCEPT {
    OnWindow("UpdateGroups", [](TMainForm& form) { form.RefreshLists(); });
}

extern "C" SLW_API void SetBtnState(TButtonState state) SLW_NOEXCEPT {
    OnWindow("SetBtnState", [&](TMainForm& form) { stowlark::SetButtonState(form, state); });
}

// Returns 0 unless the window callback runs and stores the new item's handle.
extern "C" SLW_API SLW_HMENU InsertMenuItem(TMenuItemData data) SLW_NOEXCEPT {
    SLW_HMENU item = 0;
    OnWindow("InsertMenuItem",
             [&](TMainForm& form) { item = stowlark::InsertPluginMenuItem(form, data); });
    return item;
}

// Stays false, and is reported as SLW_FALSE, unless the window callback runs and the item is
// found.
extern "C" SLW_API SLW_BOOL ChangeMenuItem(TMenuItemData data) SLW_NOEXCEPT {
    bool changed = false;
    OnWindow("ChangeMenuItem",
             [&](TMainForm& form) { changed = stowlark::ChangePluginMenuItem(form, data); });
    return changed ? SLW_TRUE : SLW_FALSE;
}

extern "C" SLW_API void AddStringToLogWin(const char* text) SLW_NOEXCEPT {
    // A null text is dropped before the window is reached.
    if (!text) return;
    OnWindow("AddStringToLogWin", [text](TMainForm& form) {
        // The log's limit is applied before the new line is added.
        form.ApplyLogLimit();
        form.AddLogLine(text);
    });
}

extern "C" SLW_API void SetProgressState(TProgressState state) SLW_NOEXCEPT {
    OnWindow("SetProgressState", [&](TMainForm& form) {
        // Percentages are capped at 100 but not raised. For example, 150 shows as 100 and a
        // negative value passes through unchanged.
        const int total = std::min<int>(state.TotalPercent, 100);
        // The bars' setters also size the status bar's panels to what they show.
        form.SetFileProgress(std::min<int>(state.FilePercent, 100));
        form.SetTotalProgress(total);
        form.SetStatusPanel(2, std::to_string(total) + " %");
        // Division rounds toward zero, also for a negative size.
        form.SetStatusPanel(3, std::to_string(state.Bytes / 1024) + " KB");
        form.SetStatusPanel(4, "PROCESSED: " + std::to_string(state.Files) + " FILES");
        // A null status text clears the status line to an empty string.
        form.SetStatus(Text(state.StatusText));
    });
}

extern "C" SLW_API void SetTrayState(TTrayState state) SLW_NOEXCEPT {
    OnWindow("SetTrayState", [&](TMainForm& form) {
        auto* tray = form.findChild<stowlark::TTrayIcon*>("TrayIcon");
        // Without a tray icon named TrayIcon, the whole state is ignored.
        if (!tray) return;
        tray->setEnabled(state.Enabled != 0);
        // A null hint keeps the hint the icon already has.
        if (state.Hint) tray->setHint(QString::fromUtf8(state.Hint));
        tray->setActive(state.Show != 0);
    });
}

namespace stowlark {

// Fills the call record with the same functions that are exported by name. A plug-in therefore
// reaches identical code whether it looks the functions up or uses the record.
void FillPluginApiSlots(TPluginCall& call) {
    call.SetTrayState = ::SetTrayState;
    call.SetProgressState = ::SetProgressState;
    call.AddStringToLogWin = ::AddStringToLogWin;
    call.InsertMenuItem = ::InsertMenuItem;
    call.ChangeMenuItem = ::ChangeMenuItem;
    call.SetBtnState = ::SetBtnState;
    call.RunConfList = ::RunConfList;
    call.ApplyAppOptions = ::ApplyAppOptions;
    call.UpdateGroups = ::UpdateGroups;
    call.UpdateSelectConfigs = ::UpdateSelectConfigs;
    call.SendMessageToParlox = ::SendMessageToParlox;
    call.GetConfRunResults = ::GetConfRunResults;
    call.EnumButtons = ::EnumButtons;
    call.GetConfRunErrorsState = ::GetConfRunErrorsState;
}

}  // namespace stowlark
