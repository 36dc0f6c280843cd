#include "engine/CommandsUnit.h"

#include <vector>

#include "engine/ArcOwners.h"
#include "engine/EngineState.h"
#include "engine/LogsUnit.h"
#include "engine/MainWindowServices.h"
#include "engine/RunLeftovers.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/StringList.h"

namespace stowlark {

namespace {

struct CommandFields {
    const std::string& command;
    bool wait;
    const std::string& param;
    const std::string& directory;
    TPluginCommand eventBefore;
    TPluginCommand eventAfter;
};

void RunCommand(const TConfig& conf, const CommandFields& f, const ArgumentExpander& expand) {
    if (f.command.empty()) return;
    PluginEventData data;
    data.Text =
        PluginTextLine("CFG_NAME", conf.CfgFullPath) + PluginTextLine("TMP_LOG", TempLogName);
    MainWindow().DispatchPluginEvent(f.eventBefore, data);

    std::vector<std::string> arguments = SplitArguments(f.param);
    if (expand)
        for (std::string& argument : arguments) argument = expand(argument);
    const ProcessOutcome outcome = RunProgram(
        f.command, arguments, f.directory, f.wait, [] { MainWindow().ProcessMessages(); },
        [] { return MainWindow().Terminating(); });

    const std::string execution = "EXECUTION: <" + f.command + ">";
    if (outcome.started) {
        ShowRunLines({execution, "OK..."});
    } else {
        const std::string error = "COMMAND EXECUTION ERROR: <" + UpperCase(f.command) + ">";
        ShowRunLines({execution, error});
        AddProblem(error);
    }
    MainWindow().DispatchPluginEvent(f.eventAfter, data);
}

}  // namespace

void RunCommandBefore(const TConfig& conf, const ArgumentExpander& expand) {
    RunCommand(conf,
               {conf.Command1, conf.Wait1, conf.Param1, conf.Directory1, cmdBeforeCommand1,
                cmdAfterCommand1},
               expand);
}

void RunCommandAfter(const TConfig& conf, const ArgumentExpander& expand) {
    RunCommand(conf,
               {conf.Command2, conf.Wait2, conf.Param2, conf.Directory2, cmdBeforeCommand2,
                cmdAfterCommand2},
               expand);
}

void CopyArchive(const TConfig& conf, const std::string& archive, TFileCopier& fileOp) {
    // A copy folder that is the target folder gets no copy: it would stand in the archive's
    // own place.
    const std::string copyFolder = CopyFolder(conf);
    if (copyFolder.empty()) return;
    const std::string folder = IncludeTrailingPathDelimiter(copyFolder);
    const std::string target = folder + ExtractFileName(archive);
    // Another configuration's archive of that name, or a link under it, stays: this archive
    // gets no copy.
    if (ReportNotOwn(conf, target)) return;
    ForceDirectories(folder);
    // Copies that killed runs left unfinished here; a live copy claims its file.
    for (const std::string& path : RemoveCopyLeftovers(folder))
        LogRunLine(RemovedLeftoverLine(path));
    fileOp.FileName = archive;
    // A copy folder that is the archive's own folder names the archive itself: it is left
    // alone, and the copy reports the error.
    if (FileExists(target) && !SameFile(target, archive)) DeleteNamedArchive(target);

    PluginEventData data;
    data.Text = PluginTextLine("CFG_NAME", conf.CfgFullPath) +
                PluginTextLine("TMP_LOG", TempLogName) + PluginTextLine("COPY_SRC", archive) +
                PluginTextLine("COPY_TRG", target);
    MainWindow().DispatchPluginEvent(cmdBeforeCopy, data);
    fileOp.CopyTo(target);
    fileOp.FileName.clear();
}

}  // namespace stowlark
