#include "engine/GroupRun.h"

#include "engine/ConfigFiles.h"
#include "engine/ConfigRun.h"
#include "engine/EngineState.h"
#include "engine/MainWindowServices.h"
#include "engine/NetSendUnit.h"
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
    if (!GroupConfList.empty()) NoticeBeforeRun(group);
    // The cancel command empties the list during a configuration's run.
    for (size_t i = 0; i < GroupConfList.size(); ++i) {
        const std::string path = GroupConfList[i];
        MainWindow().ClearLog();
        RunConfInScope(path);
    }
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
