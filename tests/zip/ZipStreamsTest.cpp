#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "MemoryStream.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "tests/support/TempDir.h"
#include "zip/ZipMemory.h"
#include "zip/ZipRecords.h"
#include "zip/ZipStreams.h"

using namespace stowlark;
using stowlark::testing::MemoryStream;
using stowlark::testing::TempDir;

namespace {

std::string ReadAll(TStream& s, int64_t count) {
    std::string out(static_cast<size_t>(count), '\0');
    out.resize(static_cast<size_t>(s.Read(out.data(), count)));
    return out;
}

void WriteText(TStream& s, const std::string& text) {
    ASSERT_EQ(s.Write(text.data(), static_cast<int64_t>(text.size())),
              static_cast<int64_t>(text.size()));
}

}  // namespace

TEST(BufferStream, SeekToTheCurrentPositionKeepsTheBuffer) {
    MemoryStream inner(std::string(100, 'x'));
    {
        TS_BufferStream s(&inner, 16);
        ReadAll(s, 5);
        const int reads = inner.reads, seeks = inner.seeks;
        EXPECT_EQ(s.Seek(5, soFromBeginning), 5);
        EXPECT_EQ(s.Seek(0, soFromCurrent), 5);
        EXPECT_EQ(ReadAll(s, 5), "xxxxx");
        EXPECT_EQ(inner.reads, reads);  // served from the read-ahead
        EXPECT_EQ(inner.seeks, seeks);

        WriteText(s, "abc");
        const int writes = inner.writes;
        EXPECT_EQ(s.Position(), 13);
        EXPECT_EQ(s.BufferState(), TS_BufferStream::bsWriting);
        EXPECT_EQ(inner.writes, writes);  // asking for the position flushes nothing
    }
    EXPECT_EQ(inner.data.substr(8, 7), "xxabcxx");  // pending bytes written on destruction
}

TEST(BufferStream, SeekWithinTheReadAheadKeepsIt) {
    MemoryStream inner("0123456789ABCDEFGHIJKLMNOPQRSTUV");
    TS_BufferStream s(&inner, 16);
    EXPECT_EQ(ReadAll(s, 2), "01");
    const int reads = inner.reads, seeks = inner.seeks;
    // Forwards, backwards and to the end of what was read ahead: no seek and no read of the
    // inner stream.
    EXPECT_EQ(s.Seek(3, soFromCurrent), 5);
    EXPECT_EQ(ReadAll(s, 2), "56");
    EXPECT_EQ(s.Seek(1, soFromBeginning), 1);
    EXPECT_EQ(ReadAll(s, 2), "12");
    EXPECT_EQ(s.Seek(16, soFromBeginning), 16);
    EXPECT_EQ(inner.reads, reads);
    EXPECT_EQ(inner.seeks, seeks);
    EXPECT_EQ(ReadAll(s, 2), "GH");
    // Beyond it the inner stream moves; a write goes to the logical position.
    EXPECT_EQ(s.Seek(28, soFromBeginning), 28);
    EXPECT_EQ(ReadAll(s, 1), "S");
    EXPECT_EQ(s.Seek(20, soFromBeginning), 20);
    WriteText(s, "xy");
    EXPECT_EQ(s.Position(), 22);
    EXPECT_EQ(ReadAll(s, 2), "MN");
    EXPECT_EQ(inner.data, "0123456789ABCDEFGHIJxyMNOPQRSTUV");
}

TEST(BufferStream, SeekFromTheEndIgnoresTheSignAndCountsPendingBytes) {
    MemoryStream inner(std::string(50, 'x'));
    TS_BufferStream s(&inner, 64);
    s.Seek(50, soFromBeginning);
    WriteText(s, std::string(20, 'y'));  // still in the buffer
    EXPECT_EQ(inner.size(), 50);
    EXPECT_EQ(s.Size(), 70);
    EXPECT_EQ(s.Seek(10, soFromEnd), 60);
    EXPECT_EQ(s.Seek(-10, soFromEnd), 60);
    try {
        s.Seek(0, 3);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid seek origin (3)");
    }
}

TEST(BufferStream, ReadAfterWriteAndWriteAfterReadUseTheLogicalPosition) {
    MemoryStream inner("0123456789ABCDEF");
    TS_BufferStream s(&inner, 8);
    WriteText(s, "ab");
    // The written bytes reach the inner stream first; the read goes on after them.
    EXPECT_EQ(ReadAll(s, 3), "234");
    EXPECT_EQ(inner.data.substr(0, 5), "ab234");
    // The read-ahead went to 'A'; the write goes to the logical position 5.
    WriteText(s, "XY");
    EXPECT_EQ(s.Position(), 7);
    EXPECT_EQ(ReadAll(s, 2), "78");
    EXPECT_EQ(inner.data, "ab234XY789ABCDEF");
    // A read at the end brings nothing; a write then appends.
    s.Seek(0, soFromEnd);
    EXPECT_EQ(ReadAll(s, 4), "");
    WriteText(s, "++");
    s.Seek(-3, soFromEnd);
    EXPECT_EQ(ReadAll(s, 3), "F++");
}

TEST(BufferStream, WriteLargerThanTheBufferAndPutBack) {
    MemoryStream inner;
    TS_BufferStream s(&inner, 7);
    std::string text;
    for (int i = 0; i < 100; ++i) text += static_cast<char>('a' + i % 26);
    WriteText(s, text);
    s.Seek(0, soFromBeginning);
    EXPECT_EQ(ReadAll(s, 100), text);
    s.PutBack('!');
    EXPECT_EQ(ReadAll(s, 1), "!");

    TS_BufferStream fresh(&inner, 4);
    EXPECT_THROW(fresh.PutBack('x'), EStreamError);
}

TEST(BufferStream, ShortWriteOfTheInnerStreamIsReportedNotLost) {
    // A medium that takes 10 bytes: the buffer that does not fit gives a short count.
    MemoryStream inner;
    inner.capacity = 10;
    TS_BufferStream s(&inner, 8);
    EXPECT_EQ(s.Write("12345678abcdefgh", 16), 8);  // the second buffer did not fit
    EXPECT_EQ(s.LastError(), ENOSPC);

    // A failure of the last flush comes out of Close with the system's reason.
    MemoryStream inner2;
    inner2.capacity = 10;
    TS_BufferStream s2(&inner2, 8);
    EXPECT_EQ(s2.Write("12345678abc", 11), 11);
    try {
        s2.Close();
        FAIL() << "Close reported success";
    } catch (const ENotEnoughRoom& e) {
        EXPECT_STREQ(e.what(), "Not enough room to write archive");
        EXPECT_EQ(e.Reason(), "No space left on device");
    }
    // A seek that must flush raises the engine's seek error.
    MemoryStream inner3;
    inner3.capacity = 2;
    TS_BufferStream s3(&inner3, 8);
    WriteText(s3, "abc");
    try {
        s3.Seek(0, soFromBeginning);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Seek error");
    }
}

// Whatever meets the failed flush (a close, a seek, a read, a write that fills the buffer),
// and whether the medium gives a short count or raises an error: the bytes that did not
// arrive are not written again by a later close or by the destructor, where they would
// land after the part that did arrive.
TEST(BufferStream, FailedFlushLeavesNothingToWriteAgain) {
    const std::function<void(TS_BufferStream&)> failures[] = {
        [](TS_BufferStream& s) { s.Close(); },
        [](TS_BufferStream& s) { s.Seek(0, soFromBeginning); },
        [](TS_BufferStream& s) {
            char c;
            s.Read(&c, 1);
        },
        [](TS_BufferStream& s) {
            if (s.Write("defgh", 5) != 5) throw ENotEnoughRoom();
        },
    };
    for (const bool raises : {false, true}) {
        for (size_t n = 0; n < std::size(failures); ++n) {
            SCOPED_TRACE(std::to_string(n) + (raises ? " raising" : " short count"));
            MemoryStream inner;
            inner.capacity = 10;
            inner.raiseWhenFull = raises;
            int writes = 0;
            {
                TS_BufferStream s(&inner, 8);
                WriteText(s, "12345678abc");  // the first 8 went out, "abc" waits
                EXPECT_THROW(failures[n](s), Exception);
                inner.capacity = -1;  // room again
                writes = inner.writes;
                EXPECT_NO_THROW(s.Close());
            }
            EXPECT_EQ(inner.data, "12345678ab");
            EXPECT_EQ(inner.writes, writes);
        }
    }
}

TEST(FileStream, OpensRegularFilesOnlyAndNamesTheReason) {
    TempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        uint32_t mode;
        std::string reason;
    };
    const Case cases[] = {
        {dir / "missing", fmOpenRead, "No such file or directory"},
        {dir.path(), fmOpenRead, "It is not a regular file."},
        {fifo, fmOpenRead, "It is not a regular file."},  // must not block either
        {fifo, fmCreate, "It is not a regular file."},
        {"/dev/full", fmCreate, "It is not a regular file."},
        {"/dev/zero", fmOpenRead, "It is not a regular file."},
        {dir / "no/such/folder", fmCreate, "No such file or directory"},
    };
    for (const auto& c : cases) {
        try {
            TLFNFileStream s(c.path, c.mode, false, 1024);
            ADD_FAILURE() << c.path << " opened";
        } catch (const EStreamError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        }
    }
}

TEST(FileStream, CreateTruncatesAndWritesThroughTheBuffer) {
    TempDir dir;
    const std::string path = dir / "out.bin";
    std::ofstream(path) << "old content that is longer";
    {
        TLFNFileStream s(path, fmCreate, true, 4);
        EXPECT_TRUE(s.FlushOnDestroy);
        WriteText(s, "new data");
        s.Seek(0, soFromBeginning);
        WriteText(s, "N");
        s.Close();
    }
    EXPECT_EQ(ReadFileText(path).value_or(""), "New data");
    TLFNFileStream reader(path, fmOpenRead | fmShareDenyWrite, true, 3);
    EXPECT_FALSE(reader.FlushOnDestroy);  // only streams that write force data to disk
    EXPECT_EQ(ReadAll(reader, 100), "New data");
    EXPECT_GE(reader.FileHandle(), 0);
}

// An archive is created only where no name exists yet: neither a file that appeared
// meanwhile nor a dangling link is ever written through.
TEST(FileStream, ExclusiveCreateRefusesAnyExistingName) {
    TempDir dir;
    std::ofstream(dir / "there") << "keep";
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "dangling").c_str()), 0);
    for (const std::string name : {"there", "dangling"}) {
        EXPECT_THROW(TLFNFileStream(dir / name, fmCreate | fmCreateExclusive, false, 64),
                     EFCreateError)
            << name;
    }
    EXPECT_EQ(ReadFileText(dir / "there").value_or(""), "keep");
    EXPECT_FALSE(FileExists(dir / "target"));
    TLFNFileStream fresh(dir / "new", fmCreate | fmCreateExclusive, false, 64);
    WriteText(fresh, "ok");
    fresh.Close();
    EXPECT_EQ(ReadFileText(dir / "new").value_or(""), "ok");
}

TEST(FileStream, SetSizeWritesPendingBytesAndKeepsThePosition) {
    TempDir dir;
    TLFNFileStream s(dir / "cut.bin", fmCreate, false, 64);
    WriteText(s, "0123456789");
    s.Seek(4, soFromBeginning);
    WriteText(s, "ab");
    s.SetSize(6);
    EXPECT_EQ(s.Position(), 6);
    EXPECT_EQ(s.Size(), 6);
    WriteText(s, "Z");
    s.Close();
    EXPECT_EQ(ReadFileText(dir / "cut.bin").value_or(""), "0123abZ");
}

// A file-size limit gives EFBIG on a regular file, which is what a full medium looks like
// to the writer; it needs no privileges and works as root too.
TEST(FileStream, FullMediumSurfacesAsNotEnoughRoom) {
    TempDir dir;
    const std::string path = dir / "big.zip";
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    limit.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);

    const std::string data(1200, 'z');
    int64_t taken = -1;
    int error = 0;
    {
        // A write that fills the buffer gives a short count with the reason.
        TLFNFileStream s(dir / "short.zip", fmCreate, false, 256);
        taken = s.Write(data.data(), 1200);
        error = s.LastError();
    }
    std::string reason, message;
    {
        // Bytes still in the buffer at the end: Close reports what the destructor cannot.
        TLFNFileStream s(path, fmCreate, false, 4096);
        EXPECT_EQ(s.Write(data.data(), 1200), 1200);
        try {
            s.Close();
        } catch (const ENotEnoughRoom& e) {
            message = e.what();
            reason = e.Reason();
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_LT(taken, 1200);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(message, "Not enough room to write archive");
    EXPECT_EQ(reason, "File too large");
}

TEST(ZipMemory, AddOffsetAndOverlappingMove) {
    char text[] = "abcdef";
    EXPECT_EQ(AddOffset(text, 2), text + 2);
    MoveBytes(text + 1, text, 4);
    EXPECT_STREQ(text, "aabcdf");
}
