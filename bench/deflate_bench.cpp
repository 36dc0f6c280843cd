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

#include "zip/ZipDeflate.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 3;

struct TFile {
    std::string name;
    Bytes data;
};

class TMemoryIO : public stowlark::TDeflateIO {
public:
    TMemoryIO(const Bytes& in, Bytes& out) : in_(in), out_(out) {}
    size_t ReadSourceData(uint8_t* buffer, uint16_t size) override {
        const size_t n = std::min<size_t>(size, in_.size() - pos_);
        if (n != 0) std::memcpy(buffer, in_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    void WriteToArchive(const uint8_t* buffer, size_t count) override {
        out_.insert(out_.end(), buffer, buffer + count);
    }

private:
    const Bytes& in_;
    Bytes& out_;
    size_t pos_ = 0;
};

bool Inflates(const Bytes& deflated, const Bytes& original) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    Bytes out(original.size() + 1);
    z.next_in = const_cast<Bytes::value_type*>(deflated.data());
    z.avail_in = static_cast<uInt>(deflated.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    const bool ok = rc == Z_STREAM_END && z.avail_in == 0 && z.total_out == original.size() &&
                    std::memcmp(out.data(), original.data(), original.size()) == 0;
    inflateEnd(&z);
    return ok;
}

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
    for (fs::recursive_directory_iterator it(argv[1], ec), end; !ec && it != end; it.increment(ec)) {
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
    std::sort(files.begin(), files.end(), [](const TFile& a, const TFile& b) { return a.name < b.name; });

    std::vector<Bytes> ours(files.size());
    Bytes zbuf(deflateBound(nullptr, std::max_element(files.begin(), files.end(), [](const TFile& a, const TFile& b) {
                                     return a.data.size() < b.data.size();
                                 })->data.size()));
    // Room for every output beforehand, as zlib gets it: the timing is the compressor's own.
    for (size_t i = 0; i < files.size(); ++i) ours[i].reserve(files[i].data.size() + files[i].data.size() / 16000 * 5 + 64);

    for (int level : levels) {
        uint64_t oursSize = 0, zlibSize = 0;
        Clock::duration oursTime = Clock::duration::max(), zlibTime = Clock::duration::max();
        // The best of a few alternating rounds: the machine may be busy with other work.
        for (int round = 0; round < kRounds; ++round) {
            stowlark::TZipDeflater deflater;
            oursSize = 0;
            const auto t0 = Clock::now();
            for (size_t i = 0; i < files.size(); ++i) {
                ours[i].clear();
                TMemoryIO io(files[i].data, ours[i]);
                stowlark::TZipHeaderFields entry;
                entry.InternalAttributes = 2;
                oursSize += deflater.DeflateFile(io, level, entry);
            }
            oursTime = std::min(oursTime, Clock::now() - t0);

            z_stream z{};
            if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 2;
            zlibSize = 0;
            const auto t1 = Clock::now();
            for (const TFile& f : files) {
                deflateReset(&z);
                z.next_in = const_cast<Bytes::value_type*>(f.data.data());
                z.avail_in = static_cast<uInt>(f.data.size());
                z.next_out = zbuf.data();
                z.avail_out = static_cast<uInt>(zbuf.size());
                if (deflate(&z, Z_FINISH) != Z_STREAM_END) return 2;
                zlibSize += z.total_out;
            }
            zlibTime = std::min(zlibTime, Clock::now() - t1);
            deflateEnd(&z);
        }

        bool mismatch = false;
        for (size_t i = 0; i < files.size(); ++i) {
            // Output no shorter than the input may be the file stored whole.
            const bool ok = ours[i] == files[i].data || Inflates(ours[i], files[i].data);
            if (!ok) {
                std::printf("MISMATCH %s\n", files[i].name.c_str());
                mismatch = true;
            }
        }
        if (mismatch) return 1;
        const double o = Mbps(total, oursTime), zl = Mbps(total, zlibTime);
        std::printf("level=%d files=%zu in=%llu ours=%llu zlib=%llu ours_mbps=%.1f zlib_mbps=%.1f speed_ratio=%.2f\n",
                    level, files.size(), static_cast<unsigned long long>(total),
                    static_cast<unsigned long long>(oursSize), static_cast<unsigned long long>(zlibSize), o, zl,
                    zl > 0 ? o / zl : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
