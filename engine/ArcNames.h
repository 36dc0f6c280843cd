// Naming rules of a run: the archive extension, the macros of paths and commands, the final
// archive's name, the previous archive's ".bak" file and an entry's stored directory.
// The folder form of a path, the change of an extension and the first free temporary name
// ("~ARC%d.TMP", "~LOG%d.TMP") are the platform's IncludeTrailingPathDelimiter,
// ChangeFileExt and FirstFreeName.
#pragma once

#include <string>
#include <string_view>

#include "platform/Exceptions.h"
#include "platform/StringList.h"

namespace stowlark {

struct TConfig;

// An archive extension that would act as a pattern or a path, or that would name the
// run's own files (".bak", ".log", ".tmp"): archives under it could not be told apart
// from other files, and removing old archives would remove the wrong ones.
class EArcExtension : public Exception {
public:
    using Exception::Exception;
};

// "." followed by the value of ArcExtension in the application INI file, read at each use;
// an empty or missing value gives ".zip". Raises EArcExtension for a value holding a
// wildcard, a folder separator or a control byte, or naming ".bak", ".log" or ".tmp".
std::string ArcExtension();
// Adds the problem line of an unusable extension with the error flag, once per run.
void ReportArcExtension(const EArcExtension& error);
// True when the text holds a byte that no name the run makes may hold: a control byte (below
// 0x20, NUL among them) or DEL. The system would cut a path at a NUL, and the archive and its
// run log could then fall on one name.
bool HoldsControlByte(std::string_view text);
// True when the file name's extension is ext, compared without case (as text, never as a
// pattern).
bool HasExtension(const std::string& name, const std::string& ext);

// The text with every macro replaced, in a fixed order, case-sensitively; each date part
// is taken from the clock when it is replaced.
std::string ExpandMacros(const std::string& text, const TConfig& conf);

// The final archive's full path; empty for a removable target and when it cannot be
// worked out (a problem line then says so). Waits 1500 ms first, pumping messages.
std::string MakeArcName(const TConfig& conf);

// The problem line of a rename that failed.
std::string CantRenameLine(const std::string& from, const std::string& to);

// Makes room for the new archive under the final name: the previous archive and its copy
// become ".bak" files or are deleted, as the configuration's archive mode says. A delete
// or rename that fails is a problem line with the error flag, and so is a file there that
// another configuration made, which stays as it is. A copy folder that is the target folder
// is left alone.
void MakeBakFiles(const TConfig& conf, const std::string& finalArchive);
// The files that making room for the new archive, and its copy, may delete, rename or
// replace: the final archive, its ".bak" file for a fixed name in the modes that make or
// delete one, and the same names in the copy folder.
StringList FilesToReplace(const TConfig& conf, const std::string& finalArchive);

// The directory an entry is stored under: relative, without "." and ".." components (a
// ".." takes the component before it away), without a drive colon; a path of fewer than
// two characters gives an empty directory.
std::string MakeStorablePath(const std::string& path);

}  // namespace stowlark
