// Archive cycles: whether a run starts a new cycle, and the removal of old archives (all
// of them at a new cycle, otherwise those beyond the count or older than the age) from the
// target folder and the copy folder. Only the configuration's own archives count and go
// (engine/ArcOwners.h), each with its ".log" and ".bak" namesakes; every other file stays.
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

// True when the run begins a new cycle: the target folder already holds archives of the
// configuration and it asks for one once, or (with date names and the archive-bit filter)
// one of its archives has reached the age or its archives the count. Never for a removable
// target.
bool IsNewCycle(const TConfig& conf);

// Removes the configuration's old archives, by count when it has one, else by age; at a
// new cycle all of them go, in the target and the copy folder. Called while the new archive
// still has its temporary name. An archive takes its ".log" and ".bak" namesakes along (the
// exact name first, else one that differs only in case and is no other archive's), and its
// copy; every file removed is named in the run log. The archive that the run updates (its
// full path; empty: none) is no old archive and stays until the new version takes its place.
void DeleteOldArchives(const TConfig& conf, bool newCycle, const std::string& updated = {});
void DeleteOldArchivesByCount(const TConfig& conf, bool newCycle, const std::string& updated = {});
void DeleteOldArchivesByAge(const TConfig& conf, bool newCycle, const std::string& updated = {});

}  // namespace stowlark
