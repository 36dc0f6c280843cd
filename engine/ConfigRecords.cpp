#include "engine/ConfigRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "engine/AppOptions.h"
#include "engine/ArcNames.h"
#include "engine/CmdLineUnit.h"
#include "engine/ConfigFiles.h"
#include "engine/EngineState.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

namespace stowlark {

TConfig CurrentConf;
TAlias CurrentGroup;

namespace {

constexpr size_t MaxShortText = 255;
// The ranges the editor offers for the cycles: days, and a number of archives.
constexpr int32_t MaxDays = 366;
constexpr int32_t MaxArchiveCount = 1000;

// The first 255 bytes; a UTF-8 character that would cross that limit is left out whole.
std::string Cut(std::string text) {
    if (text.size() <= MaxShortText) return text;
    size_t end = MaxShortText;
    // Back over at most three continuation bytes to the start of the character.
    for (int i = 0; i < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++i) --end;
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0xC0) end = MaxShortText;
    text.resize(end);
    return text;
}

template <typename... Args>
std::string Format(const char* pattern, Args... args) {
    const int size = std::snprintf(nullptr, 0, pattern, args...);
    std::string out(static_cast<size_t>(size), '\0');
    std::snprintf(out.data(), out.size() + 1, pattern, args...);
    return out;
}

void AddError(std::string line) {
    ConfErrorsList.push_back(std::move(line));
    ErrorFlag = true;
}

void AddWarning(std::string line) {
    ConfErrorsList.push_back(std::move(line));
    WarningFlag = true;
}

// The file keeps the position in the editor's list (Normal, Maximized, Minimized, Hidden).
TWindowState StoredWindowState(int32_t stored) {
    switch (stored) {
    case 1: return TWindowState::Maximized;
    case 2: return TWindowState::Minimized;
    case 3: return TWindowState::Hidden;
    default: return TWindowState::Normal;
    }
}

const char* YesNo(bool value) {
    return value ? "YES" : "NO";
}

// True for an integer too large for the reader: a sign, then decimal digits, or hexadecimal
// digits after "0x" or "$".
bool IsNumber(std::string_view text) {
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    bool hex = false;
    if (text.starts_with('$')) {
        hex = true;
        text.remove_prefix(1);
    } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        hex = true;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9';
        const bool hexLetter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !(hex && hexLetter)) return false;
    }
    return true;
}

// A count of days or archives within the editor's range 0 to maximum. A number outside it is
// a configuration error and reads as 0 (off): it is never cut to another number. Text that
// is no number gives 0, as for every integer key.
uint16_t ReadCount(const IniFile& ini, std::string_view key, int32_t maximum) {
    const std::string text = ini.readString(ParametersSection, key, "");
    const std::optional<int32_t> value = ParseIniInteger(text);
    if (value && *value >= 0 && *value <= maximum) return static_cast<uint16_t>(*value);
    if (value || IsNumber(text))
        AddError(Format("ERROR: %s=%s isn't in the range 0 - %d", std::string(key).c_str(),
                        text.c_str(), maximum));
    return 0;
}

// An archive's name is one file name in the target folder: a folder in it would put the
// archive, and the removal of old archives, somewhere else.
bool IsOneFileName(std::string_view name) {
    return name.find('/') == std::string_view::npos && name != "." && name != "..";
}

// The configuration's file and group, from its path alone.
void NameConf(const std::string& path, TConfig& c) {
    const std::string folder = ExtractFileDir(path);
    c.Alias = LoadGroup(folder);
    c.CfgFileName = ExtractFileName(path);
    c.CfgFullPath = path;
    c.GrpFolderPath = StripTrailingBackslash(folder);
    c.GrpFolderName = ExtractFileName(c.GrpFolderPath);
}

void ReadConf(const IniFile& ini, const std::string& path, TConfig& c) {
    constexpr std::string_view P = ParametersSection;
    NameConf(path, c);

    c.App = ini.readString(P, "App", "");
    if (UpperCase(c.App) != UpperCase(AppName))
        AddError(
            Format("ERROR: configuration file doesn't belong to %s", std::string(AppName).c_str()));

    const std::string last = ini.readString(P, "Last", NeverRunDate);
    c.CycleConfig = ReadCount(ini, "CycleConfig", MaxDays);
    // A value that is no date throws, and the whole loading fails (LoadConf).
    c.Last = std::trunc(StrToDate(last));
    if (c.CycleConfig > 0 && std::trunc(Now() - c.CycleConfig) < c.Last)
        AddWarning(Format("Execution is set to %s",
                          FormatDateTime("dd.mm.yyyy", c.Last + c.CycleConfig).c_str()));

    c.Ver = ini.readString(P, "Ver", "");
    c.ConfType = ini.readString(P, "ConfType", "");

    c.Active = ini.readBool(P, "Active", true);
    if (!c.Active) AddWarning("Configuration is not active");

    c.RemDriveOpt.ToRemovable = ini.readBool(P, "ToRemovable", false);
    c.RemDriveOpt.SaveLogPath = ini.readString(P, "SaveLogPath", "");
    if (CmdLine.RunRequested && CmdLine.Param.SwitchS && c.RemDriveOpt.ToRemovable)
        AddWarning("Archiving to removable media in automatic mode isn't possible");

    // A name the run makes from these must not hold a control byte: a damaged or hand-written
    // file could otherwise cut the archive's name short, onto its run log's. The values are
    // not shown: they may hold a line break or a NUL.
    for (const char* key : {"ArcName", "DTFormat", "TargetPath", "CopyArcTo"})
        if (HoldsControlByte(ini.readString(P, key, "")))
            AddError(Format("ERROR: %s holds a control character", key));

    c.ArcNameAsDate = ini.readBool(P, "ArcNameAsDate", false);
    c.DTFormat = ini.readString(P, "DTFormat", "");
    if (c.DTFormat.empty()) c.DTFormat = "yyyymmdd";
    c.ArcName = ini.readString(P, "ArcName", "");
    if (c.ArcName.empty() && (!c.ArcNameAsDate || c.RemDriveOpt.ToRemovable))
        AddError(c.RemDriveOpt.ToRemovable
                     ? "ERROR: When archiving to removable media archive's name should be defined"
                     : "ERROR: archive's name is not defined.");
    if (!IsOneFileName(c.ArcName))
        AddError(Format("ERROR: archive's name <%s> isn't a file name in the target folder",
                        c.ArcName.c_str()));
    // Only a quoted text can put a "/" into a date name, so any moment shows it.
    if (c.ArcNameAsDate && !c.RemDriveOpt.ToRemovable &&
        !IsOneFileName(FormatDateTime(c.DTFormat, Now())))
        AddError(Format("ERROR: date pattern <%s> doesn't give a file name in the target folder",
                        c.DTFormat.c_str()));

    c.TargetPath = ini.readString(P, "TargetPath", "");
    if (c.TargetPath.empty()) AddError("Error: target directory isn't defined");
    try {
        ArcExtension();
    } catch (const EArcExtension& e) {
        AddError(e.what());
    }

    c.Recurse = ini.readBool(P, "Recurse", true);
    c.StoreIn83Format = ini.readBool(P, "StoreIn83Format", false);
    c.SaveDiskInfo = ini.readBool(P, "SaveDiskInfo", false);
    c.SavePathInfo = ini.readBool(P, "SavePathInfo", true);
    c.IncludeHidden = ini.readBool(P, "IncludeHidden", true);
    c.UseArcAttr = ini.readBool(P, "UseArcAttr", false);
    const int32_t level = ini.readInteger(P, "CompressionLevel", 7);
    c.CompressionLevel = static_cast<int8_t>(level);
    if (level < 0 || level > 9)
        AddError(Format("ERROR: compression level %d isn't in the range 0 - 9", level));
    c.ZipComment = ini.readString(P, "ZipComment", DefaultDescription);
    c.CycleArcCount = ReadCount(ini, "CycleArcCount", MaxArchiveCount);
    c.CycleArchive = ReadCount(ini, "CycleArchive", MaxDays);
    c.FirstCycle = ini.readBool(P, "FirstCycle", false);
    const int32_t mode = ini.readInteger(P, "ArchiveMode", 1);
    c.ArchiveMode = static_cast<uint8_t>(mode);
    if (mode < 0 || mode > 2)
        AddError(Format("ERROR: archive mode %d isn't in the range 0 - 2", mode));
    const int32_t action = ini.readInteger(P, "ZipAction", 0);
    c.ZipAction = action >= 0 && action <= 2 ? static_cast<uint8_t>(action) : 0;
    c.Command1 = ini.readString(P, "Command1", "");
    c.Wait1 = ini.readBool(P, "Wait1", true);
    c.Param1 = ini.readString(P, "Param1", "");
    c.Directory1 = ini.readString(P, "Directory1", "");
    c.WindowState1 = StoredWindowState(ini.readInteger(P, "WindowState1", 0));
    c.Command2 = ini.readString(P, "Command2", "");
    c.Wait2 = ini.readBool(P, "Wait2", true);
    c.Param2 = ini.readString(P, "Param2", "");
    c.Directory2 = ini.readString(P, "Directory2", "");
    c.WindowState2 = StoredWindowState(ini.readInteger(P, "WindowState2", 0));
    c.CopyArcTo = ini.readString(P, "CopyArcTo", "");
    c.ConfigComment = ini.readString(P, "ConfigComment", DefaultDescription);
    if (auto password = ReadPassword(ini))
        c.Password = std::move(*password);
    else
        AddError("ERROR: stored archive password is damaged");
    c.LocalLog = ini.readBool(P, "LocalLog", true);
    c.ConfigId = ini.readString(P, ConfigIdKey, "");

    ReadNumberedStrings(path, NotCompressSection, NotCompressPrefix, NotCompressList);
    ReadNumberedStrings(path, IncludeFilesSection, IncludeFilesPrefix, IncludeFilesList);
    ReadNumberedStrings(path, ExcludeFilesSection, ExcludeFilesPrefix, ExcludeFilesList);
    if (IncludeFilesList.empty()) AddError("Error: files aren't selected for archiving");
}

// The start of the key names of a numbered list: the prefix as IniFile makes a key name of
// it with a number after it (blanks at its start dropped, CR, LF and NUL as blanks).
std::string ListKeyStem(std::string_view prefix) {
    std::string stem = IniName(std::string(prefix) + "0");
    stem.pop_back();
    return stem;
}

// The number of a key of the list, as its decimal digits without leading zeros ("" for 0), or
// nothing when the key is none of the list's: those are the stem, in any case, followed by
// decimal digits alone ("@incl@007" is line 7, "@incl@x" and "@incl@-1" are other keys).
std::optional<std::string_view> ListKeyNumber(std::string_view key, std::string_view stem) {
    if (key.size() <= stem.size() || !SameText(key.substr(0, stem.size()), stem))
        return std::nullopt;
    std::string_view digits = key.substr(stem.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    return digits;
}

}  // namespace

std::string StripTrailingBackslash(std::string_view path) {
    if (!path.empty() && path.back() == PathDelim) path.remove_suffix(1);
    return std::string(path);
}

void LoadConf(std::string_view pathView, TConfig& conf) {
    const std::string path(pathView);
    SetDateFmt();
    LoadAppOptions();
    ConfErrorsList.clear();
    IncludeFilesList.clear();
    ExcludeFilesList.clear();
    NotCompressList.clear();

    TConfig c;
    if (!FileExists(path)) {
        AddError(Format("ERROR: configuration file <%s> doesn't exist", path.c_str()));
        c.CfgFileName = ExtractFileName(path);
        conf = std::move(c);
        return;
    }
    try {
        // A file that cannot be read would otherwise load as an empty one.
        if (!ReadFileText(path)) throw std::runtime_error("unreadable");
        const IniFile ini(path);
        ReadConf(ini, path, c);
        c.Valid = ConfErrorsList.empty();
        conf = std::move(c);
    } catch (...) {
        AddError(Format("ERROR: error initializing configuration <%s>", path.c_str()));
    }
}

TConfig LoadConf(std::string_view path) {
    TConfig conf;
    LoadConf(path, conf);
    if (conf.CfgFileName.empty()) NameConf(std::string(path), conf);
    return conf;
}

TAlias LoadGroup(std::string_view folder) {
    const TGroupFile file = ReadGroupFile(folder);
    TAlias g;
    g.GroupComment = Cut(file.GroupComment);
    g.QueryOnRun = file.QueryOnRun;
    g.ExitOnFinish = file.ExitOnFinish;
    g.MessageBefore = Cut(file.MessageBefore);
    g.MessageDelay = static_cast<uint16_t>(file.MessageDelay);
    g.MessageAfter = Cut(file.MessageAfter);
    g.FolderPath = StripTrailingBackslash(folder);
    g.FolderName = Cut(ExtractFileName(g.FolderPath));
    return g;
}

void GroupInfoLines(const TAlias& group, StringList& lines) {
    CurrentConf.CfgFileName.clear();
    CurrentConf.CfgFullPath.clear();
    CurrentConf.Valid = false;
    CurrentGroup = group;
    lines = {Format("GROUP: %s", group.FolderName.c_str()),
             Format("DESCRIPTION: %s", group.GroupComment.c_str()),
             Format("COMPLETE PATH: %s", group.FolderPath.c_str()),
             Format("CONFIRMATION FOR EVERY CONFIGURATION: %s", YesNo(group.QueryOnRun)),
             Format("EXIT AFTER EXECUTION: %s", YesNo(group.ExitOnFinish))};
}

void ConfInfoLines(const TConfig& conf, StringList& lines) {
    SetDateFmt();
    CurrentConf = conf;
    const std::string stars(48, '*');
    lines = {Format("DESCRIPTION: %s", conf.ConfigComment.c_str()),
             Format("ACTIVE: %s", YesNo(conf.Active)),
             Format("WHERE TO: %s", conf.TargetPath.c_str()),
             Format("COMMAND BEFORE: %s", conf.Command1.c_str()),
             Format("COMMAND AFTER: %s", conf.Command2.c_str()),
             Format("COPY TO: %s", conf.CopyArcTo.c_str()),
             Format("LAST ARCHIVING: %s", FormatDateTime("dd.mm.yyyy", conf.Last).c_str()),
             Format("PROCESS SUBDIRECTORIES: %s", YesNo(conf.Recurse)),
             Format("8.3 FORMAT: %s", YesNo(conf.StoreIn83Format)),
             conf.ArcNameAsDate ? Format("ARCHIVE'S NAME AS DATE: %s", "YES")
                                : Format("ARCHIVE'S NAME: %s", conf.ArcName.c_str()),
             Format("DRIVE INFORMATION: %s", YesNo(conf.SaveDiskInfo)),
             Format("DIRECTORIES INFORMATION: %s", YesNo(conf.SavePathInfo)),
             Format("HIDDEN FILES PROCESSING: %s", YesNo(conf.IncludeHidden)),
             Format("USE \"ARHIVED\" ATTRIBUTE: %s", YesNo(conf.UseArcAttr)),
             Format("COMPRESSION LEVEL: %d", int(conf.CompressionLevel)),
             Format("LOCAL LOG FILE: %s", YesNo(conf.LocalLog)),
             stars,
             "FILES TO INCLUDE :"};
    lines.insert(lines.end(), IncludeFilesList.begin(), IncludeFilesList.end());
    lines.push_back(stars);
    lines.push_back("FILES TO EXCLUDE :");
    lines.insert(lines.end(), ExcludeFilesList.begin(), ExcludeFilesList.end());
}

void ReadNumberedStrings(const IniFile& ini, std::string_view section, std::string_view prefix,
                         StringList& list) {
    list.clear();
    // The section is read once, so a list of any length costs time in step with its length.
    // Every key of the list counts, whatever gaps its numbering has: a list written by hand or
    // by another program hides no line. Keys of one number keep their order in the file.
    std::vector<std::pair<std::string, std::string>> values = ini.values(section);
    std::vector<std::pair<std::string_view, std::string*>> lines;
    const std::string stem = ListKeyStem(prefix);
    for (auto& [key, value] : values)
        if (const auto number = ListKeyNumber(key, stem)) lines.emplace_back(*number, &value);
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
        return a.first.size() != b.first.size() ? a.first.size() < b.first.size()
                                                : a.first < b.first;
    });
    // An empty line (written by hand or by an older writer) hides none after it.
    for (const auto& [number, value] : lines)
        if (!value->empty()) list.push_back(std::move(*value));
}

void ReadNumberedStrings(const std::string& file, std::string_view section, std::string_view prefix,
                         StringList& list) {
    ReadNumberedStrings(IniFile(file), section, prefix, list);
}

void WriteNumberedStrings(IniFile& ini, std::string_view section, std::string_view prefix,
                          const StringList& list) {
    std::vector<std::pair<std::string, std::string>> values;
    values.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        values.emplace_back(std::string(prefix) + std::to_string(i), list[i]);
    // The list takes the places of the old one's keys; notes and other keys stay.
    ini.replaceKeys(
        section,
        [stem = ListKeyStem(prefix)](std::string_view key) {
            return ListKeyNumber(key, stem).has_value();
        },
        values);
}

bool WriteNumberedStrings(const std::string& file, std::string_view section,
                          std::string_view prefix, const StringList& list) {
    IniFile ini(file);
    WriteNumberedStrings(ini, section, prefix, list);
    return ini.flush();
}

bool SetConfActive(const StringList* itemSubItems, bool active) {
    if (!itemSubItems || itemSubItems->empty() || !FileExists(itemSubItems->front())) return true;
    IniFile ini(itemSubItems->front());
    ini.writeBool(ParametersSection, "Active", active);
    return ini.flush();
}

bool ResetLastDate(const std::string& path) {
    if (!FileExists(path)) return true;
    IniFile ini(path);
    ini.writeString(ParametersSection, "Last", NeverRunDate);
    return ini.flush();
}

}  // namespace stowlark
