// The writer's output over several volumes: an archive spanned over removable disks (one file
// per disk, the next disk asked for through OnGetNextDisk) or split into numbered part files
// of fixed sizes. A file's data are held aside in a temporary file while they are written,
// so that its local header, complete, goes to a volume that takes it whole; the data follow
// and may run on over as many volumes as they need. Central headers and the end record never
// split either, but may fill a volume to its last byte.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Volumes.h"
#include "zip/ZipConsts.h"
#include "zip/ZipUserInterface.h"
#include "zip/ZipUtils.h"
#include "zip/ZipWriter.h"

namespace stowlark {

namespace {

// With a progress event the copy to the volumes reports after every step of this size.
constexpr int64_t ProgressStep = 16384;
constexpr int64_t CopyBlockSize = 64 * 1024;

}  // namespace

// ---- The first volume ----------------------------------------------------------------------

void TZipWriter::PrepareFirstVolume() {
    volumes_.clear();
    volumeRoom_ = 0;
    const TMultiMode mode = GetMultiMode();
    if (mode == mmNone) return;
    TMultiZipInfo& info = MultiZipInfo;
    if (info.SaveZipInfoOnFirstDisk) {
        // Room on the first disk for the copy of the directory, reserved anew by every run.
        const int64_t save = int64_t(info.SaveOnFirstDisk) +
                             int64_t(FilesList.size()) * (StorePaths() ? 83 : 58) + 22 +
                             EndRecord.ArchiveCommentLength + 2048;
        info.SaveOnFirstDisk = static_cast<int32_t>(Min64(save, INT32_MAX));
    }
    const int64_t room =
        mode == mmSpan ? DiskFreeForArchive() - info.SaveOnFirstDisk : info.FirstBlockSize;
    // Offsets within a volume are 32-bit: no volume holds more than they can reach.
    volumeRoom_ = Min64(room, MaxZip32);
}

std::string TZipWriter::FirstVolumeName() const {
    return GetMultiMode() == mmBlocks ? PartFileName(GetZipName(), 1) : GetZipName();
}

void TZipWriter::NoteVolume() {
    if (GetMultiMode() == mmNone) return;
    volumes_.push_back({outputName_, FileStampOfHandle(output_->FileHandle())});
    // A disk may leave the drive as soon as the next one is asked for: what it holds must be
    // on it by then, not in the system's cache.
    if (GetMultiMode() == mmSpan) output_->FlushOnDestroy = true;
}

int64_t TZipWriter::DiskFreeForArchive() {
    // The free bytes of the file system that holds the file (or, before it exists, its
    // folder): on Linux that is the medium.
    return Volumes().FreeBytes(outputName_.empty() ? GetZipName() : outputName_);
}

std::string TZipWriter::TempDirectory() const {
    if (!TempPath.empty() && DirectoryExists(TempPath)) return TempPath;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    return error ? std::string("/tmp") : folder.string();
}

// ---- Records and data ----------------------------------------------------------------------

void TZipWriter::BeforeLocalHeader(TZipHeaderInfo& header) {
    if (GetMultiMode() == mmNone) return;
    const int64_t size = header.LocalHeaderSize();
    if (size < RoomLeft()) return;
    NextOutputVolume();
    header.DiskNumberStart = static_cast<uint16_t>(CurrentDisk);
    header.RelativeOffset = 0;
    // A volume just begun that cannot take the header never will: no endless empty volumes.
    if (size >= RoomLeft()) throw ENotEnoughRoom();
}

bool TZipWriter::BeforeCentralRecord(int64_t size) {
    if (GetMultiMode() == mmNone || size <= RoomLeft()) return false;
    NextOutputVolume();
    if (size > RoomLeft()) throw ENotEnoughRoom();
    return true;
}

void TZipWriter::OpenFileTemp() {
    fileTempName_ = MakeTempFileName(TempDirectory());
    // Read back at once and deleted afterwards: nothing in it needs forcing to disk.
    fileTemp_ = std::make_unique<TLFNFileStream>(fileTempName_, fmOpenReadWrite, false, BufferSize);
}

void TZipWriter::DropFileTemp() noexcept {
    if (fileTemp_) {
        fileTemp_->FlushOnDestroy = false;
        fileTemp_.reset();
    }
    if (!fileTempName_.empty()) {
        DeleteFile(fileTempName_);
        fileTempName_.clear();
    }
}

void TZipWriter::CopyToVolumes() {
    if (!fileTemp_) return;
    TLFNFileStream& temp = *fileTemp_;
    if (RoomLeft() <= 0) NextOutputVolume();
    const int64_t tempSize = temp.Size();
    const int64_t uncompressed = current_->UncompressedSize;
    const int64_t fileTotal = tempSize + uncompressed;
    int64_t fileDone = uncompressed;
    // The second count of the file is its compressed size, not its size.
    if (OnTotalPercentDone) TotalBytes -= uncompressed - tempSize;
    const bool progress = OnFilePercentDone || OnTotalPercentDone;
    std::vector<uint8_t> buffer(static_cast<size_t>(progress ? ProgressStep : CopyBlockSize));

    temp.Seek(0, soFromBeginning);
    int64_t remaining = tempSize;
    int64_t chunk = Min64(remaining, RoomLeft());
    while (remaining > 0 && chunk > 0) {
        remaining -= chunk;
        for (int64_t left = chunk; left > 0;) {
            const int64_t step = Min64(left, static_cast<int64_t>(buffer.size()));
            if (temp.Read(buffer.data(), step) != step)
                throw EReadError("Cannot read file \"" + fileTempName_ + "\".");
            if (output_->Write(buffer.data(), step) != step) RaiseOutputFailure();
            left -= step;
            if (!progress) continue;
            fileDone += step;
            BytesDone += step;
            if (OnFilePercentDone) OnFilePercentDone(this, PercentOf64(fileTotal, fileDone));
            if (OnTotalPercentDone) OnTotalPercentDone(this, PercentOf64(TotalBytes, BytesDone));
        }
        // A volume filled to its last byte is followed by a new one at once, even when
        // nothing but the central directory is left to write.
        if (remaining > 0 || RoomLeft() <= 0) NextOutputVolume();
        chunk = Min64(remaining, RoomLeft());
    }
    // A volume just begun without room: the data would be lost, not written.
    if (remaining > 0) throw ENotEnoughRoom();
}

// ---- Changing volumes ----------------------------------------------------------------------

void TZipWriter::NextOutputVolume() {
    const TMultiMode mode = GetMultiMode();
    if (mode == mmNone) return;
    // Disk numbers are 16-bit, the all-ones value reserved.
    if (CurrentDisk + 1 > MaxZip16) throw EZipTooLarge(LoadZipStr(ZS_TooManyVolumes));
    // Every byte of the volume must have arrived before the next one is begun.
    output_->Close();
    output_.reset();
    std::string name;
    if (mode == mmBlocks) {
        name = PartFileName(GetZipName(), CurrentDisk + 2);
    } else {
        WriteDiskLabel();
        name = AskForNextDisk();
        // A file of the archive's name on the new disk belongs to an older set.
        DeleteFile(name);
    }
    ++CurrentDisk;
    outputName_ = name;
    const int64_t room = mode == mmBlocks ? int64_t(MultiZipInfo.BlockSize) : DiskFreeForArchive();
    volumeRoom_ = Min64(room, MaxZip32);
    output_ = CreateOutput(name);
    NoteVolume();
}

std::string TZipWriter::AskForNextDisk() {
    for (;;) {
        std::string name = outputName_;
        if (OnGetNextDisk)
            OnGetNextDisk(this, CurrentDisk + 2, name);
        else
            name.clear();  // nobody to ask
        if (name.empty()) throw EUserCanceled(LoadZipStr(ZS_CanceledZip));
        // The file there is deleted next. When it is a volume of this run (the disk just
        // finished is still in the drive), the set would lose it: ask again instead.
        const TFileStamp there = FileStampOf(name);
        bool ours = false;
        for (const TVolumeFile& volume : volumes_) ours = ours || there.SameFile(volume.stamp);
        if (!ours) return name;
    }
}

void TZipWriter::WriteDiskLabel() {
    if (GetMultiMode() != mmSpan || !MultiZipInfo.WriteDiskLabels) return;
    // Only removable media are labelled. Linux offers no way to set a label, so there the
    // system's volume service reports it not done, which is ignored like any failure.
    try {
        if (!Volumes().IsRemovable(outputName_)) return;
        char label[32];
        std::snprintf(label, sizeof label, "PKBACK# %3.3d", CurrentDisk + 1);
        WriteVolumeLabel(outputName_, label);
    } catch (const std::exception&) {
    }
}

// ---- The end of a run ----------------------------------------------------------------------

void TZipWriter::SettleVolumeNames() {
    if (GetMultiMode() != mmBlocks) return;
    if (CurrentDisk > 0) {
        TZipReader::SetZipName(outputName_);
        return;
    }
    const std::string name = GetZipName();
    if (outputName_ == name) return;
    // Never over a file that appeared meanwhile.
    if (!RenameFile(outputName_, name))
        throw EWriteError(FormatZipStr(ZS_CannotReplaceArchive, name) + " " +
                          SystemErrorText(errno));
    outputName_ = name;
}

void TZipWriter::FinishVolumes() {
    const TMultiMode mode = GetMultiMode();
    if (mode == mmNone) return;
    WriteDiskLabel();  // the last disk
    if (OnTotalPercentDone) OnTotalPercentDone(this, 100);
    if (!MultiZipInfo.SaveZipInfoOnFirstDisk || EndRecord.ThisDiskNumber == 0) return;
    if (mode == mmSpan) {
        // The copy goes on the first disk, beside its part of the archive.
        try {
            OpenNextDisk(1);
        } catch (const std::exception&) {
            ZipShowMessage(LoadZipStr(ZS_CannotCreateZfc));
            return;
        }
        ZipSetCursor(TZipCursor::HourGlass);
    }
    SaveZipConfigurationFile();
    if (mode == mmSpan) ZipSetCursor(TZipCursor::Default);
}

void TZipWriter::SaveZipConfigurationFile() {
    const std::string name = ChangeFileExt(GetZipName(), ".zfc");
    std::unique_ptr<TLFNFileStream> file;
    try {
        DeleteFile(name);  // a copy from an earlier set
        file = std::make_unique<TLFNFileStream>(name, fmCreate | fmCreateExclusive,
                                                FlushFilesOnClose, BufferSize);
    } catch (const std::exception&) {
        ZipShowMessage(LoadZipStr(ZS_CannotCreateZfc));
        return;
    }
    try {
        for (int32_t i = 0; i < Directory->Count(); ++i)
            Directory->Items(i)->WriteCentralHeader(*file);
        EndRecord.WriteEndRecord(*file);
        file->Close();
    } catch (const std::exception&) {
        // Half a copy would only mislead a reader.
        file->FlushOnDestroy = false;
        file.reset();
        DeleteFile(name);
        ZipShowMessage(LoadZipStr(ZS_CannotSaveZfc));
    }
}

void TZipWriter::DeleteVolumesOfRun() noexcept {
    // Only files this run created go: another disk's file of the same name stays.
    const auto ours = [](const std::string& name, const TFileStamp& stamp) {
        return FileStampOf(name).SameFile(stamp);
    };
    if (GetMultiMode() == mmBlocks) {
        // The parts lie side by side, all within reach.
        for (const TVolumeFile& volume : volumes_)
            if (ours(volume.name, volume.stamp)) DeleteFile(volume.name);
    } else {
        // Earlier disks are out of reach; the one in the drive loses its file when that is
        // a volume of this run.
        for (const TVolumeFile& volume : volumes_) {
            if (ours(outputName_, volume.stamp)) {
                DeleteFile(outputName_);
                break;
            }
        }
    }
    volumes_.clear();
}

}  // namespace stowlark
