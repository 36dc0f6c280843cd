// Helpers of the Deflate tests: running DeflateFile, sample data, and a small block-by-block
// decoder that shows what the stream holds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/DeflateMemoryIO.h"
#include "zip/ZipDeflate.h"

namespace stowlark::deflate_test {

// Outcome of one DeflateFile run. entry starts with InternalAttributes at 2, which CheckOutput
// never accepts (it expects 0 or 1), so a 2 left behind shows the field was never set.
struct TResult {
    Bytes out;
    uint64_t answer = 0;
    TZipHeaderFields entry{.InternalAttributes = 2};
};

// The static compressor is shared by every call in the process, so each file is compressed by a
// TZipDeflater that has already handled earlier ones. chunk goes to TMemoryIO unchanged; the
// several-MiB test passes 7001 to get short reads.
inline TResult Deflate(const Bytes& in, int level, size_t chunk = SIZE_MAX) {
    static TZipDeflater deflater;  // one per "run", reused like the writer reuses its buffers
    TMemoryIO io(in, chunk);
    TResult r;
    r.answer = deflater.DeflateFile(io, level, r.entry);
    // Output is moved out of the I/O object before it goes out of scope; answer stays the
    // compressor's own count, which CheckOutput compares with this size.
    r.out = std::move(io.out);
    return r;
}

// --- sample data --------------------------------------------------------------------------

class TRandom {
public:
    // The seed is scrambled so that small seeds such as 1, 2 and 3 start far apart. The state must
    // not be zero, because the xorshift steps in Next would then return zero forever.
    explicit TRandom(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t Next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return s_;
    }
    // Plain modulo of a 64-bit draw; n must not be zero.
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }

private:
    uint64_t s_;
};

inline Bytes RandomBytes(size_t n, uint64_t seed) {
    TRandom r(seed);
    Bytes b(n);
    // Takes bits 32 to 39 of each draw as the byte.
    for (auto& c : b) c = static_cast<uint8_t>(r.Next() >> 32);
    return b;
}

// Words of a made-up language with spaces, punctuation and line ends.
inline Bytes TextBytes(size_t n, uint64_t seed) {
    TRandom r(seed);
    std::vector<std::string> words;
    for (int i = 0; i < 300; ++i) {
        std::string w;
        // Word lengths run from 2 to 9 letters, all lower-case.
        const int len = 2 + static_cast<int>(r.Below(8));
        for (int k = 0; k < len; ++k) w += static_cast<char>('a' + r.Below(26));
        words.push_back(w);
    }
    Bytes b;
    b.reserve(n + 16);
    while (b.size() < n) {
        // The smaller of two draws favours low indices. Index 0 comes up with odds 599 in 90000,
        // index 299 only 1 in 90000, so a few words recur often and give the compressor matches.
        const std::string& w = words[std::min(r.Below(300), r.Below(300))];  // skewed choice
        b.insert(b.end(), w.begin(), w.end());
        const uint32_t p = r.Below(20);
        // About 1 separator in 20 is a line end and 1 in 20 a comma; the rest are spaces.
        b.push_back(p == 0 ? '\n' : p == 1 ? ',' : ' ');
    }
    // The loop can overshoot n by up to 10 bytes (a 9-letter word and its separator), which
    // reserve(n + 16) covers. resize then cuts the last word short.
    b.resize(n);
    return b;
}

// Records of small integers, counters and high bytes, like an object file or a database.
inline Bytes BinaryBytes(size_t n, uint64_t seed) {
    TRandom r(seed);
    Bytes b;
    b.reserve(n + 16);
    uint32_t counter = 0;
    while (b.size() < n) {
        // Each 8-byte record holds a little-endian counter stepping by 4, a byte from 0 to 3, a
        // byte from 0x80 to 0x87, a zero and a byte from 0xF0 to 0xFF.
        const uint32_t v = counter++ * 4;
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
        b.push_back(static_cast<uint8_t>(r.Below(4)));
        b.push_back(static_cast<uint8_t>(0x80 + r.Below(8)));
        b.push_back(0);
        b.push_back(static_cast<uint8_t>(0xF0 | r.Below(16)));
    }
    b.resize(n);
    return b;
}

// a is taken by value, so the result is built in that copy and the caller's vector is untouched.
inline Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// --- a decoder that reports the blocks of a raw Deflate stream (RFC 1951) ------------------

struct TBlockInfo {
    // BTYPE from the block header: 0 is stored, 1 fixed codes, 2 dynamic codes.
    int type = 0;
    bool final = false;
    uint64_t bits = 0;       // bits of the block, with its 3 header bits
    uint64_t fixedBits = 0;  // what its symbols would cost with the fixed codes (not for type 0)
    // Counts literals and matches. The end-of-block symbol is excluded here, but it is charged in
    // fixedBits.
    uint32_t symbols = 0;    // literals and matches, without the end of block
    uint32_t matches = 0;
    uint32_t far3 = 0;  // matches of length 3 more than 4096 bytes back
    uint32_t storedLen = 0;
};

struct TTrace {
    bool ok = false;
    Bytes data;
    std::vector<TBlockInfo> blocks;
};

class TTraceInflater {
public:
    explicit TTraceInflater(const Bytes& in) : in_(in) {}

    // Reads blocks until one has its final bit set. Any malformed input throws the int 1 and
    // yields ok false. ok also needs the stream to end within its last byte, so trailing bytes
    // count as a failure.
    TTrace Run() {
        TTrace t;
        try {
            bool final = false;
            while (!final) {
                TBlockInfo b;
                const uint64_t start = pos_;
                b.final = final = Bits(1) != 0;
                b.type = static_cast<int>(Bits(2));
                if (b.type == 0) {
                    // Stored blocks start on a byte boundary; for example, position 19 rounds up
                    // to 24. The padding is counted in bits.
                    pos_ = (pos_ + 7) & ~uint64_t{7};
                    const uint32_t len = Bits(16), nlen = Bits(16);
                    // NLEN must be the one's complement of LEN.
                    if ((len ^ 0xFFFF) != nlen) throw 1;
                    b.storedLen = len;
                    for (uint32_t i = 0; i < len; ++i)
                        t.data.push_back(static_cast<uint8_t>(Bits(8)));
                } else if (b.type == 1) {
                    // The fixed literal/length code lengths of RFC 1951 (8, 9, 7 and 8 bits by
                    // range); every fixed distance code is 5 bits.
                    uint8_t l[288], d[30];
                    for (int n = 0; n < 288; ++n)
                        l[n] = n < 144 ? 8 : n < 256 ? 9 : n < 280 ? 7 : 8;
                    std::fill(d, d + 30, 5);
                    Codes(t.data, b, THuff(l, 288), THuff(d, 30));
                } else if (b.type == 2) {
                    Dynamic(t.data, b);
                } else {
                    throw 1;
                }
                b.bits = pos_ - start;
                t.blocks.push_back(b);
            }
            t.ok = (pos_ + 7) / 8 == in_.size();
        } catch (int) {
            t.ok = false;
        }
        return t;
    }

private:
    // Canonical Huffman table: count holds the number of codes of each length, and symbol lists
    // the symbols ordered by code length, then by value. Length 0 marks an unused symbol, so
    // count[0] is cleared.
    struct THuff {
        THuff(const uint8_t* len, int n) {
            for (int i = 0; i < n; ++i) ++count[len[i]];
            count[0] = 0;
            uint16_t offs[16] = {};
            for (int i = 1; i < 16; ++i)
                offs[i] = static_cast<uint16_t>(offs[i - 1] + count[i - 1]);
            for (int i = 0; i < n; ++i)
                if (len[i] != 0) symbol[offs[len[i]]++] = static_cast<uint16_t>(i);
        }
        uint16_t count[16] = {};
        uint16_t symbol[288] = {};
    };

    // Bits are taken least significant first within each byte, and the value is assembled least
    // significant bit first. Reading past the input throws.
    uint32_t Bits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++pos_) {
            if (pos_ / 8 >= in_.size()) throw 1;
            v |= static_cast<uint32_t>((in_[pos_ / 8] >> (pos_ % 8)) & 1) << i;
        }
        return v;
    }
    // Huffman codes arrive most significant bit first, so code grows one bit at a time. Example
    // with lengths A:1, B:2, C:2: the bits 1 then 0 give code 2 at length 2, first becomes 2 and
    // index 1, so symbol[1], which is B.
    int Decode(const THuff& h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len < 16; ++len) {
            code |= static_cast<int>(Bits(1));
            const int count = h.count[len];
            if (code - first < count) return h.symbol[index + code - first];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        throw 1;
    }
    static int FixedLen(int sym) { return sym < 144 ? 8 : sym < 256 ? 9 : sym < 280 ? 7 : 8; }

    // Decodes symbols until end-of-block (256), copying matches into out. It also adds up what
    // each symbol and its extra bits would cost with the fixed codes, including the 7-bit
    // end-of-block.
    void Codes(Bytes& out, TBlockInfo& b, const THuff& lit, const THuff& dist) {
        static constexpr uint16_t kBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                               15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                               67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr uint8_t kExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static constexpr uint16_t kDBase[30] = {
            1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
            193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static constexpr uint8_t kDExtra[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            const int sym = Decode(lit);
            b.fixedBits += static_cast<uint64_t>(FixedLen(sym));
            if (sym < 256) {
                out.push_back(static_cast<uint8_t>(sym));
                ++b.symbols;
                continue;
            }
            if (sym == 256) return;
            const int li = sym - 257;
            // Length symbols 286 and 287 have no meaning, so they are rejected.
            if (li >= 29) throw 1;
            // Example: symbol 266 gives li 9, base 13 plus 1 extra bit, so a length of 13 or 14.
            const uint32_t len = kBase[li] + Bits(kExtra[li]);
            const int ds = Decode(dist);
            if (ds >= 30) throw 1;
            const uint32_t d = kDBase[ds] + Bits(kDExtra[ds]);
            b.fixedBits += kExtra[li] + 5u + kDExtra[ds];
            // A distance reaching before the first output byte is malformed.
            if (d > out.size()) throw 1;
            // Copies byte by byte so that overlapping matches work. With d 1 and len 5, the last
            // byte is repeated five times.
            for (uint32_t i = 0; i < len; ++i) out.push_back(out[out.size() - d]);
            ++b.symbols;
            ++b.matches;
            if (len == 3 && d > 4096) ++b.far3;
        }
    }
    // Reads HLIT, HDIST and HCLEN, then the code-length code in its permuted order, then the
    // run-length coded lengths of both tables. 320 entries cover the largest counts, 288 plus 32.
    void Dynamic(Bytes& out, TBlockInfo& b) {
        static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};
        const int nlen = static_cast<int>(Bits(5)) + 257, ndist = static_cast<int>(Bits(5)) + 1;
        const int ncode = static_cast<int>(Bits(4)) + 4;
        uint8_t lengths[320] = {};
        for (int i = 0; i < ncode; ++i) lengths[kOrder[i]] = static_cast<uint8_t>(Bits(3));
        const THuff lencode(lengths, 19);
        std::fill(lengths, lengths + 320, 0);
        for (int i = 0; i < nlen + ndist;) {
            const int sym = Decode(lencode);
            if (sym < 16) {
                lengths[i++] = static_cast<uint8_t>(sym);
                continue;
            }
            int rep = 0;
            uint8_t v = 0;
            // Symbol 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros, and 18
            // writes 11 to 138 zeros. A run past nlen + ndist is malformed.
            if (sym == 16) {
                if (i == 0) throw 1;
                v = lengths[i - 1];
                rep = 3 + static_cast<int>(Bits(2));
            } else if (sym == 17) {
                rep = 3 + static_cast<int>(Bits(3));
            } else {
                rep = 11 + static_cast<int>(Bits(7));
            }
            if (i + rep > nlen + ndist) throw 1;
            while (rep-- > 0) lengths[i++] = v;
        }
        // The first nlen lengths build the literal/length table, and the next ndist build the
        // distance table.
        Codes(out, b, THuff(lengths, nlen), THuff(lengths + nlen, ndist));
    }

    // Held by reference, so the input must outlive the inflater; Trace uses it within one
    // expression.
    const Bytes& in_;
    uint64_t pos_ = 0;
};

inline TTrace Trace(const Bytes& deflated) {
    return TTraceInflater(deflated).Run();
}

}  // namespace stowlark::deflate_test
