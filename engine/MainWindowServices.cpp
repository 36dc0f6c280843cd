/*
 * Gives the engine a main window to call through. An installed pointer is kept in a function-local
 * static; MainWindow returns it or a static default whose virtual methods do nothing, so callers
 * never test for null.
 */
#include "engine/MainWindowServices.h"

#include "engine/FileCopier.h"
#include "platform/SystemInfo.h"
#include "zip/ZipWriter.h"

namespace stowlark {

bool Working = false;
int32_t ProcessedFileCount = 0;
StringList RunResults;

// Example: SIZE and 10 give SIZE=10 followed by CR LF.
std::string PluginTextLine(std::string_view name, std::string_view value) {
    std::string line(name);
    line += '=';
    line += value;
    line += "\r\n";
    return line;
}

MainWindowServices::MainWindowServices() = default;
MainWindowServices::~MainWindowServices() = default;

TZipWriter& MainWindowServices::Zipper() {
    // Built on first use and given the stored settings only then; later calls return the same
    // writer with whatever a run changed.
    if (!zipper_) {
        zipper_ = std::make_unique<TZipWriter>();
        SetStoredZipperSettings(*zipper_);
    }
    return *zipper_;
}

TFileCopier& MainWindowServices::FileOp() {
    if (!fileOp_) fileOp_ = std::make_unique<TFileCopier>();
    return *fileOp_;
}

void SetStoredZipperSettings(TZipWriter& zipper) {
    zipper.RecreateDirs = true;
    zipper.OverwriteMode = TUZOverwriteMode::Always;
    zipper.IncompleteZipMode = izAssumeBad;
    zipper.KeepZipOpen = true;
    zipper.Recurse = true;
    zipper.SetStorePaths(true);
    zipper.MultiZipInfo.BlockSize = 1457000;
    zipper.MultiZipInfo.FirstBlockSize = 1457000;
}

std::string MainWindowServices::ComputerName() const {
    return stowlark::ComputerName();
}

std::string MainWindowServices::UserName() const {
    return stowlark::UserName();
}

namespace {
// The static inside a function is initialised on first call, so installing works before other
// globals are set up.
MainWindowServices*& Installed() {
    static MainWindowServices* services = nullptr;
    return services;
}
}  // namespace

void SetMainWindowServices(MainWindowServices* services) {
    Installed() = services;
}

bool MainWindowInstalled() {
    return Installed() != nullptr;
}

MainWindowServices& MainWindow() {
    static MainWindowServices silent;
    return Installed() ? *Installed() : silent;
}

}  // namespace stowlark
