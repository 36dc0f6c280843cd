// What a run asks of the main window. The engine has no window of its own: the program
// installs its main window here when it starts, tests install a fake that records every
// call and advances a fake clock instead of waiting. Without one installed every service
// does nothing, the names are the system's and a wait returns at once.
#pragma once

#include <cstdint>
#include <string>

#include "platform/StringList.h"

namespace stowlark {

// The data of one plug-in event as the engine raises it; the window turns it into the
// record plug-ins receive. Text holds NAME=value lines, each ended by CR LF.
struct PluginEventData {
    std::string Text;
    int64_t Value = 0;
    bool Flag = false;
};

// The plug-in event codes the engine and the window raise.
enum TPluginCommand : uint8_t {
    cmdAppStart = 1,
    cmdBeforeBackup = 5,
    cmdBeforeCommand1 = 6,
    cmdAfterCommand1 = 7,
    cmdBeforeFileAdd = 8,
    cmdAfterFileAdd = 9,
    cmdBeforeCommand2 = 10,
    cmdAfterCommand2 = 11,
    cmdBeforeCopy = 12,
    cmdAfterBackup = 13,
    cmdAppExit = 14,
};

// The run-result images: the level of a run as the window shows it.
constexpr int RunImageOk = 0;
constexpr int RunImageError = 2;
constexpr int RunImageWarning = 20;

class MainWindowServices {
public:
    virtual ~MainWindowServices() = default;

    // Busy and idle state; the run results take the place of the selection lists.
    virtual void SetBusyState() {}
    virtual void SetIdleState() {}
    virtual void ShowRunResults() {}
    virtual void ClearRunResults() {}
    // One run's item in the run results: caption, image (RunImage*) and the block's lines.
    virtual void AddRunResult(const std::string& caption, int image, const StringList& lines) {}
    // Removes the selection from the group and configuration lists.
    virtual void ClearListSelection() {}

    // The log window.
    virtual void AddLogLine(const std::string& line) {}
    virtual void ClearLog() {}
    virtual int LogLineCount() const { return 0; }
    // Scrolls so that the last line is the top visible one; selects it when asked.
    virtual void ScrollLogToEnd(bool select) {}

    // The status line (repainted at once), the status bar's panels and the progress bars.
    virtual void SetStatus(const std::string& text) {}
    virtual void SetStatusPanel(int panel, const std::string& text) {}
    virtual void SetFileProgress(int percent) {}
    virtual void SetTotalProgress(int percent) {}
    // The Start button and its menu item.
    virtual void SetStartEnabled(bool enabled) {}
    // The main window's caption and the application's title.
    virtual void SetCaption(const std::string& text) {}
    virtual void SetApplicationTitle(const std::string& text) {}
    virtual void SetBusyCursor(bool busy) {}

    // The system information the logs show.
    virtual std::string ComputerName() const;
    virtual std::string UserName() const;

    // Raises a plug-in event for every plug-in that takes it.
    virtual void DispatchPluginEvent(TPluginCommand code, const PluginEventData& data) {}

    // Lets the window handle what is pending, so that it stays alive during a run.
    virtual void ProcessMessages() {}
    // Waits while the window keeps handling its messages.
    virtual void Wait(int milliseconds) {}
    // True once the program is closing down: long waits end early.
    virtual bool Terminating() const { return false; }
};

// nullptr installs the silent default again.
void SetMainWindowServices(MainWindowServices* services);
MainWindowServices& MainWindow();

// Program-wide values of a run: true while a run or its archive copy is in progress (the
// session end is refused then); the number of files the packing reported so far.
extern bool Working;
extern int32_t ProcessedFileCount;

}  // namespace stowlark
