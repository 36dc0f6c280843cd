#include <gtest/gtest.h>

#include "tests/zip/DeflateTestSupport.h"

namespace stowlark::deflate_test {
namespace {

// Endless incompressible source of a given length; the writer only counts.
class TNoiseIO : public TDeflateIO {
public:
    explicit TNoiseIO(uint64_t size) : left_(size) {}
    size_t ReadSourceData(uint8_t* buffer, uint16_t size) override {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size, left_));
        for (size_t i = 0; i < n; i += 8) {
            const uint64_t v = rnd_.Next();
            std::memcpy(buffer + i, &v, std::min<size_t>(8, n - i));
        }
        left_ -= n;
        return n;
    }
    void WriteToArchive(const uint8_t*, size_t count) override { written += count; }
    uint64_t written = 0;

private:
    uint64_t left_;
    TRandom rnd_{99};
};

// More than 512 MiB of output: the count of bits produced passes 2^32.
TEST(DeflateLargeTest, CountsOutputBeyondFourGigabits) {
#ifndef NDEBUG
    GTEST_SKIP() << "needs an optimised build to finish in reasonable time";
#endif
    const uint64_t size = (uint64_t{1} << 29) + (uint64_t{1} << 24);  // 528 MiB
    TNoiseIO io(size);
    TZipDeflater deflater;
    TZipHeaderFields entry;
    entry.InternalAttributes = 2;
    const uint64_t answer = deflater.DeflateFile(io, 1, entry);
    EXPECT_EQ(answer, io.written);
    EXPECT_GT(answer, size);
    EXPECT_EQ(entry.CompressionMethod, 8);
}

}  // namespace
}  // namespace stowlark::deflate_test
