// Code tables of RFC 1951 and the Huffman trees of one Deflate block. Internal to the
// compressor (zip/ZipDeflate.cpp); kept apart so that the tree code stays readable.
#pragma once

#include <cstdint>

namespace stowlark::deflate_tables {

constexpr int kMaxBits = 15;   // longest literal/length or distance code
constexpr int kMaxBlBits = 7;  // longest code-length code
constexpr int kLengthCodes = 29;
constexpr int kLiterals = 256;
constexpr int kEndBlock = 256;
constexpr int kLCodes = kLiterals + 1 + kLengthCodes;  // 286
constexpr int kDCodes = 30;
constexpr int kBlCodes = 19;
constexpr int kHeapSize = 2 * kLCodes + 1;  // 573
constexpr int kRep3_6 = 16;
constexpr int kRepZ3_10 = 17;
constexpr int kRepZ11_138 = 18;

constexpr uint8_t kExtraLBits[kLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kExtraDBits[kDCodes] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                          6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kExtraBlBits[kBlCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 2, 3, 7};
constexpr uint8_t kBlOrder[kBlCodes] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                        11, 4,  12, 3, 13, 2, 14, 1, 15};

constexpr uint32_t ReverseBits(uint32_t code, int len) {
    uint32_t r = 0;
    for (int i = 0; i < len; ++i, code >>= 1) r = (r << 1) | (code & 1);
    return r;
}

// Canonical codes from the code lengths (RFC 1951 3.2.2), stored bit-reversed because the
// bit writer sends the lowest bit first.
constexpr void AssignCodes(uint16_t* code, const uint16_t* len, int maxCode,
                           const uint16_t* blCount) {
    uint16_t next[kMaxBits + 1] = {};
    uint32_t c = 0;
    for (int bits = 1; bits <= kMaxBits; ++bits) {
        c = (c + blCount[bits - 1]) << 1;
        next[bits] = static_cast<uint16_t>(c);
    }
    for (int n = 0; n <= maxCode; ++n) {
        const int l = len[n];
        if (l != 0) code[n] = static_cast<uint16_t>(ReverseBits(next[l]++, l));
    }
}

struct TFixedTables {
    uint16_t lcode[kLCodes + 2] = {};  // fixed literal/length code, 288 entries
    uint16_t llen[kLCodes + 2] = {};
    uint16_t dcode[kDCodes] = {};
    uint16_t dlen[kDCodes] = {};
    uint8_t lengthCode[256] = {};  // match length - 3 -> length code
    uint8_t baseLength[kLengthCodes] = {};
    uint8_t distCode[512] = {};  // distance - 1 -> distance code, see DistCode
    uint16_t baseDist[kDCodes] = {};
};

constexpr TFixedTables MakeFixedTables() {
    TFixedTables t;
    int length = 0;
    for (int code = 0; code < kLengthCodes - 1; ++code) {
        t.baseLength[code] = static_cast<uint8_t>(length);
        for (int n = 0; n < (1 << kExtraLBits[code]); ++n)
            t.lengthCode[length++] = static_cast<uint8_t>(code);
    }
    // Length 258 could also be code 284 with all extra bits set; code 285 is shorter.
    t.lengthCode[length - 1] = kLengthCodes - 1;
    int dist = 0;
    for (int code = 0; code < 16; ++code) {
        t.baseDist[code] = static_cast<uint16_t>(dist);
        for (int n = 0; n < (1 << kExtraDBits[code]); ++n)
            t.distCode[dist++] = static_cast<uint8_t>(code);
    }
    dist >>= 7;
    for (int code = 16; code < kDCodes; ++code) {
        t.baseDist[code] = static_cast<uint16_t>(dist << 7);
        for (int n = 0; n < (1 << (kExtraDBits[code] - 7)); ++n)
            t.distCode[256 + dist++] = static_cast<uint8_t>(code);
    }
    uint16_t blCount[kMaxBits + 1] = {};
    for (int n = 0; n <= 287; ++n) {
        const int l = n <= 143 ? 8 : n <= 255 ? 9 : n <= 279 ? 7 : 8;
        t.llen[n] = static_cast<uint16_t>(l);
        ++blCount[l];
    }
    AssignCodes(t.lcode, t.llen, kLCodes + 1, blCount);
    for (int n = 0; n < kDCodes; ++n) {
        t.dlen[n] = 5;
        t.dcode[n] = static_cast<uint16_t>(ReverseBits(static_cast<uint32_t>(n), 5));
    }
    return t;
}

inline constexpr TFixedTables kFixed = MakeFixedTables();

// Distance code of d = distance - 1.
inline uint32_t DistCode(uint32_t d) {
    return d < 256 ? kFixed.distCode[d] : kFixed.distCode[256 + (d >> 7)];
}

// The three dynamic trees of one block, their construction and the block's size in bits with
// dynamic and with fixed codes.
struct THuffmanBlock {
    // Per node: frequency, parent, then code length; per symbol: code.
    uint32_t lfreq[kHeapSize] = {};
    uint16_t ldad[kHeapSize] = {};
    uint16_t llen[kHeapSize + 1] = {};
    uint16_t lcode[kLCodes] = {};
    uint32_t dfreq[2 * kDCodes + 1] = {};
    uint16_t ddad[2 * kDCodes + 1] = {};
    uint16_t dlen[2 * kDCodes + 2] = {};
    uint16_t dcode[kDCodes] = {};
    uint32_t blfreq[2 * kBlCodes + 1] = {};
    uint16_t bldad[2 * kBlCodes + 1] = {};
    uint16_t bllen[2 * kBlCodes + 2] = {};
    uint16_t blcode[kBlCodes] = {};

    int lmax = 0, dmax = 0;  // largest symbol used
    int blmax = 0;           // last code-length code sent, as a position in kBlOrder
    int64_t optLen = 0;      // bits of the block with dynamic codes (without the 3 header bits)
    int64_t staticLen = 0;   // bits of the block with the fixed codes

    // Clears the frequencies for a new block; the end-of-block symbol occurs once.
    void Reset();
    // Builds the literal/length, distance and code-length trees from the frequencies.
    void Build();

private:
    struct TTree {
        uint32_t* freq;
        uint16_t* dad;
        uint16_t* len;
        uint16_t* code;
        const uint16_t* fixedLen;  // null for the code-length tree
        const uint8_t* extraBits;
        int extraBase;
        int elems;
        int maxLength;
        int* maxCode;
    };
    int heap[kHeapSize] = {};
    int heapLen = 0, heapMax = 0;
    uint8_t depth[kHeapSize] = {};
    uint16_t blCount[kMaxBits + 1] = {};

    void BuildHuffmanTree(const TTree& t);
    void SiftDown(const uint32_t* freq, int k);
    void LimitCodeLengths(const TTree& t);
    void CountLengthRuns(uint16_t* len, int maxCode);
    void BuildLengthCodeTree();
};

}  // namespace stowlark::deflate_tables
