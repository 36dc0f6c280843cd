/*
 * A worker pool compresses zip entries ahead of the archive writer. File jobs, grouped in batches,
 * each take a descriptor from a shared count before opening their source. A file smaller than
 * DeflatePieceSize is compressed whole into memory. A larger one is read ahead into pieces, within
 * a shared byte budget, and each piece becomes its own job, deflated with the previous piece's
 * tail as its dictionary. Folder listings also run ahead of a directory walk. Workers take urgent
 * jobs before normal ones, and a thread that waits for a job still queued takes it and runs it
 * itself.
 */
#include "zip/ZipCompressPool.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <pthread.h>

#include "platform/Exceptions.h"
#include "zip/ZipCrypt.h"
#include "zip/ZipUtils.h"

namespace stowlark {

namespace {

// Takes `amount` from a count shared between threads when that much is left; false otherwise.
bool TakeFrom(std::atomic<int64_t>& left, int64_t amount) {
    // On failure compare_exchange_weak reloads now with the current count, spurious or concurrent,
    // and the check runs again, so the count never goes below zero: left 3, amount 1 leaves 2,
    // while left 0 gives false.
    int64_t now = left.load();
    do {
        if (now < amount) return false;
    } while (!left.compare_exchange_weak(now, now - amount));
    return true;
}

// Compressed bytes go to memory; the writer passes them on in order.
class TMemoryOutput : public TDeflateIO {
public:
    TMemoryOutput(std::vector<uint8_t>& output, const std::atomic<bool>& abort)
        : output_(output), abort_(abort) {}
    // Every chunk the compressor hands over is appended, so the whole compressed entry is held in
    // memory until the writer takes it.
    void WriteToArchive(const uint8_t* buffer, size_t count) override {
        output_.insert(output_.end(), buffer, buffer + count);
    }

protected:
    void ThrowIfAborted() const {
        // A relaxed load is enough for a stop flag; the TAborted it throws is swallowed by RunJob
        // or rethrown by the batch.
        if (abort_.load(std::memory_order_relaxed)) throw TCompressJob::TAborted();
    }

private:
    std::vector<uint8_t>& output_;
    const std::atomic<bool>& abort_;
};

class TMemoryPiece : public TMemoryOutput {
public:
    TMemoryPiece(const std::vector<uint8_t>& data, std::vector<uint8_t>& output,
                 const std::atomic<bool>& abort)
        : TMemoryOutput(output, abort), data_(data) {}
    // Copies at most size bytes from at_ and returns 0 at the end: for 100 bytes read 64 at a
    // time, the reads give 64, then 36, then 0.
    size_t ReadSourceData(uint8_t* buffer, uint16_t size) override {
        ThrowIfAborted();
        const size_t n = std::min<size_t>(size, data_.size() - at_);
        if (n != 0) std::memcpy(buffer, data_.data() + at_, n);
        at_ += n;
        return n;
    }

private:
    const std::vector<uint8_t>& data_;
    size_t at_ = 0;
};

class TFileSource : public TMemoryOutput {
public:
    struct TOvergrown {};

    TFileSource(TCompressedFile& file, TLFNFileStream& source, const std::atomic<bool>& abort)
        : TMemoryOutput(file.output, abort), file_(file), source_(source) {}
    size_t ReadSourceData(uint8_t* buffer, uint16_t size) override {
        ThrowIfAborted();
        // After a read error every read reports the end, so the compressor finishes normally and
        // Compress marks the result unusable.
        if (failed) return 0;
        int64_t n = 0;
        try {
            n = source_.ReadSome(buffer, size);
        } catch (const EReadError&) {
            failed = true;
            return 0;
        }
        if (n <= 0) return 0;
        total_ += n;
        // Compress runs only for files opened smaller than DeflatePieceSize, so a file that reads
        // that much is abandoned here rather than kept whole in memory.
        if (total_ >= DeflatePieceSize) throw TOvergrown();
        // Each read length is recorded, and the CRC covers exactly the bytes handed to the
        // compressor.
        file_.reads.push_back(static_cast<uint32_t>(n));
        crc_ = UpdateCrc(crc_, buffer, static_cast<size_t>(n));
        return static_cast<size_t>(n);
    }
    // Standard CRC-32 form: starts at all ones and is complemented at the end.
    uint32_t Crc() const { return ~crc_; }

    bool failed = false;

private:
    TCompressedFile& file_;
    TLFNFileStream& source_;
    int64_t total_ = 0;
    uint32_t crc_ = 0xFFFFFFFF;
};

}  // namespace

// ---- Jobs ----------------------------------------------------------------------------------

void TCompressedFile::Compress(TLFNFileStream& source, int level, TZipDeflater& deflater,
                               const std::atomic<bool>& abort) {
    // Everything is reset first, so an abandoned or failed run leaves usable false and no stale
    // output from an earlier run.
    usable = false;
    reads.clear();
    output.clear();
    crc = 0;
    fields = TZipHeaderFields();
    fields.InternalAttributes = 2;  // text or binary, as the compressor decides
    TFileSource io(*this, source, abort);
    try {
        // Level 0 stores the bytes unchanged as method 0.
        if (level == 0) {
            // Read in the blocks the writer copies a stored file in (StoreFile), so that its
            // progress is the same.
            uint8_t block[SourceReadSize];
            while (const size_t n = io.ReadSourceData(block, SourceReadSize))
                output.insert(output.end(), block, block + n);
            fields.CompressionMethod = 0;
            fields.InternalAttributes = 0;
        } else {
            deflater.DeflateFile(io, level, fields);
        }
    } catch (const TFileSource::TOvergrown&) {
        // A file that grew past the piece size leaves usable false and crc 0; output keeps the
        // partial data.
        return;
    }
    crc = io.Crc();
    // A read error still leaves what was read in output, but marks the result unusable.
    usable = !io.failed;
}

// Slots of a batch that no file took have no shared state. Others give back the read-ahead bytes
// their pieces reserved and their descriptor, if it is still held.
TFileJob::~TFileJob() {
    if (!shared_) return;  // room of a batch that no file took
    shared_->readAhead += reserved_;
    CloseSource();
}

std::unique_ptr<TLFNFileStream> TFileJob::TakeSource() {
    // The stream is moved out before CloseSource, so the reset finds it empty and only the
    // descriptor count is given back.
    std::unique_ptr<TLFNFileStream> taken = std::move(source);
    CloseSource();
    return taken;
}

void TFileJob::CloseSource() {
    source.reset();
    // holdsDescriptor_ makes a second close harmless: the count is raised once.
    if (holdsDescriptor_) ++shared_->descriptors;
    holdsDescriptor_ = false;
}

bool TFileJob::TShared::TakeDescriptor() {
    return TakeFrom(descriptors, 1);
}

void TFileJob::Run(TZipDeflater& deflater, const std::atomic<bool>& abort) {
    // With no descriptor free, the job returns unopened and opened stays false.
    if (!shared_->TakeDescriptor()) return;
    holdsDescriptor_ = true;
    try {
        source = shared_->open(name_);
    } catch (...) {
        // A failed open gives the descriptor back, and the exception is dropped with opened left
        // false.
        CloseSource();
        return;
    }
    // What the open told of the file is all that is needed of it besides its stored state.
    asOpened = source->OpenedState();
    attributes = source->OpenedAttributes();
    opened = true;
    // Large files are not compressed here. The source stays open, holding its descriptor, and its
    // pieces are read ahead only when piece reading is on and the file is not stored.
    if (asOpened.size >= DeflatePieceSize) {
        if (shared_->readPieces && !store_) ReadPiecesAhead(abort);
        return;
    }
    Compress(*source, store_ ? 0 : shared_->level, deflater, abort);
    // Read to its end: the writer has nothing more to read, and the descriptor is free.
    if (usable) CloseSource();
}

bool TFileJob::ReadPiece(std::vector<uint8_t>& piece, const std::atomic<bool>& abort) {
    // Each piece takes DeflatePieceSize from the shared read-ahead budget. When too little is
    // left, it returns false and the piece is untouched; reserved_ is given back by the
    // destructor.
    if (!TakeFrom(shared_->readAhead, DeflatePieceSize)) return false;
    reserved_ += DeflatePieceSize;
    TPieceCutter::Fill(piece, [&](uint8_t* buffer, size_t size) -> size_t {
        if (abort.load(std::memory_order_relaxed)) throw TCompressJob::TAborted();
        const int64_t n = source->ReadSome(buffer, static_cast<int64_t>(size));
        if (n <= 0) return 0;
        pieces.reads.push_back(static_cast<uint32_t>(n));
        return static_cast<size_t>(n);
    });
    return true;
}

void TFileJob::ReadPiecesAhead(const std::atomic<bool>& abort) {
    // A piece is the last one when reading the next gives nothing, so a piece goes to the pool
    // only once the next one is read.
    try {
        std::vector<uint8_t> piece;
        if (!ReadPiece(piece, abort)) return;
        TPieceCutter cutter(shared_->level);
        for (;;) {
            std::vector<uint8_t> next;
            // Only a full piece can have a successor. Reading the next one fills next, or leaves
            // it empty at the end of the file. When the budget refuses, the full piece waits in
            // pieces.next. For 2.5 pieces: piece 1 is sent once piece 2 is read, piece 2 once the
            // half piece is read, and the half piece is sent as last.
            if (piece.size() == size_t(DeflatePieceSize) && !ReadPiece(next, abort)) {
                pieces.next = std::move(piece);
                return;
            }
            // For a file of exactly two pieces, the third read gives nothing, so piece 2 is sent
            // as last; its empty read still reserved budget until the job is destroyed.
            const bool last = next.empty();
            std::shared_ptr<TPieceJob> job = cutter.Next(std::move(piece), last);
            shared_->pool->Submit(job, false);
            pieces.jobs.push_back(std::move(job));
            if (last) {
                pieces.ended = true;
                return;
            }
            piece = std::move(next);
        }
    } catch (const TCompressJob::TAborted&) {
        // An abort must stop the whole batch; any other failure marks the pieces failed and keeps
        // the jobs already submitted.
        throw;
    } catch (...) {
        pieces.failed = true;
    }
}

// A fixed array never moves its jobs, so the pointers Add hands out stay valid.
TFileBatch::TFileBatch(size_t capacity)
    : files_(std::make_unique<TFileJob[]>(capacity)), capacity_(capacity) {}

std::shared_ptr<TFileJob> TFileBatch::Add(std::string name, bool store,
                                          std::shared_ptr<TFileJob::TShared> shared) {
    if (count_ == capacity_) throw std::logic_error("A batch of files is full");
    TFileJob& file = files_[count_++];
    file.batch = this;
    file.name_ = std::move(name);
    file.store_ = store;
    file.shared_ = std::move(shared);
    // Aliasing pointer: it points at the file but shares ownership of the batch, so the batch
    // lives while any job handle does; the batch itself must be owned by a shared_ptr.
    return std::shared_ptr<TFileJob>(shared_from_this(), &file);
}

// One worker runs the files in order. Files no longer wanted are skipped, an abort ends the batch,
// and a file's own failure is kept in that file so the rest still run.
void TFileBatch::Run(TZipDeflater& deflater, const std::atomic<bool>& abort) {
    for (size_t i = 0; i < count_; ++i) {
        TFileJob& file = files_[i];
        if (abort.load(std::memory_order_relaxed)) throw TAborted();
        if (!file.wanted.load(std::memory_order_relaxed)) continue;
        try {
            file.Run(deflater, abort);
        } catch (const TAborted&) {
            throw;
        } catch (...) {
            file.failure = std::current_exception();
        }
    }
}

std::shared_ptr<TPieceJob> TPieceCutter::Next(std::vector<uint8_t> data, bool last) {
    auto job =
        std::make_shared<TPieceJob>(level_, std::move(dictionary_), std::move(data), first_, last);
    After(*job);
    return job;
}

void TPieceCutter::After(const TPieceJob& job) {
    first_ = false;
    // Keeps the last DictionarySize bytes of this piece, or all of it when it is shorter, as the
    // next piece's dictionary.
    const size_t keep = std::min(DictionarySize, job.data.size());
    dictionary_.assign(job.data.end() - static_cast<ptrdiff_t>(keep), job.data.end());
}

TPieceJob::TPieceJob(int level, std::vector<uint8_t> before, std::vector<uint8_t> piece,
                     bool isFirst, bool isLast)
    : dictionary(std::move(before)),
      data(std::move(piece)),
      first(isFirst),
      last(isLast),
      level_(level) {
    // Text or binary is the first piece's decision; the others leave it alone.
    fields.InternalAttributes = first ? 2 : 0;
}

void TPieceJob::Run(TZipDeflater& deflater, const std::atomic<bool>& abort) {
    // This CRC covers this piece alone.
    crc = CrcOf(data.data(), data.size());
    TMemoryPiece io(data, output, abort);
    deflater.DeflatePiece(io, level_, fields, dictionary.data(), dictionary.size(), first, last);
}

// ---- Folders listed ahead of a walk ----------------------------------------------------------

class TFoldersAhead::TListing : public TCompressJob {
public:
    TListing(std::string name, std::shared_ptr<TFileJob::TShared> shared)
        : folder(std::move(name)), shared_(std::move(shared)) {}

    const std::string folder;
    std::optional<std::vector<DirEntry>> entries;  // none: not listed, or listing failed

protected:
    // Without a free descriptor the entries stay empty, and List lists the folder itself.
    void Run(TZipDeflater&, const std::atomic<bool>&) override {
        // A listing holds a descriptor while it runs: it takes one of those files opened
        // ahead may take, or leaves the folder to the walk.
        if (!shared_->TakeDescriptor()) return;
        entries = TryListDirectory(folder);
        ++shared_->descriptors;
    }

private:
    std::shared_ptr<TFileJob::TShared> shared_;
};

TFoldersAhead::TFoldersAhead(TCompressPool& pool, TZipDeflater& deflater, size_t ahead,
                             std::shared_ptr<TFileJob::TShared> shared)
    : pool_(pool), deflater_(deflater), ahead_(ahead), shared_(std::move(shared)) {}

TFoldersAhead::~TFoldersAhead() {
    // Queued listings are taken out of the queue; running ones hold their own reference and finish
    // unobserved.
    for (const auto& [folder, listing] : listings_) pool_.Drop(listing);
}

std::optional<std::vector<DirEntry>> TFoldersAhead::List(std::string_view folder, int& error) {
    std::optional<std::vector<DirEntry>> entries;
    const auto made = listings_.find(std::string(folder));
    if (made != listings_.end()) {
        const std::shared_ptr<TListing> listing = std::move(made->second);
        listings_.erase(made);
        // Wait runs the listing on this thread if it is still queued, so the loop ends even with
        // every worker busy.
        while (!pool_.Wait(listing, deflater_, std::chrono::milliseconds(20))) {
        }
        entries = std::move(listing->entries);
    }
    // Listed directly when no listing was made ahead, or when it failed or could not get a
    // descriptor; only this path sets error.
    if (!entries) entries = TryListDirectory(folder, &error);
    if (entries) {
        // The walk enters these next, in their order, before the folders it knew of already.
        for (auto entry = entries->rbegin(); entry != entries->rend(); ++entry)
            if (TDirSearch::IsSubDir(*entry))
                toList_.push_back(std::string(folder) + entry->name + '/');
    }
    ListAhead();
    return entries;
}

void TFoldersAhead::ListAhead() {
    // At most ahead_ listings are outstanding. toList_ is used as a stack, taking the newest
    // subfolders first, as a depth-first walk enters them.
    while (listings_.size() < ahead_ && !toList_.empty()) {
        auto listing = std::make_shared<TListing>(std::move(toList_.back()), shared_);
        toList_.pop_back();
        pool_.Submit(listing, false);
        listings_.emplace(listing->folder, listing);
    }
}

// ---- The pool ------------------------------------------------------------------------------

TCompressPool::TCompressPool(int threads) {
    // A negative count gives no workers; jobs then run only when Wait finds them queued.
    workers_.reserve(static_cast<size_t>(std::max(threads, 0)));
    for (int i = 0; i < threads; ++i) {
        // Workers use this, so the destructor joins them before the pool goes.
        workers_.emplace_back([this] { Work(); });
        // Named here rather than by the worker itself: a worker that has not run yet carries
        // its name as soon as the pool exists.
        pthread_setname_np(workers_.back().native_handle(), WorkerName);
    }
}

TCompressPool::~TCompressPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Running jobs see abort_ at their next read and throw TAborted. Queued jobs are marked
        // Done so Drop and Done treat them as finished.
        abort_ = true;
        for (auto* queue : {&urgent_, &normal_}) {
            for (const auto& job : *queue) job->state_ = TCompressJob::TState::Done;
            queue->clear();
        }
    }
    queued_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void TCompressPool::Submit(const std::shared_ptr<TCompressJob>& job, bool urgent) {
    {
        std::lock_guard lock(mutex_);
        // A job that a running job hands in while the pool closes is not wanted any more.
        if (stopping_) return;
        job->state_ = TCompressJob::TState::Queued;
        (urgent ? urgent_ : normal_).push_back(job);
    }
    queued_.notify_one();
}

void TCompressPool::Submit(const std::vector<std::shared_ptr<TCompressJob>>& jobs) {
    if (jobs.empty()) return;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        for (const auto& job : jobs) {
            job->state_ = TCompressJob::TState::Queued;
            normal_.push_back(job);
        }
    }
    // One job needs one worker woken; several may keep every worker busy.
    if (jobs.size() == 1)
        queued_.notify_one();
    else
        queued_.notify_all();
}

// Called with mutex_ held; the urgent queue is searched first.
bool TCompressPool::Unqueue(const std::shared_ptr<TCompressJob>& job) {
    for (auto* queue : {&urgent_, &normal_}) {
        const auto at = std::find(queue->begin(), queue->end(), job);
        if (at != queue->end()) {
            queue->erase(at);
            return true;
        }
    }
    return false;
}

bool TCompressPool::Wait(const std::shared_ptr<TCompressJob>& job, TZipDeflater& deflater,
                         std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // A job still queued is taken out and run on the waiting thread with its compressor, so the
    // waiter does not sit behind the queue.
    if (job->state_ == TCompressJob::TState::Queued && Unqueue(job)) {
        job->state_ = TCompressJob::TState::Running;
        lock.unlock();
        RunJob(*job, deflater);
        lock.lock();
        job->state_ = TCompressJob::TState::Done;
        return true;
    }
    // False on timeout; finished_ is shared by every waiter, and each checks its own job.
    return finished_.wait_for(lock, timeout,
                              [&] { return job->state_ == TCompressJob::TState::Done; });
}

bool TCompressPool::Done(const std::shared_ptr<TCompressJob>& job) {
    std::lock_guard lock(mutex_);
    return job->state_ == TCompressJob::TState::Done;
}

bool TCompressPool::Drop(const std::shared_ptr<TCompressJob>& job) {
    std::lock_guard lock(mutex_);
    // A running job cannot be dropped: it stays Running and false is returned.
    if (job->state_ == TCompressJob::TState::Queued && Unqueue(job))
        job->state_ = TCompressJob::TState::Done;
    return job->state_ == TCompressJob::TState::Done;
}

void TCompressPool::RunJob(TCompressJob& job, TZipDeflater& deflater) {
    try {
        // Owners read failure afterwards; an aborted job records nothing.
        job.Run(deflater, abort_);
    } catch (const TCompressJob::TAborted&) {
        // Nobody waits for it any more.
    } catch (...) {
        job.failure = std::current_exception();
    }
}

void TCompressPool::Work() {
    // Each worker's own compressor, its buffers kept from job to job.
    TZipDeflater deflater;
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [&] { return stopping_ || !urgent_.empty() || !normal_.empty(); });
        if (stopping_) return;
        // Urgent jobs go first; each queue is first in, first out.
        auto& queue = urgent_.empty() ? normal_ : urgent_;
        const std::shared_ptr<TCompressJob> job = std::move(queue.front());
        queue.pop_front();
        job->state_ = TCompressJob::TState::Running;
        lock.unlock();
        RunJob(*job, deflater);
        lock.lock();
        // Done is set under the lock before waking every waiter.
        job->state_ = TCompressJob::TState::Done;
        finished_.notify_all();
    }
}

}  // namespace stowlark
