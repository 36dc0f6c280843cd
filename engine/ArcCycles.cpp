#include "engine/ArcCycles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/ArcNames.h"
#include "engine/ConfigRecords.h"
#include "engine/EngineState.h"
#include "engine/LogsUnit.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace stowlark {

namespace {

const char* const SetupFailure = "ERROR: failed to setup the archive directory";

bool IsBakOrLog(const std::string& path) {
    return HasExtension(path, ".bak") || HasExtension(path, ".log");
}

void ListFolder(const std::string& folder, StringList& list, bool withBakAndLog) {
    list.clear();
    const std::string ext = ArcExtension();
    const auto entries = TryListDirectory(folder);
    if (!entries) throw EFOpenError("Cannot list folder \"" + folder + "\".");
    const std::string base = IncludeTrailingPathDelimiter(folder);
    for (const DirEntry& e : *entries) {
        // A folder is never an archive, whatever its name.
        if (e.isDirectory) continue;
        if (HasExtension(e.name, ext) || (withBakAndLog && IsBakOrLog(e.name)))
            list.push_back(base + e.name);
    }
}

// The last day whose files are old: today minus the configured number of days.
TDateTime AgeLimit(const TConfig& conf) {
    return Today() - conf.CycleArchive;
}

// Old: last modified on or before the limit's day; a file whose date cannot be read (it
// has gone meanwhile) counts as old.
bool IsOld(const std::string& path, TDateTime limit) {
    const std::optional<TDateTime> modified = FileModified(path);
    return !modified || std::floor(*modified) <= limit;
}

void LogDeleted(bool deleted, const std::string& path) {
    LogRunLine(deleted ? "OK..." : "ERROR: can't delete archive <" + path + ">");
}

// Takes the archive that the run updates out of a listing: it is not an old archive, and
// the new version takes its place only after the removal.
void Without(StringList& list, const std::string& updated) {
    if (updated.empty()) return;
    list.erase(std::remove(list.begin(), list.end(), updated), list.end());
}

// The start of a new cycle: every archive, ".bak" and ".log" file of the target and the
// copy folder goes, but the archive the run updates. For each kind the deletion stops at
// the first file that stays.
void WipeOldCycle(const TConfig& conf, const std::string& updated) {
    const std::string kinds[] = {ArcExtension(), ".bak", ".log"};
    LogRunLine("Deleting old archives (begin of new loop)");
    bool failed = false;
    for (const std::string& folder : {conf.TargetPath, conf.CopyArcTo}) {
        if (folder.empty()) continue;
        const std::string base = IncludeTrailingPathDelimiter(folder);
        for (const std::string& ext : kinds) {
            for (const DirEntry& e : ListDirectory(folder)) {
                if (e.isDirectory || e.name.front() == '.' || !HasExtension(e.name, ext)) continue;
                if (base + e.name == updated) continue;
                if (!DeleteFile(base + e.name)) {
                    failed = true;
                    break;
                }
            }
        }
    }
    LogRunLine(failed ? "ERROR: can't delete all files." : "OK...");
}

// The file of the archive's name with the other extension: the name with that extension
// in lower case when there is one, otherwise the first of the folder whose name is that
// name without regard to case (OLD1.LOG beside OLD1.ZIP); empty when there is none.
std::string Namesake(const std::string& archive, const std::string& ext) {
    const std::string exact = ChangeFileExt(archive, ext);
    struct stat st {};
    if (::lstat(exact.c_str(), &st) == 0) return exact;
    const std::string name = ExtractFileName(exact);
    const std::string folder = ExtractFilePath(exact);
    for (const DirEntry& e : ListDirectory(folder)) {
        if (!e.isDirectory && SameText(e.name, name)) return folder + e.name;
    }
    return {};
}

// Deletes an archive with its ".log" and ".bak" namesakes, telling how the archive went.
void DeleteArchiveAndNamesakes(const std::string& path) {
    LogRunLine("Deleteng archive <" + path + ">");
    const bool deleted = DeleteFile(path);
    for (const char* ext : {".log", ".bak"}) {
        const std::string namesake = Namesake(path, ext);
        if (!namesake.empty()) DeleteFile(namesake);
    }
    LogDeleted(deleted, path);
}

}  // namespace

void ListArchives(const std::string& folder, StringList& list) {
    ListFolder(folder, list, false);
}

void ListArchiveFiles(const std::string& folder, StringList& list) {
    ListFolder(folder, list, true);
}

bool IsNewCycle(const TConfig& conf) {
    SetDateFmt();
    bool newCycle = false;
    if (conf.RemDriveOpt.ToRemovable) return false;
    try {
        StringList files;
        ListArchiveFiles(conf.TargetPath, files);
        if (files.empty() || (conf.CycleArcCount == 0 && conf.CycleArchive == 0)) return false;
        if (conf.FirstCycle) return true;
        const bool dateNamedSets = conf.UseArcAttr && conf.ArcNameAsDate;
        if (conf.CycleArchive > 0 && dateNamedSets) {
            const TDateTime limit = AgeLimit(conf);
            for (const std::string& file : files) {
                if (!IsBakOrLog(file) && IsOld(file, limit)) newCycle = true;
            }
        }
        if (conf.CycleArcCount > 0 && dateNamedSets) {
            StringList archives;
            ListArchives(conf.TargetPath, archives);
            if (archives.size() >= conf.CycleArcCount) newCycle = true;
        }
    } catch (const EArcExtension& e) {
        ReportArcExtension(e);
    } catch (const std::exception&) {
        AddProblem(SetupFailure);
    }
    return newCycle;
}

void DeleteOldArchives(const TConfig& conf, bool newCycle, const std::string& updated) {
    if (conf.RemDriveOpt.ToRemovable) return;
    if (conf.CycleArcCount > 0) {
        DeleteOldArchivesByCount(conf, newCycle, updated);
    } else if (conf.CycleArchive > 0) {
        CurrentConf = conf;
        DeleteOldArchivesByAge(conf, newCycle, updated);
    }
}

void DeleteOldArchivesByCount(const TConfig& conf, bool newCycle, const std::string& updated) {
    if (conf.CycleArcCount == 0 || conf.RemDriveOpt.ToRemovable) return;
    // A failure here would leave the new archive under its temporary name: it is reported
    // and the run goes on to name it.
    try {
        if (newCycle) {
            WipeOldCycle(conf, updated);
            return;
        }
        StringList archives;
        ListArchives(conf.TargetPath, archives);
        Without(archives, updated);
        while (archives.size() >= conf.CycleArcCount) {
            // The oldest, scanning from the end: the first found wins among equal times; an
            // archive that has gone counts as the oldest.
            size_t oldest = archives.size() - 1;
            std::optional<TDateTime> oldestTime = FileModified(archives[oldest]);
            for (size_t i = archives.size() - 1; oldestTime && i-- > 0;) {
                const std::optional<TDateTime> time = FileModified(archives[i]);
                if (!time || *time < *oldestTime) {
                    oldest = i;
                    oldestTime = time;
                }
            }
            const std::string path = archives[oldest];
            archives.erase(archives.begin() + static_cast<std::ptrdiff_t>(oldest));
            if (!FileExists(path)) continue;
            DeleteArchiveAndNamesakes(path);
            if (!conf.CopyArcTo.empty())
                DeleteArchiveAndNamesakes(IncludeTrailingPathDelimiter(conf.CopyArcTo) +
                                          ExtractFileName(path));
        }
    } catch (const EArcExtension& e) {
        ReportArcExtension(e);
    } catch (const std::exception&) {
        AddProblem(SetupFailure);
    }
}

void DeleteOldArchivesByAge(const TConfig& conf, bool newCycle, const std::string& updated) {
    if (conf.RemDriveOpt.ToRemovable) return;
    try {
        StringList files;
        ListArchiveFiles(conf.TargetPath, files);
        Without(files, updated);
        if (files.empty()) return;
        const TDateTime limit = AgeLimit(conf);
        if (newCycle) {
            for (const std::string& file : files) {
                if (!IsBakOrLog(file) && IsOld(file, limit)) {
                    WipeOldCycle(conf, updated);
                    break;
                }
            }
            return;
        }
        for (const std::string& file : files) {
            if (!IsOld(file, limit)) continue;
            if (FileExists(file)) {
                LogRunLine("Deleteng archive <" + file + ">");
                LogDeleted(DeleteFile(file), file);
            }
            if (conf.CopyArcTo.empty()) continue;
            const std::string copy =
                IncludeTrailingPathDelimiter(conf.CopyArcTo) + ExtractFileName(file);
            LogRunLine("Deleteng archive <" + copy + ">");
            if (FileExists(copy)) LogDeleted(DeleteFile(copy), copy);
        }
    } catch (const EArcExtension& e) {
        ReportArcExtension(e);
    } catch (const std::exception&) {
        AddProblem(SetupFailure);
    }
}

}  // namespace stowlark
