// The writer's compression side by side. The calling thread keeps everything that is seen
// from outside: it raises every event and writes the archive in its order. Worker threads open
// the files after the current one (a bounded number) and compress the small ones whole, read
// a large file's first pieces ahead within a budget, and compress the pieces of large files,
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
// Per thread: files opened ahead (the small ones compressed), and the pieces of a large file
// in flight.
constexpr size_t LookAheadFilesPerThread = 4;
constexpr size_t PiecesPerThread = 2;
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
    readAheadBudget_ = std::make_shared<std::atomic<int64_t>>(ReadAheadPiecesPerThread *
                                                              pool_->Threads() * DeflatePieceSize);
    // A file opened ahead holds a descriptor: those files take at most half of the descriptors
    // still free, so that the file at its turn, a part, and what the caller opens meanwhile
    // find theirs under a low limit.
    lookAheadFiles_ = LookAheadFilesPerThread * static_cast<size_t>(pool_->Threads());
    if (const std::optional<int64_t> free = FreeDescriptorCount())
        lookAheadFiles_ = std::min(lookAheadFiles_, static_cast<size_t>(*free / 2));
}

void TZipWriter::StopCompressing() noexcept {
    pool_.reset();
    lookAhead_.clear();
    lookAheadNext_ = 0;
    prepared_.reset();
}

void TZipWriter::LookAhead(size_t index) {
    if (!pool_ || pool_->Threads() == 0 || packLevel_ == 0) return;
    lookAheadNext_ = std::max(lookAheadNext_, index + 1);
    while (lookAheadNext_ < FilesList.size() && lookAhead_.size() < lookAheadFiles_) {
        const size_t at = lookAheadNext_++;
        const std::string& name = FilesList[at];
        if (name.ends_with('/')) continue;  // a folder entry
        std::string converted = name;
        OemRoundTrip(converted);
        if (IsNoCompress(converted)) continue;
        // A worker opens it, and compresses it when it is small. Whatever goes wrong there is
        // met again, and told, when the file's turn comes.
        auto job = std::make_shared<TFileJob>(
            name, [this](const std::string& file) { return OpenSource(file); }, packLevel_, *pool_,
            EncryptionPassword.empty() ? readAheadBudget_ : nullptr);
        pool_->Submit(job, false);
        lookAhead_.push_back({at, job});
    }
}

std::shared_ptr<TFileJob> TZipWriter::TakeLookAhead(size_t index) {
    while (!lookAhead_.empty() && lookAhead_.front().index <= index) {
        TLookAhead front = std::move(lookAhead_.front());
        lookAhead_.pop_front();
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

void TZipWriter::WritePrepared() {
    for (const uint32_t n : prepared_->reads) NoteSourceRead(n);
    WriteCompressed(prepared_->output);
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
    // The pieces a running job hands in are left to run: few, and bounded by the budget.
    if (pool_->Drop(job))
        for (const auto& piece : job->pieces.jobs) pool_->Drop(piece);
}

}  // namespace stowlark
