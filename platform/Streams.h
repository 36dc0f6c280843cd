// Byte streams: the abstract stream the ZIP engine reads and writes through, and a stream
// over a regular file (POSIX descriptor).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace stowlark {

// Seek origins.
constexpr int soFromBeginning = 0;
constexpr int soFromCurrent = 1;
constexpr int soFromEnd = 2;

class TStream {
public:
    virtual ~TStream() = default;
    // Bytes transferred; fewer than asked at the end of the data (reading) or when the
    // medium is full (writing; LastError() then tells why).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // At most `count` bytes, those the stream has at hand at once: fewer than asked says
    // nothing about the end, only 0 does. A buffer fills itself with it, so that a file
    // smaller than the buffer costs one read of the system (and one more to see its end).
    virtual int64_t ReadSome(void* buffer, int64_t count) { return Read(buffer, count); }
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // The new position.
    virtual int64_t Seek(int64_t offset, int origin) = 0;
    virtual int64_t Size();
    // Cuts the stream (or lengthens it) to the given size; the position is left alone.
    // Streams that cannot change their size raise EStreamError.
    virtual void SetSize(int64_t size);
    int64_t Position() { return Seek(0, soFromCurrent); }
    void SetPosition(int64_t position) { Seek(position, soFromBeginning); }
    // errno of the last write that took fewer bytes than given; 0 when none.
    virtual int LastError() const { return 0; }
};

// Open modes: the low two bits choose the access, fmCreate creates or truncates. The share
// flags exist for callers written against them; Linux has no share modes, so they are
// accepted and have no effect.
constexpr uint32_t fmOpenRead = 0x0000;
constexpr uint32_t fmOpenWrite = 0x0001;
constexpr uint32_t fmOpenReadWrite = 0x0002;
constexpr uint32_t fmCreate = 0xFFFF;
// Added to fmCreate: the name must not exist yet, not even as a dangling link, so that
// nothing that appeared meanwhile is ever written through (EFCreateError otherwise).
constexpr uint32_t fmCreateExclusive = 0x10000;
constexpr uint32_t fmShareExclusive = 0x0010;
constexpr uint32_t fmShareDenyWrite = 0x0020;
constexpr uint32_t fmShareDenyNone = 0x0040;

// True for the errors that mean the medium cannot take more bytes: no room, quota
// exceeded, file too large for the medium or for the process's limit.
bool IsNoRoomError(int error);

// A stream over a regular file. Anything else (folder, FIFO, device, socket) is refused
// when opening, so that the engine never blocks on a pipe or reads a device.
// Opening raises EFOpenError or EFCreateError with the system's reason. A write that the
// medium cannot take (IsNoRoomError) returns a short count and sets LastError(); any other
// read or write failure raises EReadError or EWriteError with the system's reason.
class TFileStream : public TStream {
public:
    // What the system told of the file as it was opened, so that nobody asks again.
    struct TOpenedStatus {
        int64_t size = 0;
        int64_t modifiedNs = 0;  // last modification, nanoseconds since 1970 (UTC)
        uint32_t mode = 0;       // type and permission bits
    };

    TFileStream(std::string_view fileName, uint32_t mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t ReadSome(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Size() override;
    void SetSize(int64_t size) override;
    int LastError() const override { return lastError_; }

    int Handle() const { return fd_; }
    const TOpenedStatus& Opened() const { return opened_; }
    const std::string& FileName() const { return fileName_; }
    // Forces the file's data to disk; false (and LastError() set) on failure.
    bool FlushToDisk();
    // Closes the file; false (and LastError() set) when the system reports a failure,
    // which on some file systems is the first sign that written data did not fit.
    bool Close();

private:
    std::string fileName_;
    int fd_ = -1;
    int lastError_ = 0;
    TOpenedStatus opened_;
};

}  // namespace stowlark
