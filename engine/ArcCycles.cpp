#include "engine/ArcCycles.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/ArcNames.h"
#include "engine/ArcOwners.h"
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

// Takes the archive that the run updates out of a listing: it is not an old archive, and
// the new version takes its place only after the removal.
void Without(StringList& list, const std::string& updated) {
    if (updated.empty()) return;
    list.erase(std::remove(list.begin(), list.end(), updated), list.end());
}

// The configuration's own archives in a folder, in listing order; raises when the folder
// cannot be listed. Every other file there (another configuration's archive, a person's
// file of the same extension) is left out.
StringList OwnArchives(const TConfig& conf, const std::string& folder, const std::string& ext) {
    StringList archives;
    ListArchives(folder, archives);
    std::erase_if(archives,
                  [&](const std::string& path) { return !IsOwnArchive(conf, path, ext); });
    return archives;
}

// The part of a name before the extension of that length.
std::string_view StemOf(std::string_view name, size_t extLength) {
    return name.substr(0, name.size() - extLength);
}

// The ".log" or ".bak" file that goes with an archive that has gone: the archive's name with
// that extension when there is one; otherwise the first file whose name differs from that
// only in case (OLD1.LOG beside OLD1.ZIP), unless a file with the archive extension that is
// still there has that name as well (it is that archive's). A folder, a link, or another
// configuration's file, is nobody's namesake here. Empty: none.
std::string Namesake(const TConfig& conf, const std::string& archive, const std::string& ext,
                     const std::string& arcExt) {
    const std::string exact = ChangeFileExt(archive, ext);
    std::string found;
    if (NameTaken(exact)) {
        found = exact;
    } else {
        const std::string name = ExtractFileName(exact);
        const std::string folder = ExtractFilePath(exact);
        const std::string_view stem = StemOf(name, ext.size());
        for (const DirEntry& e : ListDirectory(folder)) {
            if (e.isDirectory) continue;
            if (found.empty() && SameText(e.name, name)) found = folder + e.name;
            if (HasExtension(e.name, arcExt) && SameText(StemOf(e.name, arcExt.size()), stem))
                return {};
        }
    }
    if (found.empty() || !MayRemove(conf, found)) return {};
    return found;
}

// Deletes an archive and then its ".log" and ".bak" namesakes, naming each in the run log;
// an archive that stays keeps its namesakes. False when something stayed.
bool DeleteArchiveAndNamesakes(const TConfig& conf, const std::string& path,
                               const std::string& arcExt) {
    if (!DeleteNamedArchive(path)) return false;
    bool all = true;
    for (const char* ext : {".log", ".bak"}) {
        const std::string namesake = Namesake(conf, path, ext, arcExt);
        if (!namesake.empty()) all = DeleteNamedArchive(namesake) && all;
    }
    return all;
}

// The start of a new cycle: the configuration's archives in the target folder and the copy
// folder go with their namesakes, but the archive the run updates.
void WipeOldCycle(const TConfig& conf, const std::string& updated, const std::string& arcExt) {
    LogRunLine("Deleting old archives (begin of new loop)");
    bool failed = false;
    const std::string copyFolder = CopyFolder(conf);
    for (const std::string& folder : {conf.TargetPath, copyFolder}) {
        // A copy folder that is not there yet holds nothing to remove.
        if (folder.empty() || (folder == copyFolder && !DirectoryExists(folder))) continue;
        for (const std::string& archive : OwnArchives(conf, folder, arcExt)) {
            if (archive == updated || ExtractFileName(archive).front() == '.') continue;
            if (!DeleteArchiveAndNamesakes(conf, archive, arcExt)) failed = true;
        }
    }
    LogRunLine(failed ? "ERROR: can't delete all files." : "OK...");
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
        const StringList archives = OwnArchives(conf, conf.TargetPath, ArcExtension());
        if (archives.empty() || (conf.CycleArcCount == 0 && conf.CycleArchive == 0)) return false;
        if (conf.FirstCycle) return true;
        const bool dateNamedSets = conf.UseArcAttr && conf.ArcNameAsDate;
        if (conf.CycleArchive > 0 && dateNamedSets) {
            const TDateTime limit = AgeLimit(conf);
            for (const std::string& archive : archives) {
                if (IsOld(archive, limit)) newCycle = true;
            }
        }
        if (conf.CycleArcCount > 0 && dateNamedSets && archives.size() >= conf.CycleArcCount)
            newCycle = true;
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
        const std::string ext = ArcExtension();
        if (newCycle) {
            WipeOldCycle(conf, updated, ext);
            return;
        }
        StringList archives = OwnArchives(conf, conf.TargetPath, ext);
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
            DeleteArchiveAndNamesakes(conf, path, ext);
            // The copy goes too, when it is a copy this configuration made; a missing one
            // is named as not deleted.
            const std::string copy = CopyOf(conf, path);
            if (!copy.empty() && (!NameTaken(copy) || MayRemove(conf, copy)))
                DeleteArchiveAndNamesakes(conf, copy, ext);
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
        const std::string ext = ArcExtension();
        StringList archives = OwnArchives(conf, conf.TargetPath, ext);
        Without(archives, updated);
        if (archives.empty()) return;
        const TDateTime limit = AgeLimit(conf);
        if (newCycle) {
            if (std::any_of(archives.begin(), archives.end(),
                            [&](const std::string& archive) { return IsOld(archive, limit); }))
                WipeOldCycle(conf, updated, ext);
            return;
        }
        for (const std::string& archive : archives) {
            if (!IsOld(archive, limit)) continue;
            if (FileExists(archive)) DeleteArchiveAndNamesakes(conf, archive, ext);
            // The copy goes whatever its own age; a missing one is named only.
            const std::string copy = CopyOf(conf, archive);
            if (copy.empty()) continue;
            if (!FileExists(copy))
                LogRunLine("Deleteng archive <" + copy + ">");
            else if (MayRemove(conf, copy))
                DeleteArchiveAndNamesakes(conf, copy, ext);
        }
    } catch (const EArcExtension& e) {
        ReportArcExtension(e);
    } catch (const std::exception&) {
        AddProblem(SetupFailure);
    }
}

}  // namespace stowlark
