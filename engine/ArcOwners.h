// Which files a configuration made, so that a run removes, renames and replaces only those:
// the configuration's identity (key "ConfigId" of its file, which survives renaming the
// configuration or its group), the record of that identity on the archives it made, and the
// names its naming produces.
//
// A file is the configuration's archive when its name is one that the configuration's naming
// produces, it is a regular file under that name (a run never makes a link, a folder or any
// other kind of file), and no other configuration's record is on it. A file without a record
// (made before records were kept, or on a file system without user extended attributes) is
// decided by its name alone; one whose record, or its folder's owner list, cannot be read is
// never removed or replaced.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stowlark {

struct TConfig;

// A new identity: 128 random bits in lower-case hexadecimal.
std::string NewConfigId();
// True for a value of the form NewConfigId gives (either case).
bool IsConfigId(std::string_view id);
// The configuration file's identity, written into it when it has none. The file is read
// again under a lock, so that two runs of one configuration that start together agree on
// one identity. Empty when the file could not be written.
std::string EnsureConfigId(const std::string& cfgPath);

// How records and messages name the configuration: "<group>/<file name>".
std::string ConfigDisplayName(const TConfig& conf);

// True when the file name (without folder) is one that the configuration's naming produces
// with the archive extension ext (compared without case): its fixed name, or a name its date
// pattern writes at some moment.
bool FitsNaming(const TConfig& conf, std::string_view name, const std::string& ext);
// The name of the other configuration whose record the file carries; nothing when it
// carries none or this configuration's own. A record of another identity is never this
// configuration's, whatever name it carries (another computer's configuration of the same
// name, or this one before its key was lost). A record of this identity that names another
// configuration file holding the identity too (a file copied by hand) is that copy's.
std::optional<std::string> ForeignOwner(const TConfig& conf, const std::string& path);
// True when the configuration may remove or replace the file, whatever its name: a regular
// file (not a link) that no other configuration made. A file whose record cannot be read
// (this process may not read the file, or its folder's owner list) is not removed; a warning
// names an unreadable list.
bool MayRemove(const TConfig& conf, const std::string& path);
// This configuration's archive: the name fits and it may remove the file.
bool IsOwnArchive(const TConfig& conf, const std::string& path, const std::string& ext);
// Puts the configuration's record on a file it made. Nothing without an identity; a file
// system that keeps no record is no failure.
void RecordOwner(const TConfig& conf, const std::string& path);
// True when something is under the name that the run may not write, remove or replace: what
// is not a regular file (a link, also a dangling one, or a folder), another configuration's
// file, or a file whose record cannot be read. The problem line, with the error flag, then
// names it. Where the folder's owner list cannot be read, a warning names the list, also
// when the name is free: what the run writes there gets no record.
bool ReportNotOwn(const TConfig& conf, const std::string& path);

// The copy folder as a run uses it: empty when there is none, for a removable target, and
// when it is the target folder itself under whatever name (the copy would then stand in the
// archive's own place).
std::string CopyFolder(const TConfig& conf);
// The file's namesake in that copy folder; empty when the run has no copy folder.
std::string CopyOf(const TConfig& conf, const std::string& file);

}  // namespace stowlark
