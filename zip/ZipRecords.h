// The records of the ZIP engine: one archive entry (TZipHeaderInfo), the end of central
// directory record (TEndCentral) and the sorted list of entries (TSortedZip), with the byte
// layouts of the local header, the central header and the end record, and the engine's
// exception classes.
//
// Sizes and offsets are 64-bit here; the format is plain ZIP without the 64-bit
// extensions, so a value past its 32-bit (or 16-bit) field is refused when written
// (EZipTooLarge), never truncated.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "zip/ZipLists.h"

namespace stowlark {

// ---- Exceptions ------------------------------------------------------------------------

// The directory can neither be read nor rebuilt, or an entry cannot be read as it says.
class EBadZipFile : public Exception {
public:
    EBadZipFile();
    // Saying what is damaged.
    explicit EBadZipFile(const std::string& message) : Exception(message) {}
};
// No end record, and the archive is taken for one part of several.
class EIncompleteZip : public Exception {
public:
    EIncompleteZip();
};
// No end record, and the file is taken for no archive.
class ENotAZipFile : public Exception {
public:
    ENotAZipFile();
};
// A cancel by the user, by a handler or by a cancel request.
class EUserCanceled : public Exception {
public:
    using Exception::Exception;
};
// A write to the archive took fewer bytes than given. The message is the engine's fixed
// text; Reason() holds the system's words when it gave any (no room, quota, too large).
class ENotEnoughRoom : public Exception {
public:
    explicit ENotEnoughRoom(std::string reason = {});
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};
// A size, offset, count or length that plain ZIP cannot hold.
class EZipTooLarge : public Exception {
public:
    using Exception::Exception;
};
// A stored name that IsSafeStoredName refuses.
class EBadEntryName : public Exception {
public:
    using Exception::Exception;
};

// ENotEnoughRoom for an error that means the medium is full (or for no error at all: a
// stream that simply took fewer bytes), else EWriteError; both carry the system's reason.
[[noreturn]] void RaiseWriteFailure(int error, std::string_view fileName);

// ---- Signatures and flags --------------------------------------------------------------

constexpr uint32_t LocalFileHeaderSig = 0x04034B50;
constexpr uint32_t CentralFileHeaderSig = 0x02014B50;
constexpr uint32_t EndCentralDirSig = 0x06054B50;
// Before the CRC and sizes that follow an entry's data (flag bit 3); not every writer puts it.
constexpr uint32_t DataDescriptorSig = 0x08074B50;
// The records of the 64-bit extensions, which this engine recognises only to refuse them:
// the ZIP64 end record, and the locator of 20 bytes that stands just before the end record
// and gives the ZIP64 end record's offset.
constexpr uint32_t Zip64EndCentralDirSig = 0x06064B50;
constexpr uint32_t Zip64LocatorSig = 0x07064B50;
constexpr int64_t Zip64LocatorSize = 20;
// For byte-wise scans.
constexpr uint8_t LocalSigBytes[4] = {'P', 'K', 3, 4};
constexpr uint8_t EndSigFirstByte = 'P';

constexpr uint16_t zfEncrypted = 0x0001;       // traditional encryption
constexpr uint16_t zfDataDescriptor = 0x0008;  // CRC and sizes follow the data
constexpr uint16_t zfUtf8 = 0x0800;            // name and comment are UTF-8
// Version made by for an entry we write with UTF-8 texts: VFAT host, version 2.0.
constexpr uint16_t VersionMadeByUtf8 = 0x0E14;
// Values a 32-bit or 16-bit field of plain ZIP can hold (the all-ones value announces the
// 64-bit extensions, so it is out of reach as well).
constexpr int64_t MaxZip32 = 0xFFFFFFFEll;
constexpr int32_t MaxZip16 = 0xFFFE;

// The bytes of the data descriptor at the stream's position, which stays: the CRC and both
// sizes (of 4 bytes each, or of 8 with `zip64Sizes`), after the signature when it is there.
int64_t DataDescriptorSize(TStream& stream, bool zip64Sizes);
// What a data descriptor gives, and the bytes it takes.
struct TDataDescriptor {
    uint32_t Crc32 = 0;
    int64_t CompressedSize = 0;
    int64_t UncompressedSize = 0;
    int64_t Length = 0;
};
// Whether the bytes at `bytes` are the data descriptor of `compressedSize` bytes of data that
// end there: with its signature, or without it and followed by the next record's signature or
// by the end of the file. `available` counts the bytes from there, to the end of the file
// when `atEnd`, otherwise at least MaxDataDescriptorCheck.
constexpr int64_t MaxDataDescriptorCheck = 24;
bool MatchDataDescriptor(const uint8_t* bytes, int64_t available, bool atEnd,
                         int64_t compressedSize, bool zip64Sizes, TDataDescriptor& found);
// Whether an extra field holds a Zip64 field: a local header's then makes the sizes of its
// entry's data descriptor 8 bytes each.
bool HasZip64Field(std::string_view extra);

// ---- Stored names ----------------------------------------------------------------------

// A name from the file system as an entry stores it: a backslash, an ordinary character of a
// Linux name, becomes '_', so that no extractor takes it for a separator. SetEntryFileName
// applies it itself; a folder built from names on disk has it applied to each of them before
// it goes to SetEntryDirectory, which takes '\' for a separator.
std::string StorableFileName(std::string_view name);
// True for the bytes of a stored name that no extractor can take outside its target folder:
// read with '/' and '\' both as separators (as extractors on other systems read them), the
// name has a first component, which is no drive ("c:..."), and no component is empty, "." or
// "..", except that one final separator marks a folder entry.
bool IsSafeStoredName(std::string_view bytes);
// Whether the name begins like a drive ("c:"), which makes it absolute for extractors on other
// systems.
bool BeginsWithDrive(std::string_view name);
// The path an extractor makes of a stored name: '/' and '\' both separate, and empty, "." and
// ".." components are dropped; a folder entry keeps its final '/'. A safe name is its own
// path; "./a.txt", "dir//a.txt" and "../a.txt" are those of "a.txt" and "dir/a.txt".
std::string ExtractedPath(std::string_view name);

// ---- One archive entry ---------------------------------------------------------------

// The numeric fields of an entry with their defaults.
struct TZipHeaderFields {
    uint16_t VersionMadeBy = 20;
    uint16_t VersionNeeded = 20;
    uint16_t GeneralFlags = 0;
    uint16_t CompressionMethod = 8;  // 0 stored, 8 deflated
    uint32_t LastModDateTime = 0;    // DOS: time in the low word, date in the high word
    uint32_t Crc32 = 0xFFFFFFFF;
    int64_t CompressedSize = 0;
    int64_t UncompressedSize = 0;
    int32_t FileNameLength = 0;      // bytes of the stored name
    int32_t CentralExtraLength = 0;  // of the extra field an entry read from an archive keeps
    int32_t LocalExtraLength = 0;
    int32_t FileCommentLength = 0;
    uint16_t DiskNumberStart = 0;
    uint16_t InternalAttributes = 1;
    uint32_t ExternalAttributes = 32;  // the archive attribute
    int64_t RelativeOffset = 0;
    int64_t CentralHeaderPosition = 0;  // where the central header was read; 0 for a new entry
};

class TZipHeaderInfo : public TObject, public TZipHeaderFields {
public:
    TZipHeaderInfo() = default;
    TZipHeaderInfo(const TZipHeaderInfo&) = delete;
    TZipHeaderInfo& operator=(const TZipHeaderInfo&) = delete;

    // The defaults of the fields, names empty, no comment.
    void ResetHeader();
    // Copies every field, the name and (when the source holds one) the comment.
    void Assign(const TZipHeaderInfo& source);
    void AssignTo(TZipHeaderInfo& target) const { target.Assign(*this); }

    const std::string& EntryFileName() const { return fileName_; }
    // Empty or ending in '/'.
    const std::string& EntryDirectory() const { return directory_; }
    std::string FullName() const { return directory_ + fileName_; }
    // A backslash in the name becomes '_' (StorableFileName).
    void SetEntryFileName(std::string_view name);
    // '/' and '\' both separate folders here; each '\' is kept as '/'. A non-empty folder
    // that does not end in a separator gets a '/'.
    void SetEntryDirectory(std::string_view dir);
    // The name, as the next header write would store it, passes IsSafeStoredName. The
    // writer asks before it adds an entry and skips one that does not, with a warning; the
    // header writers refuse such a name with EBadEntryName, unless it is the one read from an
    // archive (RawFileName): another program's entry is carried over as it was.
    bool HasSafeName() const;

    const std::optional<std::string>& EntryComment() const { return comment_; }
    void SetEntryComment(std::string_view text);
    // nullptr: no comment.
    void SetFileCommentText(const char* text);
    bool HasFileComment() const { return FileCommentLength != 0; }
    bool HasDataDescriptor() const { return (GeneralFlags & zfDataDescriptor) != 0; }

    // The name bytes as read from an archive, written back unchanged while the name is
    // not changed; nothing for a new entry.
    const std::optional<std::string>& RawFileName() const { return rawName_; }
    // The name as read from an archive, separators as they were stored: the UTF-8 name of an
    // Info-ZIP Unicode Path field that belongs to the stored bytes (the field's CRC is theirs),
    // otherwise the bytes decoded (UTF-8 with flag bit 11 or, when they are valid UTF-8, from
    // a program on Unix or a local header; CP437 otherwise). FullName() for a name that was
    // not read.
    std::string NameAsRead() const;
    // The extra field of the central header read, written back byte for byte: other
    // programs keep there what their entries need (AES encryption, Unix times and owners).
    // Empty for a new entry.
    const std::string& CentralExtra() const { return centralExtra_; }
    // The name on disk of the file the entry was made from, where the name stored differs
    // from it (a backslash stored as '_', bytes that are no UTF-8 read back as CP437): several
    // files may map onto one stored name, and an update must know whose entry it is. It is
    // kept in a field of the central extra field of its own (0x4C53), which extractors pass
    // over; nothing for an entry that has none.
    std::optional<std::string> SourceName() const;
    // For a new entry, whose central extra field is then this field alone.
    void SetSourceName(std::string_view name);

    // The bytes the next header write puts out (the local header's extra field included,
    // which is the caller's to write).
    int64_t LocalHeaderSize() const;
    int64_t CentralHeaderSize() const;

    // Flag bit 11 (UTF-8 texts) and VersionMadeBy are decided by the first header written
    // after the name was set, from the name and the comment held then, and stay for every
    // later header of the entry, so that its local and central headers agree; an entry read
    // from an archive keeps its own. A comment that needs UTF-8 where the decision was
    // against it goes in CP437 when that holds it exactly, else as its bytes.
    // Afterwards FileNameLength (and, for the central header, FileCommentLength) hold the
    // lengths written. A name that HasSafeName refuses raises EBadEntryName, and nothing is
    // written.

    // RelativeOffset := the stream's position, then the local header and the name (the
    // extra field, if any, is the caller's).
    void WriteLocalHeader(TStream& stream);
    // A comment known by its length but not loaded (an entry read from an archive, whose
    // text is fetched by position) raises an Exception instead of being left out: the
    // writer loads it first.
    void WriteCentralHeader(TStream& stream);

    // Replaces the stream in the reader's variable by the next volume's.
    using TNextVolume = std::function<void(TZipHeaderInfo& entry, TStream*& stream)>;
    // False, with the stream back where it was, for a bad, foreign or short header.
    bool ReadCentralHeader(TStream*& stream, const TNextVolume& nextVolume = {});
    // On success the stream stands just after the name, at the extra field. A Unicode Path
    // field in the extra field names the entry, as in a central header.
    bool ReadLocalHeader(TStream& stream);

private:
    struct StoredTexts {
        std::string name;
        std::string comment;
        bool utf8 = false;
        bool commentLoaded = true;  // false: a comment length without its text
    };
    StoredTexts EncodeTexts() const;
    // Checks the name and the fields against the format's limits, then takes the decision
    // on UTF-8 texts when it is not taken yet.
    StoredTexts PrepareWrite(bool central);
    // The name read, from its bytes or from the Unicode Path field of `extra`; `hostKnown`:
    // VersionMadeBy says where the entry was made (a central header's does).
    void SetStoredName(std::string raw, std::string_view extra, bool hostKnown);
    void UpdateNameLength();

    std::string fileName_;
    std::string directory_;
    std::optional<std::string> comment_;
    std::optional<std::string> rawName_;
    std::optional<std::string> readName_;  // NameAsRead of a name read from an archive
    std::string centralExtra_;
    bool textsDecided_ = false;  // bit 11 and VersionMadeBy are settled (see the writers)
};

// ---- End of central directory --------------------------------------------------------

// The fields of the record as they stand in the file, with their defaults.
struct TEndCentralFields {
    uint32_t Signature = EndCentralDirSig;
    uint16_t ThisDiskNumber = 0;
    uint16_t CentralStartDisk = 0;
    int32_t EntriesThisDisk = 0;
    int32_t TotalEntries = 0;
    int64_t CentralSize = 0;
    int64_t CentralOffset = 0;
    int32_t ArchiveCommentLength = 0;
};

class TEndCentral : public TObject, public TEndCentralFields {
public:
    TEndCentral() = default;
    TEndCentral(const TEndCentral&) = delete;
    TEndCentral& operator=(const TEndCentral&) = delete;

    int64_t CommentPosition = 0;  // just past the fixed bytes of the record found; 0 when none
    bool CommentsModified = false;

    void ResetEndRecord();
    // The record's fields, the comment (when the source holds one) and CommentPosition;
    // CommentsModified is not copied.
    void Assign(const TEndCentral& source);
    void AssignTo(TEndCentral& target) const { target.Assign(*this); }

    // The archive comment is written and read as bytes, as given.
    const std::optional<std::string>& ArchiveComment() const { return comment_; }
    void SetArchiveComment(std::string_view text);
    bool HasArchiveComment() const { return ArchiveCommentLength != 0; }
    // The bytes WriteEndRecord puts out.
    int64_t EndRecordSize() const;

    // A comment known by its length but not loaded (a record found by FindEndRecord, whose
    // text is read at CommentPosition) raises an Exception instead of being left out.
    void WriteEndRecord(TStream& stream);
    // Searches the last 65557 bytes backwards for the signature. An empty stream is an
    // empty archive (true, record unchanged); 1 to 21 bytes hold none.
    bool FindEndRecord(TStream& stream);

private:
    std::optional<std::string> comment_;
};

// ---- Sorted list of entries ----------------------------------------------------------

enum TZipSortMode : uint8_t {
    ByName = 0,
    ByFileName = 1,
    ByDirectoryName = 2,
    ByDate = 3,
    ByCompressedSize = 4,
    ByUnCompressedSize = 5,
    ByRate = 6,
    ByNone = 7
};

// Byte by byte, only a to z folded to upper case; a text that begins the other sorts first.
int CompareZipText(std::string_view a, std::string_view b);
// Byte by byte, nothing folded: the order and the equality of names in an archive.
int CompareZipNames(std::string_view a, std::string_view b);

class TSortedZip : public TSortedObjectList {
public:
    explicit TSortedZip(TDuplicates duplicates) : TSortedObjectList(duplicates) {}

    TZipSortMode SortMode = ByNone;
    // The name modes (ByName, ByFileName, ByDirectoryName) compare with CompareZipNames
    // instead of CompareZipText. The writer's name index is a list in ByName order with this
    // set and dupError: Linux names differ by case, so README and readme are two entries,
    // and only the very same name is a duplicate. Views sorted for display leave it off and
    // keep the text comparison's order, in which README and readme are equal.
    bool ExactNames = false;

    TZipHeaderInfo* Items(int32_t index) const {
        return static_cast<TZipHeaderInfo*>(GetItem(index));
    }
    int Compare(const TObject* key1, const TObject* key2) const override;
};

}  // namespace stowlark
