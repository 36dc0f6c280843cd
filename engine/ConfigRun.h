// The run of one configuration with the program's own ZIP engine (or an external compression
// module in its place), from the loading of its file to the plug-in event that tells the run
// level: the command before, the naming of the archives, the packing, the previous archive,
// old archives, the final name, the copy, the command after, and in every case the results,
// the run log, the global-log block and the run result.
//
// A run is synchronous and runs on the GUI thread; the window stays alive because the waits
// and the ZIP engine pump its messages, and through that pumping the Start command can cancel
// the packing. No second run starts while one is active.
#pragma once

#include <string>

#include "engine/ConfigRecords.h"
#include "engine/ZipWindowBridge.h"
#include "platform/DateTime.h"

namespace stowlark {

// When the last run's packing preparations began (after the command before), when its packing
// ended (on success: when the new archive got its final name), and the time between; a run
// that never began packing has a ProcessTime of 0.
extern TDateTime StartTime;
extern TDateTime EndTime;
extern TDateTime ProcessTime;

// True while a run, a group run or a run list is in progress.
bool RunActive();

// Runs one configuration file; never raises. False, with nothing done, when another run is
// active (plug-ins and the Start command can ask for one during a run's events).
bool RunConf(const std::string& path);
// The run with the internal ZIP engine of a configuration just loaded.
void RunConfZip(TConfig conf);
// The same run packed by the external compression module (CompressDLL). A module that cannot
// be queried ends the run at once, with the reason among the problems and in the log window.
void RunConfModule(TConfig conf);

// The ZIP engine's settings for a configuration, and the comment its new archive gets.
void SetupZipper(const TConfig& conf, bool newCycle);
// Places the run log beside the archive (and its copy), or in the log folder of a removable
// target; raises when a copy fails, after trying every place.
void SaveLocalLog(const TConfig& conf, const std::string& finalArchive);
// Key "Last" of the configuration file := today, when the final archive exists; false when
// the configuration file could not be written.
bool WriteLastDate(const TConfig& conf, const std::string& finalArchive);

// Marks a run as active for its lifetime and connects the ZIP engine to the main window
// meanwhile. A group run or a run list holds one around all its configurations.
class RunScope {
public:
    RunScope();
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    ZipWindowBridgeInstalled bridge_;
};
// RunConf for a configuration of a group run or run list, inside its RunScope.
void RunConfInScope(const std::string& path);

}  // namespace stowlark
