// The writer's side that meets the files: expanding the files list, the names entries are
// stored under, and adding one file or folder.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <unordered_set>
#include <vector>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "zip/ZipConsts.h"
#include "zip/ZipMatch.h"
#include "zip/ZipUtils.h"
#include "zip/ZipWriter.h"

namespace stowlark {

namespace {

// Per thread: folders listed ahead of a walk.
constexpr size_t FoldersAheadPerThread = 4;
constexpr size_t CrcPassBlockSize = 128 * 1024;

bool EndsWithSlash(std::string_view name) {
    return !name.empty() && name.back() == '/';
}

// Whether nothing is there under the name (nor under the name a link gives). A path too long
// to reach, or below a folder that may not be searched, names a file that is there but cannot
// be read: that is no file gone.
bool IsGone(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Whether one of the patterns matches: a pattern with a folder part is matched against the
// whole name, any other against the file-name part. The matcher itself ignores case.
bool MatchesAny(const StringList& patterns, const std::string& name) {
    if (patterns.empty()) return false;
    const std::string file = ExtractFileName(name);
    for (const std::string& pattern : patterns)
        if (WildcardMatches(pattern, pattern.find('/') != std::string::npos ? name : file))
            return true;
    return false;
}

}  // namespace

std::mt19937& TZipWriter::Random() {
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

// ---- The files list ------------------------------------------------------------------------

bool TZipWriter::IsExcluded(const std::string& name) const {
    return MatchesAny(ExcludeList, name);
}

bool TZipWriter::IsNoCompress(const std::string& name) const {
    return MatchesAny(NoCompressList, name);
}

bool TZipWriter::IsArchiveItself(const std::string& name, int64_t size) const {
    if (name == GetZipName()) return true;
    // Only a file of the archive's size can be the archive: the others need no look.
    return !archiveStamp_.Empty() && size == archiveStamp_.size &&
           FileStampOf(name).SameFile(archiveStamp_);
}

void TZipWriter::ExpandFileList() {
    TotalBytes = 0;
    BytesDone = 0;
    // Freshen adds nothing new: only the paths of the archive's entries count.
    std::unordered_set<std::string> held;
    const bool freshen = ZipAction == zaFreshen;
    if (freshen && updating_)
        for (int32_t i = 0; i < EntryCount(); ++i)
            held.insert(PathOfEntry(Directory->Items(i)->FullName()));
    const auto inArchive = [&](const std::string& name) {
        return !freshen || held.count(StoredFullName(name)) != 0;
    };

    StringList files;
    StringList patterns;
    listedSizes_.clear();
    const auto take = [&](std::string name, int64_t size) {
        files.push_back(std::move(name));
        listedSizes_.push_back(size);
    };
    for (const std::string& listed : FilesList) {
        if (EndsWithSlash(listed)) {
            take(listed, 0);
            continue;
        }
        if (IsWildcard(listed)) {
            patterns.push_back(listed);
            continue;
        }
        const std::string name =
            listed.find('/') == std::string::npos ? RootDir() + listed : listed;
        if (IsExcluded(name)) continue;
        if (IsGone(name)) {
            if (OnNoSuchFile) OnNoSuchFile(this, name);
            continue;
        }
        if (SkipIfArchiveBitNotSet && !IsArchiveBitSet(name)) continue;
        if (!inArchive(name)) continue;
        const int64_t size = FileSize(name).value_or(0);
        TotalBytes += size;
        take(name, size);
    }

    for (std::string pattern : patterns) {
        bool recurse = Recurse;
        if (pattern.front() == '|') {
            pattern.erase(0, 1);
            recurse = false;
        } else if (pattern.front() == '>') {
            pattern.erase(0, 1);
            recurse = true;
        }
        std::string folder = ExtractFilePath(pattern);
        if (folder.empty()) folder = RootDir();
        // A walk that enters every folder below its own has them listed ahead by the workers.
        std::optional<TFoldersAhead> ahead;
        DirectoryLister lister;
        if (recurse && !IsWildcard(folder) && pool_ && pool_->Threads() > 0) {
            ahead.emplace(*pool_, deflater_, FoldersAheadPerThread * size_t(pool_->Threads()),
                          lookAheadShared_);
            lister = [&ahead](std::string_view dir, int& error) { return ahead->List(dir, error); };
        }
        // A folder that is not there adds nothing, silently; one that cannot be listed (not
        // even looked at, for want of permission on a folder above it) is told by the walk.
        TDirSearch search(folder, ExtractFileName(pattern), recurse, std::move(lister),
                          [this](const std::string& unreadable, const std::string& reason) {
                              RaiseSkip(srFolderUnreadable, unreadable, reason);
                          });
        DirEntry rec;
        std::string found;
        while (search.NextFile(rec, found)) {
            if (EndsWithSlash(found)) {
                if (recurse && AddDirEntriesOnRecurse) take(found, 0);
                continue;
            }
            if (IsExcluded(found) || IsArchiveItself(found, rec.size)) continue;
            // The walk has just looked at the file: only its stored state is read.
            if (SkipIfArchiveBitNotSet && !IsArchiveBitSet(found, {rec.modifiedNs, rec.size}))
                continue;
            if (!inArchive(found)) continue;
            take(found, rec.size);
            TotalBytes += rec.size;
        }
    }
    FilesList = std::move(files);
}

// ---- Stored names --------------------------------------------------------------------------

void TZipWriter::StoredNameOf(const std::string& name, std::string& folder, std::string& file,
                              bool asStored) const {
    std::string converted = name;
    if (asStored) OemRoundTrip(converted);
    const auto storable = [asStored](const std::string& part) {
        return asStored ? StorableFileName(part) : part;
    };
    const bool isFolder = EndsWithSlash(converted);
    const size_t cut = isFolder ? converted.size() : converted.rfind('/') + 1;  // npos + 1 is 0
    file = storable(converted.substr(cut));
    folder.clear();
    // A first component like a drive ("c:") has its colon stored as '_', as a backslash is.
    const auto noDrive = [&] {
        std::string& first = folder.empty() ? file : folder;
        if (asStored && BeginsWithDrive(first)) first[1] = '_';
    };
    if (!storePaths_) return noDrive();
    std::string path = converted.substr(0, cut);
    if (relativePaths_ && !RootDir().empty()) {
        std::string root = RootDir();
        if (asStored) OemRoundTrip(root);
        if (path.compare(0, root.size(), root) == 0) path.erase(0, root.size());
    }
    // Linux paths have no drive part to keep or drop; what is left of an absolute path is
    // stored relative, whatever StoreVolumes says. A backslash in a folder's name is no
    // separator: it is stored as the file names store it. A listed path may be spelt with
    // "//", "." or "..": the folder stored is the one they name, so that one file has one
    // name however it was listed. The root's ".." is the root; a ".." that would leave the
    // folder of relative paths stays, and the name is refused.
    const bool absolute = !path.empty() && path[0] == '/';
    size_t start = path.find_first_not_of('/');
    while (start != std::string::npos && start < path.size()) {
        const size_t end = path.find('/', start);
        const std::string part = path.substr(start, end - start);
        const size_t last = folder.rfind('/', folder.size() - std::min<size_t>(folder.size(), 2));
        const size_t lastStart = last == std::string::npos ? 0 : last + 1;
        if (part == "..") {
            if (!folder.empty() && folder.compare(lastStart, 3, "../") != 0)
                folder.erase(lastStart);
            else if (!folder.empty() || !absolute)
                folder += "../";
        } else if (!part.empty() && part != ".") {
            folder += storable(part) + '/';
        }
        start = end == std::string::npos ? end : end + 1;
    }
    noDrive();
}

std::string TZipWriter::StoredFullName(const std::string& name) const {
    std::string folder, file;
    StoredNameOf(name, folder, file);
    return folder + file;
}

void TZipWriter::NoteSourceName(TZipHeaderInfo& header, const std::string& name) const {
    if (const auto mapped = mappedNames_.find(name); mapped != mappedNames_.end())
        header.SetSourceName(mapped->second);
}

std::optional<std::string> TZipWriter::SourceOfEntry(const TZipHeaderInfo& entry,
                                                     const std::string& path) const {
    std::optional<std::string> source = entry.SourceName();
    // The name as a listed file: without relative paths, one whose leading '/' was dropped.
    if (source &&
        (*source == path || StoredFullName((relativePaths_ ? RootDir() : "/") + *source) != path))
        return std::nullopt;
    return source;
}

// ---- Adding one file -----------------------------------------------------------------------

bool TZipWriter::HasSafeNameOrWarn(const TZipHeaderInfo& header, const std::string& name) {
    // A name that could lead an extractor out of its folder is never written.
    if (header.HasSafeName()) return true;
    RaiseSkip(srCannotOpen, name);
    return false;
}

TZipWriter::TAddResult TZipWriter::RaiseNameTaken(const TZipHeaderInfo& header,
                                                  const std::string& name,
                                                  const std::string& converted) {
    int32_t at = 0;
    const std::string* taken = nullptr;
    if (nameIndex_->Find(&header, at)) {
        taken = &sources_[sourceOf_[at]];
    } else if (const auto kept = keptPaths_.find(header.FullName()); kept != keptPaths_.end()) {
        taken = &kept->second;
    }
    const bool same = taken && !taken->empty() &&
                      (*taken == name || FileStampOf(*taken).SameFile(FileStampOf(name)));
    if (same) {
        RaiseSkip(srDuplicateName, converted);
        return TAddResult::Duplicate;
    }
    RaiseSkip(srNameClash, name);
    return TAddResult::Skipped;
}

TZipWriter::TAddResult TZipWriter::AddFolderEntry(const std::string& name) {
    TZipHeaderInfo& h = *current_;
    const std::string dir = name.substr(0, name.size() - 1);
    h.LastModDateTime =
        DirectoryExists(dir) ? RepairDosDateTime(FileAge(dir)) : DateTimeToFileDate(Now());
    // The DOS bits of a folder: extractors that read them see a folder, read-only or not.
    const int32_t attributes = FileGetAttr(dir);
    h.ExternalAttributes = attributes >= 0 && (attributes & faDirectory)
                               ? static_cast<uint32_t>(attributes)
                               : faDirectory;
    h.CompressedSize = h.UncompressedSize = 0;
    h.CompressionMethod = 0;
    h.InternalAttributes = 0;
    h.Crc32 = 0;
    std::string converted = name;
    OemRoundTrip(converted);
    std::string folder, file;
    StoredNameOf(name, folder, file);
    // A folder entry is its name: without a stored folder there is nothing to write.
    if (folder.empty()) return TAddResult::Skipped;
    h.SetEntryDirectory(folder);
    NoteSourceName(h, name);
    h.RelativeOffset = output_->Position();
    h.DiskNumberStart = static_cast<uint16_t>(CurrentDisk);
    if (NameTaken(h, name)) return RaiseNameTaken(h, name, converted);
    bool skip = false;
    if (OnStartZip) OnStartZip(this, converted, h, skip);
    if (skip || h.FullName().empty()) return TAddResult::Skipped;
    if (!HasSafeNameOrWarn(h, converted)) return TAddResult::Skipped;
    BeforeLocalHeader(h);
    h.WriteLocalHeader(*output_);
    if (OnEndZip) OnEndZip(this, converted, 0, 0, 0);
    return TAddResult::Written;
}

TZipWriter::TAddResult TZipWriter::AddOneFile(const std::string& name) {
    fileBytesRead_ = 0;
    if (EndsWithSlash(name)) return AddFolderEntry(name);
    TZipHeaderInfo& h = *current_;
    std::unique_ptr<TLFNFileStream> source;
    ArchivedState state;
    struct SourceInUse {
        TZipWriter& writer;
        ~SourceInUse() {
            writer.source_ = nullptr;
            writer.encrypting_ = false;
        }
    } inUse{*this};
    if (prepared_) {
        // Opened ahead, and compressed meanwhile when it is small (its source closed then).
        AwaitJob(prepared_->batch->Self());
        if (prepared_->failure) std::rethrow_exception(prepared_->failure);
        if (prepared_->opened) {
            source = prepared_->TakeSource();
            state = prepared_->asOpened;
            h.ExternalAttributes = prepared_->attributes;
        } else {
            prepared_.reset();
        }
    }
    if (!prepared_) {
        // What the open tells is all that is asked of the file: whether it is there, what it
        // is, its size, date and mode. Only when it fails is the reason looked for.
        for (bool first = true;; first = false) {
            try {
                source = OpenSource(name);
                break;
            } catch (const EStreamError&) {
                // A folder listed without its final slash adds nothing, silently.
                if (first && DirectoryExists(name)) return TAddResult::NotOpened;
                if (first && IsGone(name)) {
                    // Listed, then gone before it could be read: the backup lacks it, so say so.
                    if (OnNoSuchFile) OnNoSuchFile(this, name);
                    return TAddResult::NotOpened;
                }
                if (!RaiseSkip(srCannotOpen, name)) return TAddResult::NotOpened;
            }
        }
        // Date and size of the open file; the entry's sizes come from what is read later.
        state = source->OpenedState();
        h.ExternalAttributes = source->OpenedAttributes();
    }
    source_ = source.get();
    const int64_t seconds = state.mtimeNs >= 0 ? state.mtimeNs / 1000000000
                                               : -((999999999 - state.mtimeNs) / 1000000000);
    h.LastModDateTime = UnixTimeToFileDate(seconds);
    fileSizeAtOpen_ = state.size;
    h.UncompressedSize = state.size;
    if (state.size > MaxZip32) {
        // Left out before any of it is written; the rest of the run goes on.
        TotalBytes -= state.size;
        RaiseSkip(srTooLarge, name);
        return TAddResult::NotOpened;
    }

    std::string converted = name;
    OemRoundTrip(converted);
    std::string folder, file;
    StoredNameOf(name, folder, file);
    h.SetEntryFileName(file);
    h.SetEntryDirectory(folder);
    NoteSourceName(h, name);
    h.RelativeOffset = output_->Position();
    h.InternalAttributes = 2;
    h.DiskNumberStart = static_cast<uint16_t>(CurrentDisk);
    if (NameTaken(h, name)) {
        const TAddResult taken = RaiseNameTaken(h, name, converted);
        TotalBytes -= state.size;
        return taken;
    }
    bool skip = false;
    if (OnStartZip) OnStartZip(this, converted, h, skip);
    if (skip || !HasSafeNameOrWarn(h, converted)) {
        TotalBytes -= state.size;
        return TAddResult::Skipped;
    }
    BeforeLocalHeader(h);
    if (!WriteFileData(source.get(), converted)) {
        TotalBytes -= state.size;
        if (sourceFailure_)
            RaiseSkip(sourceFailure_->reason, name, sourceFailure_->detail);
        else
            // An encrypted file that changed between its two passes, twice: its check byte
            // would not match its data.
            RaiseSkip(srCannotOpen, name);
        return TAddResult::NotOpened;
    }
    source.reset();
    if (ResetArchiveBitOnZip) archivedSources_.push_back({name, state});
    if (OnEndZip)
        OnEndZip(this, converted, h.UncompressedSize, h.CompressedSize, output_->Position());
    return TAddResult::Written;
}

bool TZipWriter::WriteFileData(TLFNFileStream* source, const std::string& converted) {
    TZipHeaderInfo& h = *current_;
    const TZipHeaderFields before = h;  // what a second pass starts from
    const bool store = packLevel_ == 0 || IsNoCompress(converted);
    const bool encrypted = !EncryptionPassword.empty();
    // A large file's first pieces read ahead; an encrypted entry reads its data from the start.
    TFileJob::TPiecesAhead* const ahead =
        prepared_ && !store && !encrypted && prepared_->pieces.Any() && !prepared_->pieces.failed
            ? &prepared_->pieces
            : nullptr;
    // Only a usable job has no source left.
    if (prepared_ && !prepared_->usable && !ahead) {
        // Read ahead to no use: the file is read again here, from its start, as if it had
        // just been opened.
        DropLookAhead(prepared_);
        prepared_.reset();
        source->Seek(0, soFromBeginning);
    }
    const TCompressedFile* whole = prepared_ && prepared_->usable ? prepared_.get() : nullptr;
    if (!whole && !prepared_ && fileSizeAtOpen_ < DeflatePieceSize) {
        // A small file not compressed ahead is compressed (or read, to be stored) into memory
        // here, as it would have been ahead: its entry then goes out whole, header first, and
        // an encrypted one needs no pass of its own for its CRC.
        static const std::atomic<bool> noAbort{false};
        compressedHere_.Compress(*source, store ? 0 : packLevel_, deflater_, noAbort);
        if (compressedHere_.usable)
            whole = &compressedHere_;
        else
            source->Seek(0, soFromBeginning);  // read again, and told, the old way
    }
    // Over several volumes the data are held aside: their local header, complete, goes out
    // first, where the volume at hand still takes it whole.
    const bool aside = GetMultiMode() != mmNone;
    if (whole && !aside) {
        WriteWholeEntry(h, *whole, encrypted);
        return true;
    }
    struct FileTempInUse {
        TZipWriter& writer;
        ~FileTempInUse() { writer.DropFileTemp(); }
    } tempInUse{*this};
    if (aside) OpenFileTemp();
    TLFNFileStream& data = DataStream();
    const int64_t start = data.Position();
    sourceFailure_.reset();
    // Takes back what the entry wrote so far: the bytes read leave the progress, the header
    // its fields from the compressor, and the output goes back to where the entry began.
    // Data held aside go with their temporary file, unless a second pass needs it.
    const auto takeBack = [&](bool again) {
        BytesDone -= fileBytesRead_;
        fileBytesRead_ = 0;
        if (aside) {
            if (again) {
                // Cut first: a buffer the medium does not take is reported as no room.
                data.SetSize(start);
                data.Seek(start, soFromBeginning);
            }
        } else {
            SeekOutput(start);
            truncateOutput_ = true;
        }
        // The UTF-8 decision of the first header stays.
        h.GeneralFlags = static_cast<uint16_t>((h.GeneralFlags & ~6) | (before.GeneralFlags & 6));
        h.CompressionMethod = before.CompressionMethod;
        h.InternalAttributes = before.InternalAttributes;
        h.UncompressedSize = before.UncompressedSize;
        h.CompressedSize = before.CompressedSize;
        h.Crc32 = before.Crc32;
    };
    for (int pass = 1;; ++pass) {
        fileBytesRead_ = 0;
        if (!aside) h.WriteLocalHeader(*output_);
        uint32_t crcBefore = 0;
        const bool prepared = whole && pass == 1;
        if (encrypted) {
            // The encryption header carries the CRC, so it is known before the data go out.
            // Data compressed already are known whole: their CRC needs no pass of its own.
            const std::optional<uint32_t> crc =
                prepared ? std::optional(whole->crc) : SourceCrc(*source);
            if (!crc) {
                takeBack(false);
                return false;
            }
            if (!prepared) source->Seek(0, soFromBeginning);
            crcBefore = *crc;
            h.Crc32 = crcBefore;
            WriteEncryptionHeader();
        }
        encrypting_ = encrypted;
        crypt_.RunningCrc = 0xFFFFFFFF;
        fileBytesWritten_ = 0;
        if (prepared) {
            WriteCompressedFile(*whole);
            TakeCompressorFields(h, whole->fields);
            crypt_.RunningCrc = ~whole->crc;
        } else if (store) {
            StoreFile();
            h.CompressionMethod = 0;
            h.InternalAttributes = 0;
        } else if (fileSizeAtOpen_ >= DeflatePieceSize) {
            DeflateInPieces(h, pass == 1 ? ahead : nullptr);
        } else {
            deflater_.DeflateFile(*this, packLevel_, h);
        }
        encrypting_ = false;
        if (sourceFailure_) {
            takeBack(false);
            return false;
        }
        const uint32_t crc = ~crypt_.RunningCrc;
        if (!encrypted || crc == crcBefore) {
            h.Crc32 = crc;
            break;
        }
        // The file changed between the two passes. Its data go again from the start.
        takeBack(pass == 1);
        if (pass == 2) return false;
        source->Seek(0, soFromBeginning);
    }
    // Sizes as read and written, whatever the file's size was when it was opened.
    h.UncompressedSize = fileBytesRead_;
    h.CompressedSize = fileBytesWritten_ + (encrypted ? 12 : 0);
    if (encrypted) h.GeneralFlags |= zfEncrypted;
    if (h.CompressedSize > MaxZip32) {
        // Data that do not shrink, with the encryption header, may pass the limit.
        sourceFailure_ = TSourceFailure{srTooLarge, {}};
        takeBack(false);
        return false;
    }
    if (aside) {
        h.WriteLocalHeader(*output_);
        CopyToVolumes();
        return true;
    }
    const int64_t end = output_->Position();
    SeekOutput(h.RelativeOffset);
    h.WriteLocalHeader(*output_);
    SeekOutput(end);
    return true;
}

void TZipWriter::WriteWholeEntry(TZipHeaderInfo& h, const TCompressedFile& file, bool encrypted) {
    // Compressed already, the entry is known whole before any of it is written: its local
    // header goes out once, with the fields it would otherwise be given afterwards, and the
    // output never has to go back for it.
    int64_t read = 0;
    for (const uint32_t n : file.reads) read += n;
    TakeCompressorFields(h, file.fields);
    h.Crc32 = file.crc;
    h.UncompressedSize = read;
    h.CompressedSize = static_cast<int64_t>(file.output.size()) + (encrypted ? 12 : 0);
    if (encrypted) h.GeneralFlags |= zfEncrypted;
    h.WriteLocalHeader(*output_);
    fileBytesRead_ = 0;
    fileBytesWritten_ = 0;
    if (encrypted) WriteEncryptionHeader();
    encrypting_ = encrypted;
    WriteCompressedFile(file);
    encrypting_ = false;
}

std::optional<uint32_t> TZipWriter::SourceCrc(TLFNFileStream& source) {
    uint32_t crc = 0xFFFFFFFF;
    std::vector<uint8_t> block(CrcPassBlockSize);
    int64_t total = 0;
    try {
        while (const int64_t n = source.ReadSome(block.data(), int64_t(block.size()))) {
            total += n;
            if (total > MaxZip32) {
                sourceFailure_ = TSourceFailure{srTooLarge, {}};
                return std::nullopt;
            }
            crc = UpdateCrc(crc, block.data(), static_cast<size_t>(n));
        }
    } catch (const EReadError& e) {
        sourceFailure_ = TSourceFailure{srReadError, e.Reason()};
        return std::nullopt;
    }
    return ~crc;
}

void TZipWriter::StoreFile() {
    // The block a small file stored into memory (TCompressedFile) is read in too: the same reads,
    // the same progress events.
    uint8_t block[SourceReadSize];
    while (const size_t n = ReadSourceData(block, SourceReadSize)) WriteToArchive(block, n);
}

void TZipWriter::RandomHeaderBytes(uint8_t (&bytes)[10]) {
    std::uniform_int_distribution<int> byte(0, 255);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(Random()));
}

void TZipWriter::WriteEncryptionHeader() {
    crypt_.InitKeys(EncryptionPassword);
    uint8_t header[12];
    RandomHeaderBytes(reinterpret_cast<uint8_t(&)[10]>(header));
    header[10] = static_cast<uint8_t>(current_->Crc32 >> 16);
    header[11] = static_cast<uint8_t>(current_->Crc32 >> 24);
    crypt_.EncryptBuffer(header, sizeof header);
    TLFNFileStream& out = DataStream();
    if (out.Write(header, sizeof header) != int64_t(sizeof header))
        RaiseWriteFailure(out.LastError(), out.FileName());
}

}  // namespace stowlark
