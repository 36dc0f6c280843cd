#include "engine/RunLevels.h"

#include <algorithm>
#include <cstdio>

#include "engine/CmdLineUnit.h"
#include "engine/EngineState.h"
#include "engine/MainWindowServices.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"

namespace stowlark {

namespace {

int runsEnded = 0;
int worstLevel = 0;

void Record(int level) {
    ++runsEnded;
    worstLevel = std::max(worstLevel, level);
}

// Lines for the caller of an unattended run, who sees neither the window nor the logs. They
// often name files, whose names may hold any byte: a control never reaches the caller's
// terminal, and a line break in a name never makes a line of its own.
void TellCaller(const std::string& configuration, const StringList& lines) {
    if (!CmdLine.Param.SwitchS || lines.empty()) return;
    std::string text = "Stowlark: CONFIGURATION: " + EscapeControls(configuration) + "\n";
    for (const std::string& line : lines) text += EscapeControls(line) + "\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void TellCaller(const std::string& line) {
    std::fputs(("Stowlark: " + EscapeControls(line) + "\n").c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

int RunLevel() {
    return ErrorFlag ? 2 : WarningFlag ? 1 : 0;
}

void EndRunWithLevel(const TConfig& conf) {
    const int level = RunLevel();
    // A problem that leaves the level as it is (a log that could not be saved, a module's
    // problem line) is still told to the caller, who must not then hear that all went well.
    Record(ProblemsList.empty() ? level : std::max(level, 1));
    TellCaller(conf.GrpFolderName + " -> " + conf.CfgFileName, ProblemsList);
    PluginEventData data;
    data.Text = PluginTextLine("CFG_NAME", conf.CfgFullPath);
    data.Value = level;
    MainWindow().DispatchPluginEvent(cmdAfterBackup, data);
}

void NoteFailedRun(const std::string& path, const std::string& reason) {
    Record(2);
    TellCaller(path, {"ERROR: " + reason});
}

void NoteCancelledRun(const std::string& target) {
    Record(1);
    TellCaller(target, {CancelLine});
}

void TellUnattendedCaller(const std::string& line) {
    if (CmdLine.Param.SwitchS) TellCaller(line);
}

int RunsEnded() {
    return runsEnded;
}

int UnattendedExitStatus() {
    // Named but not there (a typing error, a group renamed since the crontab was written):
    // an error whatever a plug-in ran meanwhile.
    if (const std::optional<std::string> unfound = UnfoundTarget()) {
        TellCaller("no group or configuration \"" + *unfound + "\" in " +
                   ExcludeTrailingPathDelimiter(AliasesRoot));
        return 2;
    }
    if (runsEnded > 0) return worstLevel;
    TellCaller("no configuration was run");
    return 2;
}

void ResetRunLevels() {
    runsEnded = 0;
    worstLevel = 0;
}

}  // namespace stowlark
