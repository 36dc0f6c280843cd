#include "engine/CmdLineUnit.h"

#include "engine/ConfigFiles.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "stowlark/stowlark_api.h"

namespace stowlark {

TCmdLine CmdLine;
std::string ExeDir;
std::string AliasesRoot;

namespace {

std::vector<std::string>& Arguments() {
    static std::vector<std::string> params;
    return params;
}

bool IsSwitch(const std::string& param, char letter) {
    return param.size() == 2 && param[0] == '-' &&
           SameText(param.substr(1), std::string(1, letter));
}

bool HasSwitch(char letter) {
    for (const auto& p : Arguments())
        if (IsSwitch(p, letter)) return true;
    return false;
}

// The target below the groups folder: "\" and "/" both separate, leading separators and "."
// components are dropped (the target is the plain path of the folder or file), and a ".."
// component is refused so that a target never leaves the groups folder.
bool TargetBelowGroups(const std::string& param, std::string& relative) {
    relative.clear();
    std::string component;
    auto takeComponent = [&]() {
        if (component == "..") return false;
        if (!component.empty() && component != ".")
            relative += (relative.empty() ? "" : "/") + component;
        return true;
    };
    for (char c : param) {
        if (c == '/' || c == '\\') {
            if (!takeComponent()) return false;
            component.clear();
        } else {
            component += c;
        }
    }
    return takeComponent();
}

// The configuration file of this path without its extension: "<path>.cfg", or else a
// file whose extension is ".cfg" in another case (as the group listing shows them). Empty
// when there is none.
std::string ConfigFileOf(const std::string& stem) {
    const std::string exact = stem + ".cfg";
    if (FileExists(exact)) return exact;
    const std::string name = ExtractFileName(stem);
    for (const std::string& file : ListConfigFiles(ExtractFilePath(stem)))
        if (ChangeFileExt(ExtractFileName(file), "") == name) return file;
    return {};
}

}  // namespace

void SetProgramArguments(std::vector<std::string> params) {
    Arguments() = std::move(params);
}
const std::vector<std::string>& ProgramArguments() {
    return Arguments();
}

void ClearCommandLine() {
    CmdLine.RunRequested = false;
    CmdLine.ParamCount = 0;
    CmdLine.Param.SwitchB = false;
    CmdLine.Param.Target.clear();
}

bool HasBackgroundSwitch() {
    return HasSwitch('B');
}

bool HasUnattendedSwitch() {
    return HasSwitch('S');
}

std::optional<std::string> UnfoundTarget() {
    const auto& params = Arguments();
    if (CmdLine.RunRequested || params.empty()) return std::nullopt;
    const std::string& last = params.back();
    for (const char letter : {'S', 'B', 'H'})
        if (IsSwitch(last, letter)) return std::nullopt;
    return last;
}

void ParseCommandLine() {
    const auto& params = Arguments();
    if (params.empty()) {
        ClearCommandLine();
        return;
    }
    ExeDir = ProgramFolder();
    AliasesRoot = IncludeTrailingPathDelimiter(GroupsFolderPath());
    ClearCommandLine();
    CmdLine.ParamCount = static_cast<int32_t>(params.size());
    CmdLine.Param.SwitchS = HasSwitch('S');
    CmdLine.Param.SwitchB = HasSwitch('B');
    CmdLine.Param.SwitchH = HasSwitch('H') && CmdLine.Param.SwitchS;

    std::string relative;
    if (!TargetBelowGroups(params.back(), relative)) {
        ClearCommandLine();
        return;
    }
    const std::string path = AliasesRoot + relative;
    if (DirectoryExists(path)) {
        CmdLine.IsGroup = true;
        CmdLine.IsConfig = false;
        CmdLine.Param.Target = path;
        CmdLine.RunRequested = true;
        return;
    }
    const std::string config = relative.empty() ? "" : ConfigFileOf(ChangeFileExt(path, ""));
    if (!config.empty()) {
        CmdLine.IsGroup = false;
        CmdLine.IsConfig = true;
        CmdLine.Param.Target = config;
        CmdLine.RunRequested = true;
        return;
    }
    ClearCommandLine();
}

}  // namespace stowlark

using namespace stowlark;

extern "C" SLW_API void GetCommandLineData(TCmdLineData* data) noexcept {
    if (!data) return;
    auto boolean = [](bool b) { return b ? SLW_TRUE : SLW_FALSE; };
    data->SwitchS = boolean(CmdLine.Param.SwitchS);
    data->SwitchB = boolean(CmdLine.Param.SwitchB);
    data->SwitchH = boolean(CmdLine.Param.SwitchH);
    data->RunRequested = boolean(CmdLine.RunRequested);
    data->IsGroup = boolean(CmdLine.IsGroup);
    data->IsConfig = boolean(CmdLine.IsConfig);
    // The command line is parsed once, so the text stays where it is for the program's life.
    data->Target = CmdLine.Param.Target.c_str();
    data->ParamCount = static_cast<uint8_t>(CmdLine.ParamCount & 0xFF);
    data->Zero = 0;
}
