// Writes numbered lists of growing length into a configuration file the way a plug-in does
// (SetStringsToConf), reads each back (GetStringsFromConf, the run's and the editor's reader)
// and prints the time each takes; the times should grow in step with the length.
//   numbered_list_bench [LINES...]      (10000 20000 40000 80000 by default)
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ConfigFiles.h"
#include "stowlark/stowlark_api.h"

using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    std::vector<long> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atol(argv[i]));
    if (counts.empty()) counts = {10000, 20000, 40000, 80000};

    std::string folder =
        (std::filesystem::temp_directory_path() / "stowlark-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return 1;
    const std::string file = folder + "/list.cfg";
    if (!stowlark::WriteDefaultConfiguration(file)) return 1;

    for (long count : counts) {
        std::string text;
        for (long i = 0; i < count; ++i) text += ">/home/user/folder" + std::to_string(i) + "\r\n";
        const auto start = Clock::now();
        SetStringsToConf(file.c_str(), "IncludeFiles", "@incl@", text.c_str());
        const auto written = Clock::now();
        const char* back = GetStringsFromConf(file.c_str(), "IncludeFiles", "@incl@");
        const auto read = Clock::now();
        if (!back || std::string(back) != text) return 1;
        const double ms = std::chrono::duration<double, std::milli>(written - start).count();
        const double readMs = std::chrono::duration<double, std::milli>(read - written).count();
        std::printf("lines=%ld ms=%.1f us_per_line=%.2f read_ms=%.1f read_us_per_line=%.2f\n",
                    count, ms, 1000.0 * ms / count, readMs, 1000.0 * readMs / count);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
