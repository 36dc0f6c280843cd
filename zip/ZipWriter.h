// The archive writer: adds the files named in FilesList to the archive named by ZipName.
// A new archive is written in place; an existing one is rebuilt in a temporary file beside
// it, keeping, replacing or refreshing its entries, and that file takes the archive's name
// only once it is complete. Each file is stored or deflated and, with a password, encrypted
// with the traditional ZIP encryption.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/ArchiveFlag.h"
#include "zip/ZipCompressPool.h"
#include "zip/ZipCrypt.h"
#include "zip/ZipDeflate.h"
#include "zip/ZipReader.h"

namespace stowlark {

// How the listed files meet the entries of an existing archive.
enum TZipAction : uint8_t {
    zaUpdate = 0,   // replace an entry when the file is newer, add the rest
    zaReplace = 1,  // replace an entry whatever the dates, add the rest
    zaFreshen = 2   // replace an entry when the file is newer, add nothing new
};
enum TUpdateAction : uint8_t { uaReplacing = 0, uaKeeping = 1 };

// The settings of output over several volumes.
class TMultiZipInfo : public TObject {
public:
    int32_t BlockSize = 1457600;       // room of every numbered part after the first
    int32_t FirstBlockSize = 1457600;  // room of the first numbered part
    int32_t SaveOnFirstDisk = 0;       // bytes left free on the first disk
    bool SaveZipInfoOnFirstDisk = false;
    TMultiMode MultiMode = mmNone;
    bool CheckDiskLabels = true;
    bool WriteDiskLabels = true;

    void Assign(const TMultiZipInfo& source) { *this = source; }
};

// Events; each handler receives the component as Sender.
using TStartZipInfo = std::function<void(TObject* Sender, int32_t NumFiles, int64_t TotalBytes,
                                         TEndCentral& EndCentralRecord, bool& StopNow)>;
using TStartZipEvent = std::function<void(TObject* Sender, const std::string& FName,
                                          TZipHeaderInfo& ZipHeader, bool& Skip)>;
using TEndZipFileEvent =
    std::function<void(TObject* Sender, const std::string& FName, int64_t UncompressedSize,
                       int64_t CompressedSize, int64_t CurrentZipSize)>;
using TDisposeEvent = std::function<void(TObject* Sender, const std::string& FName, bool& Skip)>;
using TDeleteEvent = std::function<void(TObject* Sender, const std::string& FName, bool& Skip)>;
using TNoSuchFileEvent = std::function<void(TObject* Sender, const std::string& FName)>;
using TZipComplete = std::function<void(TObject* Sender, int32_t FileCount)>;
using TUpdateEvent =
    std::function<void(TObject* Sender, TUpdateAction UDAction, int32_t FileIndex)>;

class TZipWriter : public TZipReader, private TDeflateIO {
public:
    TZipWriter();
    ~TZipWriter() override;

    // The base's settings; from another writer also every setting and event of the writer.
    void Assign(const TZipReader& source) override;
    // After stored settings have been applied: the multi-volume copies follow them.
    void Loaded();

    // Adds the files of FilesList to the archive and answers the number of entries this run
    // wrote (new ones and replacements; kept entries do not count). FilesList is empty
    // afterwards. A failure raises and leaves an existing archive as it was.
    int32_t ZipFiles();

    // A name equal to the current one changes nothing; comments changed since the directory
    // was read are first written to the archive held.
    void SetZipName(std::string_view name) override;
    bool GetCheckDiskLabels() const override { return MultiZipInfo.CheckDiskLabels; }
    void SetCheckDiskLabels(bool value) override;
    TMultiMode GetMultiMode() const override { return MultiZipInfo.MultiMode; }
    void SetMultiMode(TMultiMode value) override;

    // ---- Published properties ----------------------------------------------------------
    int32_t PackLevel() const { return packLevel_; }
    // 0 stores every file, 1 to 9 are the deflate levels; anything else is refused with an
    // Exception and the level stays.
    void SetPackLevel(int32_t level);
    bool Recurse = false;  // patterns also search subfolders unless their prefix says otherwise
    bool Dispose = false;  // delete the sources of the entries added after a successful run
    bool StorePaths() const { return storePaths_; }
    // False also clears StoreVolumes and RelativePaths.
    void SetStorePaths(bool value);
    bool RelativePaths() const { return relativePaths_; }
    // True also sets StorePaths and Recurse.
    void SetRelativePaths(bool value);
    bool StoreVolumes() const { return storeVolumes_; }
    // True also sets StorePaths. Linux paths have no drive part to keep.
    void SetStoreVolumes(bool value);
    TZipAction ZipAction = zaUpdate;
    TMultiZipInfo MultiZipInfo;
    bool Store83Names = false;  // Linux has no short names: names stay as they are
    std::string TempPath;       // folder for the per-file temporary files of several volumes
    bool SkipIfArchiveBitNotSet = false;
    bool ResetArchiveBitOnZip = false;
    // For a caller that gives the finished archive its final name itself: the archive bits
    // of the files a run archived are then left set when ZipFiles ends, until the caller
    // calls ClearArchiveBits once the archive has that name. Cleared earlier, a run ended
    // (killed, or failing to rename) before then would leave files marked archived that only
    // a temporary file holds, and later runs would pass them over.
    bool DeferArchiveBits = false;
    // Clears the archive bits of the files that the last successful ZipFiles archived, where
    // DeferArchiveBits left them set; nothing otherwise.
    void ClearArchiveBits();
    StringList ExcludeList;     // patterns of files to leave out
    StringList NoCompressList;  // patterns of files to store without compression
    bool AddDirEntriesOnRecurse = false;

    // Threads that compress side by side (1: all on the calling thread). The archive's bytes
    // are the same whatever the number; events and writes stay on the calling thread.
    int32_t ThreadCount = DefaultThreadCount();
    static int32_t DefaultThreadCount();

    // Share flags of the source files; Linux has no share modes, so they change nothing.
    uint16_t FileOpenShareMode = fmShareDenyNone;

    TStartZipInfo OnStartZipInfo;
    TStartZipEvent OnStartZip;
    TEndZipFileEvent OnEndZip;
    TDisposeEvent OnDisposeFile;
    TDeleteEvent OnDeleteEntry;  // declared for handlers written against it; never raised
    TNoSuchFileEvent OnNoSuchFile;
    TZipComplete OnZipComplete;
    TUpdateEvent OnUpdate;

protected:
    // The run's output file, created exclusively: a name that exists (even as a dangling
    // link) is never written through. Tests put a stream of their own in its place.
    virtual std::unique_ptr<TLFNFileStream> CreateOutput(const std::string& name);
    // A source file opened for reading; raises when it cannot be opened. Files opened ahead
    // are opened on the compressing threads, so this runs on them too.
    virtual std::unique_ptr<TLFNFileStream> OpenSource(const std::string& name);
    // The ten random bytes that begin an encryption header.
    virtual void RandomHeaderBytes(uint8_t (&bytes)[10]);

private:
    // What became of one file given to AddOneFile.
    enum class TAddResult : uint8_t {
        Written,    // an entry was written
        NotOpened,  // the file is gone or could not be opened (or read consistently)
        Skipped,    // its name is unsafe or taken by another file, or a handler asked to skip it
        Duplicate   // an entry of this file under its name is written already in this run
    };
    // A source whose archive bit is cleared once the archive is complete.
    struct TArchivedSource {
        std::string name;
        ArchivedState asRead;
    };
    // Why a source's data stopped part-way (a read error, or more bytes than an entry holds);
    // what its entry had written is taken back then.
    struct TSourceFailure {
        TSkipReason reason;
        std::string detail;  // the system's reason, when there is one
    };
    // Random bytes for the encryption headers and temporary names, seeded once from the
    // system's entropy.
    static std::mt19937& Random();

    int32_t ProcessFileList();
    void ExpandFileList();
    // Whether a single file or a file found by a pattern goes into the list.
    bool TakesFile(const std::string& name);
    bool IsExcluded(const std::string& name) const;
    bool IsNoCompress(const std::string& name) const;
    // A file of that size met by a walk.
    bool IsArchiveItself(const std::string& name, int64_t size) const;
    // The stored folder and name of a listed file or folder ("name/"), as AddOneFile
    // stores them; the name is already converted as stored names read back. Without
    // `asStored`: by the same folder rules, the name as it is on disk.
    void StoredNameOf(const std::string& name, std::string& folder, std::string& file,
                      bool asStored = true) const;
    std::string StoredFullName(const std::string& name) const;
    // The listed files and folders whose stored name is mapped from their own (a backslash
    // stored as '_', a name that is not UTF-8 read back as CP437) onto the very name of
    // another listed one: that one keeps its name, whatever the order of the list.
    void FindNamesThatYield();
    // A listed file or folder stored under another name than its own: its entry says whose it
    // is, so that no other file that maps onto that name takes it for its own.
    void NoteSourceName(TZipHeaderInfo& header, const std::string& name) const;
    // The file an old entry of that path says it was made from, when that file would be stored
    // under the path: a name that leads elsewhere (an entry renamed by another program, which
    // kept the field, or another program's field of the same id) says nothing.
    std::optional<std::string> SourceOfEntry(const TZipHeaderInfo& entry,
                                             const std::string& path) const;

    void OpenOutput();
    // Old entries meet the listed files by the path they extract to: another program's entry
    // under a name of another form than the engine's ("./a.txt", "dir//x", "../x") stands for
    // the file at that path, and of several entries that extract to one path, the last does,
    // which extractors restore. A file that goes in takes the place of the path's entries under
    // its own name, and leaves one entry for the path; every other entry is kept as it is, also
    // the entries of a file whose new version does not go in: they are the last backup of that
    // file. Only an entry of the same file written already in this run takes their place. An
    // entry that says it was made from a file stored under another name meets only that file,
    // or the file of its name while that file yields to it.
    void CopyExistingEntries();
    // The path under which a listed file meets an old entry of that name: a name of the
    // engine's form is its own path; another is the path an extractor makes of it, of the name
    // up to a NUL if it holds one (none for a name that holds no file's name, such as "../").
    static std::string PathOfEntry(const std::string& name);
    void CopyEntryUnchanged(TZipHeaderInfo& header);
    TAddResult AddOneFile(const std::string& name);
    TAddResult AddFolderEntry(const std::string& name);
    // False, after a warning through OnSkippingFile, for a name no entry may carry.
    bool HasSafeNameOrWarn(const TZipHeaderInfo& header, const std::string& name);
    // A file or folder whose stored name is already recorded: the same one listed twice is a
    // duplicate; another one that maps to the name (a backslash stored as '_', a name that
    // is not UTF-8 read back as CP437) is a clash, reported under the name as listed.
    // Answers Duplicate or Skipped.
    TAddResult RaiseNameTaken(const TZipHeaderInfo& header, const std::string& name,
                              const std::string& converted);
    // Stores or deflates the source; false when the data could not be written whole (nothing
    // of it is left in the output then): sourceFailure_ says why, or, when it is empty, an
    // encrypted file changed between its two passes.
    // The source is none only for a file compressed ahead, whose data are at hand.
    bool WriteFileData(TLFNFileStream* source, const std::string& converted);
    // The CRC of the whole source, which is read from where it stands; nothing when it cannot
    // be read or is too large for an entry (sourceFailure_ says which).
    std::optional<uint32_t> SourceCrc(TLFNFileStream& source);
    // Whether the file differs from old entry i: it is newer, or, at the same DOS time, its
    // size or its CRC differs (the CRC costs a read, so it is taken only when both agree).
    // `byContents`: size and CRC decide whatever the dates (an entry that may have come from
    // another file).
    bool FileDiffersFromEntry(const std::string& name, int32_t i, bool byContents = false);
    void StoreFile();
    void WriteEncryptionHeader();

    // Compression side by side (ZipWriterParallel.cpp).
    void StartCompressing();
    // Every compressing thread has ended on return.
    void StopCompressing() noexcept;
    // Files after the current one (FilesList index `index`) are handed to the pool in
    // batches, to be opened and, when small, compressed, within a bound of files and bytes.
    void LookAhead(size_t index);
    // The look-ahead job for file `index`, if there is one; those before it are dropped.
    std::shared_ptr<TFileJob> TakeLookAhead(size_t index);
    // The size the listing gave for FilesList index `index`; unknown counts as large.
    int64_t ListedSize(size_t index) const;
    // Waits for a job, pumping messages and honouring a cancel meanwhile.
    void AwaitJob(const std::shared_ptr<TCompressJob>& job);
    // The data of the current file compressed whole: its reads reported as the writer's own,
    // its compressed bytes written.
    void WriteCompressedFile(const TCompressedFile& file);
    // The whole entry of a file compressed whole, its local header written once.
    void WriteWholeEntry(TZipHeaderInfo& h, const TCompressedFile& file, bool encrypted);
    // A large file in pieces compressed side by side, written in order as one stream.
    // `ahead`: the file's first pieces, read ahead by the job that opened it.
    void DeflateInPieces(TZipHeaderInfo& h, TFileJob::TPiecesAhead* ahead);
    // A look-ahead job no longer wanted, with the pieces it handed in once its batch is done.
    void DropLookAhead(const std::shared_ptr<TFileJob>& job);
    // Up to one piece of source data; fewer bytes at the end of the file or after a failure.
    std::vector<uint8_t> ReadPiece(std::vector<std::vector<uint8_t>>& spare);
    // Compressed bytes in order to the archive, in steps that let messages through.
    void WriteCompressed(const std::vector<uint8_t>& bytes);
    // The compressor's decisions for the entry, taken over from a job.
    static void TakeCompressorFields(TZipHeaderInfo& h, const TZipHeaderFields& fields);
    // Whether an entry of that name is already recorded in this run.
    bool NameRecorded(const TZipHeaderInfo& header) const;
    // Whether listed `name` may not take the header's name: it is recorded, it belongs to
    // another listed file (FindNamesThatYield), or an entry kept under a name of another form
    // extracts to it.
    bool NameTaken(const TZipHeaderInfo& header, const std::string& name) const;
    // Into the name index and the new directory (an entry kept or written), with the file it
    // came from when there is one. Not `indexed`: into the new directory only (a kept entry
    // whose name a later one of the archive takes again).
    void RecordEntry(std::unique_ptr<TZipHeaderInfo> header, const std::string& source = {},
                     bool indexed = true);
    // A written entry: also counted, and its source noted for disposal.
    void RecordAddedEntry(std::unique_ptr<TZipHeaderInfo> header, const std::string& name);
    void WriteCentralDirectory();
    void FinishSuccess(TZipSortMode noted);
    void FinishFailure() noexcept;
    void DisposeFiles();

    // The points where output over several volumes takes part; with MultiMode mmNone none
    // of them acts (ZipWriterVolumes.cpp).
    // The room of the first volume, before the output is opened.
    void PrepareFirstVolume();
    // The name the output is created under: a numbered part's for mmBlocks.
    std::string FirstVolumeName() const;
    // Notes the output file just created as a volume of this run.
    void NoteVolume();
    // A local header never splits: a new volume may begin before it.
    void BeforeLocalHeader(TZipHeaderInfo& header);
    // Over several volumes a file's data are held aside in a temporary file until their
    // local header, complete, has gone to the output.
    void OpenFileTemp();
    // Closes and deletes the temporary file; nothing when there is none.
    void DropFileTemp() noexcept;
    // The stream a file's data go to: the temporary file when there is one.
    TLFNFileStream& DataStream() { return fileTemp_ ? *fileTemp_ : *output_; }
    // A file's data, held aside while they were written, go to the volumes.
    void CopyToVolumes();
    // A central header or the end record of that size may need a new volume; true when one
    // was begun.
    bool BeforeCentralRecord(int64_t size);
    // Numbered parts of a new archive: a single part takes the archive's name, several
    // leave ZipName naming the last.
    void SettleVolumeNames();
    // After the archive is in place: the last progress and the optional directory copy.
    void FinishVolumes();
    // After a failure: the volumes of this run that can still be reached go.
    void DeleteVolumesOfRun() noexcept;

    // The room left on the current volume.
    int64_t RoomLeft() { return volumeRoom_ - output_->Position(); }
    // Closes the current volume and begins the next one.
    void NextOutputVolume();
    // The name the next spanned disk's file is created under, as the handler gives it.
    std::string AskForNextDisk();
    void WriteDiskLabel();
    // The free bytes of the medium that takes the current volume.
    int64_t DiskFreeForArchive();
    // The folder of the per-file temporary files.
    std::string TempDirectory() const;
    // A copy of the new directory beside ZipName, under the extension ".zfc".
    void SaveZipConfigurationFile();

    // Progress and CRC over the source bytes; the compressor reads through here.
    size_t ReadSourceData(uint8_t* buffer, uint16_t size) override;
    // As ReadSourceData, without the CRC.
    size_t ReadSourcePiece(uint8_t* buffer, size_t size);
    // Progress over n more bytes read of the current file.
    void NoteSourceRead(int64_t n);
    // Encrypts a copy with a password, writes, pumps messages and honours a cancel request.
    void WriteToArchive(const uint8_t* buffer, size_t count) override;
    // Moves in the output after writing its buffered bytes; a short write is a full medium.
    void SeekOutput(int64_t position);
    void RaiseOutputFailure();

    int32_t packLevel_ = 6;
    bool storePaths_ = false;
    bool relativePaths_ = false;
    bool storeVolumes_ = false;

    // ---- Run state ---------------------------------------------------------------------
    std::unique_ptr<TLFNFileStream> output_;
    std::string outputName_;
    std::string archiveFile_;      // the file an update replaces: ZipName with links resolved
    bool outputCreated_ = false;   // this run created the file: it goes again on failure
    bool truncateOutput_ = false;  // data were written over: the file may reach too far
    bool updating_ = false;
    TFileStamp archiveStamp_;  // the existing archive, so that a walk leaves it out
    TLFNFileStream* source_ = nullptr;
    std::unique_ptr<TZipHeaderInfo> current_;
    std::unique_ptr<TSortedZip> nameIndex_;  // the names of this run, in name order
    // The file each recorded entry came from as listed (empty for one kept from the old
    // archive), in the order recorded; and for each place of the name index, the entry's
    // place in that order.
    std::vector<std::string> sources_;
    std::vector<uint32_t> sourceOf_;
    std::unordered_set<std::string> yieldingNames_;  // listed names that yield their stored name
    // The listed names stored under another name than their own, with their own (as stored
    // names are made, but unconverted): what their entries carry as SourceName.
    std::unordered_map<std::string, std::string> mappedNames_;
    // The paths that kept entries under names of another form ("./a.txt", "dir//x", "../x")
    // extract to, with the file listed for the entry (empty: none). No new entry takes such a
    // path: an extractor would ask which of the two to keep.
    std::unordered_map<std::string, std::string> keptPaths_;
    std::unique_ptr<TSortedZip> newDirectory_;
    std::unique_ptr<TEndCentral> newEndRecord_;
    int64_t TotalBytes = 0;
    int64_t BytesDone = 0;
    int64_t fileBytesRead_ = 0;
    int64_t fileSizeAtOpen_ = 0;
    int64_t fileBytesWritten_ = 0;
    std::optional<TSourceFailure> sourceFailure_;
    TZipCrypt crypt_;  // the running CRC and the keys
    bool encrypting_ = false;
    std::vector<uint8_t> encryptBuffer_;
    int32_t entriesWritten_ = 0;
    StringList disposeList_;
    std::vector<TArchivedSource> archivedSources_;
    TZipDeflater deflater_;
    std::unique_ptr<TCompressPool> pool_;
    struct TLookAhead {
        size_t index;
        std::shared_ptr<TFileJob> job;
        int64_t bytes;  // what it counts against the bound of bytes ahead
        bool large;     // handed over alone, and holds its descriptor until its turn
    };
    std::deque<TLookAhead> lookAhead_;
    size_t lookAheadNext_ = 0;    // the next FilesList index to look at
    int64_t bytesAhead_ = 0;      // the listed bytes of the files in lookAhead_
    size_t largeAhead_ = 0;       // the large files in lookAhead_
    size_t openAheadLimit_ = 0;   // files held open ahead at once
    size_t largeAheadLimit_ = 0;  // of which large ones, waiting open for their turn
    std::shared_ptr<TFileJob::TShared> lookAheadShared_;
    std::shared_ptr<TFileJob> prepared_;  // the current file's look-ahead job
    TCompressedFile compressedHere_;      // a small file compressed on the calling thread
    // The sizes the listing gave, by FilesList index.
    std::vector<int64_t> listedSizes_;

    // ---- Several volumes ------------------------------------------------------------------
    int64_t volumeRoom_ = 0;  // bytes the current volume may take
    struct TVolumeFile {
        std::string name;
        TFileStamp stamp;
    };
    std::vector<TVolumeFile> volumes_;  // the files this run created, one per volume
    std::unique_ptr<TLFNFileStream> fileTemp_;
    std::string fileTempName_;
};

}  // namespace stowlark
