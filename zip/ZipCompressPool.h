// Compression side by side: a pool of worker threads that run compression jobs, each with a
// compressor of its own, while the archive writer keeps every event, every write and the
// archive's order on its own thread. A job touches nothing of the writer: it takes what it
// needs and hands back bytes, so that the archive does not depend on which thread ran it.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/ArchiveFlag.h"
#include "platform/Files.h"
#include "zip/ZipDeflate.h"
#include "zip/ZipStreams.h"

namespace stowlark {

// Files at least this large are cut into pieces of this size, compressed side by side and
// joined into one stream; smaller ones are compressed whole. A constant: the archive's bytes
// must not depend on the number of threads.
constexpr int64_t DeflatePieceSize = 256 * 1024;
// A piece is compressed with this much of the data before it as its dictionary.
constexpr size_t DictionarySize = 32 * 1024;
// The reads of a source, as the compressor asks for them and as a stored file is copied.
constexpr uint16_t SourceReadSize = 32768;

class TCompressPool;

class TCompressJob {
public:
    virtual ~TCompressJob() = default;
    // Raised by a job's reads once the pool is stopping.
    struct TAborted {};

    // Set when Run ended by an exception (other than an abort); the waiter raises it again.
    std::exception_ptr failure;

protected:
    friend class TCompressPool;
    virtual void Run(TZipDeflater& deflater, const std::atomic<bool>& abort) = 0;

private:
    enum class TState : uint8_t { Queued, Running, Done };
    TState state_ = TState::Done;
};

// One piece of a large file, with the 32 KiB before it as its dictionary.
class TPieceJob : public TCompressJob {
public:
    TPieceJob(int level, std::vector<uint8_t> dictionary, std::vector<uint8_t> data, bool first,
              bool last);

    std::vector<uint8_t> dictionary;
    std::vector<uint8_t> data;
    bool first, last;
    // Results, valid once the job is done.
    uint32_t crc = 0;  // of data
    std::vector<uint8_t> output;
    TZipHeaderFields fields;  // only the first piece decides text or binary

protected:
    void Run(TZipDeflater& deflater, const std::atomic<bool>& abort) override;

private:
    int level_;
};

// Cuts a large file into piece jobs, in order: each piece with the 32 KiB before it as its
// dictionary, the first one marked first. The writer and a file's read-ahead cut alike, so
// that the pieces do not depend on which of them read the data.
class TPieceCutter {
public:
    explicit TPieceCutter(int level) : level_(level) {}
    // The job of the next piece; `last` when reading after it gave nothing.
    std::shared_ptr<TPieceJob> Next(std::vector<uint8_t> data, bool last);
    // Goes on after a piece already cut elsewhere.
    void After(const TPieceJob& job);

    // Fills `piece` up to a piece's size, `read(buffer, size)` giving at most `size` bytes a
    // time, as the compressor reads a source; fewer bytes at the end of the data.
    template <typename Read>
    static void Fill(std::vector<uint8_t>& piece, Read&& read) {
        piece.resize(static_cast<size_t>(DeflatePieceSize));
        size_t filled = 0;
        while (filled < piece.size()) {
            const size_t n = read(piece.data() + filled,
                                  std::min<size_t>(SourceReadSize, piece.size() - filled));
            if (n == 0) break;
            filled += n;
        }
        piece.resize(filled);
    }

private:
    int level_;
    bool first_ = true;
    std::vector<uint8_t> dictionary_;
};

// A file smaller than a piece compressed whole into memory, exactly as the writer would
// compress it, with its reads noted so that the writer can report them as its own when it
// writes the entry, its local header once and complete.
class TCompressedFile {
public:
    // Not usable: a read failed, or the file reached a piece's size while it was read; the
    // writer then reads it again from its start.
    bool usable = false;
    std::vector<uint32_t> reads;  // the byte count of every read that gave bytes
    uint32_t crc = 0;             // of the bytes read
    std::vector<uint8_t> output;
    TZipHeaderFields fields;  // the compressor's flags, text or binary, and method

    // Compresses the source from where it stands to its end, or at level 0 takes it as it is,
    // as a stored entry holds it; raises TCompressJob::TAborted once `abort` is set. The
    // buffers are kept from file to file.
    void Compress(TLFNFileStream& source, int level, TZipDeflater& deflater,
                  const std::atomic<bool>& abort);
};

class TFileBatch;

// A file after the current one, opened and, when it is small, compressed ahead. It is
// prepared by a batch (TFileBatch), and its results are valid once that batch is done.
class TFileJob : public TCompressedFile {
public:
    // Opens a source for reading; raises when it cannot. Called on a worker thread.
    using TOpenSource = std::function<std::unique_ptr<TLFNFileStream>(const std::string&)>;
    // What every file opened ahead in one run shares.
    struct TShared {
        TOpenSource open;
        int level = 6;
        TCompressPool* pool = nullptr;
        // Whether a large file's first pieces may be read ahead: not when its data must be
        // read from their start at its turn (an encrypted entry's CRC comes first).
        bool readPieces = true;
        // The bytes of large files' pieces that may still be read ahead: each piece read takes
        // its size, given back when its file's job is gone.
        std::atomic<int64_t> readAhead{0};
        // The files (and folders) that may still be held open ahead: each open takes one,
        // given back when it is closed. A file that finds none is left to the writer.
        std::atomic<int64_t> descriptors{0};

        // Takes one of the descriptors; false when none is left.
        bool TakeDescriptor();
    };

    // Made by its batch, which gives it its file afterwards.
    TFileJob() = default;
    ~TFileJob();
    TFileJob(const TFileJob&) = delete;
    TFileJob& operator=(const TFileJob&) = delete;

    // The job that prepares this file among others, and holds it; wait for it before looking
    // at the results.
    TFileBatch* batch = nullptr;
    // Cleared when nobody wants the file any more: a batch that has not come to it passes it
    // over.
    std::atomic<bool> wanted{true};

    // Results, besides those of a file compressed whole (never usable for a file of a piece's
    // size or more, which the writer reads itself). Not opened: it could not be opened ahead,
    // and the writer opens it itself, which tells what goes wrong.
    bool opened = false;
    // The source, open still unless its data were read whole (usable).
    std::unique_ptr<TLFNFileStream> source;
    ArchivedState asOpened;   // the file's state when it was opened, before it was read
    uint32_t attributes = 0;  // its DOS attributes then
    // Raised while it was prepared (other than by a failed read); the writer raises it again.
    std::exception_ptr failure;

    // A large file's first pieces, read while the budget lasts and handed to the pool in
    // order, exactly as the writer would cut and hand them.
    struct TPiecesAhead {
        std::vector<std::shared_ptr<TPieceJob>> jobs;
        // The piece read after the last job: whether it is the file's last piece is not known
        // yet. Empty when nothing was read or the jobs reach the file's end.
        std::vector<uint8_t> next;
        bool ended = false;           // the last job holds the file's last piece
        bool failed = false;          // a read failed: the writer reads the file from its start
        std::vector<uint32_t> reads;  // the byte count of every read that gave bytes
        bool Any() const { return !jobs.empty() || !next.empty() || ended; }
    } pieces;

    // Opens the file and compresses it, or reads a large one's first pieces. On a worker.
    void Run(TZipDeflater& deflater, const std::atomic<bool>& abort);
    // The open source, for the writer to read at the file's turn: no longer held ahead.
    std::unique_ptr<TLFNFileStream> TakeSource();

private:
    void ReadPiecesAhead(const std::atomic<bool>& abort);
    // One piece's worth of the source, read as the writer reads it; false when the budget
    // has no room for it.
    bool ReadPiece(std::vector<uint8_t>& piece, const std::atomic<bool>& abort);
    void CloseSource();

    friend class TFileBatch;
    std::string name_;
    bool store_ = false;
    std::shared_ptr<TShared> shared_;
    int64_t reserved_ = 0;  // bytes of the read-ahead budget this file holds
    bool holdsDescriptor_ = false;
};

// Files after the current one, prepared in turn by one worker: one hand-over between the
// threads for the lot, not one per file. It owns its files; the writer holds each through a
// pointer that shares the batch's ownership.
class TFileBatch : public TCompressJob, public std::enable_shared_from_this<TFileBatch> {
public:
    // Room for that many files, taken at once.
    explicit TFileBatch(size_t capacity);
    // Adds a file while there is room (`store`: to be stored, not compressed); the batch is
    // handed to the pool once all are added.
    std::shared_ptr<TFileJob> Add(std::string name, bool store,
                                  std::shared_ptr<TFileJob::TShared> shared);
    size_t Count() const { return count_; }
    std::shared_ptr<TFileBatch> Self() { return shared_from_this(); }

protected:
    void Run(TZipDeflater& deflater, const std::atomic<bool>& abort) override;

private:
    std::unique_ptr<TFileJob[]> files_;
    size_t capacity_;
    size_t count_ = 0;
};

// Folders that a recursive walk will enter, listed side by side before their turn: the walk
// takes each listing as it enters the folder, or lists the folder itself when none was made
// (or making it failed, so that a failure reads as it would have). Listings are made in the
// order the walk enters folders, depth first, at most `ahead` of them waiting at a time.
class TFoldersAhead {
public:
    TFoldersAhead(TCompressPool& pool, TZipDeflater& deflater, size_t ahead,
                  std::shared_ptr<TFileJob::TShared> shared);
    // Listings nobody took are dropped.
    ~TFoldersAhead();
    TFoldersAhead(const TFoldersAhead&) = delete;
    TFoldersAhead& operator=(const TFoldersAhead&) = delete;

    // As TryListDirectory, for a folder named with its final '/'; a walk's DirectoryLister.
    std::optional<std::vector<DirEntry>> List(std::string_view folder, int& error);

private:
    class TListing;
    void ListAhead();

    TCompressPool& pool_;
    TZipDeflater& deflater_;
    size_t ahead_;
    std::shared_ptr<TFileJob::TShared> shared_;
    std::unordered_map<std::string, std::shared_ptr<TListing>> listings_;
    std::vector<std::string> toList_;  // the folder the walk enters next on top
};

class TCompressPool {
public:
    // The name each worker thread carries (ps, top, /proc/<pid>/task/*/comm).
    static constexpr const char* WorkerName = "stowlark-pack";
    // That many worker threads; with none every job runs on the thread that waits for it.
    explicit TCompressPool(int threads);
    // Queued jobs are dropped, running ones told to stop; every thread has ended on return.
    ~TCompressPool();
    TCompressPool(const TCompressPool&) = delete;
    TCompressPool& operator=(const TCompressPool&) = delete;

    int Threads() const { return static_cast<int>(workers_.size()); }
    // Urgent jobs (the pieces of the file being written) go before the others.
    void Submit(const std::shared_ptr<TCompressJob>& job, bool urgent);
    // Several jobs that are not urgent, with one call to wake the workers.
    void Submit(const std::vector<std::shared_ptr<TCompressJob>>& jobs);
    // True once the job is done, false after `timeout`. A job that no worker has taken yet
    // runs here at once, with `deflater`.
    bool Wait(const std::shared_ptr<TCompressJob>& job, TZipDeflater& deflater,
              std::chrono::milliseconds timeout);
    // A job no longer wanted: it does not start if it has not. True when it is not running
    // either, so that its results may be looked at.
    bool Drop(const std::shared_ptr<TCompressJob>& job);
    // Whether the job has ended (or was dropped): its results may be looked at.
    bool Done(const std::shared_ptr<TCompressJob>& job);

private:
    void Work();
    void RunJob(TCompressJob& job, TZipDeflater& deflater);
    bool Unqueue(const std::shared_ptr<TCompressJob>& job);

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::deque<std::shared_ptr<TCompressJob>> urgent_;
    std::deque<std::shared_ptr<TCompressJob>> normal_;
    bool stopping_ = false;
    std::atomic<bool> abort_{false};
    std::vector<std::thread> workers_;
};

}  // namespace stowlark
