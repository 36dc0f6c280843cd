// libFuzzer target: the first byte picks the level and the read size, the rest is the file.
// Every output must inflate back to the input (or be the input itself when stored whole).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tests/support/DeflateMemoryIO.h"
#include "zip/ZipDeflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static stowlark::TZipDeflater deflater;
    const int level = 1 + data[0] % 9;
    const size_t chunk = data[0] >= 128 ? 1 + data[0] % 97 : SIZE_MAX;
    ++data;
    --size;
    stowlark::deflate_test::TMemoryIO io(data, size, chunk);
    stowlark::TZipHeaderFields entry;
    entry.InternalAttributes = 2;
    const uint64_t answer = deflater.DeflateFile(io, level, entry);
    if (answer != io.out.size()) std::abort();
    if (entry.CompressionMethod == 0) {
        if (io.out.size() != size || (size != 0 && std::memcmp(io.out.data(), data, size) != 0))
            std::abort();
        return 0;
    }
    if (!stowlark::deflate_test::InflatesTo(io.out, data, size)) std::abort();
    return 0;
}
