// The commands a configuration runs before packing and after it, and the copy of the
// finished archive to a second folder.
#pragma once

#include <functional>
#include <string>

#include "engine/ConfigRecords.h"
#include "engine/FileCopier.h"

namespace stowlark {

// Expands the macros and tokens inside one argument of a command.
using ArgumentExpander = std::function<std::string(const std::string&)>;

// Runs Command1 (RunCommandBefore) or Command2 (RunCommandAfter) when it is not empty,
// with plug-in events before and after, the outcome in the log window and the temporary
// log, and a problem line with the error level when the command cannot be started. The
// command and its folder arrive as they are to be used; the parameters arrive as the
// configuration holds them: they are split into arguments first and then every argument
// goes through expand (none: unchanged), so that no expanded value can add arguments.
// Programs run without a shell; the window state has no meaning here.
void RunCommandBefore(const TConfig& conf, const ArgumentExpander& expand = {});
void RunCommandAfter(const TConfig& conf, const ArgumentExpander& expand = {});

// Copies the archive into CopyArcTo (created with its parents) under its own name, with
// plug-in event 12 before the copy; nothing for removable targets, without CopyArcTo or
// when CopyArcTo is the target folder. A file of that name that another configuration made
// is kept, and the problem says so. The copy carries the archive's owner record. The
// outcome reaches the window through fileOp's events.
void CopyArchive(const TConfig& conf, const std::string& archive, TFileCopier& fileOp);

}  // namespace stowlark
