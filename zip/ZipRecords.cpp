#include "zip/ZipRecords.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "zip/ZipConsts.h"
#include "zip/ZipCrypt.h"
#include "zip/ZipMemory.h"
#include "zip/ZipUtils.h"

namespace stowlark {

// ---- Exceptions ------------------------------------------------------------------------

EBadZipFile::EBadZipFile() : Exception(LoadZipStr(ZS_NotAZipFile)) {}
EIncompleteZip::EIncompleteZip() : Exception(LoadZipStr(ZS_IncompleteZip)) {}
ENotAZipFile::ENotAZipFile() : Exception(LoadZipStr(ZS_NotAZipFile)) {}
ENotEnoughRoom::ENotEnoughRoom(std::string reason)
    : Exception(LoadZipStr(ZS_NotEnoughRoom)), reason_(std::move(reason)) {}

void RaiseWriteFailure(int error, std::string_view fileName) {
    if (error == 0 || IsNoRoomError(error))
        throw ENotEnoughRoom(error ? SystemErrorText(error) : std::string());
    std::string text = "Cannot write file";
    if (!fileName.empty()) text += " \"" + std::string(fileName) + "\"";
    throw EWriteError(text + ". " + SystemErrorText(error));
}

namespace {

// ---- Little-endian fields --------------------------------------------------------------

class RecordWriter {
public:
    void U16(uint32_t v) {
        bytes_.push_back(static_cast<char>(v & 0xFF));
        bytes_.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    void U32(uint64_t v) {
        U16(static_cast<uint32_t>(v & 0xFFFF));
        U16(static_cast<uint32_t>((v >> 16) & 0xFFFF));
    }
    void Bytes(std::string_view s) { bytes_.append(s); }
    const std::string& Text() const { return bytes_; }
    // Every byte or none: a short write is the medium running full.
    void WriteTo(TStream& stream) const {
        const auto size = static_cast<int64_t>(bytes_.size());
        if (stream.Write(bytes_.data(), size) != size) RaiseWriteFailure(stream.LastError(), {});
    }

private:
    std::string bytes_;
};

// Reads a field of `length` bytes (a name, an extra field); false when fewer come.
bool ReadField(TStream& stream, int32_t length, std::string& raw) {
    raw.assign(static_cast<size_t>(length), '\0');
    return length == 0 || stream.Read(raw.data(), length) == length;
}

void CheckSize(int64_t value, const std::string& name) {
    if (value < 0 || value > MaxZip32) throw EZipTooLarge(FormatZipStr(ZS_FileTooLarge, name));
}

// The run of fields the local and the central header share, up to the name length.
void PutSharedFields(RecordWriter& r, const TZipHeaderFields& f, size_t nameLength) {
    r.U16(f.VersionNeeded);
    r.U16(f.GeneralFlags);
    r.U16(f.CompressionMethod);
    r.U32(f.LastModDateTime);
    r.U32(f.Crc32);
    r.U32(static_cast<uint64_t>(f.CompressedSize));
    r.U32(static_cast<uint64_t>(f.UncompressedSize));
    r.U16(static_cast<uint32_t>(nameLength));
}

void CheckOffset(int64_t value) {
    if (value < 0 || value > MaxZip32) throw EZipTooLarge(LoadZipStr(ZS_ArchiveTooLarge));
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Calls `visit` with each component of a stored name, '/' and '\' both separating: an empty
// one between two separators or before a first one, none after a final one. Stops when `visit`
// answers false, and answers whether it went through.
template <typename Visit>
bool EveryComponent(std::string_view name, Visit visit) {
    size_t start = 0;
    while (start < name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        if (!visit(name.substr(start, end - start))) return false;
        start = end + 1;  // past the separator; a final one ends the loop
    }
    return true;
}

// The bytes, as many of the first four as there are, begin the signature of a record that
// may follow an entry.
bool BeginsRecordSignature(const uint8_t* bytes, int64_t available) {
    static constexpr uint8_t signatures[][4] = {
        {'P', 'K', 3, 4}, {'P', 'K', 1, 2}, {'P', 'K', 5, 6}, {'P', 'K', 6, 6}};
    const auto n = static_cast<size_t>(std::min<int64_t>(available, 4));
    for (const auto& signature : signatures)
        if (std::memcmp(bytes, signature, n) == 0) return true;
    return false;
}

// A field of an extra field (a 16-bit id and size, then its data).
struct TExtraField {
    std::string_view data;  // as far as the extra field holds it
    bool whole;             // its size does not overrun the extra field
};

// The first field `id` of an extra field; nothing when there is none. A field that overruns the
// extra field is its last.
std::optional<TExtraField> FindExtraField(std::string_view extra, uint16_t id) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(extra.data());
    for (size_t at = 0; at + 4 <= extra.size();) {
        const size_t size = Get16(bytes + at + 2);
        if (Get16(bytes + at) == id)
            return TExtraField{extra.substr(at + 4, size), at + 4 + size <= extra.size()};
        at += 4 + size;
    }
    return std::nullopt;
}

// The name of an Info-ZIP Unicode Path field (0x7075: version 1, the CRC-32 of the stored
// name's bytes, the name in UTF-8) written for the stored bytes `raw`. Nothing for a field that
// is missing, of another version, too short, overrunning the extra field, not UTF-8, or written
// for other bytes (a program that renamed the entry and left the field).
std::optional<std::string> UnicodePathName(std::string_view extra, std::string_view raw) {
    constexpr uint16_t unicodePathId = 0x7075;
    constexpr size_t fixedSize = 5;  // version and CRC
    const std::optional<TExtraField> field = FindExtraField(extra, unicodePathId);
    if (!field || !field->whole || field->data.size() <= fixedSize) return std::nullopt;
    const auto* bytes = reinterpret_cast<const uint8_t*>(field->data.data());
    if (bytes[0] != 1 || Get32(bytes + 1) != ~UpdateCrc(0xFFFFFFFF, raw.data(), raw.size()))
        return std::nullopt;
    std::string name(field->data.substr(fixedSize));
    if (!IsValidUtf8(name)) return std::nullopt;
    return name;
}

}  // namespace

int64_t DataDescriptorSize(TStream& stream, bool zip64Sizes) {
    const int64_t at = stream.Position();
    uint8_t signature[4];
    const bool withSignature =
        stream.Read(signature, 4) == 4 && Get32(signature) == DataDescriptorSig;
    stream.Seek(at, soFromBeginning);
    return (withSignature ? 4 : 0) + (zip64Sizes ? 20 : 12);
}

bool MatchDataDescriptor(const uint8_t* bytes, int64_t available, bool atEnd,
                         int64_t compressedSize, bool zip64Sizes, TDataDescriptor& found) {
    const int64_t width = zip64Sizes ? 8 : 4;
    const auto size = [&](int64_t at) {
        return zip64Sizes ? static_cast<int64_t>(Get64(bytes + at)) : int64_t(Get32(bytes + at));
    };
    // The signature and the size, together, are sign enough.
    int64_t length = 8 + 2 * width;
    if (available >= length && Get32(bytes) == DataDescriptorSig && size(8) == compressedSize) {
        found = {Get32(bytes + 4), compressedSize, size(8 + width), length};
        return true;
    }
    // Without the signature the record after it must begin there too.
    length = 4 + 2 * width;
    if (available < length || size(4) != compressedSize) return false;
    const int64_t after = available - length;
    if (after < 4 && !atEnd) return false;
    if (!BeginsRecordSignature(bytes + length, after)) return false;
    found = {Get32(bytes), compressedSize, size(4 + width), length};
    return true;
}

bool HasZip64Field(std::string_view extra) {
    constexpr uint16_t zip64FieldId = 0x0001;
    return FindExtraField(extra, zip64FieldId).has_value();
}

// ---- Stored names ----------------------------------------------------------------------

std::string StorableFileName(std::string_view name) {
    std::string result(name);
    std::replace(result.begin(), result.end(), '\\', '_');
    return result;
}

bool BeginsWithDrive(std::string_view name) {
    if (name.size() < 2 || name[1] != ':') return false;
    const auto c = static_cast<unsigned char>(name[0]) | 0x20;
    return c >= 'a' && c <= 'z';
}

bool IsSafeStoredName(std::string_view bytes) {
    if (bytes.empty() || IsSeparator(bytes[0]) || BeginsWithDrive(bytes)) return false;
    return EveryComponent(
        bytes, [](std::string_view part) { return !part.empty() && part != "." && part != ".."; });
}

std::string ExtractedPath(std::string_view name) {
    std::string path;
    EveryComponent(name, [&path](std::string_view part) {
        if (!part.empty() && part != "." && part != "..") {
            path.append(part);
            path += '/';
        }
        return true;
    });
    if (!path.empty() && !IsSeparator(name.back())) path.pop_back();  // a file, not a folder
    return path;
}

// ---- TZipHeaderInfo --------------------------------------------------------------------

void TZipHeaderInfo::ResetHeader() {
    static_cast<TZipHeaderFields&>(*this) = TZipHeaderFields{};
    fileName_.clear();
    directory_.clear();
    comment_.reset();
    rawName_.reset();
    readName_.reset();
    centralExtra_.clear();
    textsDecided_ = false;
}

void TZipHeaderInfo::Assign(const TZipHeaderInfo& source) {
    if (&source == this) return;
    static_cast<TZipHeaderFields&>(*this) = source;
    SetEntryFileName(source.fileName_);
    SetEntryDirectory(source.directory_);
    rawName_ = source.rawName_;
    readName_ = source.readName_;
    centralExtra_ = source.centralExtra_;
    textsDecided_ = source.textsDecided_;
    FileNameLength = source.FileNameLength;
    // Without a text the target keeps none; a length read from an archive stays, so that
    // the text can still be fetched from there.
    if (source.FileCommentLength != 0 && source.comment_)
        comment_ = source.comment_;
    else
        comment_.reset();
}

void TZipHeaderInfo::UpdateNameLength() {
    rawName_.reset();
    readName_.reset();
    textsDecided_ = false;  // a new name: the next header decides on UTF-8 afresh
    FileNameLength = static_cast<int32_t>(directory_.size() + fileName_.size());
}

void TZipHeaderInfo::SetEntryFileName(std::string_view name) {
    std::string value = StorableFileName(name);
    if (value == fileName_) return;
    fileName_ = std::move(value);
    UpdateNameLength();
}

void TZipHeaderInfo::SetEntryDirectory(std::string_view dir) {
    std::string value(dir);
    std::replace(value.begin(), value.end(), '\\', '/');
    if (!value.empty() && value.back() != '/') value += '/';
    if (value == directory_) return;
    directory_ = std::move(value);
    UpdateNameLength();
}

void TZipHeaderInfo::SetEntryComment(std::string_view text) {
    comment_ = std::string(text);
    FileCommentLength = static_cast<int32_t>(text.size());
}

void TZipHeaderInfo::SetFileCommentText(const char* text) {
    if (text)
        SetEntryComment(text);
    else {
        comment_.reset();
        FileCommentLength = 0;
    }
}

void TZipHeaderInfo::SetStoredName(std::string raw, std::string_view extra, bool hostKnown) {
    // Info-ZIP puts a name that is no ASCII in the field and its bytes, in whatever code page
    // they were, in the header; with flag bit 11 the header's bytes are UTF-8 already.
    std::optional<std::string> unicode;
    if (!(GeneralFlags & zfUtf8)) unicode = UnicodePathName(extra, raw);
    // Without the flag the bytes are CP437 by the format, but programs on Unix (Info-ZIP's zip
    // among them) store a name as its bytes on disk, and unzip and 7-Zip read the name of an
    // entry made on Unix as those bytes: UTF-8 today. A local header does not say where its
    // entry was made; bytes that are UTF-8 are then most likely meant so.
    constexpr uint16_t unixHost = 3;
    const bool utf8 = (GeneralFlags & zfUtf8) != 0 ||
                      ((!hostKnown || (VersionMadeBy >> 8) == unixHost) && IsValidUtf8(raw));
    std::string read = unicode ? std::move(*unicode) : DecodeArchiveText(raw, utf8);
    std::string name = read;
    // Either slash separates folders in a stored name; a colon is an ordinary character.
    std::replace(name.begin(), name.end(), '\\', '/');
    const auto slash = name.rfind('/');
    const size_t split = slash == std::string::npos ? 0 : slash + 1;
    SetEntryDirectory(std::string_view(name).substr(0, split));
    SetEntryFileName(std::string_view(name).substr(split));
    FileNameLength = static_cast<int32_t>(raw.size());
    rawName_ = std::move(raw);
    readName_ = std::move(read);
    textsDecided_ = true;  // the flags read stay, as the name's bytes do
}

std::string TZipHeaderInfo::NameAsRead() const {
    return readName_ ? *readName_ : FullName();
}

namespace {
constexpr uint16_t sourceNameId = 0x4C53;  // "SL"
constexpr char sourceNameVersion = 1;
}  // namespace

std::optional<std::string> TZipHeaderInfo::SourceName() const {
    const std::optional<TExtraField> field = FindExtraField(centralExtra_, sourceNameId);
    if (!field || !field->whole || field->data.size() < 2 || field->data[0] != sourceNameVersion)
        return std::nullopt;
    return std::string(field->data.substr(1));
}

void TZipHeaderInfo::SetSourceName(std::string_view name) {
    // An extra field holds no more than 64 KiB; no name on disk comes near that.
    if (name.size() + 5 > 0xFFFF) return;
    RecordWriter r;
    r.U16(sourceNameId);
    r.U16(static_cast<uint32_t>(name.size() + 1));
    r.Bytes(std::string_view(&sourceNameVersion, 1));
    r.Bytes(name);
    centralExtra_ = r.Text();
    CentralExtraLength = static_cast<int32_t>(centralExtra_.size());
}

TZipHeaderInfo::StoredTexts TZipHeaderInfo::EncodeTexts() const {
    StoredTexts texts;
    bool wantsUtf8 = false;
    if (rawName_) {
        texts.name = *rawName_;
    } else {
        ArchiveText encoded = EncodeArchiveText(FullName());
        texts.name = std::move(encoded.bytes);
        wantsUtf8 = encoded.utf8;
    }
    if (FileCommentLength != 0) {
        if (comment_)
            texts.comment = *comment_;
        else
            texts.commentLoaded = false;
    }
    if (textsDecided_) {
        texts.utf8 = (GeneralFlags & zfUtf8) != 0;
    } else {
        // An ASCII name reads the same as UTF-8, so a UTF-8 comment can have the flag too.
        texts.utf8 =
            (GeneralFlags & zfUtf8) != 0 || wantsUtf8 ||
            (IsAsciiText(texts.name) && IsValidUtf8(texts.comment) && !IsAsciiText(texts.comment));
    }
    if (texts.utf8 || IsAsciiText(texts.comment)) return texts;
    // Without the flag (a name kept in CP437, one in bytes that are no UTF-8, a decision
    // taken before the comment came): the comment goes in CP437 when that holds it exactly,
    // otherwise its bytes go as they are.
    const std::string oem = CharToOem(texts.comment);
    if (OemToChar(oem) == texts.comment) texts.comment = oem;
    return texts;
}

bool TZipHeaderInfo::HasSafeName() const {
    return IsSafeStoredName(EncodeTexts().name);
}

int64_t TZipHeaderInfo::LocalHeaderSize() const {
    return 30 + static_cast<int64_t>(EncodeTexts().name.size()) + LocalExtraLength;
}

int64_t TZipHeaderInfo::CentralHeaderSize() const {
    const StoredTexts texts = EncodeTexts();
    // A comment not loaded yet counts with its length: the header is written once it is.
    const size_t comment = texts.commentLoaded ? texts.comment.size() : FileCommentLength;
    return 46 + static_cast<int64_t>(texts.name.size() + centralExtra_.size() + comment);
}

TZipHeaderInfo::StoredTexts TZipHeaderInfo::PrepareWrite(bool central) {
    StoredTexts texts = EncodeTexts();
    // Names the engine makes are checked; another program's entry, carried over by an update,
    // keeps the bytes it was read with.
    if (!rawName_ && !IsSafeStoredName(texts.name))
        throw EBadEntryName(FormatZipStr(ZS_BadEntryName, FullName()));
    if (texts.name.size() > 0xFFFF) throw EZipTooLarge(FormatZipStr(ZS_NameTooLong, FullName()));
    if (central && !texts.commentLoaded)
        throw Exception(FormatZipStr(ZS_CommentNotLoaded, FullName()));
    if (texts.comment.size() > 0xFFFF) throw EZipTooLarge(LoadZipStr(ZS_CommentTooLong));
    CheckSize(CompressedSize, FullName());
    CheckSize(UncompressedSize, FullName());
    if (!textsDecided_) {
        if (texts.utf8 && !(GeneralFlags & zfUtf8)) {
            GeneralFlags |= zfUtf8;
            VersionMadeBy = VersionMadeByUtf8;
        }
        textsDecided_ = true;
    }
    return texts;
}

void TZipHeaderInfo::WriteLocalHeader(TStream& stream) {
    RelativeOffset = stream.Position();
    CheckOffset(RelativeOffset);
    const StoredTexts texts = PrepareWrite(false);
    RecordWriter r;
    r.U32(LocalFileHeaderSig);
    PutSharedFields(r, *this, texts.name.size());
    r.U16(static_cast<uint32_t>(LocalExtraLength));
    r.Bytes(texts.name);
    r.WriteTo(stream);
    FileNameLength = static_cast<int32_t>(texts.name.size());
}

void TZipHeaderInfo::WriteCentralHeader(TStream& stream) {
    CheckOffset(RelativeOffset);
    const StoredTexts texts = PrepareWrite(true);
    RecordWriter r;
    r.U32(CentralFileHeaderSig);
    r.U16(VersionMadeBy);
    PutSharedFields(r, *this, texts.name.size());
    r.U16(static_cast<uint32_t>(centralExtra_.size()));
    r.U16(static_cast<uint32_t>(texts.comment.size()));
    r.U16(DiskNumberStart);
    r.U16(InternalAttributes);
    r.U32(ExternalAttributes);
    r.U32(static_cast<uint64_t>(RelativeOffset));
    r.Bytes(texts.name);
    r.Bytes(centralExtra_);
    r.Bytes(texts.comment);
    r.WriteTo(stream);
    FileNameLength = static_cast<int32_t>(texts.name.size());
    CentralExtraLength = static_cast<int32_t>(centralExtra_.size());
    FileCommentLength = static_cast<int32_t>(texts.comment.size());
}

bool TZipHeaderInfo::ReadCentralHeader(TStream*& stream, const TNextVolume& nextVolume) {
    const int64_t start = stream->Position();
    uint8_t rec[46];
    int64_t got = stream->Read(rec, sizeof rec);
    // A header cut at the end of a volume goes on at the start of the next, also when the
    // cut falls inside its signature.
    static constexpr uint8_t centralSig[4] = {'P', 'K', 1, 2};
    const bool signatureSoFar =
        std::memcmp(rec, centralSig, static_cast<size_t>(std::min<int64_t>(got, 4))) == 0;
    if (got < 46 && signatureSoFar && nextVolume) {
        nextVolume(*this, stream);
        got += stream->Read(rec + got, static_cast<int64_t>(sizeof rec) - got);
    }
    std::string raw;
    std::string extra;
    if (got != 46 || Get32(rec) != CentralFileHeaderSig ||
        !ReadField(*stream, Get16(rec + 28), raw) || !ReadField(*stream, Get16(rec + 30), extra)) {
        stream->Seek(start, soFromBeginning);
        return false;
    }
    stream->Seek(Get16(rec + 32), soFromCurrent);

    VersionMadeBy = Get16(rec + 4);
    VersionNeeded = Get16(rec + 6);
    GeneralFlags = Get16(rec + 8);
    CompressionMethod = Get16(rec + 10);
    LastModDateTime = RepairDosDateTime(Get32(rec + 12));
    Crc32 = Get32(rec + 16);
    CompressedSize = Get32(rec + 20);
    UncompressedSize = Get32(rec + 24);
    CentralExtraLength = static_cast<int32_t>(extra.size());
    centralExtra_ = std::move(extra);
    FileCommentLength = Get16(rec + 32);
    DiskNumberStart = Get16(rec + 34);
    InternalAttributes = Get16(rec + 36);
    ExternalAttributes = Get32(rec + 38);
    RelativeOffset = Get32(rec + 42);
    CentralHeaderPosition = start;
    comment_.reset();
    SetStoredName(std::move(raw), centralExtra_, true);
    return true;
}

bool TZipHeaderInfo::ReadLocalHeader(TStream& stream) {
    const int64_t start = stream.Position();
    uint8_t rec[30];
    std::string raw;
    if (stream.Read(rec, sizeof rec) != 30 || Get32(rec) != LocalFileHeaderSig ||
        !ReadField(stream, Get16(rec + 26), raw)) {
        stream.Seek(start, soFromBeginning);
        return false;
    }
    VersionMadeBy = 0;
    VersionNeeded = Get16(rec + 4);
    GeneralFlags = Get16(rec + 6);
    CompressionMethod = Get16(rec + 8);
    LastModDateTime = RepairDosDateTime(Get32(rec + 10));
    Crc32 = Get32(rec + 14);
    CompressedSize = Get32(rec + 18);
    UncompressedSize = Get32(rec + 22);
    LocalExtraLength = Get16(rec + 28);
    CentralExtraLength = 0;
    centralExtra_.clear();
    FileCommentLength = 0;
    DiskNumberStart = 0;
    InternalAttributes = 0;
    ExternalAttributes = 0;
    CentralHeaderPosition = 0;
    comment_.reset();
    // The extra field is looked at for a name only: the stream goes back to its start.
    const int64_t extraAt = stream.Position();
    std::string extra;
    if (!ReadField(stream, LocalExtraLength, extra)) extra.clear();
    stream.Seek(extraAt, soFromBeginning);
    SetStoredName(std::move(raw), extra, false);
    RelativeOffset = start;
    return true;
}

// ---- TEndCentral -----------------------------------------------------------------------

void TEndCentral::ResetEndRecord() {
    static_cast<TEndCentralFields&>(*this) = TEndCentralFields{};
    CommentPosition = 0;
    CommentsModified = false;
    comment_.reset();
}

void TEndCentral::Assign(const TEndCentral& source) {
    if (&source == this) return;
    static_cast<TEndCentralFields&>(*this) = source;
    if (source.comment_ && source.ArchiveCommentLength != 0) {
        comment_ = source.comment_;
        ArchiveCommentLength = static_cast<int32_t>(comment_->size());
    } else {
        comment_.reset();
        ArchiveCommentLength = 0;
    }
    CommentPosition = source.CommentPosition;
}

void TEndCentral::SetArchiveComment(std::string_view text) {
    if (text.empty())
        comment_.reset();
    else
        comment_ = std::string(text);
    ArchiveCommentLength = static_cast<int32_t>(text.size());
}

int64_t TEndCentral::EndRecordSize() const {
    if (ArchiveCommentLength == 0) return 22;
    return 22 + (comment_ ? static_cast<int64_t>(comment_->size()) : ArchiveCommentLength);
}

void TEndCentral::WriteEndRecord(TStream& stream) {
    if (ArchiveCommentLength != 0 && !comment_)
        throw Exception(LoadZipStr(ZS_ArchiveCommentNotLoaded));
    const std::string comment = ArchiveCommentLength != 0 ? *comment_ : std::string();
    if (comment.size() > 0xFFFF) throw EZipTooLarge(LoadZipStr(ZS_CommentTooLong));
    if (TotalEntries > MaxZip16 || EntriesThisDisk > MaxZip16)
        throw EZipTooLarge(FormatZipStr(ZS_TooManyEntries, MaxZip16));
    CheckOffset(CentralSize);
    CheckOffset(CentralOffset);
    CheckOffset(stream.Position());
    RecordWriter r;
    r.U32(EndCentralDirSig);
    r.U16(ThisDiskNumber);
    r.U16(CentralStartDisk);
    r.U16(static_cast<uint32_t>(EntriesThisDisk));
    r.U16(static_cast<uint32_t>(TotalEntries));
    r.U32(static_cast<uint64_t>(CentralSize));
    r.U32(static_cast<uint64_t>(CentralOffset));
    r.U16(static_cast<uint32_t>(comment.size()));
    r.Bytes(comment);
    r.WriteTo(stream);
}

bool TEndCentral::FindEndRecord(TStream& stream) {
    const int64_t size = stream.Size();
    if (size < 22) return size == 0;
    const int64_t span = std::min<int64_t>(22 + 65535, size);
    std::vector<uint8_t> tail(static_cast<size_t>(span));
    stream.Seek(size - span, soFromBeginning);
    if (stream.Read(tail.data(), span) != span) return false;
    for (int64_t i = span - 22; i >= 0; --i) {
        const uint8_t* p = tail.data() + i;
        if (p[0] != EndSigFirstByte || Get32(p) != EndCentralDirSig) continue;
        Signature = EndCentralDirSig;
        ThisDiskNumber = Get16(p + 4);
        CentralStartDisk = Get16(p + 6);
        EntriesThisDisk = Get16(p + 8);
        TotalEntries = Get16(p + 10);
        CentralSize = Get32(p + 12);
        CentralOffset = Get32(p + 16);
        ArchiveCommentLength = Get16(p + 20);
        comment_.reset();  // the text is read from CommentPosition when asked for
        CommentPosition = (size - span) + i + 22;
        return true;
    }
    return false;
}

// ---- TSortedZip ------------------------------------------------------------------------

int CompareZipText(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int ca = static_cast<uint8_t>(a[i]);
        int cb = static_cast<uint8_t>(b[i]);
        if (ca >= 'a' && ca <= 'z') ca -= 'a' - 'A';
        if (cb >= 'a' && cb <= 'z') cb -= 'a' - 'A';
        if (ca != cb) return ca - cb;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int CompareZipNames(std::string_view a, std::string_view b) {
    const int c = a.compare(b);  // as unsigned bytes
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

namespace {

TDateTime DateOrZero(uint32_t dosDateTime) {
    TDateTime value = 0;
    return TryFileDateToDateTime(dosDateTime, value) ? value : 0;
}

}  // namespace

int TSortedZip::Compare(const TObject* key1, const TObject* key2) const {
    const auto& x = *static_cast<const TZipHeaderInfo*>(key1);
    const auto& y = *static_cast<const TZipHeaderInfo*>(key2);
    const auto text = ExactNames ? CompareZipNames : CompareZipText;
    switch (SortMode) {
    case ByName: return text(x.FullName(), y.FullName());
    case ByFileName: return text(x.EntryFileName(), y.EntryFileName());
    case ByDirectoryName: return text(x.EntryDirectory(), y.EntryDirectory());
    // The next three never call two entries equal: newest or largest first.
    case ByDate: return DateOrZero(y.LastModDateTime) > DateOrZero(x.LastModDateTime) ? 1 : -1;
    case ByCompressedSize: return y.CompressedSize > x.CompressedSize ? 1 : -1;
    case ByUnCompressedSize: return y.UncompressedSize > x.UncompressedSize ? 1 : -1;
    case ByRate:
        return PercentOf64(y.UncompressedSize, y.CompressedSize) -
               PercentOf64(x.UncompressedSize, x.CompressedSize);
    case ByNone:
        if (x.DiskNumberStart != y.DiskNumberStart) return x.DiskNumberStart - y.DiskNumberStart;
        return y.RelativeOffset < x.RelativeOffset    ? 1
               : y.RelativeOffset == x.RelativeOffset ? 0
                                                      : -1;
    }
    return -1;
}

}  // namespace stowlark
