// Compression side by side: a pool of worker threads that run compression jobs, each with a
// compressor of its own, while the archive writer keeps every event, every write and the
// archive's order on its own thread. A job touches nothing of the writer: it takes what it
// needs and hands back bytes, so that the archive does not depend on which thread ran it.
#pragma once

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
#include <vector>

#include "platform/ArchiveFlag.h"
#include "zip/ZipDeflate.h"
#include "zip/ZipStreams.h"

namespace stowlark {

// Files at least this large are cut into pieces of this size, compressed side by side and
// joined into one stream; smaller ones are compressed whole. A constant: the archive's bytes
// must not depend on the number of threads.
constexpr int64_t DeflatePieceSize = 256 * 1024;
// The reads of a source, as the compressor asks for them.
constexpr uint16_t SourceReadSize = 32768;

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

// A file after the current one, opened and, when it is small, compressed ahead: exactly as
// the writer would, with the reads noted so that the writer can report them as its own.
class TFileJob : public TCompressJob {
public:
    // Opens a source for reading; raises when it cannot. Called on a worker thread.
    using TOpenSource = std::function<std::unique_ptr<TLFNFileStream>(const std::string&)>;
    TFileJob(std::string name, TOpenSource open, int level);

    // Results, valid once the job is done. No source: it could not be opened (or its state
    // read), and the writer opens it itself, which tells what goes wrong.
    std::unique_ptr<TLFNFileStream> source;
    ArchivedState asOpened;  // the file's state when it was opened, before it was read
    // Not usable (a piece's size or more, a read failed, or the file grew to a piece's size
    // while it was read): the writer reads the open source again itself.
    bool usable = false;
    std::vector<uint32_t> reads;  // the byte count of every read that gave bytes
    uint32_t crc = 0;             // of the bytes read
    std::vector<uint8_t> output;
    TZipHeaderFields fields;  // the compressor's flags, text or binary, and method

protected:
    void Run(TZipDeflater& deflater, const std::atomic<bool>& abort) override;

private:
    std::string name_;
    TOpenSource open_;
    int level_;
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
    // True once the job is done, false after `timeout`. A job that no worker has taken yet
    // runs here at once, with `deflater`.
    bool Wait(const std::shared_ptr<TCompressJob>& job, TZipDeflater& deflater,
              std::chrono::milliseconds timeout);
    // A job no longer wanted: it does not start if it has not.
    void Drop(const std::shared_ptr<TCompressJob>& job);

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
