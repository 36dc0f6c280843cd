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
// while the new archive still has its temporary name.
void DeleteOldArchives(const TConfig& conf, bool newCycle);
void DeleteOldArchivesByCount(const TConfig& conf, bool newCycle);
void DeleteOldArchivesByAge(const TConfig& conf, bool newCycle);

}  // namespace stowlark
