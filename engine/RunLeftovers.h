// What runs leave in a target folder when they end without their closing steps (a killed
// program, a power cut): temporary archives and logs, and the writer's temporary files. The
// next run that holds the folder removes them, or they would pile up with every such end.
#pragma once

#include <string>
#include <string_view>

#include "platform/StringList.h"

namespace stowlark {

// A name that a run gives a temporary file: "~ARC<n>.TMP" or "~LOG<n>.TMP" (n counted in
// decimal as the names are made), or the writer's "SLZ" with six letters or digits and ".TMP".
bool IsRunTemporaryName(std::string_view name);

// Removes what ended runs left in the folder: regular files under those names that no live
// run claims (a run claims its temporary log, wherever that lies, while it lives). The
// caller holds the folder's lock, so no live run owns a temporary archive there, and its
// own temporary log (keep) stays whatever happens. Answers the full paths removed.
StringList RemoveRunLeftovers(const std::string& folder, const std::string& keep);

}  // namespace stowlark
