// Archive cycles: whether a run starts a new cycle, and the removal of old archives (all
// of them at a new cycle, otherwise those beyond the count or older than the age) from the
// target folder and the copy folder.
#pragma once

#include <string>

#include "platform/StringList.h"

namespace stowlark {

struct TConfig;

// The full paths of the folder's archives (files with the archive extension, compared
// without case), in listing order; subfolders are not searched. ListArchiveFiles adds the
// ".bak" and ".log" files. Both raise when the folder cannot be listed, and EArcExtension.
void ListArchives(const std::string& folder, StringList& list);
void ListArchiveFiles(const std::string& folder, StringList& list);

// True when the run begins a new cycle: the target folder already holds archives and the
// configuration asks for one once, or (with date names and the archive-bit filter) an
// archive has reached the age or the archives the count. Never for a removable target.
bool IsNewCycle(const TConfig& conf);

// Removes old archives, by count when the configuration has one, else by age; at a new
// cycle every archive, ".bak" and ".log" file of the target and copy folders goes. Called
// while the new archive still has its temporary name. An archive removed by count takes its
// ".log" and ".bak" namesakes along, found without regard to case. The archive that the run
// updates (its full path; empty: none) is no old archive and stays until the new version
// takes its place.
void DeleteOldArchives(const TConfig& conf, bool newCycle, const std::string& updated = {});
void DeleteOldArchivesByCount(const TConfig& conf, bool newCycle, const std::string& updated = {});
void DeleteOldArchivesByAge(const TConfig& conf, bool newCycle, const std::string& updated = {});

}  // namespace stowlark
