// Buffered streams: TS_BufferStream turns the many short reads and writes of the record
// code into few large ones on the stream it wraps; TLFNFileStream is the buffered stream
// over a regular file that it opens and owns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/ArchiveFlag.h"
#include "platform/Streams.h"

namespace stowlark {

class TS_BufferStream : public TStream {
public:
    enum TBufferState : uint8_t { bsNone = 0, bsReading = 1, bsWriting = 2 };

    // The wrapped stream is not owned.
    TS_BufferStream(TStream* stream, int32_t bufferSize);
    // Writes pending bytes (and forces them to disk with FlushOnDestroy). A failure here
    // cannot be reported: callers that must know whether everything arrived call Close().
    ~TS_BufferStream() override;
    TS_BufferStream(const TS_BufferStream&) = delete;
    TS_BufferStream& operator=(const TS_BufferStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    // As Read, but once a fill brought less than a full buffer the bytes at hand are given
    // without asking the wrapped stream again; only 0 means the end. Counts are Read's
    // wherever the wrapped stream fills whole buffers, as a regular file does up to its end.
    int64_t ReadSome(void* buffer, int64_t count) override;
    // A short count when the wrapped stream did not take a full buffer; the bytes of that
    // buffer are lost.
    int64_t Write(const void* buffer, int64_t count) override;
    // Origin 2 counts back from the logical end whatever the sign of the offset. Seeking to
    // the current position keeps the buffer.
    int64_t Seek(int64_t offset, int origin) override;
    // The larger of the wrapped stream's size and the logical position.
    int64_t Size() override;
    // Writes the pending bytes first; the logical position stays where it was.
    void SetSize(int64_t size) override;
    int LastError() const override { return InnerStream->LastError(); }

    virtual bool FillBuffer();
    // Writes the pending bytes; false when the wrapped stream took fewer. The buffer is empty
    // afterwards in every case, also when the wrapped stream raises.
    virtual bool FlushBuffer();
    // The next read returns b.
    void PutBack(uint8_t b);

    // Writes the pending bytes, forces them to disk with FlushOnDestroy, and raises
    // ENotEnoughRoom (with the system's reason) when the medium did not take them all.
    // Afterwards the destructor has nothing left to do.
    virtual void Close();

    TBufferState BufferState() const { return state_; }
    int32_t BufferSize() const { return bufferSize_; }
    bool HasWritten() const { return hasWritten_; }

    bool FlushOnDestroy = false;
    std::function<void(TS_BufferStream&)> AfterFill;
    std::function<void(TS_BufferStream&)> AfterFlush;

protected:
    // Over a stream whose position is known already: one call to the stream less.
    TS_BufferStream(TStream* stream, int32_t bufferSize, int64_t position);
    virtual void NotifyFill();
    virtual void NotifyFlush();
    // Forces the data to disk when the wrapped stream is a file; raises on failure.
    void ForceToDisk();

    TStream* InnerStream;

private:
    int64_t ReadBuffered(void* buffer, int64_t count, bool some);
    int64_t LogicalPosition() const;
    int64_t BufferedOffset() const;

    std::unique_ptr<uint8_t[]> buffer_;
    int32_t bufferSize_;
    int32_t pos_ =
        -1;          // next byte in the buffer; -1: none (before the first transfer, after a seek)
    int32_t limit_;  // reading: end of the valid data; writing: end of the buffer
    TBufferState state_ = bsNone;
    bool hasWritten_ = false;
    bool closed_ = false;
    bool shortFill_ = false;     // the last fill brought less than a full buffer
    int64_t innerPosition_ = 0;  // the wrapped stream's position, kept here to save calls
};

namespace detail {
struct OwnedFileStream {
    std::unique_ptr<TFileStream> file;
};
}  // namespace detail

class TLFNFileStream : private detail::OwnedFileStream, public TS_BufferStream {
public:
    // Mode: the fm* open modes of platform/Streams.h. FlushOnClose takes effect only for a
    // mode that writes.
    TLFNFileStream(std::string_view fileName, uint32_t mode, bool flushOnClose, int32_t bufferSize);

    int FileHandle() const { return file->Handle(); }
    const std::string& FileName() const { return file->FileName(); }
    // The file's date and size as the open found them.
    ArchivedState OpenedState() const;
    // Its DOS attributes then; only the archive bit's store is read, through the descriptor.
    uint32_t OpenedAttributes() const;
    // As the buffered stream's Close, then closes the file, which may also report that
    // the data did not fit.
    void Close() override;
};

}  // namespace stowlark
