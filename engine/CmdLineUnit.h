// The command line: an unattended run (-S), a hidden start (-B), no tray icon (-H with -S)
// and, as the last parameter, the group or configuration to run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stowlark {

struct TParam {
    bool SwitchS = false;
    bool SwitchB = false;
    bool SwitchH = false;  // only when -S was given too
    std::string Target;    // full path of the group folder or configuration file
};

struct TCmdLine {
    bool RunRequested = false;
    bool IsGroup = false;
    bool IsConfig = false;
    int32_t ParamCount = 0;
    TParam Param;
};

// Parsed once at start-up; read by the options, the configuration loader and plug-ins.
extern TCmdLine CmdLine;
extern std::string ExeDir;       // the program's folder, folder form
extern std::string AliasesRoot;  // ExeDir + "Aliases/"

// The parameters the program was started with (without the program's own name).
void SetProgramArguments(std::vector<std::string> params);
const std::vector<std::string>& ProgramArguments();

void ParseCommandLine();
void ClearCommandLine();
bool HasBackgroundSwitch();
// Whether "-S" (either case) is among the parameters; usable before ParseCommandLine runs.
bool HasUnattendedSwitch();
// After ParseCommandLine: the last parameter as given, when it names no group folder or
// configuration file under the groups folder (an empty one names the groups folder itself);
// none when the target was found or the last parameter is one of the switches (no name was
// given).
std::optional<std::string> UnfoundTarget();

}  // namespace stowlark
