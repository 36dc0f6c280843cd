#include "zip/ZipReader.h"

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Volumes.h"
#include "zip/ZipConsts.h"
#include "zip/ZipMemory.h"
#include "zip/ZipUserInterface.h"
#include "zip/ZipUtils.h"

namespace stowlark {

namespace {

constexpr int64_t CentralFixedSize = 46;
constexpr int64_t LocalFixedSize = 30;
// A program file with an archive appended: the rebuild scan starts past the program.
constexpr int64_t ProgramStubSize = 14000;
constexpr int64_t MessagePumpInterval = 10240;

TFileStamp StampOf(const struct stat& info) {
    TFileStamp stamp;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changedNs = int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
}

// Up to `count` bytes from the current position: as many as the stream holds.
std::string ReadUpTo(TStream& stream, int64_t count) {
    std::string bytes(static_cast<size_t>(count), '\0');
    bytes.resize(static_cast<size_t>(stream.Read(bytes.data(), count)));
    return bytes;
}

// The comment of the central header that begins at `position`; empty when no central header
// is there.
std::string ReadCommentOfHeaderAt(TStream& stream, int64_t position) {
    stream.Seek(position, soFromBeginning);
    uint8_t fixed[CentralFixedSize];
    if (stream.Read(fixed, CentralFixedSize) != CentralFixedSize ||
        Get32(fixed) != CentralFileHeaderSig)
        return {};
    stream.Seek(int64_t(Get16(fixed + 28)) + Get16(fixed + 30), soFromCurrent);
    return ReadUpTo(stream, Get16(fixed + 32));
}

// Just after a central header has been read the stream stands past its comment, also when
// the header began on the volume before: the entry's comment, when it has one, is loaded from
// the bytes right behind.
void LoadCommentBehind(TStream& stream, TZipHeaderInfo& entry) {
    if (!entry.HasFileComment()) return;
    const int64_t end = stream.Position();
    stream.Seek(end - entry.FileCommentLength, soFromBeginning);
    const std::string bytes = ReadUpTo(stream, entry.FileCommentLength);
    stream.Seek(end, soFromBeginning);
    entry.SetEntryComment(DecodeArchiveText(bytes, entry.GeneralFlags & zfUtf8));
}

// Whether a ZIP64 locator stands before the end record at `endRecordAt` and points at a ZIP64
// end record. The locator's signature alone is no sign: the 20 bytes before the end record may
// just as well be the end of the directory's last name. The stream's position stays.
bool HasZip64EndRecord(TStream& stream, int64_t endRecordAt) {
    const int64_t locatorAt = endRecordAt - Zip64LocatorSize;
    if (locatorAt < 4) return false;
    const int64_t position = stream.Position();
    bool found = false;
    uint8_t locator[Zip64LocatorSize];
    stream.Seek(locatorAt, soFromBeginning);
    if (stream.Read(locator, Zip64LocatorSize) == Zip64LocatorSize &&
        Get32(locator) == Zip64LocatorSig) {
        const uint64_t recordAt = Get64(locator + 8);
        uint8_t signature[4];
        if (recordAt <= uint64_t(locatorAt - 4)) {
            stream.Seek(int64_t(recordAt), soFromBeginning);
            found = stream.Read(signature, 4) == 4 && Get32(signature) == Zip64EndCentralDirSig;
        }
    }
    stream.Seek(position, soFromBeginning);
    return found;
}

// Restores the comments-modified flag when a loader has stored a text it read.
class KeepCommentsModified {
public:
    explicit KeepCommentsModified(TEndCentral& record)
        : record_(record), value_(record.CommentsModified) {}
    ~KeepCommentsModified() { record_.CommentsModified = value_; }

private:
    TEndCentral& record_;
    bool value_;
};

}  // namespace

TFileStamp FileStampOf(std::string_view path) {
    struct stat info {};
    if (::stat(std::string(path).c_str(), &info) != 0) return {};
    return StampOf(info);
}

TFileStamp FileStampOfHandle(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return {};
    return StampOf(info);
}

std::string PartFileName(std::string_view zipName, int32_t number) {
    char extension[16];
    std::snprintf(extension, sizeof extension, ".%3.3d", number);
    return ChangeFileExt(zipName, extension);
}

// ---- Construction and settings -------------------------------------------------------------

TZipReader::TZipReader() {
    // The handler reaches the component through Sender, so that a copy made by Assign never
    // calls into another instance.
    OnGetNextDisk = [](TObject* sender, int32_t nextDisk, std::string& name) {
        static_cast<TZipReader*>(sender)->DefaultGetNextDisk(sender, nextDisk, name);
    };
}

TZipReader::~TZipReader() {
    ClearArchive();
}

void TZipReader::Assign(const TZipReader& source) {
    if (&source == this) return;
    SetZipName(source.zipName_);
    destDir_ = source.destDir_;
    rootDir_ = source.rootDir_;
    SortMode = source.SortMode;
    RecreateDirs = source.RecreateDirs;
    OverwriteMode = source.OverwriteMode;
    FilesList = source.FilesList;
    DoAll = source.DoAll;
    IncompleteZipMode = source.IncompleteZipMode;
    KeepZipOpen = source.KeepZipOpen;
    DoProcessMessages = source.DoProcessMessages;
    RetainAttributes = source.RetainAttributes;
    ReplaceReadOnly = source.ReplaceReadOnly;
    OnStartUnZipInfo = source.OnStartUnZipInfo;
    OnFilePercentDone = source.OnFilePercentDone;
    OnTotalPercentDone = source.OnTotalPercentDone;
    OnStartUnZip = source.OnStartUnZip;
    OnEndUnZip = source.OnEndUnZip;
    OnPromptForOverwrite = source.OnPromptForOverwrite;
    OnSkippingFile = source.OnSkippingFile;
    OnBadPassword = source.OnBadPassword;
    OnBadCRC = source.OnBadCRC;
    OnInCompleteZip = source.OnInCompleteZip;
    OnGetNextDisk = source.OnGetNextDisk;
    OnUnZipComplete = source.OnUnZipComplete;
    OnGetNextBuffer = source.OnGetNextBuffer;
}

void TZipReader::SetZipName(std::string_view name) {
    // Linux names are case-sensitive: a name in other letters is another file.
    if (name == zipName_) return;
    // The engine has no open-file dialog: such a name counts as a cancelled choice.
    if (!name.empty() && name.back() == '?') throw EUserCanceled(LoadZipStr(ZS_CanceledZipName));
    zipName_ = name;
    Forget();
}

void TZipReader::SetDestDir(std::string_view dir) {
    if (dir == "?") throw EUserCanceled(LoadZipStr(ZS_CanceledDestDir));
    if (!dir.empty() && dir.back() == PathDelim) dir.remove_suffix(1);
    destDir_ = dir;
}

void TZipReader::SetRootDir(std::string_view dir) {
    rootDir_ = IncludeTrailingPathDelimiter(dir);
}

// ---- Directory lists -----------------------------------------------------------------------

void TZipReader::FreeDirectory() {
    SortedDirectory = nullptr;
    SortedOwner.reset();
    Directory.reset();
}

void TZipReader::NewDirectory() {
    FreeDirectory();
    Directory = std::make_unique<TSortedZip>(dupError);
    Directory->SortMode = ByNone;
    Directory->OwnsItems = true;
    SortedDirectory = Directory.get();
}

bool TZipReader::AddEntry(std::unique_ptr<TZipHeaderInfo>& entry) {
    if (Directory->IndexOf(entry.get()) >= 0) return false;
    Directory->Add(entry.get());
    entry.release();
    return true;
}

void TZipReader::ApplySortMode(TZipSortMode mode) {
    SortedOwner.reset();
    SortedDirectory = Directory.get();
    if (mode != ByNone && Directory) {
        SortedOwner = std::make_unique<TSortedZip>(dupAccept);
        SortedOwner->SortMode = mode;
        SortedOwner->OwnsItems = false;
        for (int32_t i = 0; i < Directory->Count(); ++i) SortedOwner->Add(Directory->Items(i));
        SortedDirectory = SortedOwner.get();
    }
    SortMode = mode;
}

void TZipReader::Forget() {
    FreeDirectory();
    ArchiveDate = {};
    EndRecord.ResetEndRecord();
    ArchiveStream.reset();
    Rebuilt = false;
}

void TZipReader::CheckIndex(int32_t i) const {
    if (i < 0 || i >= EntryCount()) throw EListError(FormatZipStr(ZS_IndexOutOfRange, i));
}

const TZipHeaderInfo& TZipReader::Entry(int32_t i) const {
    CheckIndex(i);
    return *SortedDirectory->Items(i);
}

// ---- Opening and closing -------------------------------------------------------------------

void TZipReader::OpenArchive() {
    // Linux lets another program replace the file while it is open here: then the file of
    // that name is opened again.
    if (ArchiveStream &&
        !FileStampOf(zipName_).SameFile(FileStampOfHandle(ArchiveStream->FileHandle())))
        ArchiveStream.reset();
    if (!ArchiveStream)
        ArchiveStream = std::make_unique<TLFNFileStream>(zipName_, fmOpenRead | fmShareDenyWrite,
                                                         FlushFilesOnClose, BufferSize);
    if (!Directory || FileStampOfHandle(ArchiveStream->FileHandle()) != ArchiveDate)
        ReadDirectory();
}

void TZipReader::CloseArchive() {
    if (!KeepZipOpen) ArchiveStream.reset();
}

void TZipReader::ClearArchive() {
    ArchiveStream.reset();
    FreeDirectory();
    EndRecord.ResetEndRecord();
    Rebuilt = false;
    ArchiveDate = {};
    DiskCount = 1;
    SetMultiMode(mmNone);
    zipName_.clear();
}

int64_t TZipReader::ArchiveSize() {
    if (zipName_.empty()) return 0;
    int64_t size = 0;
    try {
        OpenArchive();
        // Reading a damaged directory can leave the position far past the end, which the
        // buffered stream counts in its size: from the start it is the file's size (pending
        // bytes, were there any, are written by the seek).
        ArchiveStream->Seek(0, soFromBeginning);
        size = ArchiveStream->Size();
    } catch (...) {
        CloseArchive();
        throw;
    }
    CloseArchive();
    return size;
}

void TZipReader::PumpAndCheckCancel() {
    ZipProcessMessages();
    ThrowIfCancelRequested();
}

void TZipReader::ThrowIfCancelRequested() {
    if (CancelRequested) {
        CancelRequested = false;
        throw EUserCanceled(LoadZipStr(ZS_UserAborted));
    }
}

void TZipReader::RaiseBadZipFile() {
    ClearArchive();
    throw EBadZipFile();
}

// ---- Reading the directory -----------------------------------------------------------------

void TZipReader::ReadDirectory() {
    try {
        ReadWholeDirectory();
    } catch (...) {
        // A read cut short (a disk not given, a read error) leaves part of a directory, which
        // the next OpenArchive would take for the whole one, the file being unchanged.
        FreeDirectory();
        throw;
    }
}

void TZipReader::ReadWholeDirectory() {
    if (!ArchiveStream)
        ArchiveStream = std::make_unique<TLFNFileStream>(zipName_, fmOpenRead | fmShareDenyWrite,
                                                         FlushFilesOnClose, BufferSize);
    TStream* stream = ArchiveStream.get();
    ArchiveDate = FileStampOfHandle(ArchiveStream->FileHandle());
    FreeDirectory();
    Rebuilt = false;
    // Nothing of an archive read before may stand in for what this one lacks.
    EndRecord.ResetEndRecord();

    bool found = EndRecord.FindEndRecord(*stream);
    std::unique_ptr<TFileStream> zfc;
    if (!found) {
        const std::string zfcName = ChangeFileExt(zipName_, ".zfc");
        if (FileExists(zfcName)) {
            zfc = std::make_unique<TFileStream>(zfcName, fmOpenRead | fmShareExclusive);
            found = EndRecord.FindEndRecord(*zfc) && ReadZfcDirectory(*zfc);
            if (!found) {  // no copy, or one that does not belong to this archive
                zfc.reset();
                FreeDirectory();
                EndRecord.ResetEndRecord();
            }
        }
    }
    const bool usingZfc = zfc != nullptr;
    if (found && !usingZfc) RefuseZip64(*stream);

    if (!found) {
        if (OnInCompleteZip) OnInCompleteZip(this, IncompleteZipMode);
        if (IncompleteZipMode == izAssumeNotAZip) throw ENotAZipFile();
        if (IncompleteZipMode != izAssumeBad) throw EIncompleteZip();
        if (!RebuildDirectory()) {
            ZipSetCursor(TZipCursor::Default);
            RaiseBadZipFile();
        }
    } else {
        CurrentDisk = usingZfc ? 0 : EndRecord.ThisDiskNumber;
        if (EndRecord.ThisDiskNumber == 0)
            SetMultiMode(mmNone);
        else
            SetMultiMode(Volumes().IsRemovable(zipName_) ? mmSpan : mmBlocks);
        if (!usingZfc && EndRecord.TotalEntries > 0) {
            if (GetMultiMode() != mmNone && EndRecord.CentralStartDisk != CurrentDisk)
                stream = OpenNextDisk(EndRecord.CentralStartDisk + 1);
            stream->Seek(EndRecord.CentralOffset, soFromBeginning);
        }
    }

    if (!usingZfc) WalkCentralDirectory(stream);
    if (!Directory) NewDirectory();

    if (EndRecord.HasArchiveComment()) {
        // The copy's comment stands in the copy, whatever the number of volumes.
        if (usingZfc) {
            zfc->Seek(EndRecord.CommentPosition, soFromBeginning);
            EndRecord.SetArchiveComment(ReadUpTo(*zfc, EndRecord.ArchiveCommentLength));
            EndRecord.CommentsModified = false;
        } else if (EndRecord.ThisDiskNumber > 0) {
            if (EndRecord.ThisDiskNumber != CurrentDisk) OpenNextDisk(EndRecord.ThisDiskNumber + 1);
            GetArchiveComment();
        }
    }
    DiskCount = EndRecord.ThisDiskNumber + 1;
    CurrentDisk = usingZfc ? 0 : EndRecord.ThisDiskNumber;
    ApplySortMode(SortMode);
}

// The copy of the directory is trusted only when every header reads, lies before the copy's
// end record, names a volume of the set, and, on the volume at hand, an offset inside it.
bool TZipReader::ReadZfcDirectory(TStream& zfc) {
    const int64_t recordAt = EndRecord.CommentPosition - 22;
    if (EndRecord.TotalEntries > TObjectList::MaxListSize) return false;
    const int64_t archiveSize = ArchiveStream->Size();
    NewDirectory();
    TStream* stream = &zfc;
    stream->Seek(0, soFromBeginning);
    for (int32_t i = 0; i < EndRecord.TotalEntries; ++i) {
        auto entry = std::make_unique<TZipHeaderInfo>();
        if (!entry->ReadCentralHeader(stream) || stream->Position() > recordAt ||
            entry->DiskNumberStart > EndRecord.ThisDiskNumber ||
            (entry->DiskNumberStart == 0 && entry->RelativeOffset + LocalFixedSize > archiveSize))
            return false;
        TZipHeaderInfo& added = *entry;
        if (!AddEntry(entry)) return false;
        // Its comment stands in the copy, not in the archive: load it now.
        LoadCommentBehind(*stream, added);
    }
    return true;
}

void TZipReader::RefuseZip64(TStream& stream) {
    // The 64-bit extensions mark the fields they replace with all ones and put a locator of
    // their own record just before the end record. Read as plain ZIP, such an archive would
    // list wrong sizes and lose entries, and an update would drop them for good.
    // A count of 0xFFFF alone is no sign: plain ZIP can hold that many entries.
    if (EndRecord.CentralSize == 0xFFFFFFFF || EndRecord.CentralOffset == 0xFFFFFFFF ||
        HasZip64EndRecord(stream, EndRecord.CommentPosition - 22))
        RaiseZip64();
}

void TZipReader::RaiseTooManyEntries() {
    ClearArchive();
    throw EZipTooLarge(FormatZipStr(ZS_TooManyEntries, TObjectList::MaxAddedItems));
}

void TZipReader::RaiseZip64() {
    ClearArchive();
    throw EZipTooLarge(LoadZipStr(ZS_Zip64Archive));
}

void TZipReader::WalkCentralDirectory(TStream*& stream) {
    if (!Directory) NewDirectory();
    const TZipHeaderInfo::TNextVolume nextVolume = [this](TZipHeaderInfo&, TStream*& s) {
        s = OpenNextDisk(CurrentDisk + 2);
    };
    int32_t i = 0;
    while (i < EndRecord.TotalEntries) {
        auto entry = std::make_unique<TZipHeaderInfo>();
        // A directory that really holds more entries than the list takes is refused in plain
        // words rather than listed in part.
        if (!Rebuilt && i == TObjectList::MaxAddedItems &&
            (i + 1) * CentralFixedSize <= EndRecord.CentralSize)
            RaiseTooManyEntries();
        // A count beyond what the directory's size or the list can hold ends the walk
        // like a header that cannot be read.
        const bool room = Rebuilt || (i < TObjectList::MaxListSize &&
                                      (i + 1) * CentralFixedSize <= EndRecord.CentralSize);
        const bool multi = GetMultiMode() != mmNone;
        if (!room || !entry->ReadCentralHeader(
                         stream, !Rebuilt && multi ? nextVolume : TZipHeaderInfo::TNextVolume())) {
            if (Rebuilt) break;
            if (multi || !RebuildDirectory()) RaiseBadZipFile();
            stream = ArchiveStream.get();
            i = 0;  // again, merging into the rebuilt directory
            continue;
        }
        if (Rebuilt) {
            const int32_t at = Directory->IndexOf(entry.get());
            if (at >= 0) {
                TZipHeaderInfo& local = *Directory->Items(at);
                const int64_t offset = local.RelativeOffset;
                local.Assign(*entry);
                local.RelativeOffset = offset;
            }
            ++i;
            continue;
        }
        if (entry->CompressedSize == 0xFFFFFFFF || entry->UncompressedSize == 0xFFFFFFFF ||
            entry->RelativeOffset == 0xFFFFFFFF)
            RaiseZip64();
        TZipHeaderInfo& added = *entry;
        if (!AddEntry(entry)) {  // two central headers for one local header
            if (!RebuildDirectory()) RaiseBadZipFile();
            stream = ArchiveStream.get();
            i = 0;
            continue;
        }
        // Later the volume that holds the header may no longer be at hand.
        if (EndRecord.ThisDiskNumber > 0) LoadCommentBehind(*stream, added);
        ++i;
    }
}

bool TZipReader::RebuildDirectory() {
    if (Rebuilt) return false;
    Rebuilt = true;
    FreeDirectory();
    if (!ArchiveStream) return false;
    TStream& stream = *ArchiveStream;
    stream.Seek(SameText(ExtractFileExt(zipName_), ".exe") ? ProgramStubSize : 0, soFromBeginning);

    // Byte by byte for the local signature; a byte that breaks a partial match may begin
    // the next one.
    int matched = 0;
    int64_t passedOver = 0;
    for (;;) {
        uint8_t b = 0;
        if (stream.Read(&b, 1) != 1) return false;
        if (matched > 0) {
            if (b == LocalSigBytes[matched]) {
                if (++matched < 4) continue;
                uint8_t version[2];
                if (stream.Read(version, 2) != 2) return false;
                if (version[1] < 10) break;
                matched = 0;  // no version of the format is that high: not a header
                continue;
            }
            matched = 0;
        }
        if (b == LocalSigBytes[0]) {
            matched = 1;
            continue;
        }
        if (DoProcessMessages && ++passedOver % MessagePumpInterval == 0) PumpAndCheckCancel();
    }
    stream.Seek(-6, soFromCurrent);

    NewDirectory();
    for (;;) {
        auto entry = std::make_unique<TZipHeaderInfo>();
        if (!entry->ReadLocalHeader(stream)) break;
        if (Directory->Count() == TObjectList::MaxAddedItems) RaiseTooManyEntries();
        if (entry->HasDataDescriptor()) {
            // Its local header may hold zeros for the CRC and the sizes, which follow the data
            // in the descriptor: that is found by the size it gives. An entry whose descriptor
            // cannot be found has no known end, and nothing after it can be found either.
            const std::string extra = ReadUpTo(stream, entry->LocalExtraLength);
            TDataDescriptor descriptor;
            if (!FindDataDescriptor(stream, HasZip64Field(extra), descriptor)) {
                stream.Seek(entry->RelativeOffset, soFromBeginning);
                RaiseSkip(srReadError, entry->FullName(), LoadZipStr(ZS_EntryEndNotFound));
                break;
            }
            entry->Crc32 = descriptor.Crc32;
            entry->CompressedSize = descriptor.CompressedSize;
            entry->UncompressedSize = descriptor.UncompressedSize;
            if (!AddEntry(entry)) break;
            continue;
        }
        const int64_t skip = int64_t(entry->LocalExtraLength) + entry->CompressedSize;
        if (!AddEntry(entry)) break;
        stream.Seek(skip, soFromCurrent);
    }
    // A signature without a header that reads is no archive either.
    if (EntryCount() == 0) return false;
    EndRecord.ThisDiskNumber = 0;
    EndRecord.CentralOffset = stream.Position();
    EndRecord.TotalEntries = EntryCount();
    CurrentDisk = 0;
    DiskCount = 1;
    return true;
}

bool TZipReader::FindDataDescriptor(TStream& stream, bool zip64Sizes, TDataDescriptor& found) {
    const int64_t dataStart = stream.Position();
    // Blocks of the scan's pumping interval, each read with the bytes a check looks at past it.
    std::vector<uint8_t> block(size_t(MessagePumpInterval + MaxDataDescriptorCheck));
    for (int64_t base = dataStart;; base += MessagePumpInterval) {
        stream.Seek(base, soFromBeginning);
        const int64_t got = stream.Read(block.data(), int64_t(block.size()));
        const bool atEnd = got < int64_t(block.size());
        const int64_t positions = atEnd ? got : MessagePumpInterval;
        for (int64_t i = 0; i < positions; ++i) {
            if (MatchDataDescriptor(block.data() + i, got - i, atEnd, base + i - dataStart,
                                    zip64Sizes, found)) {
                stream.Seek(base + i + found.Length, soFromBeginning);
                return true;
            }
        }
        if (atEnd) return false;
        if (DoProcessMessages) PumpAndCheckCancel();
    }
}

bool TZipReader::RaiseSkip(TSkipReason reason, const std::string& name, const std::string& detail) {
    skipDetail_ = detail;
    bool retry = false;
    if (OnSkippingFile) OnSkippingFile(this, reason, name, -1, retry);
    skipDetail_.clear();
    return retry;
}

// ---- Volumes -------------------------------------------------------------------------------

TStream* TZipReader::OpenNextDisk(int32_t n) {
    ArchiveStream.reset();
    std::string name = zipName_;
    for (;;) {
        if (OnGetNextDisk)
            OnGetNextDisk(this, n, name);
        else
            name.clear();  // nobody to ask
        if (name.empty()) throw EUserCanceled("User canceled loading new disk.");
        // Only a removable disk can be swapped while asking again; a missing part file stays
        // missing, and opening it reports so.
        if (GetMultiMode() != mmSpan) break;
        if (GetCheckDiskLabels() && !LabelMatches(n, name)) continue;
        if (FileExists(name)) break;
    }
    ArchiveStream = std::make_unique<TLFNFileStream>(name, fmOpenRead | fmShareExclusive,
                                                     FlushFilesOnClose, BufferSize);
    CurrentDisk = n - 1;
    ArchiveDate = FileStampOfHandle(ArchiveStream->FileHandle());
    zipName_ = name;
    return ArchiveStream.get();
}

bool TZipReader::LabelMatches(int32_t n, std::string_view path) {
    if (GetMultiMode() != mmSpan) return true;
    // A medium without a label cannot be told apart by one: most Linux file systems cannot be
    // labelled by the writer, so the disks of its own sets carry none. The headers read from
    // the disk still show a wrong one.
    const std::string label = Volumes().ReadLabel(path);
    if (label.empty()) return true;
    char number[16];
    std::snprintf(number, sizeof number, "%3.3d", n);
    return RightPart(LeftPart(label, 11), 3) == number;
}

void TZipReader::DefaultGetNextDisk(TObject*, int32_t nextDisk, std::string& fName) {
    if (GetMultiMode() == mmSpan) {
        ZipSetCursor(TZipCursor::Default);
        if (!ZipAskOkCancel(LoadZipStr(ZS_InsertDisk) + std::to_string(nextDisk) +
                            LoadZipStr(ZS_OfMultiDisk)))
            fName.clear();
        ZipSetCursor(TZipCursor::HourGlass);
        return;
    }
    fName = PartFileName(fName, nextDisk);
}

// ---- Entries and comments ------------------------------------------------------------------

TDateTime TZipReader::GetEntryDateTime(int32_t i) const {
    TDateTime value = 0;
    return TryFileDateToDateTime(Entry(i).LastModDateTime, value) ? value : Now();
}

namespace {

// Opens the archive for a loader when it is not open, and closes it again afterwards.
class ArchiveUse {
public:
    ArchiveUse(TZipReader& reader, bool alreadyOpen) : reader_(reader), opened_(!alreadyOpen) {
        if (opened_) reader_.OpenArchive();
    }
    ~ArchiveUse() {
        if (opened_) reader_.CloseArchive();
    }

private:
    TZipReader& reader_;
    bool opened_;
};

}  // namespace

std::string TZipReader::GetFileComment(int32_t i) {
    const auto held = [this](int32_t index) -> std::optional<std::string> {
        const TZipHeaderInfo& entry = Entry(index);
        if (!entry.HasFileComment()) return std::string();
        return entry.EntryComment();
    };
    if (auto text = held(i)) return *text;
    // Opening may read the directory again: the entry is looked up once it is open.
    ArchiveUse use(*this, ArchiveStream != nullptr);
    if (auto text = held(i)) return *text;
    const TZipHeaderInfo& entry = Entry(i);
    const std::string text =
        DecodeArchiveText(ReadCommentOfHeaderAt(*ArchiveStream, entry.CentralHeaderPosition),
                          entry.GeneralFlags & zfUtf8);
    KeepCommentsModified keep(EndRecord);
    SetFileCommentOf(i, text);
    return text;
}

std::string TZipReader::GetArchiveComment() {
    const auto held = [this]() -> std::optional<std::string> {
        if (!EndRecord.HasArchiveComment()) return std::string();
        return EndRecord.ArchiveComment();
    };
    if (auto text = held()) return *text;
    ArchiveUse use(*this, ArchiveStream != nullptr);
    if (auto text = held()) return *text;
    ArchiveStream->Seek(EndRecord.CommentPosition, soFromBeginning);
    const std::string text = ReadUpTo(*ArchiveStream, EndRecord.ArchiveCommentLength);
    KeepCommentsModified keep(EndRecord);
    SetArchiveCommentText(text);
    return text;
}

void TZipReader::SetFileCommentOf(int32_t i, std::string_view text) {
    CheckIndex(i);
    TZipHeaderInfo& entry = *SortedDirectory->Items(i);
    if (entry.EntryComment().value_or(std::string()) == text) return;
    if (text.empty())
        entry.SetFileCommentText(nullptr);
    else
        entry.SetEntryComment(text);
    EndRecord.CommentsModified = true;
}

void TZipReader::SetArchiveCommentText(std::string_view text) {
    if (EndRecord.ArchiveComment().value_or(std::string()) == text) return;
    EndRecord.SetArchiveComment(text);
    EndRecord.CommentsModified = true;
}

}  // namespace stowlark
