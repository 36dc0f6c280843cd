// What a run asks of the main window. The engine has no window of its own: the program
// installs its main window here when it starts, tests install a fake that records every
// call and advances a fake clock instead of waiting. Without one installed every service
// does nothing, the names are the system's and a wait returns at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/StringList.h"

namespace stowlark {

class TZipWriter;
class TFileCopier;

// The data of one plug-in event as the engine raises it; the window turns it into the
// record plug-ins receive. Text holds NAME=value lines, each ended by CR LF.
struct PluginEventData {
    std::string Text;
    int64_t Value = 0;
    bool Flag = false;
};

// One NAME=value line of an event's text, ended by CR LF.
std::string PluginTextLine(std::string_view name, std::string_view value);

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
    MainWindowServices();
    virtual ~MainWindowServices();
    MainWindowServices(const MainWindowServices&) = delete;
    MainWindowServices& operator=(const MainWindowServices&) = delete;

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

    // The main window as the handle that compression modules are given; 0 without one.
    virtual intptr_t WindowHandle() const { return 0; }

    // The system information the logs show.
    virtual std::string ComputerName() const;
    virtual std::string UserName() const;

    // Raises a plug-in event for every plug-in that takes it.
    virtual void DispatchPluginEvent(TPluginCommand code, const PluginEventData& data) {}

    // A question with OK and Cancel (the next disk of a set); true for OK.
    virtual bool AskOkCancel(const std::string& text) { return false; }

    // The ZIP engine's writer and the file-copy component, which the window owns and a run
    // drives. Without a window of its own the default keeps one of each, the writer set as
    // the window keeps its own (SetStoredZipperSettings).
    virtual TZipWriter& Zipper();
    virtual TFileCopier& FileOp();

    // Lets the window handle what is pending, so that it stays alive during a run.
    virtual void ProcessMessages() {}
    // Waits while the window keeps handling its messages.
    virtual void Wait(int milliseconds) {}
    // Handles at once what the user did that still waits in the window's queue (clicks and
    // keys the desktop has not delivered yet included). A run calls it as it ends, while it
    // still counts as active: a click made during the run meets the run, never what follows.
    virtual void HandlePendingInput() {}
    // True once the program is closing down: long waits end early.
    virtual bool Terminating() const { return false; }

private:
    std::unique_ptr<TZipWriter> zipper_;
    std::unique_ptr<TFileCopier> fileOp_;
};

// The settings the window's writer carries before a run sets the rest: folders recreated,
// files overwritten, a damaged directory rebuilt, the archive kept open, recursion and paths
// on, volumes of 1457000 bytes.
void SetStoredZipperSettings(TZipWriter& zipper);

// nullptr installs the silent default again.
void SetMainWindowServices(MainWindowServices* services);
MainWindowServices& MainWindow();
// Whether a main window has installed its services: false before it is made and after it
// is gone, also while the program's own objects are being destroyed at its end.
bool MainWindowInstalled();

// Program-wide values of a run: true while a run or its archive copy is in progress (the
// session end is refused then); the number of files the packing reported so far.
extern bool Working;
extern int32_t ProcessedFileCount;
// The result block of the last configuration run (the block that also goes to the global
// log); plug-ins read it.
extern StringList RunResults;

}  // namespace stowlark
