#include "zip/ZipDeflate.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "platform/Exceptions.h"
#include "zip/ZipDeflateTables.h"

namespace stowlark {

using namespace deflate_tables;

namespace {

constexpr uint32_t kWSize = 32768;
constexpr uint32_t kWindowSize = 2 * kWSize;
constexpr uint32_t kWindowPad = 512;  // wide loads past the end stay inside the buffer
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMaxMatch = 258;
constexpr uint32_t kMinLookahead = kMaxMatch + kMinMatch + 1;  // 262
constexpr uint32_t kMaxDist = kWSize - kMinLookahead;          // 32506
constexpr uint32_t kTooFar = 4096;
constexpr uint32_t kHashMask = kWSize - 1;
constexpr uint32_t kHashShift = 5;
constexpr uint32_t kSymbolBufSize = 32768;
constexpr uint32_t kFirstRead = 32768;
constexpr size_t kOutBufSize = 1024;
// Up to this much data in the window, the chain heads that a file set are found again from
// its bytes: cheaper than clearing all 32768 of them for every small file.
constexpr uint32_t kHeadsFoundAgain = 16384;

// Per level: a previous match this long quarters the chain search (good); no new search after a
// match this long in lazy mode, no chain updates inside a longer one in fast mode (lazy); a
// match this long ends the search (nice); the most chain entries looked at (chain).
struct TLevel {
    uint16_t good, lazy, nice, chain;
};
constexpr TLevel kLevels[10] = {
    {0, 0, 0, 0},         {4, 4, 8, 4},         {4, 5, 16, 8},     {4, 6, 32, 32},
    {4, 4, 16, 16},       {8, 16, 32, 32},      {8, 16, 128, 128}, {8, 32, 128, 256},
    {32, 128, 258, 1024}, {32, 258, 258, 4096},
};

inline uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

}  // namespace

struct TZipDeflater::TState {
    // Buffers of a run.
    uint8_t window[kWindowSize + kWindowPad] = {};
    uint16_t prev[kWSize] = {};
    uint16_t head[kWSize] = {};
    // Per symbol: the match distance (0 for a literal) above 8 bits of the literal byte or the
    // match length - 3.
    uint32_t symBuf[kSymbolBufSize] = {};
    uint32_t dirty = 0;  // window bytes [0, dirty) may be non-zero
    bool slid = false;   // the window slid since the heads were last cleared

    TDeflateIO* io = nullptr;
    TZipHeaderFields* entry = nullptr;
    TLevel level{};
    int packLevel = 0;

    // Window state.
    uint32_t strstart = 0;
    uint32_t lookahead = 0;
    int32_t blockStart = 0;
    int32_t matchStart = 0;
    uint32_t prevLength = 0;
    uint32_t insH = 0;
    bool eofile = false;
    bool firstPiece = true;  // only the first piece of a file may store the file whole
    bool lastPiece = true;   // the last piece ends the stream; the others end on a byte

    // Block state.
    uint32_t lastLit = 0;
    uint32_t lastDist = 0;
    THuffmanBlock trees;

    // Output.
    uint64_t bitCount = 0;  // bits produced for the file; 64-bit so that large files do not wrap
    uint64_t bitBuf = 0;
    uint32_t bitValid = 0;
    uint8_t out[kOutBufSize + 16] = {};
    size_t outFill = 0;

    uint64_t DeflatePiece(TDeflateIO& io, int packLevel, TZipHeaderFields& header,
                          const uint8_t* dictionary, uint32_t dictionarySize);

    // Window and matching.
    size_t ReadSource(uint8_t* buffer, uint32_t asked);
    void RefillWindow();
    void Slide();
    // The hash a string gets when it is entered: of its three bytes, the earlier ones
    // shifted out of the 15 bits by the later ones.
    uint32_t HashAt(uint32_t pos) const {
        return ((window[pos] << (2 * kHashShift)) ^ (window[pos + 1] << kHashShift) ^
                window[pos + 2]) &
               kHashMask;
    }
    void ClearHeads();
    uint32_t InsertString(uint32_t pos) {
        insH = ((insH << kHashShift) ^ window[pos + 2]) & kHashMask;
        const uint16_t old = head[insH];
        prev[pos & kHashMask] = old;
        head[insH] = static_cast<uint16_t>(pos);
        return old;
    }
    uint32_t FindLongestMatch(uint32_t cur);
    uint64_t CompressFast();
    uint64_t CompressLazy();
    bool RecordSymbol(uint32_t dist, uint32_t lc) {
        symBuf[lastLit++] = dist << 8 | lc;
        if (dist == 0) {
            ++trees.lfreq[lc];
        } else {
            ++lastDist;
            ++trees.lfreq[kFixed.lengthCode[lc] + kLiterals + 1];
            ++trees.dfreq[DistCode(dist - 1)];
        }
        if ((lastLit & 0xFFF) == 0) return EndsEarly();
        return lastLit == kSymbolBufSize - 1 || lastDist == kSymbolBufSize;
    }
    bool EndsEarly();

    // Blocks and bits.
    uint64_t EmitBlock(bool last);
    // The last block of the piece; a piece that is not the file's last ends with an empty
    // stored block, which brings the stream to a byte boundary.
    uint64_t EndPiece();
    // A stored block's header up to its data: the block bits, the byte boundary, LEN and NLEN.
    void SendStoredHeader(uint32_t lastBit, uint16_t len);
    void ResetBlock();
    void DetectTextOrBinary();
    void SendTreeHeader(int lcodes, int dcodes, int blcodes);
    void SendLengthRuns(const uint16_t* len, int maxCode);
    void CompressBlock(const uint16_t* lcode, const uint16_t* llen, const uint16_t* dcode,
                       const uint16_t* dlen);

    void FlushOut() {
        if (outFill != 0) {
            io->WriteToArchive(out, outFill);
            outFill = 0;
        }
    }
    void SendBits(uint32_t value, uint32_t length) {
        bitBuf |= static_cast<uint64_t>(value) << bitValid;
        bitValid += length;
        if (bitValid >= 32) {
            const uint32_t word = static_cast<uint32_t>(bitBuf);
            std::memcpy(out + outFill, &word, 4);  // little-endian host: low byte first
            outFill += 4;
            bitBuf >>= 32;
            bitValid -= 32;
            if (outFill >= kOutBufSize) FlushOut();
        }
    }
    void Windup() {
        while (bitValid > 0) {
            out[outFill++] = static_cast<uint8_t>(bitBuf);
            bitBuf >>= 8;
            bitValid = bitValid > 8 ? bitValid - 8 : 0;
        }
        bitBuf = 0;
        if (outFill >= kOutBufSize) FlushOut();
    }
};

static_assert(std::endian::native == std::endian::little,
              "the bit writer stores words as they are");

TZipDeflater::TZipDeflater() = default;
TZipDeflater::~TZipDeflater() = default;

void TZipDeflater::ReleaseBuffers() {
    state_.reset();
}

uint64_t TZipDeflater::DeflateFile(TDeflateIO& io, int packLevel, TZipHeaderFields& header) {
    return DeflatePiece(io, packLevel, header, nullptr, 0, true, true);
}

uint64_t TZipDeflater::DeflatePiece(TDeflateIO& io, int packLevel, TZipHeaderFields& header,
                                    const uint8_t* dictionary, size_t dictionarySize, bool first,
                                    bool last) {
    if (packLevel < 1 || packLevel > 9)
        throw std::invalid_argument("Deflate level must lie between 1 and 9");
    if (dictionarySize > kWSize) {
        dictionary += dictionarySize - kWSize;
        dictionarySize = kWSize;
    }
    if (!state_) state_ = std::make_unique<TState>();
    state_->firstPiece = first;
    state_->lastPiece = last;
    return state_->DeflatePiece(io, packLevel, header, dictionary,
                                static_cast<uint32_t>(dictionarySize));
}

uint64_t TZipDeflater::TState::DeflatePiece(TDeflateIO& source, int lvl, TZipHeaderFields& hdr,
                                            const uint8_t* dictionary, uint32_t dictionarySize) {
    io = &source;
    entry = &hdr;
    packLevel = lvl;
    level = kLevels[lvl];
    bitCount = 0;
    bitBuf = 0;
    bitValid = 0;
    outFill = 0;
    ResetBlock();

    // A fresh window for every file: later matches may look at bytes past the data read.
    ClearHeads();
    std::memset(window, 0, dirty);
    dirty = 0;
    if (lvl <= 2) hdr.GeneralFlags |= 4;
    if (lvl >= 8) hdr.GeneralFlags |= 2;

    // The dictionary stands in the window before the piece, as if the piece's own bytes had
    // just slid past it.
    if (dictionarySize != 0) std::memcpy(window, dictionary, dictionarySize);
    dirty = dictionarySize;
    strstart = dictionarySize;
    blockStart = static_cast<int32_t>(dictionarySize);
    matchStart = 0;
    eofile = false;
    const size_t n = ReadSource(window + strstart, kFirstRead);
    if (n == 0 || n == 0xFFFF) {
        eofile = true;
        lookahead = 0;
    } else {
        lookahead = static_cast<uint32_t>(n);
        dirty = strstart + lookahead;
        if (lookahead < kMinLookahead) RefillWindow();
    }
    insH = ((window[0] << kHashShift) ^ window[1]) & kHashMask;
    for (uint32_t pos = 0; pos < dictionarySize; ++pos) InsertString(pos);
    return packLevel <= 3 ? CompressFast() : CompressLazy();
}

// A source that answers more bytes than it was asked for has written past the buffer it was
// given, or miscounts: the window has no room for such bytes, and they cannot be trusted. The
// answer 65535 is the end of the input, as 0 is.
size_t TZipDeflater::TState::ReadSource(uint8_t* buffer, uint32_t asked) {
    const size_t n = io->ReadSourceData(buffer, static_cast<uint16_t>(asked));
    if (n > asked && n != 0xFFFF) throw EReadError("The source gave more bytes than asked for");
    return n;
}

void TZipDeflater::TState::ClearHeads() {
    if (slid || dirty > kHeadsFoundAgain) {
        std::memset(head, 0, sizeof head);
    } else {
        // Until the window slides, every string entered lies in [0, dirty) and its bytes have
        // not changed since (the bytes past the data are still zero), so its hash is found
        // again from them. The one string entered with a byte skipped, after a match of three
        // bytes at the very end, hashes as the string two bytes before the end: the skipped
        // byte is shifted out, and the byte past the data is zero in both.
        for (uint32_t pos = 0; pos < dirty; ++pos) head[HashAt(pos)] = 0;
    }
    slid = false;
}

void TZipDeflater::TState::Slide() {
    slid = true;
    std::memcpy(window, window + kWSize, kWSize);
    matchStart -= static_cast<int32_t>(kWSize);
    strstart -= kWSize;
    blockStart -= static_cast<int32_t>(kWSize);
    for (uint16_t& h : head) h = h >= kWSize ? static_cast<uint16_t>(h - kWSize) : 0;
    for (uint16_t& p : prev) p = p >= kWSize ? static_cast<uint16_t>(p - kWSize) : 0;
}

void TZipDeflater::TState::RefillWindow() {
    do {
        uint32_t room = (kWindowSize - lookahead - strstart) & 0xFFFF;
        if (room == 0xFFFF) {
            room = 0xFFFE;
        } else if (strstart >= kWSize + kMaxDist) {
            Slide();
            room += kWSize;
        }
        if (eofile) return;
        const size_t n = ReadSource(window + strstart + lookahead, room);
        if (n == 0 || n == 0xFFFF) {
            eofile = true;
        } else {
            lookahead += static_cast<uint32_t>(n);
            if (strstart + lookahead > dirty) dirty = strstart + lookahead;
        }
    } while (lookahead < kMinLookahead && !eofile);
}

uint32_t TZipDeflater::TState::FindLongestMatch(uint32_t cur) {
    uint32_t chain = level.chain;
    if (prevLength >= level.good) chain >>= 2;
    const uint32_t nice = level.nice;
    const uint8_t* const scan = window + strstart;
    const uint32_t limit = strstart > kMaxDist ? strstart - kMaxDist : 0;
    uint32_t best = prevLength;
    const uint16_t scanStart = Load16(scan);
    uint16_t scanEnd = Load16(scan + best - 1);
    do {
        // The next link is read first: it does not depend on the comparison below, and the
        // processor can fetch both at once.
        const uint32_t next = prev[cur & kHashMask];
        const uint8_t* const m = window + cur;
        if (Load16(m + best - 1) != scanEnd || Load16(m) != scanStart) {
            cur = next;
            continue;
        }
        // The first two bytes agree; count the rest eight at a time (2 + 32 * 8 = 258).
        uint32_t len = 2;
        for (; len < kMaxMatch; len += 8) {
            const uint64_t diff = Load64(scan + len) ^ Load64(m + len);
            if (diff != 0) {
                len += static_cast<uint32_t>(__builtin_ctzll(diff)) >> 3;
                break;
            }
        }
        if (len > best) {
            matchStart = static_cast<int32_t>(cur);
            best = len;
            if (len >= nice) break;
            scanEnd = Load16(scan + best - 1);
        }
        cur = next;
    } while (cur > limit && --chain != 0);
    return best;
}

// Every 4096 symbols above level 2: a block of mostly literals that stand for much more input
// ends early.
bool TZipDeflater::TState::EndsEarly() {
    if (packLevel > 2) {
        uint64_t estimate = static_cast<uint64_t>(lastLit) * 8;
        for (int d = 0; d < kDCodes; ++d) estimate += trees.dfreq[d] * (5u + kExtraDBits[d]);
        estimate >>= 3;
        const int64_t inLength = static_cast<int64_t>(strstart) - blockStart;
        if (lastDist < lastLit / 2 && static_cast<int64_t>(estimate) < inLength / 2) return true;
    }
    return lastLit == kSymbolBufSize - 1 || lastDist == kSymbolBufSize;
}

uint64_t TZipDeflater::TState::CompressFast() {
    uint32_t hashHead = 0;
    uint32_t matchLength = 0;
    prevLength = kMinMatch - 1;
    while (lookahead != 0) {
        if (lookahead >= kMinMatch) hashHead = InsertString(strstart);
        if (hashHead != 0 && strstart - hashHead <= kMaxDist) {
            matchLength = FindLongestMatch(hashHead);
            if (matchLength > lookahead) matchLength = lookahead;
        }
        bool flush;
        if (matchLength >= kMinMatch) {
            flush =
                RecordSymbol(strstart - static_cast<uint32_t>(matchStart), matchLength - kMinMatch);
            lookahead -= matchLength;
            if (matchLength <= level.lazy) {
                --matchLength;
                do {
                    ++strstart;
                    hashHead = InsertString(strstart);
                } while (--matchLength != 0);
                ++strstart;
            } else {
                strstart += matchLength;
                matchLength = 0;
                insH = ((window[strstart] << kHashShift) ^ window[strstart + 1]) & kHashMask;
            }
        } else {
            flush = RecordSymbol(0, window[strstart]);
            --lookahead;
            ++strstart;
        }
        if (flush) {
            EmitBlock(false);
            blockStart = static_cast<int32_t>(strstart);
        }
        if (lookahead < kMinLookahead) RefillWindow();
    }
    return EndPiece();
}

uint64_t TZipDeflater::TState::CompressLazy() {
    uint32_t hashHead = 0;
    uint32_t matchLength = kMinMatch - 1;
    int32_t prevMatch = 0;
    bool matchAvailable = false;
    while (lookahead != 0) {
        if (lookahead >= kMinMatch) hashHead = InsertString(strstart);
        prevLength = matchLength;
        prevMatch = matchStart;
        matchLength = kMinMatch - 1;
        if (hashHead != 0 && prevLength < level.lazy && strstart - hashHead <= kMaxDist) {
            matchLength = FindLongestMatch(hashHead);
            if (matchLength > lookahead) matchLength = lookahead;
            if (matchLength == kMinMatch && strstart - static_cast<uint32_t>(matchStart) > kTooFar)
                matchLength = kMinMatch - 1;
        }
        if (prevLength >= kMinMatch && matchLength <= prevLength) {
            const bool flush = RecordSymbol(strstart - 1 - static_cast<uint32_t>(prevMatch),
                                            prevLength - kMinMatch);
            lookahead -= prevLength - 1;
            uint32_t inserts = prevLength - 2;
            do {
                ++strstart;
                hashHead = InsertString(strstart);
            } while (--inserts != 0);
            matchAvailable = false;
            matchLength = kMinMatch - 1;
            ++strstart;
            if (flush) {
                EmitBlock(false);
                blockStart = static_cast<int32_t>(strstart);
            }
        } else if (matchAvailable) {
            if (RecordSymbol(0, window[strstart - 1])) {
                EmitBlock(false);
                blockStart = static_cast<int32_t>(strstart);
            }
            ++strstart;
            --lookahead;
        } else {
            matchAvailable = true;
            ++strstart;
            --lookahead;
        }
        if (lookahead < kMinLookahead) RefillWindow();
    }
    if (matchAvailable) RecordSymbol(0, window[strstart - 1]);
    return EndPiece();
}

uint64_t TZipDeflater::TState::EndPiece() {
    if (lastPiece) return EmitBlock(true);
    EmitBlock(false);
    SendStoredHeader(0, 0);
    return bitCount >> 3;
}

void TZipDeflater::TState::SendStoredHeader(uint32_t lastBit, uint16_t len) {
    SendBits(lastBit, 3);
    bitCount = ((bitCount + 3 + 7) & ~uint64_t{7}) + (len + 4) * uint64_t{8};
    Windup();
    const uint16_t nlen = static_cast<uint16_t>(~len);
    out[outFill++] = static_cast<uint8_t>(len);
    out[outFill++] = static_cast<uint8_t>(len >> 8);
    out[outFill++] = static_cast<uint8_t>(nlen);
    out[outFill++] = static_cast<uint8_t>(nlen >> 8);
    FlushOut();
}

void TZipDeflater::TState::ResetBlock() {
    trees.Reset();
    lastLit = 0;
    lastDist = 0;
}

void TZipDeflater::TState::DetectTextOrBinary() {
    uint32_t binary = 0, text = 0;
    for (int n = 0; n < 7; ++n) binary += trees.lfreq[n];
    for (int n = 7; n < 128; ++n) text += trees.lfreq[n];
    for (int n = 128; n < 256; ++n) binary += trees.lfreq[n];
    entry->InternalAttributes = binary > (text >> 2) ? 0 : 1;
}

uint64_t TZipDeflater::TState::EmitBlock(bool last) {
    if (entry->InternalAttributes == 2) DetectTextOrBinary();
    trees.Build();
    const uint64_t dynBytes = (trees.optLen + 3 + 7) >> 3;
    const uint64_t fixedBytes = (trees.staticLen + 3 + 7) >> 3;
    const uint64_t best = fixedBytes <= dynBytes ? fixedBytes : dynBytes;
    const uint64_t storedLen = static_cast<uint64_t>(static_cast<int64_t>(strstart) - blockStart);
    const bool available = blockStart >= 0;
    const uint32_t lastBit = last ? 1 : 0;

    if (storedLen <= best && last && bitCount == 0 && available && firstPiece) {
        // The whole file, unchanged: no block header at all.
        FlushOut();
        if (storedLen != 0) io->WriteToArchive(window + blockStart, storedLen);
        bitCount = storedLen * 8;
        entry->CompressionMethod = 0;
    } else if (storedLen + 4 <= best && available) {
        SendStoredHeader(lastBit, static_cast<uint16_t>(storedLen));
        // Straight from the window: the writer encrypts a copy, never these bytes.
        io->WriteToArchive(window + blockStart, storedLen);
    } else if (fixedBytes == best) {
        SendBits((1 << 1) + lastBit, 3);
        CompressBlock(kFixed.lcode, kFixed.llen, kFixed.dcode, kFixed.dlen);
        bitCount += 3 + trees.staticLen;
    } else {
        SendBits((2 << 1) + lastBit, 3);
        SendTreeHeader(trees.lmax + 1, trees.dmax + 1, trees.blmax + 1);
        CompressBlock(trees.lcode, trees.llen, trees.dcode, trees.dlen);
        bitCount += 3 + trees.optLen;
    }
    ResetBlock();
    if (last) {
        Windup();
        FlushOut();
        bitCount += 7;
    }
    return bitCount >> 3;
}

void TZipDeflater::TState::SendTreeHeader(int lcodes, int dcodes, int blcodes) {
    SendBits(static_cast<uint32_t>(lcodes - 257), 5);
    SendBits(static_cast<uint32_t>(dcodes - 1), 5);
    SendBits(static_cast<uint32_t>(blcodes - 4), 4);
    for (int rank = 0; rank < blcodes; ++rank) SendBits(trees.bllen[kBlOrder[rank]], 3);
    SendLengthRuns(trees.llen, lcodes - 1);
    SendLengthRuns(trees.dlen, dcodes - 1);
}

void TZipDeflater::TState::SendLengthRuns(const uint16_t* len, int maxCode) {
    int prevlen = -1;
    int nextlen = len[0];
    int count = 0;
    int maxCount = 7, minCount = 4;
    if (nextlen == 0) maxCount = 138, minCount = 3;
    for (int n = 0; n <= maxCode; ++n) {
        const int curlen = nextlen;
        nextlen = len[n + 1];  // the guard after the last symbol ends the last run
        if (++count < maxCount && curlen == nextlen) continue;
        if (count < minCount) {
            do SendBits(trees.blcode[curlen], trees.bllen[curlen]);
            while (--count != 0);
        } else if (curlen != 0) {
            if (curlen != prevlen) {
                SendBits(trees.blcode[curlen], trees.bllen[curlen]);
                --count;
            }
            SendBits(trees.blcode[kRep3_6], trees.bllen[kRep3_6]);
            SendBits(static_cast<uint32_t>(count - 3), 2);
        } else if (count <= 10) {
            SendBits(trees.blcode[kRepZ3_10], trees.bllen[kRepZ3_10]);
            SendBits(static_cast<uint32_t>(count - 3), 3);
        } else {
            SendBits(trees.blcode[kRepZ11_138], trees.bllen[kRepZ11_138]);
            SendBits(static_cast<uint32_t>(count - 11), 7);
        }
        count = 0;
        prevlen = curlen;
        if (nextlen == 0)
            maxCount = 138, minCount = 3;
        else if (curlen == nextlen)
            maxCount = 6, minCount = 3;
        else
            maxCount = 7, minCount = 4;
    }
}

void TZipDeflater::TState::CompressBlock(const uint16_t* lcode, const uint16_t* llen,
                                         const uint16_t* dcode, const uint16_t* dlen) {
    for (uint32_t i = 0; i < lastLit; ++i) {
        const uint32_t lc = symBuf[i] & 0xFF;
        const uint32_t dist = symBuf[i] >> 8;
        if (dist == 0) {
            SendBits(lcode[lc], llen[lc]);
            continue;
        }
        const uint32_t code = kFixed.lengthCode[lc];
        // Length code and its extra bits, then distance code and its extra bits: at most
        // 15 + 5 + 15 + 13 bits, sent as two pieces so that each fits the 32-bit flush.
        const uint32_t lsym = code + kLiterals + 1;
        uint32_t bits = lcode[lsym];
        uint32_t nbits = llen[lsym];
        if (const uint32_t extra = kExtraLBits[code]; extra != 0) {
            bits |= (lc - kFixed.baseLength[code]) << nbits;
            nbits += extra;
        }
        SendBits(bits, nbits);
        const uint32_t d = dist - 1;
        const uint32_t dc = DistCode(d);
        bits = dcode[dc];
        nbits = dlen[dc];
        if (const uint32_t extra = kExtraDBits[dc]; extra != 0) {
            bits |= (d - kFixed.baseDist[dc]) << nbits;
            nbits += extra;
        }
        SendBits(bits, nbits);
    }
    SendBits(lcode[kEndBlock], llen[kEndBlock]);
}

}  // namespace stowlark
