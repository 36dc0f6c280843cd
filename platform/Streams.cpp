/*
 * Implements byte streams over files. TStream supplies a generic Size that seeks to the end and
 * back, and a SetSize that always throws. TFileStream overrides these and reads, writes and seeks
 * on one POSIX descriptor. Its constructor opens the file, refuses anything that is not a regular
 * file, truncates only after that check, and records the size, modification time and mode it
 * found. Read, seek and size failures throw; a write that runs out of room, a failed FlushToDisk
 * and a failed Close instead leave the errno in lastError_, so callers must check the count or
 * result.
 */
#include "platform/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/Exceptions.h"
#include "platform/Files.h"

namespace stowlark {

// The end offset is the size; the old position is restored afterwards. This uses the stream's own
// Seek, so a stream that cannot seek throws from here.
int64_t TStream::Size() {
    const int64_t position = Seek(0, soFromCurrent);
    const int64_t end = Seek(0, soFromEnd);
    Seek(position, soFromBeginning);
    return end;
}

void TStream::SetSize(int64_t) {
    throw EStreamError("This stream cannot change its size.");
}

// Disk full, quota exceeded and file too large: the errors that Write turns into a short count
// instead of an exception.
bool IsNoRoomError(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

namespace {

std::string OpenFailure(bool create, std::string_view fileName, const std::string& reason) {
    return std::string(create ? "Cannot create file \"" : "Cannot open file \"") +
           std::string(fileName) + "\". " + reason;
}

}  // namespace

TFileStream::TFileStream(std::string_view fileName, uint32_t mode) : fileName_(fileName) {
    // A mode with all of the bits of 0xFF00 set means create, which always opens read-write, and
    // fmCreateExclusive adds O_EXCL so that an existing file fails. Otherwise the low two bits
    // pick the access.
    const bool create = (mode & 0xFF00) == 0xFF00;
    int flags = O_CLOEXEC | O_NONBLOCK;  // O_NONBLOCK: a FIFO must not block the open
    if (create)
        flags |= O_RDWR | O_CREAT | ((mode & fmCreateExclusive) ? O_EXCL : 0);
    else if ((mode & 3) == fmOpenWrite)
        flags |= O_WRONLY;
    else if ((mode & 3) == fmOpenReadWrite)
        flags |= O_RDWR;
    else
        flags |= O_RDONLY;

    // For a new file, the umask filters 0666.
    fd_ = ::open(fileName_.c_str(), flags, 0666);
    if (fd_ < 0) {
        const int error = errno;
        if (create) throw EFCreateError(OpenFailure(true, fileName_, SystemErrorText(error)));
        throw EFOpenError(OpenFailure(false, fileName_, SystemErrorText(error)));
    }
    struct stat st {};
    // fstat on the open descriptor rather than on the name, so the check applies to the very file
    // that was opened.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        const std::string reason = "It is not a regular file.";
        if (create) throw EFCreateError(OpenFailure(true, fileName_, reason));
        throw EFOpenError(OpenFailure(false, fileName_, reason));
    }
    // A regular file reads the same with or without O_NONBLOCK, so a file opened for reading
    // keeps it and costs no call for it; one that only looks regular and would wait for data
    // (some in /proc) then fails instead of stalling the run. Writes drop it (the status
    // flags are the ones given to open: no need to ask for them first).
    if ((flags & O_ACCMODE) != O_RDONLY) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    // Truncated only now, once the name is known to be a regular file.
    if (create && ::ftruncate(fd_, 0) != 0) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        throw EFCreateError(OpenFailure(true, fileName_, SystemErrorText(error)));
    }
    // A created file records size 0, since it has just been truncated. The modification time is
    // stored in nanoseconds: tv_sec times 1000000000 plus tv_nsec.
    opened_ = {create ? 0 : static_cast<int64_t>(st.st_size),
               static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
               static_cast<uint32_t>(st.st_mode)};
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        // ReadSome returning 0 means end of file, so Read returns fewer than count bytes only
        // there; errors throw from ReadSome.
        const int64_t n = TFileStream::ReadSome(out + done, count - done);
        if (n == 0) break;
        done += n;
    }
    return done;
}

int64_t TFileStream::ReadSome(void* buffer, int64_t count) {
    for (;;) {
        // A read-only descriptor keeps O_NONBLOCK, so a source with no data ready fails with
        // EAGAIN and throws here rather than waiting.
        const ssize_t n = ::read(fd_, buffer, static_cast<size_t>(count));
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        const std::string reason = SystemErrorText(errno);
        throw EReadError("Cannot read file \"" + fileName_ + "\". " + reason, reason);
    }
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    const auto* in = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, in + done, static_cast<size_t>(count - done));
        if (n < 0) {
            const int error = errno;
            if (error == EINTR) continue;
            if (IsNoRoomError(error)) {
                // Returns what was written so far: for 4096 bytes asked, 1024 written and then
                // ENOSPC, Write returns 1024 and lastError_ holds ENOSPC.
                lastError_ = error;
                break;
            }
            throw EWriteError("Cannot write file \"" + fileName_ + "\". " + SystemErrorText(error));
        }
        if (n == 0) {  // the system took nothing and named no error: treat it as no room
            lastError_ = ENOSPC;
            break;
        }
        done += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t offset, int origin) {
    const int whence = origin == soFromBeginning ? SEEK_SET
                       : origin == soFromCurrent ? SEEK_CUR
                                                 : SEEK_END;
    // lseek returns the new offset counted from the start of the file, whatever the origin was.
    const off_t result = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (result < 0)
        throw EStreamError("Cannot seek in file \"" + fileName_ + "\". " + SystemErrorText(errno));
    return result;
}

int64_t TFileStream::Size() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throw EStreamError("Cannot read the size of file \"" + fileName_ + "\". " +
                           SystemErrorText(errno));
    // Asks the descriptor directly, so unlike TStream::Size it neither seeks nor moves the
    // position.
    return st.st_size;
}

void TFileStream::SetSize(int64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
        throw EStreamError("Cannot change the size of file \"" + fileName_ + "\". " +
                           SystemErrorText(errno));
}

bool TFileStream::FlushToDisk() {
    // A closed stream has nothing to flush and reports success.
    if (fd_ >= 0 && ::fsync(fd_) != 0) {
        lastError_ = errno;
        return false;
    }
    return true;
}

bool TFileStream::Close() {
    if (fd_ < 0) return true;
    const int result = ::close(fd_);
    fd_ = -1;
    // fd_ is already -1, so the descriptor is never closed twice; EINTR counts as success.
    if (result != 0 && errno != EINTR) {
        lastError_ = errno;
        return false;
    }
    return true;
}

}  // namespace stowlark
