// The writer compressing side by side: the archive's bytes and the events a packing run
// raises are the same whatever the number of threads, and a cancel leaves no thread behind.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ArchiveFlag.h"
#include "platform/Files.h"
#include "tests/support/DeflateMemoryIO.h"
#include "tests/support/OutsideTools.h"
#include "tests/zip/FailingSource.h"
#include "tests/zip/ZipFilesTestSupport.h"
#include "zip/ZipCompressPool.h"
#include "zip/ZipWriter.h"

using namespace stowlark;
using stowlark::testing::Bytes;
using stowlark::testing::HaveTool;
using stowlark::testing::Python;
using stowlark::testing::RandomText;
using stowlark::testing::RunTool;
using stowlark::testing::ShellQuoted;
using stowlark::testing::SourceFilesTest;
using stowlark::testing::TFakeZipUi;

namespace {

constexpr size_t Piece = DeflatePieceSize;

// Encryption headers from a counter instead of the clock, so that encrypted archives can be
// compared byte for byte; and a source that fails part-way where a test names one.
class TRepeatableWriter : public TZipWriter {
public:
    std::string failingSource;  // reading it fails after failAfter bytes
    int64_t failAfter = 0;

protected:
    void RandomHeaderBytes(uint8_t (&bytes)[10]) override {
        for (uint8_t& b : bytes) b = next_++;
    }
    std::unique_ptr<TLFNFileStream> OpenSource(const std::string& name) override {
        if (name == failingSource)
            return std::make_unique<stowlark::testing::TFailingSource>(name, failAfter);
        return TZipWriter::OpenSource(name);
    }

private:
    uint8_t next_ = 0;
};

// The pool's worker threads alive now, known by their name: a sanitizer's own threads come and
// go on their own.
size_t RunningWorkers() {
    size_t count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == TCompressPool::WorkerName) ++count;
    }
    return count;
}

// The workers still there after a run. A thread that has been joined may still be listed for a
// moment, while the system ends it: only one that stays there is left behind.
size_t WorkersLeft() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    size_t count = RunningWorkers();
    while (count != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = RunningWorkers();
    }
    return count;
}

class ZipWriterThreadsTest : public SourceFilesTest {
protected:
    void SetUp() override {
        // Around the piece size, and files small enough to be compressed ahead.
        Put("empty.dat", "");
        Put("one piece.txt", RandomText(Piece, 1, true));
        Put("one piece and a byte.bin",
            RandomText(Piece / 2, 2, false) + RandomText(Piece / 2 + 1, 3, true));
        Put("several/pieces.txt", RandomText(3 * Piece + 12345, 4, true));
        Put("several/noise.bin", RandomText(Piece + 7, 5, false));
        for (int i = 0; i < 8; ++i)
            Put("small/" + std::to_string(i) + ".txt",
                RandomText(1000 + 5000 * i, 10 + i, i % 3 != 0));
    }

    void Setup(TZipWriter& w, const std::string& zip, int threads) {
        w.ThreadCount = threads;
        w.SetRootDir(root_);
        w.SetRelativePaths(true);
        w.FilesList = {"*"};
        w.SetZipName(zip);
    }

    std::string Pack(int threads, int level, const std::string& password) {
        const std::string zip = dir_ / ("t" + std::to_string(threads) + ".zip");
        DeleteFile(zip);
        TRepeatableWriter w;
        Setup(w, zip, threads);
        w.SetPackLevel(level);
        w.EncryptionPassword = password;
        EXPECT_EQ(w.ZipFiles(), 13);
        return zip;
    }

    // Every event of a packing run of the list into "events<threads>.zip", in order.
    std::vector<std::string> RecordEvents(int threads, const StringList& list,
                                          const std::function<void(TZipWriter&)>& more = {}) {
        std::vector<std::string> events;
        TZipWriter w;
        Setup(w, dir_ / ("events" + std::to_string(threads) + ".zip"), threads);
        if (more) more(w);
        w.OnStartZipInfo = [&](TObject*, int32_t count, int64_t bytes, TEndCentral&, bool&) {
            events.push_back("info " + std::to_string(count) + " " + std::to_string(bytes));
        };
        w.OnStartZip = [&](TObject*, const std::string& name, TZipHeaderInfo& h, bool& skip) {
            events.push_back("start " + name);
            skip = name.ends_with("small/3.txt");
            if (name.ends_with("small/5.txt")) h.SetEntryFileName("renamed.txt");
        };
        w.OnFilePercentDone = [&](TObject*, int32_t p) {
            events.push_back("file " + std::to_string(p));
        };
        w.OnTotalPercentDone = [&](TObject*, int32_t p) {
            events.push_back("total " + std::to_string(p));
        };
        w.OnEndZip = [&](TObject*, const std::string& name, int64_t in, int64_t out, int64_t at) {
            events.push_back("end " + name + " " + std::to_string(in) + " " + std::to_string(out) +
                             " " + std::to_string(at));
        };
        w.OnSkippingFile = [&](TObject*, TSkipReason, const std::string& name, int32_t, bool&) {
            events.push_back("skip " + name);
        };
        w.OnZipComplete = [&](TObject*, int32_t count) {
            events.push_back("complete " + std::to_string(count));
        };
        w.FilesList = list;
        w.ZipFiles();
        return events;
    }

    // Every outside checker accepts every archive of the folder (that many, of so many entries
    // each); each checker runs once over all of them.
    void ExpectAllAccepted(const std::string& folder, const std::string& password,
                           int archives = 10, int entries = 13) {
        const std::string all = ShellQuoted(folder + "/") + "*.zip";
        const std::string pw = ShellQuoted(password);
        if (HaveTool("unzip")) {
            const auto r = RunTool("unzip -tq " + (password.empty() ? "" : "-P " + pw + " ") +
                                   ShellQuoted(folder + "/*.zip"));
            EXPECT_EQ(r.status, 0) << r.output;
        }
        if (HaveTool("7zz")) {
            const auto r = RunTool("7zz t " + (password.empty() ? "" : "-p" + pw + " ") +
                                   ShellQuoted(folder + "/*.zip"));
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_NE(r.output.find("Archives: " + std::to_string(archives)), std::string::npos)
                << r.output;
        }
        if (HaveTool("python3")) {
            const auto r =
                RunTool(Python() +
                        " -c 'import sys, zipfile\nfor a in sys.argv[2:]:\n"
                        "    z = zipfile.ZipFile(a); z.setpassword(sys.argv[1].encode()); "
                        "print(z.testzip())' " +
                        pw + " " + all);
            std::string expected;
            for (int i = 0; i < archives; ++i) expected += "None\n";
            EXPECT_EQ(r.output, expected);
        }
        if (HaveTool("bsdtar")) {
            const auto r =
                RunTool("for a in " + all + "; do cat \"$a\" | bsdtar -tf - | wc -l; done");
            std::string expected;
            for (int i = 0; i < archives; ++i) expected += std::to_string(entries) + "\n";
            EXPECT_EQ(r.output, expected);
        }
    }
};

}  // namespace

TEST_F(ZipWriterThreadsTest, OneTwoAndEightThreadsWriteTheSameBytesAtEveryLevel) {
    for (const std::string password : {"", "secret"}) {
        const std::string checked = dir_ / (password.empty() ? "plain" : "encrypted");
        std::filesystem::create_directories(checked);
        for (int level = 0; level <= 9; ++level) {
            SCOPED_TRACE("level " + std::to_string(level) + " password '" + password + "'");
            const std::string one = Bytes(Pack(1, level, password));
            EXPECT_EQ(Bytes(Pack(2, level, password)), one);
            const std::string eight = Pack(8, level, password);
            EXPECT_EQ(Bytes(eight), one);
            std::filesystem::rename(eight, checked + "/level" + std::to_string(level) + ".zip");
        }
        ExpectAllAccepted(checked, password);
    }
}

// A file smaller than a piece is compressed exactly as it always was; so is one of exactly a
// piece, which is its own first and last piece.
TEST_F(ZipWriterThreadsTest, APieceAloneIsTheWholeFileCompressedAsBefore) {
    for (const std::string name : {"small/7.txt", "one piece.txt"}) {
        SCOPED_TRACE(name);
        const std::string data = Bytes(root_ + name);
        TZipDeflater deflater;
        TZipHeaderFields fields;
        deflate_test::TMemoryIO io(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        deflater.DeflateFile(io, 6, fields);

        const std::string zip = Pack(8, 6, "");
        TZipReader reader;
        reader.SetZipName(zip);
        reader.OpenArchive();
        int32_t index = -1;
        for (int32_t i = 0; i < reader.EntryCount(); ++i)
            if (reader.Entry(i).FullName() == name) index = i;
        ASSERT_GE(index, 0);
        const TZipHeaderInfo& entry = reader.Entry(index);
        const std::string archive = Bytes(zip);
        const size_t start = size_t(entry.RelativeOffset) + 30 + name.size();
        EXPECT_EQ(archive.substr(start, size_t(entry.CompressedSize)),
                  std::string(io.out.begin(), io.out.end()));
    }
}

TEST_F(ZipWriterThreadsTest, EventsAreTheSameAtOneAndEightThreads) {
    // The second name is a duplicate; a handler leaves a file out and renames another.
    const StringList list = {"*", root_ + "small/1.txt"};
    const std::vector<std::string> one = RecordEvents(1, list);
    EXPECT_EQ(RecordEvents(8, list), one);
    EXPECT_EQ(one.back(), "complete 12");
    EXPECT_EQ(Bytes(dir_ / "events1.zip"), Bytes(dir_ / "events8.zip"));
}

// Small files go to the workers in batches, a larger one in a batch of its own and a file to be
// stored not at all, and the folders are listed ahead of the walk: whatever the number of
// threads, the same bytes (attributes included) and the same events, folders in the same
// order. At two threads the files handed over ahead are refilled as the run goes on.
TEST_F(ZipWriterThreadsTest, ManySmallFilesGiveTheSameBytesAndEventsAtAnyThreadCount) {
    for (int i = 0; i < 600; ++i)
        Put("tree/d" + std::to_string(i % 12) + (i % 3 == 0 ? "/deep/er/f" : "/f") +
                std::to_string(i) + ".txt",
            RandomText(size_t(i % 300), 100 + i, i % 5 != 0));
    Put("tree/d3/medium.txt", RandomText(100000, 7, true));
    Put("tree/d5/large.bin", RandomText(Piece + 999, 8, false));
    Put("tree/d7/photo.jpg", RandomText(5000, 9, false));
    Put("tree/d9/locked.txt", "read-only\n");
    ::chmod((root_ + "tree/d9/locked.txt").c_str(), 0444);
    ClearArchiveBit(root_ + "tree/d1/f1.txt");  // where the file system keeps the bit
    const StringList list = {root_ + "tree/*"};
    const auto settings = [](TZipWriter& w) {
        w.NoCompressList = {"*.jpg"};
        w.AddDirEntriesOnRecurse = true;
    };
    const std::vector<std::string> one = RecordEvents(1, list, settings);
    EXPECT_EQ(one.back(), "complete 624");  // 604 files, 20 folders
    for (const int threads : {2, 8}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(RecordEvents(threads, list, settings), one);
        EXPECT_EQ(Bytes(dir_ / ("events" + std::to_string(threads) + ".zip")),
                  Bytes(dir_ / "events1.zip"));
    }
    ExpectAllAccepted(dir_.folder(), "", 3, 624);
}

// At two threads the budget for reading ahead holds 4 pieces: the large file's look-ahead
// stops part-way and the writer goes on from there at its turn.
TEST_F(ZipWriterThreadsTest, ALargeFileReadAheadInPartGivesTheSameBytesAndEvents) {
    Put("several/large.txt", RandomText(12 * Piece + 5, 6, true));
    const StringList list = {root_ + "small/1.txt", root_ + "several/large.txt",
                             root_ + "small/2.txt"};
    const std::vector<std::string> one = RecordEvents(1, list);
    EXPECT_EQ(RecordEvents(2, list), one);
    EXPECT_EQ(one.back(), "complete 3");
    EXPECT_EQ(Bytes(dir_ / "events1.zip"), Bytes(dir_ / "events2.zip"));
    if (HaveTool("unzip")) {
        EXPECT_EQ(RunTool("unzip -tq " + ShellQuoted(dir_ / "events2.zip")).status, 0);
    }
}

// An update over an archive that bsdtar made of the folder ("./small/1.txt") replaces the
// entries of the changed files in their places, a large one in pieces: the same bytes and
// events at one and at eight threads.
TEST_F(ZipWriterThreadsTest, AnUpdateOverAnotherProgramsArchiveIsTheSameAtOneAndEightThreads) {
    if (!HaveTool("bsdtar")) GTEST_SKIP() << "bsdtar is not installed";
    const auto dated = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_))
        std::filesystem::last_write_time(e.path(), dated);
    std::filesystem::create_directories(dir_ / "made");
    const std::string made = dir_ / "made/foreign.zip";
    const auto packed = RunTool("cd " + ShellQuoted(root_) + " && bsdtar --format zip -cf " +
                                ShellQuoted(made) + " .");
    ASSERT_EQ(packed.status, 0) << packed.output;
    Put("several/pieces.txt", RandomText(3 * Piece + 999, 6, true));
    Put("small/1.txt", "changed");
    std::vector<std::vector<std::string>> events;
    for (const int threads : {1, 8}) {
        std::filesystem::copy_file(made, dir_ / ("events" + std::to_string(threads) + ".zip"));
        events.push_back(RecordEvents(threads, {"*"}));
    }
    EXPECT_EQ(events[1], events[0]);
    EXPECT_EQ(events[0].back(), "complete 2");
    EXPECT_EQ(Bytes(dir_ / "events1.zip"), Bytes(dir_ / "events8.zip"));
    ExpectAllAccepted(dir_.folder(), "", 2, 16);  // 13 files, "./" and two folders
}

// A replacement whose reading fails once much of it has been written leaves nothing of itself:
// the update gives the very bytes it gives when the file is not listed, its old entry copied in
// its place, stored or in pieces, at one and at eight threads (which hold more pieces in
// flight before they write).
TEST_F(ZipWriterThreadsTest, AReplacementThatFailsPartWayLeavesTheArchiveAsIfItWereNotListed) {
    const std::string large = root_ + "several/large.txt";
    const auto dated = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    for (const int level : {0, 6}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const std::string folder = dir_ / ("level" + std::to_string(level));
        std::filesystem::create_directories(folder);
        Put("several/large.txt", RandomText(20 * Piece, 6, true));
        Put("small/1.txt", "old");
        for (const auto& e : std::filesystem::recursive_directory_iterator(root_))
            std::filesystem::last_write_time(e.path(), dated);
        const std::string old = dir_ / "old.zip";
        DeleteFile(old);
        {
            TZipWriter first;
            Setup(first, old, 1);
            first.SetPackLevel(level);
            ASSERT_EQ(first.ZipFiles(), 14);
        }
        Put("several/large.txt", RandomText(20 * Piece, 7, true));
        Put("small/1.txt", "changed");

        const std::string unlisted = folder + "/unlisted.zip";
        std::filesystem::copy_file(old, unlisted);
        TZipWriter without;
        Setup(without, unlisted, 1);
        without.SetPackLevel(level);
        without.ExcludeList = {"large.txt"};
        ASSERT_EQ(without.ZipFiles(), 1);
        for (const int threads : {1, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const std::string zip = folder + "/t" + std::to_string(threads) + ".zip";
            std::filesystem::copy_file(old, zip);
            TRepeatableWriter w;
            Setup(w, zip, threads);
            w.SetPackLevel(level);
            w.failingSource = large;
            w.failAfter = 18 * int64_t(Piece) + 1000;
            std::vector<std::string> skipped;
            w.OnSkippingFile = [&](TObject*, TSkipReason, const std::string& name, int32_t, bool&) {
                skipped.push_back(name);
            };
            EXPECT_EQ(w.ZipFiles(), 1);
            EXPECT_EQ(skipped, std::vector<std::string>{large});
            // Compared whole: a difference of megabytes is not worth printing.
            const std::string bytes = Bytes(zip), expected = Bytes(unlisted);
            EXPECT_TRUE(bytes == expected)
                << bytes.size() << " bytes instead of " << expected.size();
        }
        ExpectAllAccepted(folder, "", 3, 14);
    }
    EXPECT_TRUE(TemporaryFiles().empty());
}

// A cancel while a large file's pieces are in flight, or while batches of small files are:
// the previous archive stays, and no temporary file and no thread is left.
TEST_F(ZipWriterThreadsTest, CancelLeavesTheOldArchiveAndNoThread) {
    Put("several/large.txt", RandomText(40 * Piece, 6, true));
    for (int i = 0; i < 400; ++i)
        Put("many/" + std::to_string(i) + ".txt", RandomText(200, unsigned(i), true));
    const std::string zip = dir_ / "old.zip";
    {
        TZipWriter first;
        Setup(first, zip, 1);
        first.FilesList = {root_ + "small/1.txt"};
        first.ZipFiles();
    }
    const std::string before = Bytes(zip);
    for (const bool duringLargeFile : {true, false}) {
        SCOPED_TRACE(duringLargeFile ? "during a large file" : "during small files");
        size_t workersWhileRunning = 0;
        TFakeZipUi window;
        TZipWriter w;
        Setup(w, zip, 8);
        w.ZipAction = zaReplace;
        w.SetPackLevel(9);
        bool asked = false;
        const auto cancel = [&] {
            asked = true;
            workersWhileRunning = RunningWorkers();
            w.RequestCancel();
        };
        if (duringLargeFile) {
            w.OnFilePercentDone = [&](TObject*, int32_t percent) {
                if (percent >= 30 && !asked) cancel();
            };
            w.FilesList = {root_ + "several/large.txt", root_ + "small/*"};
        } else {
            int ended = 0;
            w.OnEndZip = [&, ended](TObject*, const std::string&, int64_t, int64_t,
                                    int64_t) mutable {
                if (++ended == 100) cancel();
            };
            w.FilesList = {root_ + "many/*"};
        }
        EXPECT_THROW(w.ZipFiles(), EUserCanceled);
        EXPECT_TRUE(asked);
        EXPECT_EQ(Bytes(zip), before);
        EXPECT_TRUE(TemporaryFiles().empty());
        EXPECT_EQ(workersWhileRunning, 8u);
        EXPECT_EQ(WorkersLeft(), 0u);
    }
}

// Files opened ahead hold descriptors: under a low limit they must leave the writer the ones it
// needs, for the file at its turn and for the temporary file of a part, as at one thread.
TEST_F(ZipWriterThreadsTest, FilesOpenedAheadLeaveDescriptorsForTheWriter) {
    for (int i = 0; i < 60; ++i)
        Put("many/" + std::to_string(i) + ".txt", RandomText(100, i, true));
    size_t open = 0;
    for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator("/proc/self/fd"))
        ++open;
    for (const bool parts : {false, true}) {
        SCOPED_TRACE(parts ? "in parts" : "one file");
        const std::string zip = dir_ / (parts ? "parts.zip" : "one.zip");
        TZipWriter w;
        Setup(w, zip, 8);
        if (parts) {
            w.MultiZipInfo.MultiMode = mmBlocks;
            w.MultiZipInfo.FirstBlockSize = w.MultiZipInfo.BlockSize = 1 << 30;
        }
        std::vector<std::string> skipped;
        w.OnSkippingFile = [&](TObject*, TSkipReason, const std::string& name, int32_t, bool&) {
            skipped.push_back(name);
        };
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
        rlimit low = old;
        low.rlim_cur = open + 12;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        int32_t written = -1;
        std::string failure;
        try {
            written = w.ZipFiles();
        } catch (const std::exception& e) {
            failure = e.what();
        }
        ::setrlimit(RLIMIT_NOFILE, &old);
        EXPECT_EQ(failure, "");
        EXPECT_EQ(written, 73);
        EXPECT_EQ(skipped, std::vector<std::string>());
    }
}

// A progress handler that asks for a cancel ends the run right after the events of that read,
// whatever the number of threads: not once the reads of the pieces in flight, or those made
// ahead and told in a row, have had their events too.
TEST_F(ZipWriterThreadsTest, ACancelFromAProgressEventEndsTheRunAfterThatRead) {
    const struct {
        std::string file;
        int read;  // the file's read whose progress event asks
    } cases[] = {
        {"several/pieces.txt", 3},        // within the first piece of a large file
        {"several/pieces.txt", 9},        // within its second piece
        {"one piece and a byte.bin", 9},  // its last read, of one byte
        {"small/4.txt", 1},               // a small file compressed ahead
    };
    for (const auto& c : cases) {
        std::vector<std::string> one;
        for (const int threads : {1, 8}) {
            SCOPED_TRACE(c.file + " read " + std::to_string(c.read) + " at " +
                         std::to_string(threads) + " threads");
            const std::string zip = dir_ / "cancelled.zip";
            TFakeZipUi window;
            TZipWriter w;
            Setup(w, zip, threads);
            std::vector<std::string> events;
            std::string current;
            int reads = 0;
            w.OnStartZip = [&](TObject*, const std::string& name, TZipHeaderInfo&, bool&) {
                events.push_back("start " + name);
                current = name;
                reads = 0;
            };
            w.OnFilePercentDone = [&](TObject*, int32_t percent) {
                events.push_back("file " + std::to_string(percent));
                if (current == root_ + c.file && ++reads == c.read) {
                    events.push_back("cancel");
                    w.RequestCancel();
                }
            };
            w.OnTotalPercentDone = [&](TObject*, int32_t percent) {
                events.push_back("total " + std::to_string(percent));
            };
            w.OnEndZip = [&](TObject*, const std::string& name, int64_t, int64_t, int64_t) {
                events.push_back("end " + name);
            };
            EXPECT_THROW(w.ZipFiles(), EUserCanceled);
            ASSERT_GE(events.size(), 2u);
            EXPECT_EQ(events[events.size() - 2], "cancel");
            EXPECT_TRUE(events.back().starts_with("total "));
            EXPECT_FALSE(std::filesystem::exists(zip));
            if (threads == 1)
                one = events;
            else
                EXPECT_EQ(events, one);
        }
    }
}
