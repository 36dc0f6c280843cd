/*
 * Lists the groups folder's group folders and ".cfg" files, picks a free name for a pasted
 * configuration, writes a new configuration's default keys, stores the enciphered password, and
 * reads and writes a group's settings file. PutDefaultConfiguration fills an IniFile that is
 * either bound to the path and flushed in place (WriteDefaultConfiguration) or kept in memory and
 * handed to WriteNewFile as text (CreateDefaultConfiguration). WritePassword and ReadPassword
 * agree through two keys: a non-empty "PasswordHex" takes precedence over "Password". GroupKeys
 * gives WriteGroupFile and SaveGroupChanges the same six keys in the same order, and
 * SaveGroupChanges relies on that order to compare loaded and edited values by position.
 */
#include "engine/ConfigFiles.h"

#include "engine/Crypt32Unit.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/StringList.h"

namespace stowlark {

// PutDefaultConfiguration writes these nine masks under the keys "@ncpr@0" through "@ncpr@8", in
// this order.
const std::vector<std::string> DefaultNotCompressMasks = {
    "*.ZIP", "*.RAR", "*.R??", "*.LZH", "*.ARC", "*.ARJ", "*.ZOO", "*.Z", "*.JPG"};

std::string GroupsFolderPath() {
    return ProgramFolder() + "Aliases";  // the program folder ends in "/"
}

std::vector<std::string> ListGroupFolders(std::string_view groupsFolder) {
    const std::string base = IncludeTrailingPathDelimiter(groupsFolder);
    std::vector<std::string> result;
    for (const DirEntry& e : ListDirectory(groupsFolder))
        if (e.isDirectory) result.push_back(base + e.name);
    return result;
}

std::vector<std::string> ListConfigFiles(std::string_view groupFolder) {
    const std::string base = IncludeTrailingPathDelimiter(groupFolder);
    std::vector<std::string> result;
    for (const DirEntry& e : ListDirectory(groupFolder))
        if (!e.isDirectory && SameText(ExtractFileExt(e.name), ".cfg"))
            result.push_back(base + e.name);
    return result;
}

void ListConfFiles(std::string_view groupFolder, StringList& files) {
    files = ListConfigFiles(groupFolder);
}

std::string InsertedConfigPath(std::string_view groupFolder) {
    const std::string base = IncludeTrailingPathDelimiter(groupFolder);
    // The loop ends only when a name is free; with "Inserted_0.cfg" and "Inserted_1.cfg" present,
    // the result is the folder followed by "Inserted_2.cfg".
    for (unsigned n = 0;; ++n) {
        std::string path = base + "Inserted_" + std::to_string(n) + ".cfg";
        // A folder of that name would make the copy fail, so it counts as taken too.
        if (!FileExists(path) && !DirectoryExists(path)) return path;
    }
}

namespace {

// Every key of a configuration at the value a new configuration gets.
void PutDefaultConfiguration(IniFile& ini) {
    const auto text = [&](std::string_view key, std::string_view value) {
        ini.writeString(ParametersSection, key, value);
    };
    const auto flag = [&](std::string_view key, bool value) {
        ini.writeBool(ParametersSection, key, value);
    };
    const auto number = [&](std::string_view key, int32_t value) {
        ini.writeInteger(ParametersSection, key, value);
    };
    text("App", AppName);
    text("Ver", AppVersion);
    text("ConfType", "Config");
    flag("ArcNameAsDate", false);
    text("ArcName", "DATA_BCK");
    text("DTFormat", "yymmdd");
    text("TargetPath", "");
    flag("SaveDiskInfo", false);
    flag("SavePathInfo", true);
    flag("IncludeHidden", true);
    flag("StoreIn83Format", false);
    flag("Recurse", true);
    flag("UseArcAttr", false);
    number("ArchiveMode", 1);
    number("ZipAction", 0);
    number("CompressionLevel", 7);
    number("CycleArchive", 0);
    number("CycleArcCount", 0);
    number("CycleConfig", 0);
    flag("FirstCycle", false);
    text("Last", NeverRunDate);
    text("Command1", "");
    text("Param1", "");
    number("WindowState1", 0);
    text("Directory1", "");
    flag("Wait1", true);
    text("Command2", "");
    text("Param2", "");
    number("WindowState2", 0);
    text("Directory2", "");
    flag("Wait2", false);
    text("CopyArcTo", "");
    flag("ToRemovable", false);
    text("SaveLogPath", "");
    WritePassword(ini, "");
    flag("LocalLog", true);
    // The comment is kept in the OEM code page; the default is ASCII, which reads the same.
    text("ZipComment", DefaultDescription);
    text("ConfigComment", DefaultDescription);
    // Erasing the section first means an overwritten file keeps none of its older masks, for
    // example an "@ncpr@12", so the list holds exactly the defaults.
    ini.eraseSection(NotCompressSection);
    for (size_t i = 0; i < DefaultNotCompressMasks.size(); ++i)
        ini.writeString(NotCompressSection, std::string(NotCompressPrefix) + std::to_string(i),
                        DefaultNotCompressMasks[i]);
}

}  // namespace

bool WriteDefaultConfiguration(const std::string& path) {
    IniFile ini(path);
    PutDefaultConfiguration(ini);
    return ini.flush();
}

bool CreateDefaultConfiguration(const std::string& path) {
    // Made in memory: the name is not looked at until the file is created.
    IniFile ini({});
    PutDefaultConfiguration(ini);
    return WriteNewFile(path, ini.text());
}

bool IsConfigActive(const std::string& path) {
    return IniFile(path).readBool(ParametersSection, "Active", true);
}

bool NeedsHexStorage(std::string_view enciphered) {
    // An empty value reads back as empty, so it can stay under "Password".
    if (enciphered.empty()) return false;
    // Values are trimmed of blanks and control characters and lose one pair of quotes.
    const auto unsafeEnd = [](char c) {
        return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\'';
    };
    if (unsafeEnd(enciphered.front()) || unsafeEnd(enciphered.back())) return true;
    // A NUL, CR or LF anywhere would cut the line short. The length 3 keeps the NUL in the search
    // set, where a plain literal would end before it.
    return enciphered.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos;
}

namespace {

std::string ToHex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Each byte becomes two uppercase digits, high half first: the byte 0x3C gives "3C".
        hex += digits[b >> 4];
        hex += digits[b & 0x0F];
    }
    return hex;
}

std::optional<std::string> FromHex(std::string_view hex) {
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    // An odd length or any non-hexadecimal digit refuses the whole value, so nothing is partly
    // decoded. Both letter cases are accepted: "3c" gives 3*16+12 = 60.
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return bytes;
}

}  // namespace

void WritePassword(IniFile& ini, std::string_view plain) {
    const std::string enciphered = EncryptText(plain);
    if (NeedsHexStorage(enciphered)) {
        // "Password" is written empty rather than deleted, so the key stays present beside its
        // hexadecimal form.
        ini.writeString(ParametersSection, PasswordKey, "");
        ini.writeString(ParametersSection, PasswordHexKey, ToHex(enciphered));
    } else {
        ini.writeString(ParametersSection, PasswordKey, enciphered);
        // The hexadecimal key is removed because ReadPassword prefers it; left in place, it would
        // give back the previous password.
        ini.deleteKey(ParametersSection, PasswordHexKey);
    }
}

std::optional<std::string> ReadPassword(const IniFile& ini) {
    const std::string hex = ini.readString(ParametersSection, PasswordHexKey, "");
    // When the hexadecimal form is damaged, the result is nothing; the code does not fall back to
    // "Password".
    if (!hex.empty()) {
        const auto enciphered = FromHex(hex);
        if (!enciphered) return std::nullopt;
        return DecryptText(*enciphered);
    }
    return DecryptText(ini.readString(ParametersSection, PasswordKey, ""));
}

std::string GroupFilePath(std::string_view groupFolder) {
    const std::string base = IncludeTrailingPathDelimiter(groupFolder);
    std::string found;
    for (const DirEntry& e : ListDirectory(groupFolder)) {
        if (e.isDirectory || !SameText(e.name, GroupFileName)) continue;
        // An exact-case match returns at once. Otherwise the first name that differs only in case
        // is kept, for example "GROUP.INI".
        if (e.name == GroupFileName) return base + e.name;
        if (found.empty()) found = base + e.name;
    }
    // When nothing matches, the exact name in the folder is returned, so a later write creates it
    // there.
    return found.empty() ? base + std::string(GroupFileName) : found;
}

TGroupFile ReadGroupFile(std::string_view groupFolder) {
    const IniFile ini(GroupFilePath(groupFolder));
    TGroupFile g;
    g.GroupComment = ini.readString(ParametersSection, "GroupComment", DefaultDescription);
    g.QueryOnRun = ini.readBool(ParametersSection, "QueryOnRun", false);
    g.ExitOnFinish = ini.readBool(ParametersSection, "ExitOnFinish", false);
    g.MessageBefore = ini.readString(ParametersSection, "MessageBefore", "");
    g.MessageAfter = ini.readString(ParametersSection, "MessageAfter", "");
    // A missing key gives 60 seconds; the value read is not limited to the range the header gives.
    g.MessageDelay = ini.readInteger(ParametersSection, "MessageDelay", 60);
    return g;
}

namespace {

// The keys of "group.ini" with their values as written.
std::vector<std::pair<std::string_view, std::string>> GroupKeys(const TGroupFile& group) {
    // Flags are written as "1" and "0", and MessageDelay is written in decimal, so an unchanged
    // value compares equal as text.
    const auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
    return {{"GroupComment", group.GroupComment},
            {"QueryOnRun", flag(group.QueryOnRun)},
            {"ExitOnFinish", flag(group.ExitOnFinish)},
            {"MessageBefore", group.MessageBefore},
            {"MessageAfter", group.MessageAfter},
            {"MessageDelay", std::to_string(group.MessageDelay)}};
}

}  // namespace

bool WriteGroupFile(std::string_view groupFolder, const TGroupFile& group) {
    IniFile ini(GroupFilePath(groupFolder));
    for (const auto& [key, value] : GroupKeys(group))
        ini.writeString(ParametersSection, key, value);
    return ini.flush();
}

bool SaveGroupChanges(std::string_view groupFolder, const TGroupFile& loaded,
                      const TGroupFile& edited) {
    IniFile ini(GroupFilePath(groupFolder));
    const auto before = GroupKeys(loaded);
    const auto now = GroupKeys(edited);
    // Indexes pair the same key in both lists because GroupKeys builds them in one fixed order.
    for (size_t i = 0; i < now.size(); ++i) {
        const auto& [key, value] = now[i];
        // A changed value is always written, replacing whatever another program stored under that
        // key.
        if (value != before[i].second)
            ini.writeString(ParametersSection, key, value);
        else if (!ini.valueExists(ParametersSection, key))
            // What the dialog showed for a missing key, unless another program gave it a
            // value meanwhile: a new group's file gets every key.
            ini.writeStringIfUnchanged(ParametersSection, key, value);
    }
    return ini.flush(IniFile::LockWait::AsLongAsARead);
}

}  // namespace stowlark
