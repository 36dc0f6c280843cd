// The groups folder and the files in it: a group is a folder below "Aliases", a configuration
// is a "*.cfg" file in a group folder, a group's own settings are its "group.ini". Shared by
// the engine and the editor library, so free of Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringList.h"

namespace stowlark {

class IniFile;

inline constexpr std::string_view AppName = "Stowlark";
inline constexpr std::string_view AppVersion = "1.6";
inline constexpr std::string_view DefaultDescription = "*** Created with Stowlark ***";
inline constexpr std::string_view ParametersSection = "Parameters";
inline constexpr std::string_view GroupFileName = "group.ini";
// The key of a configuration's identity, which its archives record (written by its first
// run; a pasted copy gets its own).
inline constexpr std::string_view ConfigIdKey = "ConfigId";
// The last-run date of a configuration that has not run.
inline constexpr std::string_view NeverRunDate = "01.01.1980";

// Numbered lists of a configuration file: section and key prefix.
inline constexpr std::string_view IncludeFilesSection = "IncludeFiles";
inline constexpr std::string_view IncludeFilesPrefix = "@incl@";
inline constexpr std::string_view ExcludeFilesSection = "ExcludeFiles";
inline constexpr std::string_view ExcludeFilesPrefix = "@excl@";
inline constexpr std::string_view NotCompressSection = "NotCompress";
inline constexpr std::string_view NotCompressPrefix = "@ncpr@";

// The masks a new configuration stores without compression, in this order.
extern const std::vector<std::string> DefaultNotCompressMasks;

// The groups folder: the program's folder followed by "Aliases" (no trailing "/").
std::string GroupsFolderPath();
// The group folders (direct subfolders), full paths, in name order.
std::vector<std::string> ListGroupFolders(std::string_view groupsFolder);
// The configuration files of a group folder (direct files whose extension is ".cfg" in any
// case), full paths, in name order.
std::vector<std::string> ListConfigFiles(std::string_view groupFolder);
// The same list in a string list, which it replaces; the group run and the main window's
// configuration list both take it from here.
void ListConfFiles(std::string_view groupFolder, StringList& files);
// The name of a configuration pasted into the group: "Inserted_%d.cfg" with the first number
// from 0 that names nothing in the folder. Returns the full path.
std::string InsertedConfigPath(std::string_view groupFolder);

// Creates or overwrites a configuration file with every key at the value a new configuration
// gets. False when the file could not be written.
bool WriteDefaultConfiguration(const std::string& path);
// The same as a new file, only when nothing holds its name (false, errno EEXIST, when
// something does): a file that another program made meanwhile stays as it is.
bool CreateDefaultConfiguration(const std::string& path);
// Key "Active" of the configuration file; true when missing.
bool IsConfigActive(const std::string& path);

// The archive password. The enciphered bytes are stored under "Password" as they are when an
// INI line keeps them unchanged; otherwise they go to "PasswordHex" in hexadecimal and
// "Password" stays empty.
inline constexpr std::string_view PasswordKey = "Password";
inline constexpr std::string_view PasswordHexKey = "PasswordHex";
// True when an INI value line would not give these bytes back as they are.
bool NeedsHexStorage(std::string_view enciphered);
void WritePassword(IniFile& ini, std::string_view plain);
// The plain password; nothing when the stored hexadecimal form is damaged.
std::optional<std::string> ReadPassword(const IniFile& ini);

// "group.ini": the settings of one group, as the group options write them.
struct TGroupFile {
    std::string GroupComment{DefaultDescription};
    bool QueryOnRun = false;
    bool ExitOnFinish = false;
    std::string MessageBefore;
    std::string MessageAfter;
    int32_t MessageDelay = 60;  // seconds, 0 to 65535
};
// The path of the group's settings file: an existing file named "group.ini" in any case
// (the exact name preferred), else "group.ini" in the folder. The folder may end in "/".
std::string GroupFilePath(std::string_view groupFolder);
// Missing file or keys give the defaults.
TGroupFile ReadGroupFile(std::string_view groupFolder);
// Writes the six keys; false when the file could not be written.
bool WriteGroupFile(std::string_view groupFolder, const TGroupFile& group);
// Writes what was edited into the file as it is now: only the keys whose value differs from
// the one loaded, so that what another program wrote meanwhile stays, and so does a stored
// value that the editing could not show; a key the file lacks gets the edited value unless
// another program wrote it meanwhile. Waits for another program's turn with the file no
// longer than a read does. False when the file could not be written (errno EWOULDBLOCK:
// another program kept it busy); nothing is written then.
bool SaveGroupChanges(std::string_view groupFolder, const TGroupFile& loaded,
                      const TGroupFile& edited);

}  // namespace stowlark
