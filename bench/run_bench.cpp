// run_bench: the whole run of one configuration through the engine, against the writer alone
// and Info-ZIP zip on the same folder.
//
//   run_bench CORPUS_FOLDER [ROUNDS]
//
// Makes a program folder of its own (a temporary folder) with one group and one configuration:
// every file below the corpus folder, level 6, paths stored, a fixed archive name, at most 3
// archives kept, the run log and the global log on. Each round, in this order:
//   - the writer alone: the settings the run gives it, one new archive;
//   - the run: RunConf with the engine's test host, which answers every wait at once, so that
//     the run's deliberate pauses do not count and what remains is its own work (loading,
//     logs, cycles, naming, the global log) around the same writer;
//   - zip -r -X -q -6 in the corpus folder (when zip is installed).
// The target folder is emptied before each, and the writer and the run take turns going first.
// Inside the run, packing is timed from plug-in event 5 (just before the writer starts) to the
// writer's completion event; the rest of the run is its own work. Prints the best wall time of
// each and
//   files=N writer_s=X run_s=Y overhead_pct=Z own_s=O own_pct=P zip_s=W
// where overhead_pct compares the run with the writer alone and own_pct compares the run's
// own work with its packing (the same run, so no noise between passes). Exits with status 1
// when a run did not end at level 0.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "engine/AppOptions.h"
#include "engine/ConfigFiles.h"
#include "engine/ConfigRecords.h"
#include "engine/ConfigRun.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "tests/support/FakeMainWindow.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/TempDir.h"
#include "zip/ZipWriter.h"

using namespace stowlark;
namespace fs = std::filesystem;

namespace {

using WallClock = std::chrono::steady_clock;

double Between(WallClock::time_point start, WallClock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

double Seconds(const std::function<void()>& work) {
    const auto start = WallClock::now();
    work();
    return Between(start, WallClock::now());
}

void Empty(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !DirectoryExists(argv[1])) {
        std::fputs("usage: run_bench CORPUS_FOLDER [ROUNDS]\n", stderr);
        return 2;
    }
    const std::string corpus = fs::absolute(argv[1]).lexically_normal().string();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    testing::TempDir dir;
    SetProgramFileForTesting(dir / "Stowlark");
    IniFileName = DefaultIniFileName();
    {
        IniFile ini(IniFileName);
        ini.writeBool("Parameters", "GlobalLog", true);
        ini.flush();
    }
    const std::string group = dir / "Aliases/Bench";
    const std::string target = dir / "target";
    ForceDirectories(group);
    ForceDirectories(target);
    const std::string cfg = group + "/corpus.cfg";
    WriteDefaultConfiguration(cfg);
    {
        IniFile ini(cfg);
        ini.writeString("Parameters", "TargetPath", target);
        ini.writeString("Parameters", "ArcName", "corpus.zip");
        ini.writeInteger("Parameters", "CompressionLevel", 6);
        ini.writeInteger("Parameters", "CycleArcCount", 3);
        ini.flush();
    }
    WriteNumberedStrings(cfg, IncludeFilesSection, IncludeFilesPrefix,
                         {IncludeTrailingPathDelimiter(corpus) + "*"});
    const bool haveZip = testing::HaveTool("zip");

    testing::FakeMainWindow window;
    WallClock::time_point packStart, packEnd;
    window.onEvent = [&](TPluginCommand code) {
        if (code == cmdBeforeBackup) packStart = WallClock::now();
    };
    window.Zipper().OnZipComplete = [&](TObject*, int32_t) { packEnd = WallClock::now(); };

    const double none = std::numeric_limits<double>::infinity();
    double writer = none, run = none, own = none, packing = none, zip = none;
    int32_t files = 0;
    const auto writerAlone = [&] {
        Empty(target);
        writer = std::min(writer, Seconds([&] {
                              TConfig conf;
                              LoadConf(cfg, conf);
                              SetupZipper(conf, false);
                              window.Zipper().SetZipName(target + "/alone.zip");
                              files = window.Zipper().ZipFiles();
                              window.Zipper().ClearArchive();
                          }));
    };
    const auto wholeRun = [&] {
        Empty(target);
        window.events.clear();
        const double seconds = Seconds([&] { RunConf(cfg); });
        run = std::min(run, seconds);
        const double packed = Between(packStart, packEnd);
        if (seconds - packed < own) {
            own = seconds - packed;
            packing = packed;
        }
        const auto& last = window.events.back();
        return last.first == cmdAfterBackup && last.second.Value == 0 &&
               FileExists(target + "/corpus.zip");
    };
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) writerAlone();
        if (!wholeRun()) {
            std::fprintf(stderr, "the run failed:\n%s\n", JoinLines(RunResults, "\n").c_str());
            return 1;
        }
        if (round % 2 == 1) writerAlone();
        if (haveZip) {
            Empty(target);
            const std::string command =
                "cd " + testing::ShellQuoted(corpus) + " && zip -r -X -q -6 " +
                testing::ShellQuoted(target + "/zip.zip") + " . > /dev/null 2>&1";
            zip = std::min(zip, Seconds([&] { std::system(command.c_str()); }));
        }
    }
    Empty(target);
    std::printf(
        "files=%d writer_s=%.2f run_s=%.2f overhead_pct=%.1f own_s=%.3f own_pct=%.2f zip_s=%.2f\n",
        files, writer, run, (run / writer - 1) * 100, own, own / packing * 100,
        haveZip ? zip : 0.0);
    return 0;
}
