// The Deflate compressor of the ZIP engine: turns one source file into a raw Deflate stream
// (RFC 1951) with hash-chained string matching, or stores it unchanged when that is no longer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "zip/ZipRecords.h"

namespace stowlark {

// What the compressor needs of the archive writer: the source bytes and somewhere to put the
// compressed ones. The writer implements it; tests and benchmarks back it with memory.
class TDeflateIO {
public:
    virtual ~TDeflateIO() = default;
    // Reads up to `size` source bytes into `buffer`; answers the number read, 0 at the end.
    // An answer above `size` is a failure of the source: DeflateFile raises EReadError.
    virtual size_t ReadSourceData(uint8_t* buffer, uint16_t size) = 0;
    // Writes `count` compressed bytes. The bytes stay the compressor's (a stored block points
    // straight into its match window), so a writer that encrypts must encrypt a copy. May throw
    // (no room, cancel); the compressor then stops at once.
    virtual void WriteToArchive(const uint8_t* buffer, size_t count) = 0;
};

// One compressor per writer component. Its large buffers are taken by the first `DeflateFile`
// of a run and kept for the following files until `ReleaseBuffers`.
class TZipDeflater {
public:
    TZipDeflater();
    ~TZipDeflater();
    TZipDeflater(const TZipDeflater&) = delete;
    TZipDeflater& operator=(const TZipDeflater&) = delete;

    // Compresses the whole source at `packLevel` (1 to 9; anything else throws
    // std::invalid_argument) and answers the number of bytes written through `WriteToArchive`.
    // In the entry's header: `GeneralFlags` gains bit 2 at levels 1 and 2, bit 1 at levels 8
    // and 9; an `InternalAttributes` of 2 becomes 1 (text) or 0 (binary), decided by the first
    // block; `CompressionMethod` becomes 0 when the file is stored whole, unchanged.
    uint64_t DeflateFile(TDeflateIO& io, int packLevel, TZipHeaderFields& header);

    // Compresses one piece of a file cut into pieces, so that pieces can be compressed side by
    // side and joined into one stream. `dictionary` holds the up to 32 KiB of the file just
    // before the piece: matches may reach into it. A piece that is not `last` ends on a byte
    // boundary with an empty stored block and leaves the stream open; only the `first` piece
    // may store the whole file unchanged (and only when it is also the last). The header is
    // treated as by DeflateFile; the answer is the number of bytes written. The first and last
    // piece without a dictionary is exactly DeflateFile.
    uint64_t DeflatePiece(TDeflateIO& io, int packLevel, TZipHeaderFields& header,
                          const uint8_t* dictionary, size_t dictionarySize, bool first, bool last);

    // Gives the buffers back at the end of a run.
    void ReleaseBuffers();

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

}  // namespace stowlark
