// The engine's records of one configuration and one group, loaded and checked from the
// configuration file and the group's "group.ini"; the numbered lists of INI files; the
// single keys the main window writes back; the information lines of the log window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/DateTime.h"
#include "platform/StringList.h"

namespace stowlark {

class IniFile;

// How a command's window is shown.
enum class TWindowState : uint8_t { Normal = 0, Minimized = 1, Maximized = 2, Hidden = 3 };

struct TRemDriveOpt {
    bool ToRemovable = false;
    std::string SaveLogPath;  // empty: the program folder's "Logs"
};

struct TAlias {
    std::string GroupComment;  // at most 255 characters
    std::string FolderName;    // at most 255 characters
    std::string FolderPath;    // without trailing "/"
    bool QueryOnRun = false;
    bool ExitOnFinish = false;
    std::string MessageBefore;  // at most 255 characters
    uint16_t MessageDelay = 0;
    std::string MessageAfter;  // at most 255 characters
};

struct TConfig {
    TRemDriveOpt RemDriveOpt;
    TAlias Alias;
    std::string App;
    std::string Ver;
    std::string ConfType;
    std::string CfgFileName;
    std::string CfgFullPath;
    std::string GrpFolderName;
    std::string GrpFolderPath;
    TDateTime Last = 0;
    bool Active = false;
    std::string ArcName;
    bool ArcNameAsDate = false;
    std::string DTFormat;
    std::string TargetPath;
    bool Recurse = false;
    bool StoreIn83Format = false;
    bool SaveDiskInfo = false;
    bool SavePathInfo = false;
    bool IncludeHidden = false;
    bool UseArcAttr = false;
    int8_t CompressionLevel = 0;
    std::string ZipComment;
    uint16_t CycleArcCount = 0;
    uint16_t CycleArchive = 0;
    bool FirstCycle = false;
    uint16_t CycleConfig = 0;
    uint8_t ArchiveMode = 0;
    uint8_t ZipAction = 0;
    std::string Command1;
    bool Wait1 = false;
    std::string Param1;
    std::string Directory1;
    TWindowState WindowState1 = TWindowState::Normal;
    std::string Command2;
    bool Wait2 = false;
    std::string Param2;
    std::string Directory2;
    TWindowState WindowState2 = TWindowState::Normal;
    std::string CopyArcTo;
    std::string ConfigComment;
    std::string Password;
    bool LocalLog = false;
    // The identity its archives record; empty until its first run writes one.
    std::string ConfigId;
    bool Valid = false;
};

// The selected or running configuration and the selected group (a non-empty FolderName
// means a group is selected).
extern TConfig CurrentConf;
extern TAlias CurrentGroup;

// Loads and checks one configuration file into conf; every error and warning becomes a line
// of ConfErrorsList and sets ErrorFlag or WarningFlag. When loading fails half-way (an
// unreadable file, a "Last" that is no date), conf is left as it was.
void LoadConf(std::string_view path, TConfig& conf);
// The same into a new record, which names its file and group also when loading fails
// half-way: a run of it then says which configuration could not be loaded.
TConfig LoadConf(std::string_view path);
// The group whose folder is given (with or without a trailing "/").
TAlias LoadGroup(std::string_view folder);
// Removes one final path delimiter.
std::string StripTrailingBackslash(std::string_view path);

// Make the group or configuration current and replace the lines with its information.
void GroupInfoLines(const TAlias& group, StringList& lines);
void ConfInfoLines(const TConfig& conf, StringList& lines);

// Numbered lists: keys <prefix>0, <prefix>1, ... of one section. Reading takes every key of
// the list in number order, whatever gaps the numbering has ("<prefix>007" is line 7; a key
// whose name goes on with anything but digits is none of the list's), and passes over empty
// values. Writing numbers the lines afresh from 0 in the places of the old keys; notes and
// other keys of the section stay, and a section left with nothing goes. It returns false
// when the file could not be written.
void ReadNumberedStrings(const std::string& file, std::string_view section, std::string_view prefix,
                         StringList& list);
bool WriteNumberedStrings(const std::string& file, std::string_view section,
                          std::string_view prefix, const StringList& list);
// The same on an open file, so that a list is read or written together with other keys; the
// writer's changes reach the disk with the file's flush.
void ReadNumberedStrings(const IniFile& ini, std::string_view section, std::string_view prefix,
                         StringList& list);
void WriteNumberedStrings(IniFile& ini, std::string_view section, std::string_view prefix,
                          const StringList& list);

// Writes "Active" into the configuration behind a configuration-list item, whose first
// sub-item is the file's path; nothing happens without an item, sub-item or file. False
// when the file could not be written.
bool SetConfActive(const StringList* itemSubItems, bool active);
// Writes "Last" = "01.01.1980" when the file exists; false when it could not be written.
bool ResetLastDate(const std::string& path);

}  // namespace stowlark
