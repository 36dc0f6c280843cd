// libFuzzer target: the first byte picks the level and the read size, the rest is the file.
// Every output must inflate back to the input (or be the input itself when stored whole).
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zip/ZipDeflate.h"

namespace {

class TFuzzIO : public stowlark::TDeflateIO {
public:
    TFuzzIO(const uint8_t* data, size_t size, size_t chunk) : data_(data), size_(size), chunk_(chunk) {}
    size_t ReadSourceData(uint8_t* buffer, uint16_t size) override {
        size_t n = std::min<size_t>({size, chunk_, size_ - pos_});
        std::memcpy(buffer, data_ + pos_, n);
        pos_ += n;
        return n;
    }
    void WriteToArchive(const uint8_t* buffer, size_t count) override { out.insert(out.end(), buffer, buffer + count); }
    std::vector<uint8_t> out;

private:
    const uint8_t* data_;
    size_t size_, chunk_, pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static stowlark::TZipDeflater deflater;
    const int level = 1 + data[0] % 9;
    const size_t chunk = data[0] >= 128 ? 1 + data[0] % 97 : SIZE_MAX;
    ++data;
    --size;
    TFuzzIO io(data, size, chunk);
    stowlark::TZipHeaderFields entry;
    entry.InternalAttributes = 2;
    const uint64_t answer = deflater.DeflateFile(io, level, entry);
    if (answer != io.out.size()) std::abort();
    if (entry.CompressionMethod == 0) {
        if (io.out.size() != size || (size != 0 && std::memcmp(io.out.data(), data, size) != 0)) std::abort();
        return 0;
    }
    std::vector<uint8_t> back(size + 1);
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) std::abort();
    z.next_in = io.out.data();
    z.avail_in = static_cast<uInt>(io.out.size());
    z.next_out = back.data();
    z.avail_out = static_cast<uInt>(back.size());
    const int rc = inflate(&z, Z_FINISH);
    if (rc != Z_STREAM_END || z.avail_in != 0 || z.total_out != size ||
        (size != 0 && std::memcmp(back.data(), data, size) != 0))
        std::abort();
    inflateEnd(&z);
    return 0;
}
