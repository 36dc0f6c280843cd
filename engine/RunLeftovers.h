// What runs leave in a target folder when they end without their closing steps (a killed
// program, a power cut): temporary archives and logs, and the writer's temporary files. The
// next run that holds the folder removes them, or they would pile up with every such end.
#pragma once

#include <string>
#include <string_view>

#include "platform/StringList.h"

namespace stowlark {

// The name under which the archive's copy is written until it is complete; the copier
// claims it meanwhile (FileClaim), since the copy folder is no folder the run holds.
constexpr char CopyTemporaryPattern[] = "~CPY%d.TMP";

// A name that a run gives a temporary file: "~ARC<n>.TMP", "~LOG<n>.TMP" or "~CPY<n>.TMP"
// (n counted in decimal as the names are made), or the writer's "SLZ" with six letters or
// digits and ".TMP".
bool IsRunTemporaryName(std::string_view name);

// Removes what ended runs left in the folder: regular files under those names that no live
// run claims (a run claims its temporary log, wherever that lies, while it lives). The
// caller holds the folder's lock, so no live run owns a temporary archive there, and its
// own temporary log (keep) stays whatever happens. Answers the full paths removed.
StringList RemoveRunLeftovers(const std::string& folder, const std::string& keep);
// Removes the copies that ended runs left unfinished in a copy folder: regular files under
// the copier's name that no live copy claims. Answers the full paths removed.
StringList RemoveCopyLeftovers(const std::string& folder);
// The run log's line for a file removed as a leftover.
std::string RemovedLeftoverLine(const std::string& path);

}  // namespace stowlark
