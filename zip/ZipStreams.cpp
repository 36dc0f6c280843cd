#include "zip/ZipStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "zip/ZipConsts.h"
#include "zip/ZipRecords.h"

namespace stowlark {

TS_BufferStream::TS_BufferStream(TStream* stream, int32_t bufferSize)
    : TS_BufferStream(stream, bufferSize, stream->Position()) {}

TS_BufferStream::TS_BufferStream(TStream* stream, int32_t bufferSize, int64_t position)
    : InnerStream(stream), bufferSize_(std::max<int32_t>(bufferSize, 1)) {
    // Not cleared: only bytes read or written into it are ever taken out, and a source opened
    // per file would otherwise clear the whole buffer for every small file.
    buffer_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(bufferSize_));
    limit_ = bufferSize_;
    innerPosition_ = position;
}

TS_BufferStream::~TS_BufferStream() {
    if (closed_) return;
    try {
        if (state_ == bsWriting) FlushBuffer();
        if (FlushOnDestroy && hasWritten_)
            if (auto* file = dynamic_cast<TFileStream*>(InnerStream)) file->FlushToDisk();
    } catch (...) {
        // Nothing can be reported from here; Close() is the checked way.
    }
}

int64_t TS_BufferStream::BufferedOffset() const {
    if (state_ == bsReading) return pos_ - limit_;
    if (state_ == bsWriting) return pos_;
    return 0;
}

int64_t TS_BufferStream::LogicalPosition() const {
    return innerPosition_ + BufferedOffset();
}

bool TS_BufferStream::FillBuffer() {
    const int64_t n = InnerStream->ReadSome(buffer_.get(), bufferSize_);
    innerPosition_ += n;
    pos_ = 0;
    limit_ = static_cast<int32_t>(n);
    shortFill_ = n < bufferSize_;
    state_ = n > 0 ? bsReading : bsNone;
    NotifyFill();
    return n > 0;
}

bool TS_BufferStream::FlushBuffer() {
    const int64_t pending = state_ == bsWriting && pos_ > 0 ? pos_ : 0;
    // The bytes leave the buffer whether or not the wrapped stream takes them, also when it
    // raises: a failed flush is reported once, and no later flush and no destructor writes
    // them a second time.
    pos_ = 0;
    state_ = bsNone;
    int64_t written = 0;
    if (pending > 0) {
        try {
            written = InnerStream->Write(buffer_.get(), pending);
        } catch (...) {
            // Part of the bytes may have arrived: the wrapped stream knows where it stands.
            try {
                innerPosition_ = InnerStream->Position();
            } catch (...) {
            }
            throw;
        }
    }
    innerPosition_ += written;
    NotifyFlush();
    return written == pending;
}

void TS_BufferStream::NotifyFill() {
    if (AfterFill) AfterFill(*this);
}

void TS_BufferStream::NotifyFlush() {
    if (AfterFlush) AfterFlush(*this);
}

int64_t TS_BufferStream::Read(void* buffer, int64_t count) {
    return ReadBuffered(buffer, count, false);
}

int64_t TS_BufferStream::ReadSome(void* buffer, int64_t count) {
    return ReadBuffered(buffer, count, true);
}

int64_t TS_BufferStream::ReadBuffered(void* buffer, int64_t count, bool some) {
    if (state_ == bsWriting && !FlushBuffer())
        RaiseWriteFailure(LastError(), {});      // the written bytes did not arrive
    if (state_ != bsReading) pos_ = limit_ = 0;  // nothing read ahead
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        if (pos_ >= limit_) {
            // A fill that did not fill the buffer most likely met the end: asking again
            // would cost a call that brings nothing.
            if (some && done > 0 && shortFill_) break;
            if (!FillBuffer()) break;
        }
        const int64_t n = std::min<int64_t>(count - done, limit_ - pos_);
        std::memcpy(out + done, buffer_.get() + pos_, static_cast<size_t>(n));
        pos_ += static_cast<int32_t>(n);
        done += n;
    }
    return done;
}

int64_t TS_BufferStream::Write(const void* buffer, int64_t count) {
    if (state_ == bsReading) {
        // Drop the read-ahead: the bytes go to the logical position.
        innerPosition_ = InnerStream->Seek(LogicalPosition(), soFromBeginning);
        state_ = bsNone;
    }
    if (state_ != bsWriting) {
        pos_ = 0;
        limit_ = bufferSize_;
        state_ = bsWriting;
    }
    closed_ = false;
    const auto* in = static_cast<const uint8_t*>(buffer);
    int64_t taken = 0;
    while (taken < count) {
        const int64_t n = std::min<int64_t>(count - taken, limit_ - pos_);
        std::memcpy(buffer_.get() + pos_, in + taken, static_cast<size_t>(n));
        pos_ += static_cast<int32_t>(n);
        taken += n;
        if (pos_ == limit_) {
            if (!FlushBuffer()) {
                hasWritten_ = true;
                return taken - n;
            }
            state_ = bsWriting;
        }
    }
    state_ = pos_ > 0 ? bsWriting : bsNone;
    hasWritten_ = true;
    return taken;
}

int64_t TS_BufferStream::Seek(int64_t offset, int origin) {
    const int64_t current = LogicalPosition();
    int64_t target = 0;
    switch (origin) {
    case soFromBeginning: target = offset; break;
    case soFromCurrent: target = offset + current; break;
    case soFromEnd: target = Size() - std::llabs(offset); break;
    default: throw Exception(FormatZipStr(ZS_InvalidSeekOrigin, origin));
    }
    if (target == current) return current;
    // Within the bytes read ahead (a reader passing over a field it does not want, such as
    // each entry's comment in a directory): they stay, and the next read goes on from them
    // instead of filling the whole buffer again.
    const int64_t readAhead = innerPosition_ - limit_;
    if (state_ == bsReading && target >= readAhead && target <= innerPosition_) {
        pos_ = static_cast<int32_t>(target - readAhead);
        return target;
    }
    if (state_ == bsWriting && !FlushBuffer()) throw Exception(LoadZipStr(ZS_SeekError));
    innerPosition_ = InnerStream->Seek(target, soFromBeginning);
    pos_ = -1;
    state_ = bsNone;
    return target;
}

int64_t TS_BufferStream::Size() {
    return std::max(InnerStream->Size(), LogicalPosition());
}

void TS_BufferStream::SetSize(int64_t size) {
    const int64_t position = LogicalPosition();
    if (state_ == bsWriting && !FlushBuffer()) RaiseWriteFailure(LastError(), {});
    InnerStream->SetSize(size);
    innerPosition_ = InnerStream->Seek(position, soFromBeginning);
    pos_ = -1;
    state_ = bsNone;
}

void TS_BufferStream::PutBack(uint8_t b) {
    if (pos_ <= 0) throw EStreamError(LoadZipStr(ZS_PutbackOverflow));
    buffer_[--pos_] = b;
}

void TS_BufferStream::ForceToDisk() {
    if (auto* file = dynamic_cast<TFileStream*>(InnerStream))
        if (!file->FlushToDisk()) RaiseWriteFailure(file->LastError(), file->FileName());
}

void TS_BufferStream::Close() {
    if (closed_) return;
    if (state_ == bsWriting && !FlushBuffer()) RaiseWriteFailure(LastError(), {});
    if (FlushOnDestroy && hasWritten_) ForceToDisk();
    closed_ = true;
}

TLFNFileStream::TLFNFileStream(std::string_view fileName, uint32_t mode, bool flushOnClose,
                               int32_t bufferSize)
    : detail::OwnedFileStream{std::make_unique<TFileStream>(fileName, mode)},
      TS_BufferStream(file.get(), bufferSize, 0) {  // a file just opened stands at its start
    const bool writes = (mode & 0xFF00) == 0xFF00 || (mode & 3) != 0;
    FlushOnDestroy = flushOnClose && writes;
}

ArchivedState TLFNFileStream::OpenedState() const {
    const TFileStream::TOpenedStatus& status = file->Opened();
    return {status.modifiedNs, status.size};
}

uint32_t TLFNFileStream::OpenedAttributes() const {
    return OpenFileAttributes(file->Handle(), OpenedState(), file->Opened().mode);
}

void TLFNFileStream::Close() {
    TS_BufferStream::Close();
    if (!file->Close() && HasWritten()) RaiseWriteFailure(file->LastError(), file->FileName());
}

}  // namespace stowlark
