// The run's logs: the temporary run log that grows line by line while a run goes on, its
// copy beside the archive (the local log), and the global log beside the program.
// Lines end with LF on disk.
#pragma once

#include <string>

#include "platform/StringList.h"

namespace stowlark {

// Appends one line to a log file (created when missing). Nothing happens when the current
// configuration keeps no log; a line that cannot be written is lost without a word. The line
// is in the file when the call returns (a process killed after it loses nothing); the file
// stays open for the next line until CloseRunLog.
void AppendLogLine(const std::string& text, const std::string& file);
// Lets the run log go once a run has ended: no file of a target folder, which may be on a
// removable disk, stays open.
void CloseRunLog();
// Appends every line within one opening of the file; nothing happens when the current
// configuration keeps no log. A failure raises EWriteError, which ends the run's closing
// steps.
void AppendLogLines(const StringList& lines, const std::string& file);
// Copies the temporary log to the target, replacing it; raises the stream errors on
// failure. A missing temporary log copies nothing. The copy is a new file that takes the
// name: a link under that name is replaced, never written through.
void CopyLocalLog(const std::string& target);

// The global log: "Stowlark.glb" beside the program, whatever the executable or the program
// hosting the log viewer is called.
std::string GlobalLogFileName();
// Records the run in the window's run results (caption "group -> configuration", image by
// the run level) and, when the options keep a global log, appends the block to it with a
// line of asterisks; a new file starts with the program's name and version. False when the
// global log could not be written.
bool WriteGlobalLog(const StringList& block);

// Shows a line of the run: added to the log window, appended to the temporary log and
// scrolled into view (selected).
void LogRunLine(const std::string& text);
// Shows lines of the run without scrolling: all of them go to the log window, then each is
// appended to the temporary log.
void ShowRunLines(const StringList& lines);
// Deletes a file that the run made and names it as a run line: "Deleteng archive <%s>",
// then "OK..." or "ERROR: can't delete archive <%s>". True when it is gone.
bool DeleteNamedArchive(const std::string& path);

}  // namespace stowlark
