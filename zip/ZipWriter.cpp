#include "zip/ZipWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <unordered_map>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "zip/ZipConsts.h"
#include "zip/ZipMemory.h"
#include "zip/ZipUtils.h"

namespace stowlark {

namespace {

constexpr int64_t CopyBlockSize = 64 * 1024;
constexpr int TempNameAttempts = 100;

}  // namespace

// ---- Construction and settings -------------------------------------------------------------

TZipWriter::TZipWriter() = default;
TZipWriter::~TZipWriter() = default;

void TZipWriter::Assign(const TZipReader& source) {
    TZipReader::Assign(source);
    const auto* writer = dynamic_cast<const TZipWriter*>(&source);
    if (!writer || writer == this) return;
    packLevel_ = writer->packLevel_;
    Recurse = writer->Recurse;
    Dispose = writer->Dispose;
    storePaths_ = writer->storePaths_;
    relativePaths_ = writer->relativePaths_;
    storeVolumes_ = writer->storeVolumes_;
    ZipAction = writer->ZipAction;
    MultiZipInfo.Assign(writer->MultiZipInfo);
    Store83Names = writer->Store83Names;
    TempPath = writer->TempPath;
    SkipIfArchiveBitNotSet = writer->SkipIfArchiveBitNotSet;
    ResetArchiveBitOnZip = writer->ResetArchiveBitOnZip;
    DeferArchiveBits = writer->DeferArchiveBits;
    ExcludeList = writer->ExcludeList;
    NoCompressList = writer->NoCompressList;
    AddDirEntriesOnRecurse = writer->AddDirEntriesOnRecurse;
    OnStartZipInfo = writer->OnStartZipInfo;
    OnStartZip = writer->OnStartZip;
    OnEndZip = writer->OnEndZip;
    OnDisposeFile = writer->OnDisposeFile;
    OnDeleteEntry = writer->OnDeleteEntry;
    OnNoSuchFile = writer->OnNoSuchFile;
    OnZipComplete = writer->OnZipComplete;
    OnUpdate = writer->OnUpdate;
}

void TZipWriter::Loaded() {
    SetThisVersion(221);
    SetCheckDiskLabels(MultiZipInfo.CheckDiskLabels);
    SetMultiMode(MultiZipInfo.MultiMode);
}

void TZipWriter::SetPackLevel(int32_t level) {
    if (level < 0 || level > 9) throw Exception(FormatZipStr(ZS_BadPackLevel, level));
    packLevel_ = level;
}

void TZipWriter::SetStorePaths(bool value) {
    if (value == storePaths_) return;
    if (!value) storeVolumes_ = relativePaths_ = false;
    storePaths_ = value;
}

void TZipWriter::SetRelativePaths(bool value) {
    if (value == relativePaths_) return;
    if (value) storePaths_ = Recurse = true;
    relativePaths_ = value;
}

void TZipWriter::SetStoreVolumes(bool value) {
    if (value == storeVolumes_) return;
    if (value) storePaths_ = true;
    storeVolumes_ = value;
}

void TZipWriter::SetCheckDiskLabels(bool value) {
    MultiZipInfo.CheckDiskLabels = value;
    TZipReader::SetCheckDiskLabels(value);
}

void TZipWriter::SetMultiMode(TMultiMode value) {
    MultiZipInfo.MultiMode = value;
    TZipReader::SetMultiMode(value);
}

void TZipWriter::SetZipName(std::string_view name) {
    if (name == GetZipName()) return;
    if (EndRecord.CommentsModified) {
        // Comments changed since the directory was read go into the archive first.
        const StringList listed = std::move(FilesList);
        FilesList.clear();
        try {
            ZipFiles();
        } catch (...) {
            FilesList = listed;
            throw;
        }
        FilesList = listed;
    }
    TZipReader::SetZipName(name);
}

std::unique_ptr<TLFNFileStream> TZipWriter::CreateOutput(const std::string& name) {
    return std::make_unique<TLFNFileStream>(name, fmCreate | fmCreateExclusive, FlushFilesOnClose,
                                            BufferSize);
}

std::unique_ptr<TLFNFileStream> TZipWriter::OpenSource(const std::string& name) {
    return std::make_unique<TLFNFileStream>(name, fmOpenRead | FileOpenShareMode, false,
                                            BufferSize);
}

// ---- The run -------------------------------------------------------------------------------

int32_t TZipWriter::ZipFiles() {
    const int32_t count = ProcessFileList();
    if (OnZipComplete) OnZipComplete(this, count);
    return count;
}

int32_t TZipWriter::ProcessFileList() {
    if (Trim(GetZipName()).empty()) return 0;

    CurrentDisk = 0;
    outputName_.clear();
    outputCreated_ = false;
    const TZipSortMode noted = SortMode;
    const bool notedKeepOpen = KeepZipOpen;
    KeepZipOpen = true;
    ApplySortMode(ByNone);
    disposeList_.clear();
    archivedSources_.clear();
    entriesWritten_ = 0;
    TotalBytes = BytesDone = 0;
    // A request made while no run was busy belongs to no run: it must not end this one.
    CancelRequested = false;
    const auto finishBoth = [&] {
        SortMode = noted;
        KeepZipOpen = notedKeepOpen;
        nameIndex_.reset();
        sources_.clear();
        sourceOf_.clear();
        yieldingNames_.clear();
        mappedNames_.clear();
        keptPaths_.clear();
        newEndRecord_.reset();
        CloseArchive();
        FilesList.clear();
    };
    try {
        const std::string zipName = GetZipName();
        updating_ = FileExists(zipName);
        archiveStamp_ = {};
        if (updating_) {
            // Kept entries could not be placed on volumes: an update is a single file only.
            if (GetMultiMode() != mmNone)
                throw Exception(FormatZipStr(ZS_NoMultiVolumeUpdate, zipName));
            OpenArchive();
            if (DiskCount > 1) throw Exception(FormatZipStr(ZS_NoMultiVolumeUpdate, zipName));
            archiveStamp_ = FileStampOfHandle(ArchiveStream->FileHandle());
        }
        // The workers list folders ahead of the walk, too.
        StartCompressing();
        if (!FilesList.empty()) ExpandFileList();
        FindNamesThatYield();
        PrepareFirstVolume();
        OpenOutput();
        if (updating_) CopyExistingEntries();
        if (!FilesList.empty()) {
            bool stopNow = false;
            if (OnStartZipInfo)
                OnStartZipInfo(this, static_cast<int32_t>(FilesList.size()), TotalBytes,
                               *newEndRecord_, stopNow);
            if (stopNow) throw EUserCanceled(LoadZipStr(ZS_CanceledZip));
        }
        // Over several volumes every byte is counted twice: read, then copied to a volume.
        if (GetMultiMode() != mmNone) TotalBytes *= 2;
        for (size_t i = 0; i < FilesList.size(); ++i) {
            // Each name leaves the list as its entry is made, so that the list and the new
            // directory never both hold every name: memory stays bounded by one of them.
            const std::string name = std::move(FilesList[i]);
            FilesList[i] = std::string();
            // A cancel asked for while the last file's data were written (or during files
            // that write none) must still stop the run before the archive is complete.
            ThrowIfCancelRequested();
            prepared_ = TakeLookAhead(i);
            LookAhead(i);
            current_ = std::make_unique<TZipHeaderInfo>();
            if (AddOneFile(name) == TAddResult::Written)
                RecordAddedEntry(std::move(current_), name);
            current_.reset();
            if (prepared_) DropLookAhead(prepared_);
            prepared_.reset();
        }
        ThrowIfCancelRequested();
        WriteCentralDirectory();
        FinishSuccess(noted);
    } catch (...) {
        FinishFailure();
        finishBoth();
        throw;
    }
    finishBoth();
    return entriesWritten_;
}

void TZipWriter::OpenOutput() {
    if (!updating_) {
        outputName_ = FirstVolumeName();
        output_ = CreateOutput(outputName_);
        NoteVolume();
    } else {
        // Beside the archive, so that the finished file takes its place by a rename. Reached
        // through a symbolic link, the archive is the file the link names: that file is
        // replaced, and the link stays.
        // (The archive has just been opened: its path resolves.)
        archiveFile_ = RealPath(GetZipName()).value_or(GetZipName());
        const std::string folder = ExtractFilePath(archiveFile_);
        static constexpr char letters[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
        for (int attempt = 1;; ++attempt) {
            std::string name = folder + "SLZ";
            for (int k = 0; k < 6; ++k) name += letters[pick(Random())];
            name += ".TMP";
            try {
                output_ = CreateOutput(name);
                outputName_ = name;
                break;
            } catch (const EFCreateError&) {
                struct stat st {};
                if (attempt >= TempNameAttempts || ::lstat(name.c_str(), &st) != 0) throw;
            }
        }
        // The new version keeps the old one's permissions, and reaches the disk before it
        // takes the old one's place.
        struct stat old {};
        if (::fstat(ArchiveStream->FileHandle(), &old) == 0)
            ::fchmod(output_->FileHandle(), old.st_mode & 07777);
        output_->FlushOnDestroy = true;
    }
    outputCreated_ = true;
    truncateOutput_ = false;

    // Names compare byte for byte: Linux names that differ only in case are two entries.
    nameIndex_ = std::make_unique<TSortedZip>(dupError);
    nameIndex_->SortMode = ByName;
    nameIndex_->ExactNames = true;
    nameIndex_->OwnsItems = false;
    newDirectory_ = std::make_unique<TSortedZip>(dupError);
    newDirectory_->SortMode = ByNone;
    newDirectory_->OwnsItems = true;
    newEndRecord_ = std::make_unique<TEndCentral>();
    if (updating_) {
        if (EndRecord.HasArchiveComment() && !EndRecord.ArchiveComment()) GetArchiveComment();
        newEndRecord_->Assign(EndRecord);
        newEndRecord_->TotalEntries = 0;
        newEndRecord_->EntriesThisDisk = 0;
        newEndRecord_->CommentsModified = false;
    }
}

bool TZipWriter::NameRecorded(const TZipHeaderInfo& header) const {
    int32_t at = 0;
    return nameIndex_->Find(&header, at);
}

bool TZipWriter::NameTaken(const TZipHeaderInfo& header, const std::string& name) const {
    return NameRecorded(header) || yieldingNames_.count(name) != 0 ||
           keptPaths_.count(header.FullName()) != 0;
}

void TZipWriter::FindNamesThatYield() {
    yieldingNames_.clear();
    mappedNames_.clear();
    // Only a backslash, a drive's colon or a byte past ASCII can change on the way into an
    // archive.
    const auto mayMap = [](const std::string& name) {
        return std::any_of(name.begin(), name.end(), [](char c) {
            return c == '\\' || c == ':' || static_cast<uint8_t>(c) >= 0x80;
        });
    };
    if (std::none_of(FilesList.begin(), FilesList.end(), mayMap)) return;
    std::unordered_set<std::string> unchanged;  // stored names that are the names on disk
    std::vector<std::pair<std::string, const std::string*>> mapped;
    for (const std::string& name : FilesList) {
        std::string stored = StoredFullName(name);
        if (stored.empty()) continue;  // a folder entry without a folder is not written
        if (mayMap(name)) {
            std::string folder, file;
            StoredNameOf(name, folder, file, false);
            if (folder + file != stored) {
                mappedNames_.emplace(name, folder + file);
                mapped.emplace_back(std::move(stored), &name);
                continue;
            }
        }
        unchanged.insert(std::move(stored));
    }
    for (const auto& [stored, name] : mapped)
        if (unchanged.count(stored)) yieldingNames_.insert(*name);
}

void TZipWriter::RecordEntry(std::unique_ptr<TZipHeaderInfo> header, const std::string& source,
                             bool indexed) {
    // Refused before more is written, not at the end: the directory's list holds no more
    // (fewer than plain ZIP's 16-bit count allows), and the list's own failure would say
    // nothing of why.
    if (newDirectory_->Count() >= TObjectList::MaxAddedItems)
        throw EZipTooLarge(FormatZipStr(ZS_TooManyEntries, TObjectList::MaxAddedItems));
    if (indexed) {
        const int32_t at = nameIndex_->Add(header.get());
        sourceOf_.insert(sourceOf_.begin() + at, static_cast<uint32_t>(sources_.size()));
    }
    sources_.push_back(source);
    newDirectory_->Add(header.get());
    header.release();
    ++newEndRecord_->TotalEntries;
}

void TZipWriter::RecordAddedEntry(std::unique_ptr<TZipHeaderInfo> header, const std::string& name) {
    RecordEntry(std::move(header), name);
    ++entriesWritten_;
    if (Dispose) disposeList_.push_back(name);
}

void TZipWriter::WriteCentralDirectory() {
    TEndCentral& end = *newEndRecord_;
    end.CentralOffset = output_->Position();
    end.CentralStartDisk = static_cast<uint16_t>(CurrentDisk);
    // A new volume may begin before any record: the output is looked up again each time.
    int64_t size = 0;
    int32_t onThisVolume = 0;
    for (int32_t i = 0; i < newDirectory_->Count(); ++i) {
        TZipHeaderInfo& header = *newDirectory_->Items(i);
        if (BeforeCentralRecord(header.CentralHeaderSize())) {
            onThisVolume = 0;
            if (i == 0) {
                end.CentralOffset = 0;
                end.CentralStartDisk = static_cast<uint16_t>(CurrentDisk);
            }
        }
        const int64_t at = output_->Position();
        header.WriteCentralHeader(*output_);
        size += output_->Position() - at;
        ++onThisVolume;
    }
    end.CentralSize = size;
    end.TotalEntries = newDirectory_->Count();
    if (BeforeCentralRecord(end.EndRecordSize())) onThisVolume = 0;
    end.EntriesThisDisk = onThisVolume;
    end.ThisDiskNumber = static_cast<uint16_t>(CurrentDisk);
    end.WriteEndRecord(*output_);
    // Data of a file written twice may reach past the end record.
    if (truncateOutput_) output_->SetSize(output_->Position());
    // Only an archive whose every byte reached the medium counts as written.
    output_->Close();
}

void TZipWriter::FinishSuccess(TZipSortMode noted) {
    StopCompressing();
    deflater_.ReleaseBuffers();
    output_.reset();
    if (updating_) {
        const std::string name = GetZipName();
        // The complete archive takes the old one's place in one step: at any moment the
        // name holds either the old archive or the new one.
        if (::rename(outputName_.c_str(), archiveFile_.c_str()) != 0)
            throw EWriteError(FormatZipStr(ZS_CannotReplaceArchive, name) + " " +
                              SystemErrorText(errno));
        outputCreated_ = false;
        ClearArchive();
        TZipReader::SetZipName(name);
    } else {
        SettleVolumeNames();
    }
    outputCreated_ = false;
    if (Dispose) DisposeFiles();
    EndRecord.Assign(*newEndRecord_);
    EndRecord.CommentsModified = false;
    FreeDirectory();
    Directory = std::move(newDirectory_);
    SortedDirectory = Directory.get();
    Rebuilt = false;
    ArchiveDate = FileStampOf(GetZipName());
    ApplySortMode(noted);
    SetDiskCount(CurrentDisk + 1);
    FinishVolumes();
    if (!DeferArchiveBits) ClearArchiveBits();
}

void TZipWriter::FinishFailure() noexcept {
    StopCompressing();
    deflater_.ReleaseBuffers();
    if (output_) output_->FlushOnDestroy = false;  // the file goes: no need to force it to disk
    output_.reset();
    newDirectory_.reset();
    current_.reset();
    DropFileTemp();
    if (outputCreated_) {
        if (GetMultiMode() == mmNone)
            DeleteFile(outputName_);
        else
            DeleteVolumesOfRun();
    }
    outputCreated_ = false;
    disposeList_.clear();
    archivedSources_.clear();
}

void TZipWriter::ClearArchiveBits() {
    for (const TArchivedSource& source : archivedSources_)
        ClearArchiveBit(source.name, source.asRead);
    archivedSources_.clear();
}

void TZipWriter::DisposeFiles() {
    for (const std::string& name : disposeList_) {
        bool skip = false;
        if (OnDisposeFile) OnDisposeFile(this, name, skip);
        if (!skip) DeleteFile(name);
    }
    disposeList_.clear();
}

// ---- Update of an existing archive ---------------------------------------------------------

std::string TZipWriter::PathOfEntry(const std::string& name) {
    // Extractors read a stored name as a C string: up to its first NUL.
    const std::string_view read = std::string_view(name).substr(0, name.find('\0'));
    return IsSafeStoredName(read) ? std::string(read) : ExtractedPath(read);
}

void TZipWriter::CopyExistingEntries() {
    const int32_t count = EntryCount();
    // The listed names by the name each would be stored under; the first listed wins. A name
    // that yields its stored name to another file's never meets that file's entry.
    std::unordered_map<std::string, std::vector<size_t>> listed;
    // The names a yielding file would take: an entry there that does not say whose it is may
    // hold that file's bytes, made while it was alone, so dates tell nothing there.
    std::unordered_set<std::string> yieldedNames;
    // The yielding files by their names on disk: an entry made from one of them gives way to
    // the file whose name it holds.
    std::unordered_set<std::string> yielding;
    for (size_t k = 0; k < FilesList.size(); ++k) {
        const std::string& name = FilesList[k];
        if (yieldingNames_.count(name)) {
            yieldedNames.insert(StoredFullName(name));
            if (const auto mapped = mappedNames_.find(name); mapped != mappedNames_.end())
                yielding.insert(mapped->second);
        } else {
            listed[StoredFullName(name)].push_back(k);
        }
    }
    std::vector<bool> done(FilesList.size(), false);
    // Another program may have stored entries that extract to one path ("./a.txt" beside
    // "a.txt", "d//a" beside "d/a", "../a.txt", a name in CP437 and in UTF-8). Extractors
    // restore the last, so that one stands for the path: the file is compared with it. A new
    // version of the file takes the place of the first, and every one of them goes, so that
    // no extractor restores a stale one; a file whose new version does not go in keeps them
    // all. An entry without a path ("/", "../") is alone under its name, and meets no file.
    struct TPathEntries {
        int32_t first = -1;
        int32_t last = -1;
        const std::string* file = nullptr;  // the listed file the entries met
        bool dropped = false;               // its new version stands in their place
    };
    const auto keyOf = [](const std::string& name, const std::string& path) {
        return path.empty() ? name : path;
    };
    std::vector<std::string> paths(static_cast<size_t>(count));
    std::unordered_map<std::string, TPathEntries> byPath;
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = Directory->Items(i)->FullName();
        paths[i] = PathOfEntry(name);
        TPathEntries& entries = byPath[keyOf(name, paths[i])];
        if (entries.first < 0) entries.first = i;
        entries.last = i;
    }

    // The listed file that meets the entries of a path, if any. An entry made from a file
    // stored under another name is that file's: such a file meets no other entry, and a file
    // of the entry's very name takes it only while the file it was made from yields the name
    // to it now. Otherwise the entry is the last backup of a file that is not there to be
    // backed up again, and the file that would take its name is told that the name is taken.
    const auto meet = [&](const std::string& path,
                          const std::optional<std::string>& owner) -> const std::string* {
        const auto found = listed.find(path);
        if (found == listed.end()) return nullptr;
        for (const size_t k : found->second) {
            if (done[k]) continue;
            const auto mapped = mappedNames_.find(FilesList[k]);
            if (mapped != mappedNames_.end() ? owner != mapped->second
                                             : owner && !yielding.count(*owner))
                continue;
            done[k] = true;
            return &FilesList[k];
        }
        return nullptr;
    };

    for (int32_t i = 0; i < count; ++i) {
        ThrowIfCancelRequested();
        const std::string& path = paths[i];
        const std::string fullName = Directory->Items(i)->FullName();
        TPathEntries& entries = byPath[keyOf(fullName, path)];
        if (i == entries.first && !path.empty()) {
            const std::optional<std::string> owner =
                SourceOfEntry(*Directory->Items(entries.last), path);
            entries.file = meet(path, owner);
            if (const std::string* name = entries.file) {
                // Made from the file that yields: the entry is not this file's.
                const bool another = owner && !mappedNames_.count(*name);
                if (ZipAction == zaReplace || another ||
                    FileDiffersFromEntry(*name, entries.last,
                                         !owner && yieldedNames.count(path) != 0)) {
                    if (OnUpdate) OnUpdate(this, uaReplacing, entries.last);
                    current_ = std::make_unique<TZipHeaderInfo>();
                    const TAddResult result = AddOneFile(*name);
                    if (result == TAddResult::Written) RecordAddedEntry(std::move(current_), *name);
                    current_.reset();
                    // A duplicate: an entry of this very file is written already, with what it
                    // holds now. Whatever else kept the new version out (unreadable for now,
                    // gone, too large, its name taken, a handler's skip), the old entries are
                    // the file's last backup.
                    entries.dropped =
                        result == TAddResult::Written || result == TAddResult::Duplicate;
                }
                if (!entries.dropped && OnUpdate) OnUpdate(this, uaKeeping, entries.last);
            }
        }
        if (entries.dropped) continue;

        auto header = std::make_unique<TZipHeaderInfo>();
        header->Assign(*Directory->Items(i));
        if (header->HasFileComment() && !header->EntryComment()) {
            const std::string comment = GetFileComment(i);
            header->SetFileCommentText(comment.empty() ? nullptr : comment.c_str());
        }
        CopyEntryUnchanged(*header);
        const bool last = i == entries.last;
        const std::string source = last && entries.file ? *entries.file : std::string();
        if (last && !path.empty() && path != fullName) keptPaths_[path] = source;
        RecordEntry(std::move(header), source, last);
    }

    StringList rest;
    std::vector<int64_t> sizes;
    for (size_t k = 0; k < FilesList.size(); ++k) {
        if (done[k]) continue;
        rest.push_back(std::move(FilesList[k]));
        if (k < listedSizes_.size()) sizes.push_back(listedSizes_[k]);
    }
    FilesList = std::move(rest);
    listedSizes_ = std::move(sizes);
}

bool TZipWriter::FileDiffersFromEntry(const std::string& name, int32_t i, bool byContents) {
    const TDateTime file = FileDateTimeOf(name);
    const TDateTime entry = GetEntryDateTime(i);
    // A folder entry holds nothing but its name and date.
    if (name.back() == '/' || (file != entry && !byContents)) return file > entry;
    // DOS times go in 2-second steps: a file rewritten within them looks as old as its entry.
    const TZipHeaderInfo& old = *Directory->Items(i);
    if (FileSize(name) != std::optional<int64_t>(old.UncompressedSize)) return true;
    std::optional<uint32_t> crc;
    try {
        crc = SourceCrc(*OpenSource(name));
    } catch (const EStreamError&) {
    }
    // A file that cannot be read is tried as a replacement, which reports why it failed.
    sourceFailure_.reset();
    return crc != old.Crc32;
}

void TZipWriter::CopyEntryUnchanged(TZipHeaderInfo& header) {
    TStream& in = *ArchiveStream;
    in.Seek(header.RelativeOffset, soFromBeginning);
    uint8_t fixed[30];
    if (in.Read(fixed, sizeof fixed) != 30 || Get32(fixed) != LocalFileHeaderSig)
        throw EBadZipFile();
    in.Seek(Get16(fixed + 26), soFromCurrent);
    header.LocalExtraLength = Get16(fixed + 28);
    std::string extra(size_t(header.LocalExtraLength), '\0');
    if (in.Read(extra.data(), int64_t(extra.size())) != int64_t(extra.size())) throw EBadZipFile();
    // The CRC and sizes stand in the local header, or, with its flag, in the data descriptor
    // after the data, and extractors go by them. Where the directory says otherwise, the entry
    // copied by the directory's word would take the wrong bytes, or both headers the wrong CRC.
    const bool described = (Get16(fixed + 6) & zfDataDescriptor) != 0;
    const bool zip64 = HasZip64Field(extra);
    const auto contradicts = [&header](const uint8_t* crc, int64_t sizeWidth) {
        return Get32(crc) != header.Crc32 || Get32(crc + 4) != header.CompressedSize ||
               Get32(crc + 4 + sizeWidth) != header.UncompressedSize;
    };
    const auto refuse = [&header] {
        throw EBadZipFile(FormatZipStr(ZS_EntryHeadersDiffer, header.FullName()));
    };
    if (!described && !zip64 && contradicts(fixed + 14, 4)) refuse();
    header.WriteLocalHeader(*output_);
    if (output_->Write(extra.data(), int64_t(extra.size())) != int64_t(extra.size()))
        RaiseOutputFailure();

    std::vector<uint8_t> buffer(static_cast<size_t>(CopyBlockSize));
    const auto copy = [&](int64_t count) {
        while (count > 0) {
            const int64_t piece = std::min(count, CopyBlockSize);
            if (in.Read(buffer.data(), piece) != piece) throw EBadZipFile();
            if (output_->Write(buffer.data(), piece) != piece) RaiseOutputFailure();
            count -= piece;
        }
    };
    copy(header.CompressedSize);
    if (!header.HasDataDescriptor()) return;
    // The sizes after the data take 8 bytes each when the local header has a Zip64 field.
    const int64_t length = DataDescriptorSize(in, zip64);
    const int64_t signature = length - (zip64 ? 20 : 12);
    if (in.Read(buffer.data(), length) != length) throw EBadZipFile();
    if (described && contradicts(buffer.data() + signature, zip64 ? 8 : 4)) refuse();
    if (output_->Write(buffer.data(), length) != length) RaiseOutputFailure();
}

// ---- Source data and archive output --------------------------------------------------------

size_t TZipWriter::ReadSourceData(uint8_t* buffer, uint16_t size) {
    const size_t n = ReadSourcePiece(buffer, size);
    crypt_.UpdateCrc(buffer, n);
    return n;
}

size_t TZipWriter::ReadSourcePiece(uint8_t* buffer, size_t size) {
    // A failure ends the data here for the compressor; the writer then takes the entry back.
    if (sourceFailure_) return 0;
    int64_t n = 0;
    try {
        n = source_->ReadSome(buffer, size);
    } catch (const EReadError& e) {
        sourceFailure_ = TSourceFailure{srReadError, e.Reason()};
        return 0;
    }
    if (n <= 0) return 0;
    // A file that grew past the format's limit while it was read is left out, not cut.
    if (fileBytesRead_ + n > MaxZip32) {
        sourceFailure_ = TSourceFailure{srTooLarge, {}};
        return 0;
    }
    NoteSourceRead(n);
    return static_cast<size_t>(n);
}

void TZipWriter::NoteSourceRead(int64_t n) {
    fileBytesRead_ += n;
    if (OnFilePercentDone) {
        int32_t percent = PercentOf64(fileSizeAtOpen_, fileBytesRead_);
        if (GetMultiMode() != mmNone) percent /= 2;
        OnFilePercentDone(this, percent);
    }
    BytesDone += n;
    if (OnTotalPercentDone) OnTotalPercentDone(this, PercentOf64(TotalBytes, BytesDone));
    // A cancel asked for by a progress handler ends the run here, after this read's events.
    // Writes alone would honour it only once the next bytes go out, and reads run ahead of
    // the writes by as many pieces as there are threads, or were made ahead and are told in
    // a row: more events would follow the request at more threads.
    if (DoProcessMessages) ThrowIfCancelRequested();
}

void TZipWriter::WriteToArchive(const uint8_t* buffer, size_t count) {
    const uint8_t* data = buffer;
    if (encrypting_) {
        // The compressor's bytes stay as they are: it may still match against them.
        if (encryptBuffer_.size() < count) encryptBuffer_.resize(count);
        std::copy(buffer, buffer + count, encryptBuffer_.begin());
        crypt_.EncryptBuffer(encryptBuffer_.data(), count);
        data = encryptBuffer_.data();
    }
    const auto size = static_cast<int64_t>(count);
    TLFNFileStream& out = DataStream();
    if (out.Write(data, size) != size) RaiseWriteFailure(out.LastError(), out.FileName());
    fileBytesWritten_ += size;
    if (DoProcessMessages) PumpAndCheckCancel();
}

void TZipWriter::SeekOutput(int64_t position) {
    // The bytes still buffered go first: a medium that does not take them is full.
    if (output_->BufferState() == TS_BufferStream::bsWriting && !output_->FlushBuffer())
        RaiseOutputFailure();
    output_->Seek(position, soFromBeginning);
}

void TZipWriter::RaiseOutputFailure() {
    RaiseWriteFailure(output_->LastError(), outputName_);
}

}  // namespace stowlark
