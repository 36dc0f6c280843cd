// The level each run of a configuration ended with, seen in one place: every run ends by
// telling the plug-ins its level, and an unattended run (-S) reports the worst of them to
// its caller as the program's exit status.
#pragma once

#include <string>

#include "engine/ConfigRecords.h"

namespace stowlark {

// The level the run's flags give: 2 with the error flag, else 1 with the warning flag, else 0.
int RunLevel();

// The last act of a run of one configuration: records its level (at least a warning when
// it has problem lines) and raises plug-in event 13 ("CFG_NAME=" + the configuration file,
// the level as its value). In an unattended run the run's problem lines also go to the
// error output, after a line naming the configuration.
void EndRunWithLevel(const TConfig& conf);
// A run of the configuration file that failed before it could end as above: it counts as
// a run at the error level, and an unattended run tells why on the error output.
void NoteFailedRun(const std::string& path, const std::string& reason);
// The run of the group or configuration named, stopped before it began (a termination
// signal): it counts as a cancelled run, a warning, and an unattended run says so.
void NoteCancelledRun(const std::string& target);

// A line for the caller of an unattended run, on the error output after "Stowlark: ";
// nothing when the program runs with its window.
void TellUnattendedCaller(const std::string& line);

// The runs that ended since the program started (or the last reset).
int RunsEnded();
// The exit status of an unattended run: 0 when every run ended at level 0, 1 when the worst
// was a warning, 2 when one ended at the error level, when the command line named a group
// or configuration that is not there, or when no run ended at all (the last two the error
// output then says).
int UnattendedExitStatus();
// Forgets the runs that ended.
void ResetRunLevels();

}  // namespace stowlark
