#include "engine/MainWindowServices.h"

#include "platform/SystemInfo.h"

namespace stowlark {

bool Working = false;
int32_t ProcessedFileCount = 0;

std::string MainWindowServices::ComputerName() const {
    return stowlark::ComputerName();
}

std::string MainWindowServices::UserName() const {
    return stowlark::UserName();
}

namespace {
MainWindowServices*& Installed() {
    static MainWindowServices* services = nullptr;
    return services;
}
}  // namespace

void SetMainWindowServices(MainWindowServices* services) {
    Installed() = services;
}

MainWindowServices& MainWindow() {
    static MainWindowServices silent;
    return Installed() ? *Installed() : silent;
}

}  // namespace stowlark
