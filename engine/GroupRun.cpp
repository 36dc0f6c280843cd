#include "engine/GroupRun.h"

#include "engine/ConfigFiles.h"
#include "engine/ConfigRun.h"
#include "engine/EngineState.h"
#include "engine/MainWindowServices.h"
#include "engine/NetSendUnit.h"
#include "engine/RunLevels.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "zip/ZipWriter.h"

namespace stowlark {

bool RunGroup(TAlias group) {
    if (RunActive()) return false;
    RunScope scope;
    if (!TryListDirectory(group.FolderPath))
        throw EFOpenError("Cannot list folder \"" + group.FolderPath + "\".");
    ListConfFiles(group.FolderPath, GroupConfList);
    const bool listed = !GroupConfList.empty();
    const int ended = RunsEnded();
    if (listed) NoticeBeforeRun(group);
    // The cancel command empties the list during a configuration's run.
    for (size_t i = 0; i < GroupConfList.size(); ++i) {
        const std::string path = GroupConfList[i];
        MainWindow().ClearLog();
        RunConfInScope(path);
    }
    // Emptied before any configuration ended (a termination signal during the notice's
    // countdown): the group was stopped, which its caller learns as a cancel.
    if (listed && GroupConfList.empty() && RunsEnded() == ended) NoteCancelledRun(group.FolderPath);
    NoticeAfterRun(CurrentGroup);
    MainWindow().SetCaption(std::string(AppName));
    MainWindow().SetIdleState();
    MainWindow().SetBusyCursor(false);
    CurrentConf.CfgFileName.clear();
    CurrentConf.CfgFullPath.clear();
    MainWindow().Zipper().Tag = 0;
    return true;
}

}  // namespace stowlark
