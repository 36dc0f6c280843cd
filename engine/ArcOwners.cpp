#include "engine/ArcOwners.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "engine/ArcNames.h"
#include "engine/ConfigFiles.h"
#include "engine/ConfigRecords.h"
#include "engine/EngineState.h"
#include "platform/ArchiveOwner.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/StringList.h"

namespace stowlark {

namespace {

constexpr size_t IdBytes = 16;

// A name the date pattern writes; mode 0 adds "_" with the hour and the minute.
bool FitsDatePattern(const TConfig& conf, std::string_view stem) {
    switch (conf.ArchiveMode) {
    case 0: {
        constexpr size_t suffix = 5;  // "_hhnn"
        return stem.size() >= suffix && stem[stem.size() - suffix] == '_' &&
               MatchesDatePattern("hhnn", stem.substr(stem.size() - suffix + 1)) &&
               MatchesDatePattern(conf.DTFormat, stem.substr(0, stem.size() - suffix));
    }
    case 1:
    case 2: return MatchesDatePattern(conf.DTFormat, stem);
    default: return false;  // such a mode names no archive
    }
}

// The groups folder that holds the configuration's group, in folder form.
std::string GroupsFolder(const TConfig& conf) {
    return conf.GrpFolderPath.empty() ? std::string() : ExtractFilePath(conf.GrpFolderPath);
}

// The configuration file that a record's name ("<group>/<file>") stands for; empty when the
// name is not of that form.
std::string NamedConfigFile(const TConfig& conf, const std::string& name) {
    const size_t slash = name.find('/');
    if (slash == std::string::npos || name.find('/', slash + 1) != std::string::npos) return {};
    for (const std::string& part : {name.substr(0, slash), name.substr(slash + 1)})
        if (part.empty() || part == "." || part == "..") return {};
    const std::string folder = GroupsFolder(conf);
    return folder.empty() ? folder : folder + name;
}

// The identity stored in a configuration file; empty when it holds none or is not there.
std::string StoredConfigId(const std::string& cfgPath) {
    if (!FileExists(cfgPath)) return {};
    return IniFile(cfgPath).readString(ParametersSection, ConfigIdKey, "");
}

// The warning of an owner list that cannot be read, once per run.
void WarnUnreadableList(const std::string& list) {
    if (list.empty()) return;
    const std::string line = "WARNING: owner list <" + list +
                             "> can't be read: files without a record beside it are not removed "
                             "or replaced";
    AddProblemLineOnce(line);
    WarningFlag = true;
}

// The owner that the record names when it is not this configuration.
std::optional<std::string> OtherOwner(const TConfig& conf, const ArchiveOwner& owner) {
    const std::string shown = owner.name.empty() ? owner.id : owner.name;
    if (conf.ConfigId.empty() || !SameText(owner.id, conf.ConfigId)) return shown;
    if (owner.name == ConfigDisplayName(conf)) return std::nullopt;
    // A configuration file copied by hand carries the identity along: an archive that such a
    // copy made under its own name, while it holds the identity still, is the copy's. Under
    // any other name the record is this configuration's from before it was renamed or moved.
    const std::string named = NamedConfigFile(conf, owner.name);
    if (!named.empty() && !SameFile(named, conf.CfgFullPath) &&
        SameText(StoredConfigId(named), conf.ConfigId))
        return shown;
    return std::nullopt;
}

}  // namespace

std::string NewConfigId() {
    unsigned char bytes[IdBytes];
    size_t got = 0;
    while (got < IdBytes) {
        const ssize_t n = ::getrandom(bytes + got, IdBytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    if (got < IdBytes) {
        std::random_device device;
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
    }
    static const char digits[] = "0123456789abcdef";
    std::string id;
    for (const unsigned char b : bytes) {
        id += digits[b >> 4];
        id += digits[b & 15];
    }
    return id;
}

bool IsConfigId(std::string_view id) {
    if (id.size() != 2 * IdBytes) return false;
    for (const char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

std::string EnsureConfigId(const std::string& cfgPath) {
    IniFile ini(cfgPath);
    const std::string stored = ini.readString(ParametersSection, ConfigIdKey, "");
    if (IsConfigId(stored)) return LowerCase(stored);
    // None yet, or a value no run wrote (no record can hold it): a new identity, unless a
    // run that started at the same time gave it one first; then both take that one. A file
    // that has gone is not written anew with nothing but this key in it.
    ini.writeStringIfUnchanged(ParametersSection, ConfigIdKey, NewConfigId());
    if (!ini.flushExisting()) return {};
    const std::string id = ini.readString(ParametersSection, ConfigIdKey, "");
    return IsConfigId(id) ? LowerCase(id) : std::string();
}

std::string ConfigDisplayName(const TConfig& conf) {
    return conf.GrpFolderName + "/" + conf.CfgFileName;
}

bool FitsNaming(const TConfig& conf, std::string_view name, const std::string& ext) {
    if (ext.empty() || !HasExtension(std::string(name), ext)) return false;
    const std::string_view stem = name.substr(0, name.size() - ext.size());
    // A removable target's archive always has the fixed name.
    if (conf.ArcNameAsDate && !conf.RemDriveOpt.ToRemovable) return FitsDatePattern(conf, stem);
    if (conf.ArcName.empty() || conf.ArchiveMode > 2) return false;
    const std::string fixed = ChangeFileExt(conf.ArcName, ext);
    return stem == std::string_view(fixed).substr(0, fixed.size() - ext.size());
}

std::optional<std::string> ForeignOwner(const TConfig& conf, const std::string& path) {
    const std::optional<ArchiveOwner> owner = ReadArchiveOwner(path);
    return owner ? OtherOwner(conf, *owner) : std::nullopt;
}

bool MayRemove(const TConfig& conf, const std::string& path) {
    if (!IsPlainFile(path)) return false;
    std::string unreadable;
    bool unknown = false;
    const std::optional<ArchiveOwner> owner = ReadArchiveOwner(path, &unreadable, &unknown);
    WarnUnreadableList(unreadable);
    return !unknown && !(owner && OtherOwner(conf, *owner));
}

bool IsOwnArchive(const TConfig& conf, const std::string& path, const std::string& ext) {
    return FitsNaming(conf, ExtractFileName(path), ext) && MayRemove(conf, path);
}

void RecordOwner(const TConfig& conf, const std::string& path) {
    if (!conf.ConfigId.empty()) WriteArchiveOwner(path, {conf.ConfigId, ConfigDisplayName(conf)});
}

bool ReportNotOwn(const TConfig& conf, const std::string& path) {
    const std::string list = UnreadableOwnerList(path);
    WarnUnreadableList(list);
    if (!NameTaken(path)) return false;
    if (!IsPlainFile(path)) {
        AddProblem("ERROR: <" + path +
                   "> isn't a regular file: the run writes nothing in its place");
        return true;
    }
    bool unknown = false;
    const std::optional<ArchiveOwner> record = ReadArchiveOwner(path, nullptr, &unknown);
    if (unknown || !list.empty()) {
        AddProblem("ERROR: can't tell which configuration made <" + path + ">");
        return true;
    }
    const std::optional<std::string> owner = record ? OtherOwner(conf, *record) : std::nullopt;
    if (owner)
        AddProblem("ERROR: archive <" + path + "> belongs to configuration <" + *owner + ">");
    return owner.has_value();
}

std::string CopyFolder(const TConfig& conf) {
    if (conf.RemDriveOpt.ToRemovable || conf.CopyArcTo.empty()) return {};
    if (SameFile(conf.CopyArcTo, conf.TargetPath)) return {};
    return conf.CopyArcTo;
}

std::string CopyOf(const TConfig& conf, const std::string& file) {
    const std::string folder = CopyFolder(conf);
    return folder.empty() ? folder : IncludeTrailingPathDelimiter(folder) + ExtractFileName(file);
}

}  // namespace stowlark
