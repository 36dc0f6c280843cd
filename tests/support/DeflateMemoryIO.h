// DeflateFile over memory, and zlib's raw inflate as the outside check: shared by the Deflate
// tests, the benchmark and the fuzz target (all of which link zlib; the product never does).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zip/ZipDeflate.h"

namespace stowlark::deflate_test {

using Bytes = std::vector<uint8_t>;

// Reads from memory, at most `chunk` bytes per call; collects what is written in `out`.
class TMemoryIO : public TDeflateIO {
public:
    TMemoryIO(const uint8_t* data, size_t size, size_t chunk = SIZE_MAX)
        : data_(data), size_(size), chunk_(chunk) {}
    explicit TMemoryIO(const Bytes& in, size_t chunk = SIZE_MAX)
        : TMemoryIO(in.data(), in.size(), chunk) {}
    size_t ReadSourceData(uint8_t* buffer, uint16_t size) override {
        const size_t n = std::min({static_cast<size_t>(size), chunk_, size_ - pos_});
        if (n != 0) std::memcpy(buffer, data_ + pos_, n);
        pos_ += n;
        return n;
    }
    void WriteToArchive(const uint8_t* buffer, size_t count) override {
        out.insert(out.end(), buffer, buffer + count);
        ++writes;
        largestWrite = std::max(largestWrite, count);
    }
    Bytes out;
    size_t writes = 0;
    size_t largestWrite = 0;

private:
    const uint8_t* data_;
    size_t size_;
    size_t chunk_;
    size_t pos_ = 0;
};

// Raw inflate with zlib; false when the stream is damaged or does not end where the data do.
inline bool ZlibInflate(const Bytes& in, Bytes& out, size_t expected) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    out.assign(expected + 1, 0);
    z.next_in = const_cast<Bytes::value_type*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    const bool ok = rc == Z_STREAM_END && z.avail_in == 0;
    out.resize(z.total_out);
    inflateEnd(&z);
    return ok;
}

// True when the deflated stream inflates to exactly the original bytes.
inline bool InflatesTo(const Bytes& deflated, const uint8_t* original, size_t size) {
    Bytes back;
    return ZlibInflate(deflated, back, size) && back.size() == size &&
           (size == 0 || std::memcmp(back.data(), original, size) == 0);
}

}  // namespace stowlark::deflate_test
