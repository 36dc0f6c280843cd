#include "engine/LogsUnit.h"

#include <fcntl.h>
#include <unistd.h>

#include "engine/ConfigRecords.h"
#include "engine/EngineState.h"
#include "engine/MainWindowServices.h"

namespace stowlark {

void AppendLogLine(const std::string& text, const std::string& file) {
    if (!CurrentConf.LocalLog || file.empty()) return;
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string line = text + "\n";
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

void LogRunLine(const std::string& text) {
    MainWindow().AddLogLine(text);
    AppendLogLine(text, TempLogName);
    MainWindow().ScrollLogToEnd(true);
}

}  // namespace stowlark
