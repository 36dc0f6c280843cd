#include "engine/ConfigRun.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/AppOptions.h"
#include "engine/ArcCycles.h"
#include "engine/ArcNames.h"
#include "engine/ArcOwners.h"
#include "engine/CmdLineUnit.h"
#include "engine/CommandsUnit.h"
#include "engine/ConfigFiles.h"
#include "engine/EngineState.h"
#include "engine/ExBackupUnit.h"
#include "engine/LogsUnit.h"
#include "engine/MainWindowServices.h"
#include "engine/MsgBoxes.h"
#include "engine/NetSendUnit.h"
#include "engine/RunLeftovers.h"
#include "engine/RunLevels.h"
#include "platform/ArchiveOwner.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "zip/ZipConsts.h"
#include "zip/ZipRecords.h"
#include "zip/ZipUtils.h"
#include "zip/ZipWriter.h"

namespace stowlark {

TDateTime StartTime = 0;
TDateTime EndTime = 0;
TDateTime ProcessTime = 0;

namespace {

bool runActive = false;

const std::string Frame(75, '*');
const char* const EmptyArchive = "NO FILES WERE ADDED TO ARCHIVE - EMPTY ARCHIVE DELETED";
const char* const LogSaveFailure = "PROBLEM: error saving log file";
// How often a run that waits for another run in its target folder looks again.
constexpr int LockPollMs = 250;

std::string DateAndTime(TDateTime when) {
    return DateToStr(when) + " " + TimeToStr(when);
}

std::string Kilobytes(int64_t bytes) {
    return std::to_string(bytes / 1024) + " KB";
}

std::string Files(int64_t count) {
    return std::to_string(count) + " FILES";
}

std::string Duration(TDateTime span) {
    return FormatDuration(std::llround(span * 86400.0));
}

bool IsFullPath(const std::string& path) {
    return !path.empty() && path.front() == PathDelim;
}

bool Holds(const StringList& list, const std::string& line) {
    return std::find(list.begin(), list.end(), line) != list.end();
}

// A configuration error found by the run itself: it stops the run as LoadConf's errors do.
void AddConfError(const std::string& line) {
    if (!Holds(ConfErrorsList, line)) ConfErrorsList.push_back(line);
    ErrorFlag = true;
}

void ShowLines(const StringList& lines) {
    for (const std::string& line : lines) MainWindow().AddLogLine(line);
}

// The folder for a removable target's logs: its SaveLogPath, or the program's "Logs".
std::string RemovableLogFolder(const TConfig& conf) {
    return conf.RemDriveOpt.SaveLogPath.empty() ? ProgramFolder() + "Logs"
                                                : conf.RemDriveOpt.SaveLogPath;
}

// Where the run log goes: beside the archive and its copy, or for a removable target into
// its log folder. None when the configuration keeps no run log.
StringList LocalLogTargets(const TConfig& conf, const std::string& finalArchive) {
    if (!conf.LocalLog) return {};
    if (conf.RemDriveOpt.ToRemovable)
        return {IncludeTrailingPathDelimiter(RemovableLogFolder(conf)) +
                ChangeFileExt(conf.ArcName, ".log")};
    StringList targets = {ChangeFileExt(finalArchive, ".log")};
    const std::string copy = CopyOf(conf, targets.front());
    if (!copy.empty()) targets.push_back(copy);
    return targets;
}

// Writes one of the run's keys into its configuration file, only while that file is there:
// one the person deleted or renamed during the run is not made again with this key alone.
bool UpdateConfiguration(const TConfig& conf, std::string_view key, std::string_view value) {
    IniFile ini(conf.CfgFullPath);
    ini.writeString(ParametersSection, key, value);
    return ini.flushExisting();
}

void ReportConfigWriteFailure(const TConfig& conf) {
    AddProblemOnce("ERROR: can't write configuration <" + conf.CfgFullPath + ">");
}

// One run of a configuration, packed by the ZIP engine or by the external compression module:
// the configuration with its expanded paths and commands, and what the run has found out so
// far. The two ways share every step but the packing and what depends on how it went.
class ArchiveRun {
public:
    enum class Packer { ZipEngine, Module };

    ArchiveRun(TConfig conf, Packer packer)
        : conf_(std::move(conf)),
          zipper_(MainWindow().Zipper()),
          module_(packer == Packer::Module) {}

    void Run() {
        Prepare();
        std::exception_ptr failure;
        try {
            Body();
        } catch (...) {
            failure = std::current_exception();
            ReportFailure(failure);
        }
        Close();
        if (failure) std::rethrow_exception(failure);
    }

private:
    // Before anything is shown: the extension, the expanded paths, the temporary log's name.
    void Prepare() {
        SetDateFmt();
        try {
            ext_ = ArcExtension();
        } catch (const EArcExtension& e) {
            AddConfError(e.what());
        }
        CurrentConf = conf_;
        MainWindow().SetCaption(std::string(AppName) + " CONFIGURATION: " + conf_.Alias.FolderName +
                                " -> " + conf_.CfgFileName);
        MainWindow().SetBusyState();

        conf_.TargetPath = ExpandMacros(conf_.TargetPath, conf_);
        conf_.CopyArcTo = ExpandMacros(conf_.CopyArcTo, conf_);
        conf_.Command1 = ExpandMacros(conf_.Command1, conf_);
        conf_.Directory1 = ExpandMacros(conf_.Directory1, conf_);
        // The parameters are expanded argument by argument when the command runs.
        // A target that expands to nothing or to a relative path would put the archive, the
        // logs and the removal of old archives in whatever folder the program runs in.
        if (conf_.TargetPath.empty())
            AddConfError("Error: target directory isn't defined");
        else if (!IsFullPath(conf_.TargetPath))
            AddConfError("ERROR: target directory <" + conf_.TargetPath + "> isn't a full path");
        // The same for the copy folder, where a new cycle deletes every archive and log.
        if (!conf_.RemDriveOpt.ToRemovable && !conf_.CopyArcTo.empty() &&
            !IsFullPath(conf_.CopyArcTo))
            AddConfError("ERROR: copy directory <" + conf_.CopyArcTo + "> isn't a full path");

        const std::string logFolder =
            conf_.RemDriveOpt.ToRemovable ? RemovableLogFolder(conf_) : conf_.TargetPath;
        TempLogName.clear();
        // A folder whose name is damaged is not made.
        if (IsFullPath(logFolder) && !HoldsControlByte(logFolder)) {
            ForceDirectories(logFolder);
            // Reserved at once: another run in the folder takes the next name. A folder
            // that takes no file keeps no temporary log. Claimed while the run lives, so
            // that no other run takes it for a leftover.
            const std::string name =
                CreateFreeName(logFolder, "~LOG%d.TMP", {}, nullptr, &logClaim_);
            if (!name.empty()) TempLogName = IncludeTrailingPathDelimiter(logFolder) + name;
        }
        added_ = 0;
    }

    // From the header to the results; the closing steps follow whatever happens here.
    void Body() {
        MainWindow().ClearLog();
        ProblemsList = ConfErrorsList;
        RunResults.clear();
        // A module run offers no cancel: Start stays off until the run ends.
        MainWindow().SetStartEnabled(false);
        if (!module_) MainWindow().SetStatus("Please wait, initializing...");
        WriteHeader();
        if (!ProblemsList.empty()) return;

        RunCommandBefore(conf_,
                         [this](const std::string& arg) { return ExpandMacros(arg, conf_); });
        // The folder is there now (the command before may have mounted it): from here on
        // this run works in it alone.
        ForceDirectories(conf_.TargetPath);
        LockTargetFolder();
        RemoveLeftovers();
        StartTime = Now();
        started_ = true;
        IdentifyConfiguration();
        newCycle_ = IsNewCycle(conf_);
        if (!module_) SetupZipper(conf_, newCycle_);
        if (!NameArchives()) return;
        LogRunLine("TEMPORARY ARCHIVE: <" + (temp_.empty() ? final_ : temp_) + ">");

        conf_.Command2 = ReplaceTokens(ExpandMacros(conf_.Command2, conf_));
        conf_.Directory2 = ReplaceTokens(ExpandMacros(conf_.Directory2, conf_));
        if (!(module_ ? PackWithModule() : Pack())) return;
        // A module's archive is never dropped: the module judged it.
        if (!module_ && zipper_.EntryCount() <= 0) {
            DropEmptyArchive();
            return;
        }
        PlaceArchive();
        EndTime = Now();
        ProcessTime = EndTime - StartTime;
        timed_ = true;
        // The copy takes the previous copy's place: without this run's archive under its
        // final name there is nothing to put there.
        if (!CopyFolder(conf_).empty() && produced_) {
            MainWindow().SetStatus("COPY TO: " + IncludeTrailingPathDelimiter(conf_.CopyArcTo));
            MainWindow().SetStartEnabled(false);
            CopyArchive(conf_, final_, MainWindow().FileOp());
            MainWindow().ScrollLogToEnd(true);
        }
        RunCommandAfter(conf_, AfterExpander());
        WriteResults();
    }

    void WriteHeader() {
        const TDateTime now = Now();
        StringList header = {
            "COMPUTER:    " + MainWindow().ComputerName(),
            "USER: " + MainWindow().UserName(),
            "CONFIGURATION: " + LowerCase(conf_.Alias.FolderName) + " -> " +
                LowerCase(conf_.CfgFileName),
            "DESCRIPTION:     " + conf_.ConfigComment,
            "START:       " + DateToStr(now) + " - " + TimeToStr(now),
        };
        if (module_)
            header.push_back("ALGORITHM:     " + ExBackupInfo.ModuleFile + " - " +
                             ExBackupInfo.Info2);
        header.push_back(Frame);
        ShowRunLines(header);
    }

    // Waits, pumping, while another run (of this program or another) works in the target
    // folder; Start cancels the wait as it cancels packing. A folder that takes no lock is
    // not waited for, and a removable medium is not locked: the lock would keep it busy,
    // so that it could not be taken out for the next disk of a set.
    void LockTargetFolder() {
        if (conf_.RemDriveOpt.ToRemovable) return;
        if (targetLock_.TryLock(conf_.TargetPath) != FolderLock::State::Busy) return;
        const std::string waiting = "WAITING FOR ANOTHER RUN IN <" + conf_.TargetPath + ">";
        LogRunLine(waiting);
        MainWindow().SetStatus(waiting);
        zipper_.Tag = 1;
        MainWindow().SetStartEnabled(true);
        do {
            MainWindow().Wait(LockPollMs);
            if (zipper_.Tag != 1 || zipper_.CancelPending())
                throw EUserCanceled(LoadZipStr(ZS_UserAborted));
        } while (targetLock_.TryLock(conf_.TargetPath) == FolderLock::State::Busy);
        zipper_.Tag = 0;
        MainWindow().SetStartEnabled(false);
        MainWindow().SetStatus("Please wait, initializing...");
    }

    // Only while this run holds the folder: then no live run owns a temporary file there
    // but its claimed log.
    void RemoveLeftovers() {
        if (!targetLock_.Held()) return;
        for (const std::string& path : RemoveRunLeftovers(conf_.TargetPath, TempLogName))
            LogRunLine(RemovedLeftoverLine(path));
    }

    // The identity that the archives of this run record, and whether the copy folder is a
    // folder of its own. Without an identity (the configuration file cannot be written)
    // the archives carry no record and are known by their names alone.
    void IdentifyConfiguration() {
        conf_.ConfigId = EnsureConfigId(conf_.CfgFullPath);
        if (conf_.ConfigId.empty()) ReportConfigWriteFailure(conf_);
        if (!conf_.RemDriveOpt.ToRemovable && !conf_.CopyArcTo.empty() &&
            CopyFolder(conf_).empty()) {
            const std::string line = "WARNING: copy folder <" + conf_.CopyArcTo +
                                     "> is the target folder: no copy is made";
            ProblemsList.push_back(line);
            WarningFlag = true;
            ShowRunLines({line});
        }
    }

    // False, with the problem, when something under a name this run would write, remove or
    // replace (the archive, its ".bak" file, its run log, and their copies) is not the
    // configuration's own: another configuration's file, a link or a folder. Nothing is
    // written then.
    bool FinalNamesAreOwn() {
        StringList files = FilesToReplace(conf_, final_);
        if (!final_.empty())
            for (std::string& log : LocalLogTargets(conf_, final_)) files.push_back(std::move(log));
        for (const std::string& file : files)
            if (ReportNotOwn(conf_, file)) return false;
        return true;
    }

    // The final name, and the name the ZIP engine writes to; false when the previous
    // archive that this run is to update cannot be given the temporary name, or another
    // configuration made a file under the final names.
    bool NameArchives() {
        if (conf_.RemDriveOpt.ToRemovable) {
            final_ =
                IncludeTrailingPathDelimiter(conf_.TargetPath) + ChangeFileExt(conf_.ArcName, ext_);
            if (!FinalNamesAreOwn()) return false;
            // A module writes a removable target's archive under its final name directly.
            temp_ = module_ ? final_ : std::string();
            if (!module_) zipper_.SetZipName(final_);
            if (FileExists(final_) && !DeleteNamedArchive(final_)) {
                const std::string line = "ERROR: can't delete old archive";
                AddProblem(line);
                ShowRunLines({line});
            }
        } else {
            final_ = MakeArcName(conf_);
            if (!FinalNamesAreOwn()) return false;
            const std::string folder = IncludeTrailingPathDelimiter(conf_.TargetPath);
            // In update mode the ZIP engine updates the previous archive under the temporary
            // name, a second name of it: the engine builds the new version beside it and
            // puts it in that name's place, so the previous archive keeps its own name,
            // whole, until the finished update takes it over.
            updating_ = conf_.ArchiveMode == 2 && !final_.empty() && FileExists(final_);
            // A module updates its file in place: it gets a copy of the previous archive,
            // never a second name of it, so that a failed update leaves the previous one whole.
            bool linked = false;
            const std::string name = CreateFreeName(conf_.TargetPath, "~ARC%d.TMP",
                                                    updating_ && !module_ ? final_ : "", &linked);
            if (name.empty()) {
                // Nothing can be created here; packing reports it as the archive's creation
                // failure, and no file is ever written under this name.
                reserveError_ = errno;
                temp_ = folder + FirstFreeName(conf_.TargetPath, "~ARC%d.TMP");
            } else {
                temp_ = folder + name;
                tempOwned_ = true;
                // A file system without hard links gets a copy of the previous archive.
                if (updating_ && !linked && !CopyPrevious()) return false;
            }
            if (!module_) zipper_.SetZipName(temp_);
        }
        holder_ = final_;
        return true;
    }

    bool CopyPrevious() {
        try {
            // The update keeps the permissions of the file it updates: the previous
            // archive's, before any of its bytes are in the copy.
            struct stat previous {};
            if (::stat(final_.c_str(), &previous) == 0)
                ::chmod(temp_.c_str(), previous.st_mode & 07777);
            CopyFileWithReport(final_, temp_);
            return true;
        } catch (const std::exception& e) {
            DeleteFile(temp_);
            tempOwned_ = false;
            AddProblem("ERROR: can't copy <" + final_ + "> to <" + temp_ + ">: " + e.what());
            return false;
        }
    }

    // The tokens of the archives and logs in the command after.
    std::string ReplaceTokens(std::string text) const {
        const std::string finalLog = final_.empty() ? std::string() : ChangeFileExt(final_, ".log");
        const std::pair<const char*, std::string> tokens[] = {
            {"%TMPARC%", temp_},       {"%tmparc%", ExtractFileName(temp_)},
            {"%ENDARC%", final_},      {"%endarc%", ExtractFileName(final_)},
            {"%TMPLOG%", TempLogName}, {"%tmplog%", ExtractFileName(TempLogName)},
            {"%ENDLOG%", finalLog},    {"%endlog%", ExtractFileName(finalLog)},
        };
        for (const auto& [token, value] : tokens) text = ReplaceAll(std::move(text), token, value);
        return text;
    }

    ArgumentExpander AfterExpander() {
        return [this](const std::string& arg) { return ReplaceTokens(ExpandMacros(arg, conf_)); };
    }

    // The notice and the plug-in event just before packing; raises the file-creation failure
    // when no temporary name could be reserved.
    void AnnouncePacking() {
        if (CurrentGroup.FolderName.empty()) NoticeBeforeRun(conf_.Alias);
        PluginEventData data;
        data.Text = PluginTextLine("CFG_NAME", conf_.CfgFullPath) +
                    PluginTextLine("TMP_ARC", temp_) + PluginTextLine("TMP_LOG", TempLogName) +
                    PluginTextLine("FINAL_ARC", final_);
        data.Flag = newCycle_;
        MainWindow().DispatchPluginEvent(cmdBeforeBackup, data);
        if (reserveError_ != 0)
            throw EFCreateError("Cannot create file \"" + temp_ + "\". " +
                                SystemErrorText(reserveError_));
        // A new archive: the packer creates it itself in the place this run reserved (the ZIP
        // engine exclusively), and finds no empty file there.
        if (!updating_ && tempOwned_) {
            DeleteFile(temp_);
            tempOwned_ = false;
        }
    }

    // The notices and plug-in event around packing, and the failure to create the archive.
    // False when packing failed.
    bool Pack() {
        try {
            zipper_.Tag = 1;
            AnnouncePacking();
            added_ = zipper_.ZipFiles();
            packed_ = true;
            ClearFirstCycle();
            zipper_.Tag = 0;
            if (CurrentGroup.FolderName.empty()) NoticeAfterRun(conf_.Alias);
            return true;
        } catch (const EFCreateError&) {
            if (CurrentGroup.FolderName.empty()) NoticeAfterRun(conf_.Alias);
            ProblemsList.push_back(DateAndTime(Now()));
            ProblemsList.push_back("CONFIGURATION: " + conf_.GrpFolderName + " -> " +
                                   conf_.CfgFileName);
            ProblemsList.push_back(conf_.ConfigComment);
            ProblemsList.push_back("ERROR: probably media not ready");
            ErrorFlag = true;
            RunCommandAfter(conf_, AfterExpander());
        } catch (...) {
            ReportFailure(std::current_exception());
        }
        return false;
    }

    // The module packs, and its counts take the ZIP engine's place. Every failure of its call
    // goes on to the closing steps.
    bool PackWithModule() {
        AnnouncePacking();
        TModuleCounts counts{};
        packed_ = RunModule(conf_.CfgFullPath, temp_, TempLogName, !CmdLine.Param.SwitchB,
                            CmdLine.Param.SwitchS, newCycle_, counts);
        added_ = counts.Processed;
        moduleTotal_ = counts.Total;
        moduleSucceeded_ = counts.Result != 0;
        moduleEnded_ = true;
        // A module that says it failed made no backup: the run must not end as a success.
        // Nor did one that says it succeeded but left no archive where it was to write it
        // (on removable media the previous archive has gone already).
        if (packed_ && !moduleSucceeded_) {
            AddProblem("ERROR: compression module \"" + ExBackupInfo.ModuleFile + "\" failed");
        } else if (moduleSucceeded_ && !FileExists(temp_)) {
            AddProblem("ERROR: compression module \"" + ExBackupInfo.ModuleFile +
                       "\" wrote no archive <" + temp_ + ">");
            moduleSucceeded_ = false;
        }
        ClearFirstCycle();
        if (CurrentGroup.FolderName.empty()) NoticeAfterRun(conf_.Alias);
        return true;
    }

    // The first cycle has begun: the configuration stops asking for one. When that cannot
    // be written, every later run would start a new cycle and wipe the archives of the one
    // before: it is an error, and this run starts no cycle on that request either.
    void ClearFirstCycle() {
        if (UpdateConfiguration(conf_, "FirstCycle", "0")) return;
        ReportConfigWriteFailure(conf_);
        if (newCycle_ && conf_.FirstCycle) {
            TConfig unasked = conf_;
            unasked.FirstCycle = false;
            newCycle_ = IsNewCycle(unasked);
        }
    }

    // A failure of the run that no other line reports becomes a problem with the error
    // level, so that a run without an archive never ends as a success. A cancel that the
    // Start command has reported already is a warning only.
    void ReportFailure(std::exception_ptr failure) {
        if (failureReported_) return;
        failureReported_ = true;
        std::string message = "unknown failure";
        try {
            std::rethrow_exception(failure);
        } catch (const EUserCanceled& e) {
            if (Holds(ProblemsList, CancelLine)) return;
            message = e.what();
        } catch (const ENotEnoughRoom& e) {
            message = e.what();
            if (!e.Reason().empty()) message += ": " + e.Reason();
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
        AddProblem("ERROR: " + message);
    }

    // An archive without entries is no backup: it goes, and the command after still runs.
    void DropEmptyArchive() {
        DeleteFile(zipper_.GetZipName());
        ShowRunLines({EmptyArchive});
        ProblemsList.push_back(EmptyArchive);
        WarningFlag = true;
        MainWindow().SetStatus(EmptyArchive);
        RunCommandAfter(conf_, AfterExpander());
        MainWindow().SetIdleState();
    }

    // The previous archive, old archives, and the final name.
    // A module's failed archive keeps its temporary name and touches no other archive.
    void PlaceArchive() {
        const bool packedWell = !module_ || moduleSucceeded_;
        if (conf_.RemDriveOpt.ToRemovable) {
            produced_ = packedWell && FileExists(final_);
            if (produced_) RecordOwner(conf_, final_);
            return;
        }
        if (!packedWell) {
            holder_ = temp_;
            return;
        }
        // The record goes on before the archive takes its final name, which keeps it.
        RecordOwner(conf_, temp_);
        if (FileExists(temp_)) MakeBakFiles(conf_, final_);
        if (FileExists(temp_)) DeleteOldArchives(conf_, newCycle_, updating_ ? final_ : "");
        if (!module_) zipper_.SetZipName("");
        // Without its final name the archive stays where it is, and the results say so. A
        // temporary archive that has gone since packing (its folder went away) fails the
        // same way: the run made no backup.
        if (!final_.empty() && TakeFinalName()) {
            produced_ = true;
            CarryArchiveOwner(temp_, final_);
            if (!module_) zipper_.ClearArchiveBits();
        } else {
            if (!final_.empty()) AddProblem(CantRenameLine(temp_, final_));
            holder_ = temp_;
        }
        if (!module_) zipper_.SetZipName(holder_);
    }

    // The new archive takes its final name; an update takes the previous archive's place
    // in one step.
    bool TakeFinalName() {
        if (!updating_) return RenameFile(temp_, final_);
        // Still a second name of the previous archive: the engine wrote no new version.
        if (SameFile(temp_, final_)) return DeleteFile(temp_);
        return ReplaceFile(temp_, final_);
    }

    // The size of the archive the ZIP engine names, read through the engine (which also
    // reads its directory when it holds none); 0 when it cannot be read.
    int64_t ArchiveSize() {
        try {
            return zipper_.ArchiveSize();
        } catch (...) {
            return 0;
        }
    }

    // The size of the file that holds a module's archive; 0 when there is none.
    int64_t HolderSize() const { return holder_.empty() ? 0 : FileSize(holder_).value_or(0); }

    // The results block. The size is asked first: it reads the directory of the renamed
    // archive, which gives the entry count.
    void WriteResults() {
        const TDateTime now = Now();
        const int64_t size = module_ ? HolderSize() : ArchiveSize();
        const StringList results = {
            Frame,
            "RESULTS:",
            "ARCHIVE: " + holder_,
            "PROCESS COMPLETE: " + DateAndTime(now),
            "PROCESS TIME:     " + Duration(ProcessTime),
            "SIZE OF ARCHIVE:    " + Kilobytes(size),
            "PROCESSED:       " + Files(added_),
            "TOTAL IN ARCHIVE:   " + Files(module_ ? moduleTotal_ : zipper_.EntryCount()),
        };
        ShowRunLines(results);
    }

    void NoteLogFailure() { AddProblemLineOnce(LogSaveFailure); }

    // The closing steps, after every exit once the header is written; none of them stops the
    // ones after it.
    void Close() noexcept {
        RestoreTemporaryArchive();
        // "Last" tells when the configuration last made its archive; written before the
        // problems are listed, so that a failure to write it is one of them.
        if (produced_)
            Guarded([&] {
                if (!WriteLastDate(conf_, final_)) ReportConfigWriteFailure(conf_);
            });
        if (started_ && !timed_) {
            EndTime = Now();
            ProcessTime = EndTime - StartTime;
        } else if (!started_) {
            ProcessTime = 0;
        }
        Guarded([&] {
            LogRunLine(Frame);
            if (!ProblemsList.empty()) {
                StringList lines = {"PROBLEMS:"};
                lines.insert(lines.end(), ProblemsList.begin(), ProblemsList.end());
                ShowLines(lines);
                try {
                    AppendLogLines(lines, TempLogName);
                } catch (...) {
                    NoteLogFailure();
                }
            }
            MainWindow().ScrollLogToEnd(true);
        });
        // The run log goes beside the archive only when this run made the archive: the log
        // of the previous archive stays with it. A module's failed archive keeps its
        // temporary name, and so does its log, beside it only: nothing was copied.
        if (ConfErrorsList.empty() && (produced_ || moduleEnded_)) {
            TConfig logged = conf_;
            if (!produced_) logged.CopyArcTo.clear();
            const std::string& archive = produced_ ? final_ : temp_;
            try {
                SaveLocalLog(logged, archive);
                // A module may have written to the temporary log: it goes only once a local
                // log holds it (wherever a removable target's log goes).
                if (!module_ || logged.LocalLog) DeleteFile(TempLogName);
            } catch (...) {
                NoteLogFailure();
            }
        }
        Guarded([&] {
            FillGlobalLogBlock();
            if (!WriteGlobalLog(GlobalLogBlock)) {
                MainWindow().AddLogLine(LogSaveFailure);
                // Past the block and the run result, for the caller of an unattended run,
                // who sees no window.
                NoteLogFailure();
            }
            RunResults.insert(RunResults.end(), GlobalLogBlock.begin(), GlobalLogBlock.end());
            if (!module_) GlobalLogBlock.clear();
        });
        if (!CurrentGroup.FolderPath.empty()) {
            CurrentConf.CfgFileName.clear();
            CurrentConf.CfgFullPath.clear();
        }
        Guarded([&] {
            MainWindow().SetIdleState();
            MainWindow().SetBusyCursor(false);
            zipper_.Tag = 0;
            MainWindow().SetFileProgress(0);
            MainWindow().SetTotalProgress(0);
            MainWindow().SetStatusPanel(2, "0 %");
            MainWindow().SetStatus("");
            MainWindow().SetApplicationTitle(std::string(AppName));
            MainWindow().SetCaption(std::string(AppName));
            if (module_) MainWindow().SetStatusPanel(3, Kilobytes(HolderSize()));
        });
        ProcessedFileCount = 0;
        CloseRunLog();
        // A module run keeps a temporary log with anything in it: the module may have
        // written there.
        if (!TempLogName.empty() && (!module_ || FileSize(TempLogName).value_or(0) == 0))
            DeleteFile(TempLogName);
        Guarded([&] {
            zipper_.ClearArchive();
            zipper_.SetZipName("");
        });
        Guarded([&] { EndRunWithLevel(conf_); });
        targetLock_.Release();
    }

    // The first closing step: an archive the run did not finish never stays under its
    // temporary name. Only what this run put there goes (the previous archive that it was
    // to update has kept its own name throughout); the ZIP engine has removed its own
    // unfinished output already.
    void RestoreTemporaryArchive() noexcept {
        if (packed_ || !tempOwned_) return;
        DeleteFile(temp_);
        tempOwned_ = false;
    }

    // The run's block for the global log and the run results.
    void FillGlobalLogBlock() {
        const TDateTime now = Now();
        const std::string zipName = module_ ? holder_ : zipper_.GetZipName();
        const int64_t size = zipName.empty() ? 0 : FileSize(zipName).value_or(0);
        GlobalLogBlock = {
            "USER:     " + MainWindow().UserName(),
            "STARTING DATE:     " + DateToStr(now),
            "DESCIPTION:         " + conf_.ConfigComment,
            "CONFIGURATION:     " + LowerCase(conf_.Alias.FolderName) + " -> " +
                LowerCase(conf_.CfgFileName),
            "ARCHIVE:            " + holder_,
            "PROCESS COMPLETE: " + DateAndTime(now),
            "PROCESS TIME:     " + Duration(ProcessTime),
        };
        if (!module_) {
            GlobalLogBlock.push_back("PROCESSED:       " + Files(added_));
            GlobalLogBlock.push_back("TOTAL IN ARCHIVE:   " + Files(zipper_.EntryCount()));
        }
        GlobalLogBlock.push_back("SIZE OF ARCHIVE:    " + Kilobytes(size));
        if (!ProblemsList.empty()) {
            GlobalLogBlock.push_back(" ");
            GlobalLogBlock.push_back("PROBLEMS:");
            GlobalLogBlock.insert(GlobalLogBlock.end(), ProblemsList.begin(), ProblemsList.end());
        }
    }

    template <typename Step>
    static void Guarded(Step step) noexcept {
        try {
            step();
        } catch (...) {
        }
    }

    TConfig conf_;
    TZipWriter& zipper_;
    const bool module_;             // packed by the external compression module
    bool moduleSucceeded_ = false;  // the module's counts said success, and it left an archive
    bool moduleEnded_ = false;      // the module's call returned (or it could not be called)
    int32_t moduleTotal_ = 0;       // files in the module's archive
    std::string ext_;
    std::string final_;
    std::string temp_;
    std::string holder_;  // the file that holds the archive: the final name, or else
    bool newCycle_ = false;
    int32_t added_ = 0;
    FolderLock targetLock_;
    FileClaim logClaim_;      // the temporary log is this run's
    bool started_ = false;    // packing preparations began (StartTime is this run's)
    bool timed_ = false;      // ProcessTime was taken when the archive got its name
    bool updating_ = false;   // the ZIP engine updates the previous archive
    bool tempOwned_ = false;  // this run made the file under the temporary name
    int reserveError_ = 0;    // why no temporary name could be made
    bool packed_ = false;     // the ZIP engine finished its archive
    bool produced_ = false;   // this run's archive has its final name
    bool failureReported_ = false;
};

}  // namespace

RunScope::RunScope() {
    runActive = true;
}

RunScope::~RunScope() {
    // A click on Start made during the run may reach the window only after the run has
    // ended (made while nothing was pumped, or quickly after a cancel): it must not start
    // the next run, which would rotate the archives once more.
    try {
        MainWindow().HandlePendingInput();
    } catch (...) {
    }
    runActive = false;
}

bool RunActive() {
    return runActive;
}

void RunConfInScope(const std::string& path) {
    ErrorFlag = WarningFlag = false;
    const int ended = RunsEnded();
    try {
        LoadAppOptions();
        MainWindow().SetBusyState();
        MainWindow().ShowRunResults();
        TConfig conf = LoadConf(path);
        const bool asked = conf.Alias.QueryOnRun && !CurrentGroup.FolderName.empty();
        if (!asked || AskYesNo("Execute configuration \"" + UpperCase(conf.CfgFileName) + "\"?")) {
            StringList lines;
            ConfInfoLines(conf, lines);
            MainWindow().ClearLog();
            ShowLines(lines);
            if (!AppOpt.CompressDLL.empty())
                RunConfModule(std::move(conf));
            else
                RunConfZip(std::move(conf));
        }
    } catch (const std::exception& e) {
        // A failing configuration ends here: a group goes on with its next one.
        if (RunsEnded() == ended) NoteFailedRun(path, e.what());
    } catch (...) {
        if (RunsEnded() == ended) NoteFailedRun(path, "unknown failure");
    }
    Working = false;
    MainWindow().SetIdleState();
    ErrorFlag = WarningFlag = false;
}

bool RunConf(const std::string& path) {
    if (RunActive()) return false;
    RunScope scope;
    RunConfInScope(path);
    return true;
}

void RunConfZip(TConfig conf) {
    ArchiveRun(std::move(conf), ArchiveRun::Packer::ZipEngine).Run();
}

void RunConfModule(TConfig conf) {
    // The module is asked again here: a run that the Start command did not query for (a
    // group's later configuration, a plug-in's list) says why it cannot run.
    if (!QueryModuleInfo()) {
        ProblemsList.clear();
        RunResults.clear();
        AddProblem(ExBackupInfo.Info2);
        MainWindow().AddLogLine("ERROR: " + ExBackupInfo.Info2);
        NoteFailedRun(conf.CfgFullPath, ExBackupInfo.Info2);
        return;
    }
    ArchiveRun(std::move(conf), ArchiveRun::Packer::Module).Run();
}

void SetupZipper(const TConfig& conf, bool newCycle) {
    TZipWriter& zipper = MainWindow().Zipper();
    const bool removable = conf.RemDriveOpt.ToRemovable;
    zipper.SetDestDir("");
    zipper.Dispose = false;
    zipper.DoAll = false;
    zipper.DoProcessMessages = true;
    zipper.ExcludeList = ExcludeFilesList;
    zipper.FilesList = IncludeFilesList;
    zipper.KeepZipOpen = false;
    zipper.SetMultiMode(removable ? mmSpan : mmNone);
    zipper.NoCompressList = NotCompressList;
    zipper.SetPackLevel(conf.CompressionLevel);
    zipper.RecreateDirs = true;
    zipper.SetRelativePaths(false);
    zipper.Recurse = conf.Recurse;
    zipper.ReplaceReadOnly = false;
    zipper.ResetArchiveBitOnZip = conf.UseArcAttr;
    // The run gives the archive its final name itself, and only then are the files it holds
    // marked archived. On removable media the archive is written under that name.
    zipper.DeferArchiveBits = !removable;
    zipper.RetainAttributes = true;
    zipper.SetRootDir("");
    // A new cycle packs every file again, except on removable media.
    zipper.SkipIfArchiveBitNotSet = conf.UseArcAttr && (!newCycle || removable);
    zipper.Store83Names = conf.StoreIn83Format;
    zipper.SetStorePaths(conf.SavePathInfo);
    zipper.SetStoreVolumes(conf.SaveDiskInfo);
    zipper.TempPath = "";
    zipper.EncryptionPassword = conf.Password;
    zipper.ZipAction =
        conf.ArchiveMode == 2 && !removable ? static_cast<TZipAction>(conf.ZipAction) : zaUpdate;
    zipper.FileOpenShareMode = 64;
    // Packing begins: the new archive gets the configuration's comment, and Start becomes
    // the cancel command until packing ends.
    zipper.OnStartZipInfo = [comment = conf.ZipComment](TObject*, int32_t, int64_t,
                                                        TEndCentral& end, bool&) {
        end.SetArchiveComment(comment);
        Working = true;
        MainWindow().SetStartEnabled(true);
    };
}

void SaveLocalLog(const TConfig& conf, const std::string& finalArchive) {
    const StringList targets = LocalLogTargets(conf, finalArchive);
    if (conf.RemDriveOpt.ToRemovable && !targets.empty())
        ForceDirectories(RemovableLogFolder(conf));
    std::exception_ptr failure;
    for (const std::string& target : targets) {
        try {
            CopyLocalLog(target);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

bool WriteLastDate(const TConfig& conf, const std::string& finalArchive) {
    SetDateFmt();
    if (!FileExists(finalArchive)) return true;
    return UpdateConfiguration(conf, "Last", FormatDateTime("dd.mm.yyyy", Today()));
}

}  // namespace stowlark
