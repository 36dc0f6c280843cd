// Compresses every file of a folder with DeflateFile and with zlib's raw deflate at the same
// levels, checks that our output inflates back, and prints sizes and throughput per level.
//   deflate_bench CORPUS_FOLDER [LEVEL...]      (levels 1 6 9 by default)
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/DeflateMemoryIO.h"
#include "zip/ZipDeflate.h"

namespace fs = std::filesystem;
using stowlark::deflate_test::Bytes;
using stowlark::deflate_test::InflatesTo;
using stowlark::deflate_test::TMemoryIO;
using Clock = std::chrono::steady_clock;

namespace {

// Each level is timed this many times for both compressors, and only the fastest round of each is
// kept.
constexpr int kRounds = 3;

struct TFile {
    std::string name;
    Bytes data;
};

// Megabytes (10^6 bytes) per second: 50,000,000 bytes in 0.5 s give 100.0, and a zero duration
// gives 0 instead of a division by zero.
double Mbps(uint64_t bytes, Clock::duration d) {
    const double s = std::chrono::duration<double>(d).count();
    return s > 0 ? static_cast<double>(bytes) / 1e6 / s : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER [LEVEL...]\n", argv[0]);
        return 2;
    }
    std::vector<int> levels;
    for (int i = 2; i < argc; ++i) {
        // atoi gives 0 for text such as "x", which the range check rejects, while "7x" is read as
        // 7.
        const int l = std::atoi(argv[i]);
        if (l < 1 || l > 9) {
            std::fprintf(stderr, "level must lie between 1 and 9: %s\n", argv[i]);
            return 2;
        }
        levels.push_back(l);
    }
    if (levels.empty()) levels = {1, 6, 9};

    std::vector<TFile> files;
    uint64_t total = 0;
    std::error_code ec;
    // An iteration error ends the loop with ec set, and that is then reported as "no files" just
    // as an empty folder is.
    for (fs::recursive_directory_iterator it(argv[1], ec), end; !ec && it != end;
         it.increment(ec)) {
        // is_regular_file follows links, so the symlink test is what leaves out links to files;
        // files that cannot be opened are skipped silently.
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        std::ifstream f(it->path(), std::ios::binary);
        if (!f) continue;
        TFile file{it->path().string(), Bytes(std::istreambuf_iterator<char>(f), {})};
        total += file.data.size();
        files.push_back(std::move(file));
    }
    if (ec || files.empty()) {
        std::fprintf(stderr, "no files to read in %s\n", argv[1]);
        return 2;
    }
    // Directory order is unspecified, so sorting by path keeps the processing order and the
    // MISMATCH lines the same between runs.
    std::sort(files.begin(), files.end(),
              [](const TFile& a, const TFile& b) { return a.name < b.name; });

    // These buffers keep their capacity across levels and rounds; the reservation below gives a
    // 100,000-byte file 100,000 + 6*5 + 64 = 100,094 bytes.
    std::vector<Bytes> ours(files.size());
    // One zlib output buffer, sized by deflateBound for the largest file, is reused for every
    // file, so that a single Z_FINISH call has room for any of them.
    Bytes zbuf(deflateBound(
        nullptr, std::max_element(files.begin(), files.end(), [](const TFile& a, const TFile& b) {
                     return a.data.size() < b.data.size();
                 })->data.size()));
    // Room for every output beforehand, as zlib gets it: the timing is the compressor's own.
    for (size_t i = 0; i < files.size(); ++i)
        ours[i].reserve(files[i].data.size() + files[i].data.size() / 16000 * 5 + 64);

    for (int level : levels) {
        uint64_t oursSize = 0, zlibSize = 0;
        Clock::duration oursTime = Clock::duration::max(), zlibTime = Clock::duration::max();
        // The best of a few alternating rounds: the machine may be busy with other work.
        for (int round = 0; round < kRounds; ++round) {
            // A new deflater each round, shared by all files within it; the sizes are reset too,
            // so the printed totals are the last round's.
            stowlark::TZipDeflater deflater;
            oursSize = 0;
            const auto t0 = Clock::now();
            for (size_t i = 0; i < files.size(); ++i) {
                // The output goes into room taken before the clock started, as zlib's does.
                TMemoryIO io(files[i].data);
                // The swaps lend ours[i]'s reserved buffer to io.out and take it back holding the
                // output, and clear keeps its capacity.
                io.out.swap(ours[i]);
                io.out.clear();
                stowlark::TZipHeaderFields entry;
                entry.InternalAttributes = 2;
                oursSize += deflater.DeflateFile(io, level, entry);
                ours[i].swap(io.out);
            }
            oursTime = std::min(oursTime, Clock::now() - t0);

            z_stream z{};
            // Negative window bits (-15) make zlib write raw deflate with a 32 KB window and no
            // header or checksum; a setup failure exits with status 2.
            if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 2;
            zlibSize = 0;
            const auto t1 = Clock::now();
            for (const TFile& f : files) {
                // deflateReset reuses the stream for each file and sets total_out back to zero, so
                // it counts this file alone.
                deflateReset(&z);
                z.next_in = const_cast<Bytes::value_type*>(f.data.data());
                z.avail_in = static_cast<uInt>(f.data.size());
                z.next_out = zbuf.data();
                z.avail_out = static_cast<uInt>(zbuf.size());
                // Anything but Z_STREAM_END means the file did not finish in one call, and the
                // program exits with status 2 and no message.
                if (deflate(&z, Z_FINISH) != Z_STREAM_END) return 2;
                zlibSize += z.total_out;
            }
            zlibTime = std::min(zlibTime, Clock::now() - t1);
            deflateEnd(&z);
        }

        bool mismatch = false;
        // Only the last round's outputs are checked; every mismatching file of the level is listed
        // before the exit with status 1.
        for (size_t i = 0; i < files.size(); ++i) {
            // Output no shorter than the input may be the file stored whole.
            const bool ok = ours[i] == files[i].data ||
                            InflatesTo(ours[i], files[i].data.data(), files[i].data.size());
            if (!ok) {
                std::printf("MISMATCH %s\n", files[i].name.c_str());
                mismatch = true;
            }
        }
        if (mismatch) return 1;
        const double o = Mbps(total, oursTime), zl = Mbps(total, zlibTime);
        // A speed_ratio above 1 means DeflateFile was faster: 120 MB/s against zlib's 80 prints
        // 1.50.
        std::printf(
            "level=%d files=%zu in=%llu ours=%llu zlib=%llu ours_mbps=%.1f zlib_mbps=%.1f "
            "speed_ratio=%.2f\n",
            level, files.size(), static_cast<unsigned long long>(total),
            static_cast<unsigned long long>(oursSize), static_cast<unsigned long long>(zlibSize), o,
            zl, zl > 0 ? o / zl : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
