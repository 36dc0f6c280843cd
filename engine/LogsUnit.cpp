#include "engine/LogsUnit.h"

#include <unistd.h>

#include <cerrno>

#include "engine/AppOptions.h"
#include "engine/ConfigFiles.h"
#include "engine/ConfigRecords.h"
#include "engine/EngineState.h"
#include "engine/MainWindowServices.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "zip/ZipUtils.h"

namespace stowlark {

namespace {

// The frame after each block of the global log.
const std::string GlobalLogFrame(72, '*');

// The run log, open from one line to the next.
AppendingFile RunLog;

// A line as a log file keeps it: lines often name files, whose names may hold line breaks,
// and a name must never add a line of its own (a forged "ERROR: ..." line, say). A break
// is written as the escape a person reads it by.
std::string OneLine(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (const char c : line) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// The lines as a log file keeps them, each ended by LF.
std::string LogText(const StringList& lines) {
    std::string text;
    for (const std::string& line : lines) text += OneLine(line) + '\n';
    return text;
}

}  // namespace

void AppendLogLine(const std::string& text, const std::string& file) {
    if (!CurrentConf.LocalLog || file.empty()) return;
    RunLog.Append(file, OneLine(text) + "\n");
}

void AppendLogLines(const StringList& lines, const std::string& file) {
    if (!CurrentConf.LocalLog || file.empty()) return;
    if (!AppendToFile(file, LogText(lines)))
        throw EWriteError("Cannot write file \"" + file + "\".");
}

void CloseRunLog() {
    RunLog.Close();
}

void CopyLocalLog(const std::string& target) {
    if (!FileExists(TempLogName)) return;
    // Written beside the target and then renamed: a link planted under the log's name in a
    // folder others may write would otherwise carry the log to wherever it points.
    std::string temp;
    const int fd = CreateTemporaryFile(ExtractFilePath(target), 0666, temp);
    if (fd < 0)
        throw EFCreateError("Cannot create file \"" + target + "\". " + SystemErrorText(errno));
    ::close(fd);
    try {
        CopyFileWithReport(TempLogName, temp);
        if (::rename(temp.c_str(), target.c_str()) != 0)
            throw EFCreateError("Cannot create file \"" + target + "\". " + SystemErrorText(errno));
    } catch (...) {
        DeleteFile(temp);
        throw;
    }
}

std::string GlobalLogFileName() {
    return ProgramFolder() + "Stowlark.glb";
}

bool WriteGlobalLog(const StringList& block) {
    const int image = ErrorFlag ? RunImageError : WarningFlag ? RunImageWarning : RunImageOk;
    MainWindow().AddRunResult(CurrentConf.GrpFolderName + " -> " + CurrentConf.CfgFileName, image,
                              block);
    LoadAppOptions();
    if (!AppOpt.GlobalLog) return true;
    const std::string file = GlobalLogFileName();
    std::string text;
    if (!FileExists(file))
        text =
            std::string(AppName) + " - " + std::string(AppVersion) + "\n" + GlobalLogFrame + "\n";
    if (!block.empty()) text += LogText(block) + GlobalLogFrame + "\n";
    return AppendToFile(file, text);
}

void LogRunLine(const std::string& text) {
    MainWindow().AddLogLine(text);
    AppendLogLine(text, TempLogName);
    MainWindow().ScrollLogToEnd(true);
}

void ShowRunLines(const StringList& lines) {
    for (const std::string& line : lines) MainWindow().AddLogLine(line);
    for (const std::string& line : lines) AppendLogLine(line, TempLogName);
}

bool DeleteNamedArchive(const std::string& path) {
    LogRunLine("Deleteng archive <" + path + ">");
    const bool deleted = DeleteFile(path);
    LogRunLine(deleted ? "OK..." : "ERROR: can't delete archive <" + path + ">");
    return deleted;
}

}  // namespace stowlark
