#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Exceptions.h"

#include "tests/zip/DeflateTestSupport.h"

namespace stowlark::deflate_test {
namespace {

uint16_t LevelFlags(int level) {
    return level <= 2 ? 4 : level >= 8 ? 2 : 0;
}

// Checks what every output must satisfy and answers the decoded stream (empty when stored whole).
TTrace CheckOutput(const Bytes& in, int level, const TResult& r) {
    EXPECT_EQ(r.answer, r.out.size());
    EXPECT_EQ(r.entry.GeneralFlags, LevelFlags(level));
    EXPECT_LE(r.entry.InternalAttributes, 1);
    if (r.entry.CompressionMethod == 0) {
        EXPECT_EQ(r.out, in) << "stored whole";
        return {};
    }
    EXPECT_EQ(r.entry.CompressionMethod, 8);
    EXPECT_LE(r.out.size(), in.size() + (in.size() / 32767 + 1) * 5 + 1);
    Bytes back;
    EXPECT_TRUE(ZlibInflate(r.out, back, in.size()));
    EXPECT_TRUE(back == in) << "zlib inflates something else";
    TTrace t = Trace(r.out);
    EXPECT_TRUE(t.ok);
    for (const TBlockInfo& b : t.blocks) {
        // Dynamic codes only when strictly shorter in bytes than the fixed ones (ties go fixed).
        if (b.type == 2) {
            EXPECT_LT((b.bits + 7) / 8, (b.fixedBits + 3 + 7) / 8);
        }
    }
    return t;
}

struct TKind {
    const char* name;
    Bytes (*make)(size_t);
};
const TKind kKinds[] = {
    {"text", [](size_t n) { return TextBytes(n, 1); }},
    {"binary", [](size_t n) { return BinaryBytes(n, 2); }},
    {"random", [](size_t n) { return RandomBytes(n, 3); }},
    {"zeros", [](size_t n) { return Bytes(n, 0); }},
    {"text+binary",
     [](size_t n) { return Concat(TextBytes(n / 2, 4), BinaryBytes(n - n / 2, 5)); }},
};

// Sizes around the window's edges: the look-ahead (262), one block of literals (32767), the
// first read (32768), the slide (65274) and the window (65536).
TEST(DeflateTest, RoundTripsEverySizeKindAndLevel) {
    const size_t sizes[] = {0, 1, 2, 3, 261, 262, 32767, 32768, 65273, 65274, 65536, 200000};
    for (const TKind& kind : kKinds) {
        for (size_t size : sizes) {
            const Bytes in = kind.make(size);
            for (int level = 1; level <= 9; ++level) {
                SCOPED_TRACE(std::string(kind.name) + " size " + std::to_string(size) + " level " +
                             std::to_string(level));
                CheckOutput(in, level, Deflate(in, level));
            }
        }
    }
}

// Several MiB, through many slides of the window, with every kind of data in one file; read in
// odd pieces so that the refill loop sees short reads.
TEST(DeflateTest, RoundTripsSeveralMiBAtEveryLevel) {
    Bytes in;
    for (int part = 0; in.size() < (3u << 20); ++part)
        in = Concat(in, kKinds[part % 5].make(100000 + 37 * static_cast<size_t>(part)));
    for (int level = 1; level <= 9; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        CheckOutput(in, level, Deflate(in, level, level % 2 ? SIZE_MAX : 7001));
    }
}

TEST(DeflateTest, EmptyFileIsStoredWholeAsText) {
    for (int level = 1; level <= 9; ++level) {
        const TResult r = Deflate({}, level);
        EXPECT_EQ(r.answer, 0u);
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(r.entry.CompressionMethod, 0);
        EXPECT_EQ(r.entry.InternalAttributes, 1);
        EXPECT_EQ(r.entry.GeneralFlags, LevelFlags(level)) << level;
    }
}

TEST(DeflateTest, IncompressibleDataIsStored) {
    const Bytes small = RandomBytes(30000, 7);
    const Bytes large = RandomBytes(200000, 8);
    for (int level = 1; level <= 9; ++level) {
        SCOPED_TRACE(level);
        // One block: the file itself, no block header, flags for the level all the same.
        const TResult whole = Deflate(small, level);
        EXPECT_EQ(whole.entry.CompressionMethod, 0);
        EXPECT_EQ(whole.out, small);
        EXPECT_EQ(whole.entry.GeneralFlags, LevelFlags(level));
        EXPECT_EQ(whole.entry.InternalAttributes, 0);

        // Larger: stored blocks of one block's literals each.
        const TResult r = Deflate(large, level);
        const TTrace t = CheckOutput(large, level, r);
        ASSERT_GE(t.blocks.size(), 7u);
        for (const TBlockInfo& b : t.blocks) {
            EXPECT_EQ(b.type, 0);
            EXPECT_LE(b.storedLen, 32767u + 258u);
        }
    }
}

TEST(DeflateTest, FirstBlockDecidesTextOrBinary) {
    const Bytes text = TextBytes(300000, 9);
    const Bytes binary = BinaryBytes(300000, 10);
    const struct {
        Bytes in;
        uint16_t expected;
    } cases[] = {
        {text, 1},
        {binary, 0},
        {Concat(text, binary), 1},
        {Concat(binary, text), 0},
        {Concat(Bytes{0, 1, 2}, TextBytes(200, 11)), 1},  // a few control bytes among text
    };
    for (const auto& c : cases) {
        for (int level : {1, 6, 9}) {
            const TResult r = Deflate(c.in, level);
            EXPECT_EQ(r.entry.InternalAttributes, c.expected) << level;
            CheckOutput(c.in, level, r);
        }
    }
}

// Every fourth byte of a random stretch changed on its repeat, 5000 bytes on: the repeat offers
// only 3-byte matches, all of them too far for the lazy levels.
TEST(DeflateTest, FarThreeByteMatchesOnlyInFastMode) {
    Bytes in = RandomBytes(5000, 12);
    Bytes repeat(in);
    for (size_t i = 3; i < repeat.size(); i += 4) repeat[i] ^= 0x55;
    in = Concat(in, repeat);
    for (int level = 1; level <= 9; ++level) {
        const TTrace t = CheckOutput(in, level, Deflate(in, level));
        uint32_t far3 = 0;
        for (const TBlockInfo& b : t.blocks) far3 += b.far3;
        if (level <= 3) {
            EXPECT_GT(far3, 1000u) << level;
        } else {
            EXPECT_EQ(far3, 0u) << level;
        }
    }
}

// Blocks end after 32767 symbols; from level 3 on also at a multiple of 4096 symbols when the
// block is mostly literals that stand for much more input.
TEST(DeflateTest, BlockEnds) {
    const Bytes text = TextBytes(2000000, 13);
    for (int level : {1, 2, 3, 6, 9}) {
        const TTrace t = CheckOutput(text, level, Deflate(text, level));
        ASSERT_GE(t.blocks.size(), 2u) << level;
        for (size_t i = 0; i + 1 < t.blocks.size(); ++i) {
            const uint32_t n = t.blocks[i].symbols;
            if (level <= 2) {
                EXPECT_EQ(n, 32767u) << level;
            } else {
                EXPECT_TRUE(n == 32767u || n % 4096 == 0) << level << " " << n;
            }
        }
    }

    // Three random bytes, then the 258 bytes that came before them: four symbols per 261 bytes.
    TRandom rnd(14);
    Bytes pattern = RandomBytes(258, 15), in = pattern;
    while (in.size() < 1500000) {
        for (int k = 0; k < 3; ++k) in.push_back(static_cast<uint8_t>(rnd.Next()));
        in.insert(in.end(), pattern.begin(), pattern.end());
    }
    for (int level = 1; level <= 9; ++level) {
        const TTrace t = CheckOutput(in, level, Deflate(in, level));
        ASSERT_FALSE(t.blocks.empty());
        if (level <= 2) {
            EXPECT_GT(t.blocks[0].symbols, 20000u);
        } else {
            EXPECT_EQ(t.blocks[0].symbols, 4096u) << level;
        }
    }
}

// The writer pumps messages and checks for a cancel at each write: compressed data leave in
// pieces of about a kilobyte.
TEST(DeflateTest, OutputLeavesInPiecesOfAboutOneKilobyte) {
    const Bytes in = TextBytes(1000000, 18);
    TZipDeflater deflater;
    TMemoryIO io(in);
    TZipHeaderFields entry;
    entry.InternalAttributes = 2;
    deflater.DeflateFile(io, 6, entry);
    EXPECT_LE(io.largestWrite, 1024u + 8u);
    EXPECT_LE(io.out.size() / io.writes, 1024u + 8u);
    EXPECT_GE(io.out.size() / io.writes, 1000u);
}

TEST(DeflateTest, BuffersServeManyFilesAndLevelsOutOfRangeAreRefused) {
    TZipDeflater deflater;
    const Bytes a = TextBytes(100000, 16), b = BinaryBytes(70000, 17);
    for (const Bytes* in : {&a, &b, &a}) {
        TMemoryIO io(*in);
        TZipHeaderFields entry;
        entry.InternalAttributes = 2;
        const uint64_t answer = deflater.DeflateFile(io, 6, entry);
        EXPECT_EQ(answer, io.out.size());
        Bytes back;
        EXPECT_TRUE(ZlibInflate(io.out, back, in->size()) && back == *in);
        deflater.ReleaseBuffers();
    }
    TMemoryIO io(a);
    TZipHeaderFields entry;
    entry.InternalAttributes = 2;
    EXPECT_THROW(deflater.DeflateFile(io, 0, entry), std::invalid_argument);
    EXPECT_THROW(deflater.DeflateFile(io, 10, entry), std::invalid_argument);
}

// A compressor serves file after file: each must come out as from a compressor that never saw
// another, whatever came before it (small files, a file whose window slid, a file that ends
// in a match of three bytes), or the archive would depend on which thread compressed what.
TEST(DeflateTest, AFileComesOutTheSameWhateverWasCompressedBefore) {
    TRandom pick(23);
    std::vector<Bytes> files;
    const size_t sizes[] = {0, 1, 2, 3, 5, 40, 100, 700, 3000, 16381, 16384, 16387, 90000};
    for (int i = 0; i < 40; ++i) {
        const size_t n = sizes[pick.Below(std::size(sizes))];
        const uint64_t seed = pick.Below(3);  // few seeds: files share their strings
        Bytes file = pick.Below(3) == 0 ? BinaryBytes(n, seed) : TextBytes(n, seed);
        if (pick.Below(2) == 0 && file.size() >= 6)  // its last three bytes repeat earlier ones
            std::copy(file.end() - 6, file.end() - 3, file.end() - 3);
        files.push_back(std::move(file));
        if (pick.Below(4) == 0) files.push_back(files.back());  // the same file again
    }
    for (const int level : {1, 3, 4, 6, 9}) {
        TZipDeflater reused;
        for (size_t i = 0; i < files.size(); ++i) {
            TZipDeflater fresh;
            TMemoryIO expected(files[i]), got(files[i]);
            TZipHeaderFields a{.InternalAttributes = 2}, b{.InternalAttributes = 2};
            fresh.DeflateFile(expected, level, a);
            reused.DeflateFile(got, level, b);
            ASSERT_TRUE(got.out == expected.out)
                << "level " << level << ", file " << i << " of " << files[i].size() << " bytes";
        }
    }
}

// A source that claims more bytes than it was asked for (on the first read or on a refill of
// the window) would have the compressor work past its window: it is a failure. 65535 stays
// the end of the input.
TEST(DeflateTest, SourceThatAnswersMoreThanAskedIsAFailure) {
    class TOverclaimingIO : public TMemoryIO {
    public:
        TOverclaimingIO(const Bytes& in, int call, size_t answer)
            : TMemoryIO(in, 20000), call_(call), answer_(answer) {}
        size_t ReadSourceData(uint8_t* buffer, uint16_t size) override {
            const size_t n = TMemoryIO::ReadSourceData(buffer, size);
            return ++calls_ == call_ ? (answer_ ? answer_ : size + size_t(1)) : n;
        }

    private:
        int call_, calls_ = 0;
        size_t answer_;
    };
    const Bytes in = TextBytes(300000, 19);
    const struct {
        int call;
        size_t answer;  // 0: one more than asked
        bool fails;
    } cases[] = {
        {1, 0, true}, {2, 0, true}, {5, 0, true}, {5, 1u << 20, true}, {1, 0xFFFF, false},
    };
    for (const auto& c : cases) {
        TZipDeflater deflater;
        TOverclaimingIO io(in, c.call, c.answer);
        TZipHeaderFields entry;
        if (c.fails) {
            EXPECT_THROW(deflater.DeflateFile(io, 6, entry), EReadError) << c.call;
        } else {
            EXPECT_EQ(deflater.DeflateFile(io, 6, entry), 0u);  // the end at once: empty
        }
    }
}

}  // namespace
}  // namespace stowlark::deflate_test
