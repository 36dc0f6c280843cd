// The ZIP engine's message table: fixed identifiers and their texts, looked up at the
// moment of use.
#pragma once

#include <string>

namespace stowlark {

enum ZipMessageId : int {
    ZS_OpenZipFile = 176,
    ZS_ZipFilter = 177,
    ZS_CanceledDestDir = 178,
    ZS_IndexOutOfRange = 179,
    ZS_UserAborted = 181,
    ZS_IncompleteZip = 182,
    ZS_NotAZipFile = 183,
    ZS_InsertDisk = 184,
    ZS_OfMultiDisk = 185,
    ZS_CanceledZipName = 186,
    ZS_CanceledZip = 187,
    ZS_SeekError = 190,
    ZS_InvalidSeekOrigin = 191,
    ZS_PutbackOverflow = 192,
    ZS_NotEnoughRoom = 204,
    // Plain ZIP has 32-bit sizes and offsets and 16-bit counts and lengths.
    ZS_FileTooLarge = 205,
    ZS_ArchiveTooLarge = 206,
    ZS_TooManyEntries = 207,
    ZS_NameTooLong = 208,
    ZS_CommentTooLong = 209,
    // Names that could lead an extractor out of its folder; comments that would be lost.
    ZS_BadEntryName = 210,
    ZS_CommentNotLoaded = 211,
    ZS_ArchiveCommentNotLoaded = 212,
    // The writer's own refusals and failures.
    ZS_BadPackLevel = 213,
    ZS_NoMultiVolumeUpdate = 214,
    ZS_CannotReplaceArchive = 216,
    // Output over several volumes.
    ZS_TooManyVolumes = 217,
    ZS_CannotCreateZfc = 218,
    ZS_CannotSaveZfc = 219,
    // Archives written with the 64-bit extensions, which plain ZIP cannot describe.
    ZS_Zip64Archive = 220,
    // An entry of a damaged archive that the rebuild from the local headers cannot take whole.
    ZS_EntryEndNotFound = 225,
    // An entry whose central header gives another CRC or size than its local header or its
    // data descriptor.
    ZS_EntryHeadersDiffer = 226,
};

// The text of an identifier; empty for an unknown one.
std::string LoadZipStr(int id);
// The text with its one "%d" or "%s" filled in.
std::string FormatZipStr(int id, long long value);
std::string FormatZipStr(int id, const std::string& value);

}  // namespace stowlark
