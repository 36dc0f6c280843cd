/*
 * Keeps one installed run function in a function-local static, so every call to RunEngineTarget
 * reaches the same one and an empty one does nothing.
 */
#include "mainwindow/RunEntry.h"

#include "engine/ConfigRun.h"
#include "engine/GroupRun.h"

namespace stowlark {

namespace {
EngineRunFunction& Installed() {
    static EngineRunFunction run;
    return run;
}
}  // namespace

void EngineRun(const RunTarget& target) {
    // A group target runs CurrentGroup; its path is not read here.
    if (target.kind == RunTarget::Configuration)
        RunConf(target.path);
    else
        RunGroup(CurrentGroup);
}

void SetEngineRun(EngineRunFunction run) {
    Installed() = std::move(run);
}

void RunEngineTarget(const RunTarget& target) {
    if (Installed()) Installed()(target);
}

}  // namespace stowlark
