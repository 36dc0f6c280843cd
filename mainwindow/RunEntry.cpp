#include "mainwindow/RunEntry.h"

namespace stowlark {

namespace {
EngineRunFunction& Installed() {
    static EngineRunFunction run;
    return run;
}
}  // namespace

void SetEngineRun(EngineRunFunction run) {
    Installed() = std::move(run);
}

void RunEngineTarget(const RunTarget& target) {
    if (Installed()) Installed()(target);
}

}  // namespace stowlark
