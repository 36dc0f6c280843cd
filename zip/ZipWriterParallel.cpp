// The writer's compression side by side. The calling thread keeps everything that is seen
// from outside: it raises every event and writes the archive in its order. Worker threads list
// the folders of a walk ahead of it; they take the files after the current one in batches (a
// bounded number of files and bytes), open them and compress the small ones whole, read a
// large file's first pieces ahead within a budget, and compress the pieces of large files,
// each with the 32 KiB before it as its dictionary, joined into one stream. Piece boundaries
// depend on the file alone, so the archive's bytes do not depend on the number of threads.
#include <algorithm>
#include <thread>

#include "platform/Files.h"
#include "zip/ZipConsts.h"
#include "zip/ZipCrypt.h"
#include "zip/ZipUtils.h"
#include "zip/ZipWriter.h"

namespace stowlark {

namespace {

// Messages are pumped at least this often while the writer waits for a job.
constexpr std::chrono::milliseconds PumpInterval(20);
// Files after the current one go to the pool in batches of at most this many files and bytes
// (a large file goes alone): one hand-over between the threads for the lot.
constexpr size_t BatchFiles = 32;
constexpr int64_t BatchBytes = 128 * 1024;
// Per thread: files and their bytes handed over ahead, and the pieces of a large file in
// flight.
constexpr size_t FilesAheadPerThread = 4 * BatchFiles;
constexpr int64_t BytesAheadPerThread = 4 * BatchBytes;
constexpr size_t PiecesPerThread = 2;
// Per thread: files held open ahead (large ones wait open for their turn; small ones are open
// only while they are read).
constexpr size_t OpenAheadPerThread = 4;
// Per thread: the pieces of large files after the current one read ahead.
constexpr int64_t ReadAheadPiecesPerThread = 2;
// Compressed bytes go to the archive in steps of this size, as the compressor's own output
// buffer writes them: each write lets messages through.
constexpr size_t WriteStep = 1024;

}  // namespace

int32_t TZipWriter::DefaultThreadCount() {
    return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

void TZipWriter::StartCompressing() {
    StopCompressing();
    // One thread compresses on the calling thread: a pool without workers.
    pool_ = std::make_unique<TCompressPool>(ThreadCount > 1 ? ThreadCount : 0);
    const auto threads = static_cast<size_t>(pool_->Threads());
    lookAheadShared_ = std::make_shared<TFileJob::TShared>();
    TFileJob::TShared& shared = *lookAheadShared_;
    shared.open = [this](const std::string& file) { return OpenSource(file); };
    shared.level = packLevel_;
    shared.pool = pool_.get();
    shared.readPieces = EncryptionPassword.empty();
    shared.readAhead = ReadAheadPiecesPerThread * static_cast<int64_t>(threads) * DeflatePieceSize;
    // A file opened ahead holds a descriptor: those files take at most half of the descriptors
    // still free, so that the file at its turn, a part, and what the caller opens meanwhile
    // find theirs under a low limit. Large files, which stay open until their turn, take at
    // most half of those, so that small ones still find some to be read with.
    size_t openAhead = OpenAheadPerThread * threads;
    if (const std::optional<int64_t> free = FreeDescriptorCount())
        openAhead = std::min(openAhead, static_cast<size_t>(*free / 2));
    shared.descriptors = static_cast<int64_t>(openAhead);
    openAheadLimit_ = openAhead;
    largeAheadLimit_ = openAhead / 2;
}

void TZipWriter::StopCompressing() noexcept {
    pool_.reset();
    lookAhead_.clear();
    lookAheadNext_ = 0;
    bytesAhead_ = 0;
    largeAhead_ = 0;
    prepared_.reset();
}

int64_t TZipWriter::ListedSize(size_t index) const {
    return index < listedSizes_.size() ? listedSizes_[index] : DeflatePieceSize;
}

void TZipWriter::LookAhead(size_t index) {
    if (!pool_ || pool_->Threads() == 0) return;
    if (openAheadLimit_ == 0) return;  // no descriptor to spare
    lookAheadNext_ = std::max(lookAheadNext_, index + 1);
    const auto threads = static_cast<size_t>(pool_->Threads());
    const size_t filesLimit = FilesAheadPerThread * threads;
    const int64_t bytesLimit = BytesAheadPerThread * static_cast<int64_t>(threads);
    // Batches are made once half of the bounds is free, and handed over together: a batch at
    // a time, as the files are written, would cost a hand-over each, and one for waking a
    // worker.
    if (lookAhead_.size() > filesLimit / 2 || bytesAhead_ > bytesLimit / 2) return;
    std::vector<std::shared_ptr<TCompressJob>> batches;
    while (lookAheadNext_ < FilesList.size() && lookAhead_.size() + BatchFiles <= filesLimit &&
           bytesAhead_ + BatchBytes <= bytesLimit) {
        auto batch = std::make_shared<TFileBatch>(BatchFiles);
        int64_t batchBytes = 0;
        while (lookAheadNext_ < FilesList.size() && batch->Count() < BatchFiles) {
            const size_t at = lookAheadNext_;
            const std::string& name = FilesList[at];
            if (name.ends_with('/')) {  // a folder entry
                ++lookAheadNext_;
                continue;
            }
            bool store = packLevel_ == 0;
            if (!store && !NoCompressList.empty()) {
                std::string converted = name;
                OemRoundTrip(converted);
                store = IsNoCompress(converted);
            }
            const int64_t listed = ListedSize(at);
            const bool large = listed >= DeflatePieceSize;
            const int64_t bytes = std::min(listed, DeflatePieceSize);
            // A large file goes alone, and only while few wait open; a batch stops at its
            // bound of bytes.
            if (batch->Count() != 0 && (large || batchBytes + bytes > BatchBytes)) break;
            if (large && largeAhead_ >= largeAheadLimit_) break;
            ++lookAheadNext_;
            // A worker opens it, and compresses (or reads) it when it is small. Whatever goes
            // wrong there is met again, and told, when the file's turn comes.
            lookAhead_.push_back({at, batch->Add(name, store, lookAheadShared_), bytes, large});
            bytesAhead_ += bytes;
            batchBytes += bytes;
            if (large) {
                ++largeAhead_;
                break;
            }
        }
        if (batch->Count() == 0) break;  // a large file waits for room
        batches.push_back(std::move(batch));
    }
    pool_->Submit(batches);
}

std::shared_ptr<TFileJob> TZipWriter::TakeLookAhead(size_t index) {
    while (!lookAhead_.empty() && lookAhead_.front().index <= index) {
        TLookAhead front = std::move(lookAhead_.front());
        lookAhead_.pop_front();
        bytesAhead_ -= front.bytes;
        if (front.large) --largeAhead_;
        if (front.index == index) return front.job;
        DropLookAhead(front.job);
    }
    return nullptr;
}

void TZipWriter::AwaitJob(const std::shared_ptr<TCompressJob>& job) {
    while (!pool_->Wait(job, deflater_, PumpInterval))
        if (DoProcessMessages) PumpAndCheckCancel();
    if (job->failure) std::rethrow_exception(job->failure);
}

void TZipWriter::TakeCompressorFields(TZipHeaderInfo& h, const TZipHeaderFields& fields) {
    h.GeneralFlags |= fields.GeneralFlags & 6;
    if (h.InternalAttributes == 2) h.InternalAttributes = fields.InternalAttributes;
    if (fields.CompressionMethod == 0) h.CompressionMethod = 0;
}

void TZipWriter::WriteCompressed(const std::vector<uint8_t>& bytes) {
    for (size_t at = 0; at < bytes.size(); at += WriteStep)
        WriteToArchive(bytes.data() + at, std::min(WriteStep, bytes.size() - at));
}

void TZipWriter::WriteCompressedFile(const TCompressedFile& file) {
    for (const uint32_t n : file.reads) NoteSourceRead(n);
    WriteCompressed(file.output);
}

std::vector<uint8_t> TZipWriter::ReadPiece(std::vector<std::vector<uint8_t>>& spare) {
    // A buffer of a piece already written is filled again: no new memory to clear per piece.
    std::vector<uint8_t> piece;
    if (!spare.empty()) {
        piece = std::move(spare.back());
        spare.pop_back();
    }
    TPieceCutter::Fill(
        piece, [this](uint8_t* buffer, size_t size) { return ReadSourcePiece(buffer, size); });
    return piece;
}

void TZipWriter::DeflateInPieces(TZipHeaderInfo& h, TFileJob::TPiecesAhead* ahead) {
    const size_t inFlightLimit =
        pool_->Threads() == 0 ? 1 : PiecesPerThread * static_cast<size_t>(pool_->Threads());
    std::deque<std::shared_ptr<TPieceJob>> inFlight;
    std::vector<std::vector<uint8_t>> spare;
    // Pieces not yet written are not needed after a failure.
    struct DropOnExit {
        TCompressPool& pool;
        std::deque<std::shared_ptr<TPieceJob>>& jobs;
        ~DropOnExit() {
            for (const auto& job : jobs) pool.Drop(job);
        }
    } dropOnExit{*pool_, inFlight};

    uint32_t crc = 0;  // of no bytes at all
    const auto writeFront = [&] {
        const std::shared_ptr<TPieceJob> job = inFlight.front();
        AwaitJob(job);
        inFlight.pop_front();
        crc = CombineCrc(crc, job->crc, job->data.size());
        WriteCompressed(job->output);
        if (job->first) TakeCompressorFields(h, job->fields);
        spare.push_back(std::move(job->data));
    };
    TPieceCutter cutter(packLevel_);
    std::vector<uint8_t> piece;
    if (ahead) {
        // The first pieces were read ahead: their reads are reported now, in their order, and
        // the pieces go on from where they stopped.
        for (const uint32_t n : ahead->reads) NoteSourceRead(n);
        inFlight.assign(ahead->jobs.begin(), ahead->jobs.end());
        if (!inFlight.empty()) cutter.After(*inFlight.back());
        piece = std::move(ahead->next);
        if (ahead->ended) {
            while (!inFlight.empty()) writeFront();
            crypt_.RunningCrc = ~crc;
            return;
        }
    } else {
        piece = ReadPiece(spare);
    }
    for (;;) {
        // The last piece is known by trying to read the next one.
        std::vector<uint8_t> next;
        if (piece.size() == size_t(DeflatePieceSize)) next = ReadPiece(spare);
        // A failed read: the entry is taken back, what is in flight is not needed.
        if (sourceFailure_) return;
        const bool last = next.empty();
        std::shared_ptr<TPieceJob> job = cutter.Next(std::move(piece), last);
        pool_->Submit(job, true);
        inFlight.push_back(std::move(job));
        while (inFlight.size() >= inFlightLimit || (last && !inFlight.empty())) writeFront();
        if (last) break;
        piece = std::move(next);
    }
    crypt_.RunningCrc = ~crc;
}

void TZipWriter::DropLookAhead(const std::shared_ptr<TFileJob>& job) {
    // The batch itself runs on for the other files in it; one nobody wants is passed over.
    // The pieces a running job hands in are left to run: few, and bounded by the budget.
    job->wanted = false;
    if (pool_->Done(job->batch->Self()))
        for (const auto& piece : job->pieces.jobs) pool_->Drop(piece);
}

}  // namespace stowlark
