#include "engine/ArcNames.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "engine/AppOptions.h"
#include "engine/ArcOwners.h"
#include "engine/ConfigFiles.h"
#include "engine/ConfigRecords.h"
#include "engine/EngineState.h"
#include "engine/LogsUnit.h"
#include "engine/MainWindowServices.h"
#include "platform/ArchiveOwner.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/StringList.h"

namespace stowlark {

namespace {

// The pause before naming and before touching the previous archive; the window keeps
// handling its messages meanwhile.
constexpr int NamingPauseMs = 1500;

// Another configuration's file, or one whose maker cannot be told, is never deleted or
// renamed to make room: that is a problem. A link or folder under the name has stopped the
// run before this; one made since is never removed either.
void DeleteIfExists(const TConfig& conf, const std::string& path) {
    if (FileExists(path) && !ReportNotOwn(conf, path) && !DeleteNamedArchive(path))
        AddProblem("ERROR: can't delete file <" + path + ">");
}

void RenameIfExists(const TConfig& conf, const std::string& from, const std::string& to) {
    if (!FileExists(from) || ReportNotOwn(conf, from)) return;
    if (RenameFile(from, to))
        CarryArchiveOwner(from, to);
    else
        AddProblem(CantRenameLine(from, to));
}

}  // namespace

std::string ArcExtension() {
    auto ini = OpenIni(IniFileName.empty() ? DefaultIniFileName() : IniFileName);
    const std::string value = ini->readString("Parameters", "ArcExtension", "zip");
    CloseIni(ini);
    const std::string ext = value.empty() ? ".zip" : "." + value;
    if (ext.find_first_of("*?/\\") != std::string::npos)
        throw EArcExtension("ERROR: archive extension \"" + value +
                            "\" holds a wildcard or a folder separator");
    if (HoldsControlByte(value))
        throw EArcExtension("ERROR: archive extension holds a control character");
    if (SameText(ext, ".bak") || SameText(ext, ".log") || SameText(ext, ".tmp"))
        throw EArcExtension("ERROR: archive extension \"" + value +
                            "\" is kept for the program's own files");
    return ext;
}

void ReportArcExtension(const EArcExtension& error) {
    AddProblemOnce(error.what());
}

bool HoldsControlByte(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

bool HasExtension(const std::string& name, const std::string& ext) {
    return SameText(ExtractFileExt(name), ext);
}

std::string ExpandMacros(const std::string& text, const TConfig& conf) {
    if (text.empty()) return text;
    const auto date = [](const char* pattern) {
        return [pattern] { return FormatDateTime(pattern, Now()); };
    };
    const auto fixed = [](std::string value) { return [value] { return value; }; };
    const std::pair<const char*, std::function<std::string()>> macros[] = {
        {"%FULLCFGNAME%", fixed(conf.CfgFullPath)},
        {"%CFGNAME%", fixed(conf.CfgFileName)},
        {"%FULLGRPNAME%", fixed(StripTrailingBackslash(conf.GrpFolderPath))},
        {"%GRPNAME%", fixed(conf.GrpFolderName)},
        {"%ARCDIR%", fixed(StripTrailingBackslash(conf.TargetPath))},
        {"%COPYDIR%", fixed(StripTrailingBackslash(conf.CopyArcTo))},
        {"%DAY%", date("ddd")},
        {"%MONTH%", date("mmm")},
        {"%YEAR%", date("yyyy")},
        {"%day%", date("dd")},
        {"%month%", date("mm")},
        {"%year%", date("yy")},
        {"%HOUR%", date("hh")},
        {"%MINUTE%", date("nn")},
        {"%APPVER%", fixed(std::string(AppVersion))},
        {"%APPNAME%", fixed(std::string(AppName))},
    };
    std::string out = text;
    for (const auto& [macro, value] : macros) {
        if (out.find(macro) != std::string::npos) out = ReplaceAll(out, macro, value());
    }
    return out;
}

std::string MakeArcName(const TConfig& conf) {
    SetDateFmt();
    if (conf.RemDriveOpt.ToRemovable) return {};
    MainWindow().Wait(NamingPauseMs);
    try {
        const std::string ext = ArcExtension();
        std::string name;
        if (conf.ArcNameAsDate) {
            const TDateTime now = Now();
            name = FormatDateTime(conf.DTFormat, now);
            if (conf.ArchiveMode == 0) name += "_" + FormatDateTime("hhnn", now);
            name += ext;
        } else {
            name = ChangeFileExt(conf.ArcName, ext);
        }
        if (conf.ArchiveMode > 2) return {};
        // The archive is one file in the target folder, never one in another folder.
        if (name.find(PathDelim) != std::string::npos)
            throw std::invalid_argument("archive's name holds a folder");
        return IncludeTrailingPathDelimiter(conf.TargetPath) + name;
    } catch (const EArcExtension& e) {
        ReportArcExtension(e);
    } catch (const std::exception&) {
        AddProblem("ERROR: can't calculate archive's name");
    }
    return {};
}

std::string CantRenameLine(const std::string& from, const std::string& to) {
    return "ERROR: can't rename <" + from + "> to <" + to + ">";
}

StringList FilesToReplace(const TConfig& conf, const std::string& finalArchive) {
    if (finalArchive.empty()) return {};
    StringList files = {finalArchive};
    if (conf.RemDriveOpt.ToRemovable) return files;
    const bool fixed = !conf.ArcNameAsDate;
    if (fixed && conf.ArchiveMode <= 1) files.push_back(ChangeFileExt(finalArchive, ".bak"));
    const std::string copy = CopyOf(conf, finalArchive);
    if (!copy.empty()) {
        files.push_back(copy);
        if (fixed) files.push_back(ChangeFileExt(copy, ".bak"));
    }
    return files;
}

void MakeBakFiles(const TConfig& conf, const std::string& finalArchive) {
    // Without a final name there is nothing to make room for (naming has said why).
    if (conf.RemDriveOpt.ToRemovable || finalArchive.empty() || conf.ArchiveMode > 2) return;
    MainWindow().Wait(NamingPauseMs);
    try {
        ArcExtension();
        const std::string finalBak = ChangeFileExt(finalArchive, ".bak");
        // A copy folder that is the target folder holds the archive itself, not a copy.
        const std::string copy = CopyOf(conf, finalArchive);
        const bool toCopy = !copy.empty();
        const std::string copyBak = ChangeFileExt(copy, ".bak");
        if (conf.ArcNameAsDate) {
            if (conf.ArchiveMode != 2) DeleteIfExists(conf, finalArchive);
            if (toCopy) DeleteIfExists(conf, copy);
        } else if (conf.ArchiveMode == 0) {
            // A .bak file goes only for the archive that takes its place: without one (a run
            // killed between the two renames) it is the last good copy under a final name.
            if (FileExists(finalArchive)) {
                DeleteIfExists(conf, finalBak);
                RenameIfExists(conf, finalArchive, finalBak);
            }
            if (toCopy && FileExists(copy)) {
                DeleteIfExists(conf, copyBak);
                RenameIfExists(conf, copy, copyBak);
            }
        } else {
            if (conf.ArchiveMode == 1) {
                DeleteIfExists(conf, finalArchive);
                DeleteIfExists(conf, finalBak);
            }
            if (toCopy) {
                DeleteIfExists(conf, copyBak);
                DeleteIfExists(conf, copy);
            }
        }
    } catch (const EArcExtension& e) {
        ReportArcExtension(e);
    } catch (const std::exception&) {
        AddProblem("ERROR: failed to create .BAK files");
    }
}

std::string MakeStorablePath(const std::string& path) {
    if (path.size() < 2) return {};
    StringList parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(PathDelim, start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += part + PathDelim;
    // A directory without its final separator keeps that form.
    if (!out.empty() && path.back() != PathDelim) out.pop_back();
    // A drive's colon would make the name absolute for extractors elsewhere.
    if (out.size() >= 2 && out[1] == ':') out[1] = '_';
    return out;
}

}  // namespace stowlark
