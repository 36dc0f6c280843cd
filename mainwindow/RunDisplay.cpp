// Start, cancel and the run display: the Start command, and what the window shows while a run
// packs and copies its archive (the ZIP engine's and the copy's events): the log lines, the
// status line, the status bar's panels and bars, the title, and the run's warnings and errors.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <functional>

#include "engine/AppOptions.h"
#include "engine/ArcNames.h"
#include "engine/CmdLineUnit.h"
#include "engine/ConfigRecords.h"
#include "engine/ConfigRun.h"
#include "engine/EngineState.h"
#include "engine/ExBackupUnit.h"
#include "engine/FileCopier.h"
#include "engine/LogsUnit.h"
#include "engine/MsgBoxes.h"
#include "engine/RunLevels.h"
#include "mainwindow/ListViews.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/RunEntry.h"
#include "platform/Files.h"
#include "zip/ZipWriter.h"

namespace stowlark {

namespace {

constexpr size_t StatusPathLength = 60;
// How often, once the program is stopped, it looks for a window that waits for an answer.
constexpr int WaitingWindowCheck = 50;

std::string PercentText(int percent) {
    return std::to_string(percent) + " %";
}

std::string Kilobytes(int64_t bytes) {
    return std::to_string(bytes / 1024) + " KB";
}

std::string ProcessedFiles(int64_t count) {
    return "PROCESSED: " + std::to_string(count) + " FILES";
}

// Characters, not bytes, of a UTF-8 text.
size_t CharacterCount(std::string_view text) {
    size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// A line of the run that lowers its level to a warning.
void LogWarning(const std::string& line) {
    LogRunLine(line);
    WarningFlag = true;
    ProblemsList.push_back(line);
}

// A line of the run that raises its level to an error.
void LogError(const std::string& line) {
    LogRunLine(line);
    AddProblem(line);
}

}  // namespace

std::string ShortenPath(std::string_view path, size_t maxLength) {
    const size_t slash = path.rfind('/');
    std::string folder(path.substr(0, slash == std::string_view::npos ? 0 : slash + 1));
    const std::string name(path.substr(folder.size()));
    // A folder part of just ".../" has nothing left to cut: it stays, showing that the path
    // was shortened.
    while (!folder.empty() && folder != ".../" &&
           CharacterCount(folder) + CharacterCount(name) > maxLength) {
        if (folder == "/.../") {
            // Only the root is left in front of the name: it goes too.
            folder = ".../";
            continue;
        }
        // The first folder gives way to ".../"; the root stays in front.
        const bool root = folder.front() == '/';
        std::string rest = root ? folder.substr(1) : folder;
        if (rest.starts_with(".../")) rest.erase(0, 4);
        const size_t end = rest.find('/');
        rest = end == std::string::npos ? std::string() : ".../" + rest.substr(end + 1);
        folder = root && folder != "/" ? "/" + rest : rest;
    }
    return folder + name;
}

void TMainForm::connectRunDisplay() {
    TZipWriter& zipper = Zipper();
    zipper.OnStartZip = std::bind_front(&TMainForm::ZipperStartZip, this);
    zipper.OnEndZip = std::bind_front(&TMainForm::ZipperEndZip, this);
    zipper.OnZipComplete = std::bind_front(&TMainForm::ZipperZipComplete, this);
    zipper.OnFilePercentDone = std::bind_front(&TMainForm::ZipperFilePercentDone, this);
    zipper.OnTotalPercentDone = std::bind_front(&TMainForm::ZipperTotalPercentDone, this);
    zipper.OnNoSuchFile = std::bind_front(&TMainForm::ZipperNoSuchFile, this);
    zipper.OnSkippingFile = std::bind_front(&TMainForm::ZipperSkippingFile, this);
    zipper.OnInCompleteZip = std::bind_front(&TMainForm::ZipperInCompleteZip, this);
    zipper.OnGetNextDisk = std::bind_front(&TMainForm::ZipperGetNextDisk, this);
    zipper.OnBadPassword = std::bind_front(&TMainForm::ZipperBadPassword, this);
    zipper.OnDisposeFile = std::bind_front(&TMainForm::ZipperDisposeFile, this);
    TFileCopier& copier = FileOp();
    copier.OnStart = std::bind_front(&TMainForm::FileOpStart, this);
    copier.OnProgress = std::bind_front(&TMainForm::FileOpProgress, this);
    copier.OnEnd = std::bind_front(&TMainForm::FileOpEnd, this);
    copier.OnError = std::bind_front(&TMainForm::FileOpError, this);
}

// ---- The Start command ---------------------------------------------------------------------

void TMainForm::MainMenuStartClick() {
    // During a run Start only cancels, and only while the writer packs: before and after
    // packing (the command after, the copy, a group's countdown) a second run would start
    // inside the first.
    if (RunActive()) {
        if (packing()) StartStopZip();
        return;
    }
    LoadAppOptions();
    if (!CmdLine.Param.SwitchS) {
        if (GrpList->selectedRow() < 0) {
            ShowInfo("Select group and/or configuration to execute.");
            return;
        }
        if (CfgList->rowCount() == 0) {
            ShowInfo(
                "No executable configurations in this group.\r\nCreate at least one "
                "configuration!");
            return;
        }
    }
    ShowRunResults();
    if (AppOpt.CompressDLL.empty())
        StartStopZip();
    else
        StartModuleRun();
}

bool TMainForm::packing() {
    return packing_ && Zipper().Tag == 1;
}

void TMainForm::StartStopZip() {
    if (packing())
        cancelRun();
    else
        startRun();
}

void TMainForm::cancelRun() {
    // The cancel only asks: the writer stops at its next write, and the run, once it has
    // unwound, makes the window idle. Until then the window stays busy and Start does nothing.
    packing_ = false;
    SetStartEnabled(false);
    GroupConfList.clear();
    Zipper().RequestCancel();
    Zipper().Tag = 0;
    AddLogLine(CancelLine);
    WarningFlag = true;
    AddLogLine("ARCHIVE DELETED!");
    AppendLogLine(CancelLine, TempLogName);
    AppendLogLine("ARCHIVE DELETED!", TempLogName);
    ProblemsList.push_back(CancelLine);
    SetStatus(CancelLine);
    SetStatusPanel(3, "");
    SetFileProgress(0);
    SetTotalProgress(0);
    SetStatusPanel(2, "0 %");
    SetStatusPanel(4, "");
    if (AppOpt.ShowTrayIcon) SetTrayIconActive(true);
    ShowTrayControls(AppOpt.ShowTrayIcon);
}

void TMainForm::startRun() {
    try {
        Working = true;
        entryUserLine_.clear();
        ClearRunResults();
        SetBusyState();
        SetStatusPanel(3, "");
        SetStatusPanel(4, "");
        if (!CurrentConf.CfgFileName.empty()) {
            ClearLog();
            RunEngineTarget({RunTarget::Configuration, CurrentConf.CfgFullPath});
        }
        if (!CurrentGroup.FolderPath.empty()) {
            SetBusyState();
            RunEngineTarget({RunTarget::Group, CurrentGroup.FolderPath});
            CurrentConf.CfgFileName.clear();
            CurrentConf.CfgFullPath.clear();
            if (CurrentGroup.ExitOnFinish) close();
        }
    } catch (...) {
        // A run that fails on its way out only returns the window to idle.
    }
    SetIdleState();
    Working = false;
    holdStartAfterRun();
    if (terminationRequested_) closeAfterRun();
}

void TMainForm::holdStartAfterRun() {
    // A press meant to stop the run may come just after it has ended: a stopped run ends
    // within moments of the Stop (the second press of a double click, a key pressed twice),
    // and a press made as the run finishes arrives when it is over. Either would start the
    // next run, which rotates the archives once more.
    for (QAction* start : {StartBtn, MainMenuStart}) start->setEnabled(false);
    QTimer::singleShot(QApplication::doubleClickInterval(), this, [this] {
        if (RunActive() || closeRefused_) return;
        for (QAction* start : {StartBtn, MainMenuStart}) start->setEnabled(true);
    });
}

void TMainForm::StartModuleRun() {
    ProblemsList.clear();
    ClearLog();
    if (!QueryModuleInfo()) {
        // Said in the log and among the problems, never passed over: the window stays idle.
        const std::string line = "ERROR: " + ExBackupInfo.Info2;
        AddLogLine(line);
        AddProblem(line);
        SetStatus(line);
        // An unattended run's caller learns why nothing ran.
        NoteFailedRun(
            CurrentConf.CfgFullPath.empty() ? CurrentGroup.FolderPath : CurrentConf.CfgFullPath,
            ExBackupInfo.Info2);
        return;
    }
    startRun();
}

void TMainForm::TerminationRequested() {
    // Nobody is there to answer a window (the program is being stopped): a library's window
    // that a plug-in opened, or a question of the run, would keep it from ending.
    closeWaitingWindows();
    // An unattended run that never began ends as a cancelled one.
    if (CmdLine.Param.SwitchS && CmdLine.RunRequested && !namedRunSettled_) {
        namedRunSettled_ = true;
        NoteCancelledRun(CmdLine.Param.Target);
    }
    if (!RunActive() && !CloseRefused()) {
        close();
        return;
    }
    terminationRequested_ = true;
    // No further configuration of a group starts.
    GroupConfList.clear();
    // Before packing the cancel waits for packing to begin (SetStartEnabled), since the
    // writer forgets a request made before its run.
    if (packing()) cancelRun();
    closeAfterRun();
}

void TMainForm::closeWaitingWindows() {
    const auto closeTop = [] {
        if (QWidget* waiting = QApplication::activeModalWidget()) waiting->close();
    };
    // A window may open later (a question as a library's window closes, a plug-in's at the
    // exit event): each is closed as soon as an event loop runs it.
    if (!windowCloser_) {
        windowCloser_ = new QTimer(this);
        windowCloser_->setInterval(WaitingWindowCheck);
        connect(windowCloser_, &QTimer::timeout, this, closeTop);
        windowCloser_->start();
    }
    closeTop();
}

void TMainForm::closeAfterRun() {
    if (closing_) return;
    // A run that Start did not begin (a plug-in's list of configurations) does not tell the
    // window when it ends: it looks again.
    if (RunActive() || CloseRefused()) {
        QTimer::singleShot(100, this, &TMainForm::closeAfterRun);
        return;
    }
    close();
}

// ---- The ZIP engine's events ---------------------------------------------------------------

std::string TMainForm::fileEventText(const char* fileKey, const std::string& file) {
    return PluginTextLine("CFG_NAME", CurrentConf.CfgFullPath) +
           PluginTextLine("TMP_LOG", TempLogName) +
           PluginTextLine("TMP_ARC", Zipper().GetZipName()) + PluginTextLine(fileKey, file);
}

void TMainForm::ZipperStartZip(TObject*, const std::string& FName, TZipHeaderInfo& ZipHeader,
                               bool&) {
    PluginEventData added;
    added.Text = fileEventText("ADD_FILE", FName);
    DispatchPluginEvent(cmdBeforeFileAdd, added);
    ZipHeader.SetEntryDirectory(MakeStorablePath(ZipHeader.EntryDirectory()));
    if (entryUserLine_.empty()) {
        entryUserLine_ = "USR=" + UserName();
        entryComputerLine_ = "CMP=" + ComputerName();
    }
    EntryCommentLines = {"SRC=" + FName, entryUserLine_, entryComputerLine_};
    ZipHeader.SetEntryComment(JoinLines(EntryCommentLines, "\r\n"));
    LogRunLine("PROCESSING: <" + FName + ">");
    // Painted with the next pump, as the log is: painting the window for every file would
    // cost more than packing small files does.
    Status->setText(
        QString::fromStdString("PROCESSING: <" + ShortenPath(FName, StatusPathLength) + ">"));
}

void TMainForm::ZipperFilePercentDone(TObject*, int32_t Percent) {
    SetFileProgress(Percent);
}

void TMainForm::ZipperTotalPercentDone(TObject*, int32_t Percent) {
    SetTotalProgress(Percent);
    SetStatusPanel(2, PercentText(Percent));
    SetApplicationTitle("ARC: " + PercentText(Percent));
}

void TMainForm::ZipperEndZip(TObject*, const std::string& FName, int64_t, int64_t,
                             int64_t CurrentZipSize) {
    ApplyLogLimit();
    ++ProcessedFileCount;
    SetStatusPanel(4, ProcessedFiles(ProcessedFileCount));
    SetStatusPanel(3, Kilobytes(CurrentZipSize));
    ScrollLogToEnd(true);
    PluginEventData added;
    added.Text = fileEventText("FILE", FName);
    added.Value = CurrentZipSize;
    DispatchPluginEvent(cmdAfterFileAdd, added);
}

void TMainForm::ZipperNoSuchFile(TObject*, const std::string& FName) {
    LogWarning("FILE <" + FName + "> DOES NOT EXIST");
}

void TMainForm::ZipperSkippingFile(TObject* Sender, TSkipReason Reason, const std::string& FName,
                                   int32_t, bool&) {
    const auto* reader = dynamic_cast<const TZipReader*>(Sender);
    const std::string detail =
        reader && !reader->SkipDetail().empty() ? ": " + reader->SkipDetail() : std::string();
    switch (Reason) {
    case srCannotOpen: LogWarning("NO ACCESS TO THE FILE <" + FName + ">"); break;
    case srReadError: LogWarning("CAN'T READ THE FILE <" + FName + ">" + detail); break;
    case srTooLarge:
        LogError("FILE <" + FName + "> IS TOO LARGE FOR A ZIP ARCHIVE - SKIPPED");
        break;
    case srFolderUnreadable: LogWarning("NO ACCESS TO THE FOLDER <" + FName + ">" + detail); break;
    case srNameClash:
        LogWarning("FILE <" + FName + "> SKIPPED: ITS NAME IN THE ARCHIVE IS TAKEN");
        break;
    case srDuplicateName: break;  // the same file listed twice: its entry is written once
    }
}

void TMainForm::ZipperInCompleteZip(TObject*, TIncompleteZipMode&) {
    LogError("ERROR: ARCHIVE IS BROKEN OR PART OF MULTI-PART ARCHIVE!");
    SetStatusPanel(2, "0 %");
    SetStatus("");
}

void TMainForm::ZipperGetNextDisk(TObject*, int32_t NextDisk, std::string& FName) {
    // The file just finished, as it is before the user changes the disk.
    const TFileStamp finished = FileStampOf(FName);
    ShowInfo("Please insert the disk #" + std::to_string(NextDisk) + " and press \"OK\"");
    // The program is being stopped and nobody put in a disk: the writer stops instead of
    // asking again.
    if (Terminating()) {
        FName.clear();
        return;
    }
    if (!CurrentConf.RemDriveOpt.ToRemovable) return;
    LogRunLine("DISK #" + std::to_string(NextDisk) + ":");
    // An old archive of that name on the new disk makes room. When the disk was not changed,
    // the file there is the part just written: it stays, and the writer asks again.
    const std::string& archive = Zipper().GetZipName();
    if (FileExists(archive) && (finished.Empty() || FileStampOf(archive) != finished))
        DeleteFile(archive);
}

void TMainForm::ZipperZipComplete(TObject*, int32_t FileCount) {
    LogRunLine("PROCESSED " + std::to_string(FileCount) + " FILES TOTAL");
    SetStatusPanel(4, ProcessedFiles(FileCount));
    int64_t size = 0;
    try {
        size = Zipper().ArchiveSize();
    } catch (...) {
        // A size that cannot be read shows as none.
    }
    SetStatusPanel(3, Kilobytes(size));
    SetFileProgress(0);
    SetTotalProgress(0);
    SetStatusPanel(2, "0 %");
}

// Neither event is raised by a run: it never asks the writer to read encrypted data or to
// delete the source files.
void TMainForm::ZipperBadPassword(TObject*, int32_t, std::string&) {
    LogError("Error: ARCHIVE IS PASSWORD PROTECTED!");
    SetStatusPanel(2, "0 %");
    SetStatus("");
}

void TMainForm::ZipperDisposeFile(TObject*, const std::string& FName, bool&) {
    const std::string line = "DELETION: <" + FName + ">";
    LogRunLine(line);
    SetStatus(line);
}

// ---- The archive copy's events -------------------------------------------------------------

// A line of the copy: in the log window and the run's log, scrolled to without a selection.
void TMainForm::logCopyLine(const std::string& line) {
    AddLogLine(line);
    AppendLogLine(line, TempLogName);
    ScrollLogToEnd(false);
}

void TMainForm::FileOpStart(const TFileOpInfo& Info) {
    // The path keeps its case: on this system another case names another file.
    const std::string line = "COPY TO: <" + Info.Target + ">";
    logCopyLine(line);
    SetStatus(line);
}

void TMainForm::FileOpProgress(const TFileOpInfo&) {
    const int percent = FileOp().Percent();
    SetFileProgress(percent);
    SetTotalProgress(percent);
    SetStatusPanel(2, PercentText(percent));
    SetApplicationTitle("COPY: " + PercentText(percent));
}

void TMainForm::FileOpEnd(const TFileOpInfo&) {
    logCopyLine("OK...");
    SetFileProgress(0);
    SetTotalProgress(0);
    SetStatus("");
    Working = false;  // a session may end again
}

void TMainForm::FileOpError(const TFileOpInfo&, int) {
    logCopyLine("ERROR copying file!");
    AddProblem("ERROR: archive was not copyied!");
}

}  // namespace stowlark
