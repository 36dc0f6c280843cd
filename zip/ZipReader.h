// The archive directory reader: the base of the archive writer. It holds the archive's name
// with the settings and events the writer shares, and reads the directory of an existing
// archive: the end record (or a ".zfc" copy of the directory), the central headers, archives
// over several disks or numbered part files, a rebuild from the local headers when the
// directory is damaged, and comments when they are asked for.
//
// The extraction settings and events are kept as values only: the component extracts
// nothing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/DateTime.h"
#include "platform/StringList.h"
#include "zip/ZipLists.h"
#include "zip/ZipRecords.h"
#include "zip/ZipStreams.h"

namespace stowlark {

enum class TUZOverwriteMode : uint8_t { Prompt, Always, Never, ifNewer, ifOlder };
// What ReadDirectory does when it finds no end record.
enum TIncompleteZipMode : uint8_t { izAssumeMulti = 0, izAssumeBad = 1, izAssumeNotAZip = 2 };
// A single file, a set spanned over removable disks, or numbered part files.
enum TMultiMode : uint8_t { mmNone = 0, mmSpan = 1, mmBlocks = 2 };
// Why a file or folder the writer was given is not in the archive.
enum TSkipReason : uint8_t {
    srDuplicateName = 1,     // the same file was listed twice: its entry is written once
    srCannotOpen = 2,        // the file cannot be opened
    srReadError = 3,         // reading the file failed part-way: its entry was taken back;
                             // also an entry of a damaged archive that cannot be read whole
    srTooLarge = 4,          // the file is larger than a ZIP archive without zip64 can hold
    srFolderUnreadable = 5,  // a folder cannot be listed: nothing below it is in the archive
    srNameClash = 6          // another file has the name it would get: a file of this run,
                             // or one whose entry an update keeps
};

// What tells a rewritten file from the one read before: its identity, size and times to the
// nanosecond, so that a rewrite within the same second (or one that puts the old
// modification time back) is still seen.
struct TFileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    int64_t size = -1;  // -1: no file
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;

    bool Empty() const { return size < 0; }
    bool SameFile(const TFileStamp& other) const {
        return !Empty() && device == other.device && inode == other.inode;
    }
    bool operator==(const TFileStamp&) const = default;
};
// Empty when the file cannot be examined.
TFileStamp FileStampOf(std::string_view path);
TFileStamp FileStampOfHandle(int fd);

// Volume `number` (counted from 1) of a set of numbered parts: the archive's name with the
// number, three digits at least, as its extension ("x.zip", 3: "x.003").
std::string PartFileName(std::string_view zipName, int32_t number);

// Events; each handler receives the component as Sender.
using TStartUnzipInfo =
    std::function<void(TObject* Sender, int32_t NumFiles, int64_t TotalBytes, bool& StopNow)>;
using TFilePercentDone = std::function<void(TObject* Sender, int32_t Percent)>;
using TTotalPercentDone = std::function<void(TObject* Sender, int32_t Percent)>;
using TStartUnZipEvent =
    std::function<void(TObject* Sender, int32_t FileIndex, std::string& FName, bool& Skip)>;
using TEndUnZipEvent =
    std::function<void(TObject* Sender, int32_t FileIndex, const std::string& FName)>;
using TPromptForOverwrite =
    std::function<void(TObject* Sender, bool& OverWriteIt, int32_t FileIndex, std::string& FName)>;
using TSkippingFile = std::function<void(TObject* Sender, TSkipReason Reason,
                                         const std::string& FName, int32_t FileIndex, bool& Retry)>;
using TBadPassword =
    std::function<void(TObject* Sender, int32_t FileIndex, std::string& NewPassword)>;
using TBadCRC =
    std::function<void(TObject* Sender, uint32_t CalcCRC, uint32_t StoredCRC, int32_t FileIndex)>;
using TIncompleteZip = std::function<void(TObject* Sender, TIncompleteZipMode& IncompleteMode)>;
// NextDisk counts from 1.
using TGetNextDisk = std::function<void(TObject* Sender, int32_t NextDisk, std::string& FName)>;
using TUnZipComplete = std::function<void(TObject* Sender, int32_t FileCount)>;
using TGetNextBuffer = std::function<void(TObject* Sender, char*& Buffer, const std::string& FName,
                                          int32_t AmountUsed, int32_t BufferNum, bool& Quit)>;

class TZipReader : public TObject {
public:
    TZipReader();
    ~TZipReader() override;
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    // The settings and every event handler of the source (not its archive state).
    virtual void Assign(const TZipReader& source);

    // ---- Published properties ----------------------------------------------------------
    int32_t ThisVersion() const { return thisVersion_; }
    // Always stores 221, whatever is given.
    void SetThisVersion(int32_t) { thisVersion_ = 221; }

    const std::string& GetZipName() const { return zipName_; }
    // Another name forgets the archive held; the same name changes nothing.
    virtual void SetZipName(std::string_view name);

    const std::string& DestDir() const { return destDir_; }
    // Stored with one trailing '/' removed.
    void SetDestDir(std::string_view dir);
    const std::string& RootDir() const { return rootDir_; }
    // Empty stays empty; anything else ends in '/'.
    void SetRootDir(std::string_view dir);

    TZipSortMode SortMode = ByNone;  // applied when a directory is read
    bool RecreateDirs = false;
    TUZOverwriteMode OverwriteMode = TUZOverwriteMode::Prompt;
    StringList FilesList;  // names the writer adds
    bool DoAll = false;
    TIncompleteZipMode IncompleteZipMode = izAssumeMulti;
    bool KeepZipOpen = false;       // CloseArchive leaves the archive open
    bool DoProcessMessages = true;  // pump and honour RequestCancel in long loops
    bool RetainAttributes = true;
    bool ReplaceReadOnly = false;
    bool FlushFilesOnClose = false;
    // A value of the owner's, as every component has one; the component never reads it.
    int32_t Tag = 0;

    TStartUnzipInfo OnStartUnZipInfo;
    TFilePercentDone OnFilePercentDone;
    TTotalPercentDone OnTotalPercentDone;
    TStartUnZipEvent OnStartUnZip;
    TEndUnZipEvent OnEndUnZip;
    TPromptForOverwrite OnPromptForOverwrite;
    TSkippingFile OnSkippingFile;
    TBadPassword OnBadPassword;
    TBadCRC OnBadCRC;
    TIncompleteZip OnInCompleteZip;
    TGetNextDisk OnGetNextDisk;  // DefaultGetNextDisk unless replaced
    TUnZipComplete OnUnZipComplete;
    TGetNextBuffer OnGetNextBuffer;

    // ---- Further settings ----------------------------------------------------------------
    std::string EncryptionPassword;
    virtual bool GetCheckDiskLabels() const { return checkDiskLabels_; }
    virtual void SetCheckDiskLabels(bool value) { checkDiskLabels_ = value; }
    virtual TMultiMode GetMultiMode() const { return multiMode_; }
    virtual void SetMultiMode(TMultiMode value) { multiMode_ = value; }

    // ---- Operations ----------------------------------------------------------------------
    // Opens the archive when it is not open and reads its directory when none is held or
    // the file has changed since.
    void OpenArchive();
    // Closes the archive unless KeepZipOpen.
    void CloseArchive();
    // Closes the archive (also with KeepZipOpen), forgets the directory and empties ZipName.
    void ClearArchive();
    // Reads the directory of the open archive.
    void ReadDirectory();
    // Builds the directory from the local headers of the open archive; false when none is
    // found or a rebuild already ran for this read.
    bool RebuildDirectory();
    // A new view of the directory in that order.
    void ApplySortMode(TZipSortMode mode);

    // The size of the archive file in bytes; 0 without a name.
    int64_t ArchiveSize();
    int32_t EntryCount() const { return Directory ? Directory->Count() : 0; }
    int32_t GetDiskCount() const { return DiskCount; }
    void RequestCancel() { CancelRequested = true; }
    // A cancel requested and not yet honoured.
    bool CancelPending() const { return CancelRequested; }
    // The system's reason for the skip being reported through OnSkippingFile ("Permission
    // denied"); empty when there is none to tell.
    const std::string& SkipDetail() const { return skipDetail_; }

    // Entry I of the directory in SortMode order; EListError "Index %d is out of range".
    const TZipHeaderInfo& Entry(int32_t i) const;
    // The entry's date-time; now when its DOS value does not convert.
    TDateTime GetEntryDateTime(int32_t i) const;
    // The comments, read from the archive the first time they are asked for.
    std::string GetFileComment(int32_t i);
    std::string GetArchiveComment();
    void SetFileCommentOf(int32_t i, std::string_view text);
    void SetArchiveCommentText(std::string_view text);

    void SetDiskCount(int32_t n) { DiskCount = n; }

    // Asks for disk NextDisk of a set: on removable disks with an OK/Cancel box (Cancel
    // gives an empty name), otherwise by numbering the extension ("x.zip", disk 3: "x.003").
    void DefaultGetNextDisk(TObject* Sender, int32_t NextDisk, std::string& FName);

protected:
    // Replaces the open archive by volume N (counted from 1) of the set and returns it.
    TStream* OpenNextDisk(int32_t n);
    // True unless the set is on removable disks and the label of the disk that holds the
    // path does not end in N ("%3.3d").
    bool LabelMatches(int32_t n, std::string_view path);
    // Frees the directory and its sorted view.
    void FreeDirectory();
    void CloseArchiveStream() { ArchiveStream.reset(); }
    void CheckIndex(int32_t i) const;
    // Lets the user interface handle its messages, then ends the operation with
    // EUserCanceled when a cancel has been requested (the request is used up).
    void PumpAndCheckCancel();
    // Ends the operation with EUserCanceled when a cancel has been requested (the request is
    // used up); no messages are pumped.
    void ThrowIfCancelRequested();
    // Raises OnSkippingFile with the detail that SkipDetail() gives meanwhile; answers Retry.
    bool RaiseSkip(TSkipReason reason, const std::string& name, const std::string& detail = {});

    int32_t DiskCount = 1;
    int32_t BufferSize = 131072;
    std::unique_ptr<TSortedZip> Directory;  // archive order, owns its entries
    TSortedZip* SortedDirectory = nullptr;  // Directory, or SortedOwner in another order
    std::unique_ptr<TSortedZip> SortedOwner;
    TFileStamp ArchiveDate;  // the archive file when its directory was read
    bool Rebuilt = false;
    int32_t CurrentDisk = 0;
    std::unique_ptr<TLFNFileStream> ArchiveStream;
    TEndCentral EndRecord;
    bool CancelRequested = false;
    std::string skipDetail_;  // while a skip is reported

private:
    void Forget();
    void NewDirectory();
    void ReadWholeDirectory();
    // False when an entry of the same volume and offset is held (the entry stays the caller's).
    bool AddEntry(std::unique_ptr<TZipHeaderInfo>& entry);
    bool ReadZfcDirectory(TStream& zfc);
    void WalkCentralDirectory(TStream*& stream);
    void RaiseBadZipFile();
    // Finds the data descriptor after the data that begin at the stream's position, by the
    // compressed size it gives, and leaves the stream just after it; false when the file
    // ends first.
    bool FindDataDescriptor(TStream& stream, bool zip64Sizes, TDataDescriptor& found);
    // Archives with the 64-bit extensions are refused rather than misread.
    void RefuseZip64(TStream& stream);
    [[noreturn]] void RaiseZip64();
    [[noreturn]] void RaiseTooManyEntries();

    int32_t thisVersion_ = 221;
    std::string zipName_;
    std::string destDir_;
    std::string rootDir_;
    bool checkDiskLabels_ = true;
    TMultiMode multiMode_ = mmNone;
};

}  // namespace stowlark
