// The window's share of a run, per file: what the writer's events make the main window do for
// each file (the plug-in events, the entry comment, the log line in the window and in the run
// log, the status line, the bars and panels, the log limit), with the window pumped as the
// writer pumps it, and nothing packed. Prints the time per file.
//
// Usage: display_bench [FILES] [ROUNDS]      (30000 files, 3 rounds by default; best round)
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/WindowBench.h"
#include "engine/ConfigRecords.h"
#include "engine/EngineState.h"
#include "mainwindow/MainUnit.h"
#include "zip/ZipRecords.h"
#include "zip/ZipWriter.h"

using namespace stowlark;

namespace {

std::string FileName(int i) {
    char name[64];
    std::snprintf(name, sizeof name, "/srv/data/tree/d%03d/f%03d.txt", i / 100, i % 100);
    return name;
}

// One small file as the writer reports it: start, one read (the file's progress and the
// total), the end.
void OneFile(TZipWriter& zipper, const std::string& file, int i, int files) {
    TZipHeaderInfo header;
    header.SetEntryDirectory(file.substr(1, file.rfind('/')));
    bool skip = false;
    zipper.OnStartZip(&zipper, file, header, skip);
    zipper.OnFilePercentDone(&zipper, 100);
    zipper.OnTotalPercentDone(&zipper, static_cast<int>(int64_t(i + 1) * 100 / files));
    zipper.OnEndZip(&zipper, file, 100, 80, int64_t(i + 1) * 150);
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 30000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    bench::UseOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    const std::string folder = bench::UseOwnProgramFolder("display-bench");
    if (folder.empty()) return 2;
    {
        auto form = std::make_unique<TMainForm>();
        form->show();
        CurrentConf.LocalLog = true;
        CurrentConf.CfgFullPath = folder + "/Aliases/bench/bench.cfg";
        TZipWriter& zipper = form->Zipper();
        zipper.SetZipName(folder + "/~ARC0.TMP");
        double best = 0;
        for (int round = 0; round < rounds; ++round) {
            TempLogName = folder + "/~LOG" + std::to_string(round) + ".TMP";
            form->ClearLog();
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < files; ++i) {
                OneFile(zipper, FileName(i), i, files);
                form->ProcessMessages();
            }
            QApplication::processEvents();
            const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
            if (round == 0 || seconds < best) best = seconds;
        }
        std::printf("files=%d seconds=%.3f us_per_file=%.1f\n", files, best, best * 1e6 / files);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
