/*
 * Maps the ZIP engine's message identifiers to fixed English texts and fills a single number or
 * string into a text's placeholder. The table is a constant array, searched in full at each call.
 */
#include "zip/ZipConsts.h"

namespace stowlark {

namespace {

// One table row: an identifier from ZipMessageId and its text, which may hold one printf-style
// placeholder.
struct ZipMessage {
    int id;
    const char* text;
};

// Order does not matter, since lookup scans every row; an identifier listed twice would resolve to
// its first row.
constexpr ZipMessage Messages[] = {
    {ZS_OpenZipFile, "Open a Zip File"},
    {ZS_ZipFilter,
     "Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|Jar Files (*.JAR)|*.jar|All Files (*.*)|*.*"},
    {ZS_CanceledDestDir, "User canceled Set Desination Directory"},
    {ZS_IndexOutOfRange, "Index %d is out of range"},
    {ZS_UserAborted, "User Aborted Operation"},
    {ZS_IncompleteZip, "Incomplete Zip File"},
    {ZS_NotAZipFile, "Not a valid zip file!"},
    {ZS_InsertDisk, "Please insert disk "},
    {ZS_OfMultiDisk, " of the multi-disk set."},
    {ZS_CanceledZipName, "User canceled setting zip file name."},
    {ZS_CanceledZip, "User canceled Zip operation"},
    {ZS_SeekError, "Seek error"},
    {ZS_InvalidSeekOrigin, "Invalid seek origin (%d)"},
    {ZS_PutbackOverflow, "Putback overflow"},
    {ZS_NotEnoughRoom, "Not enough room to write archive"},
    {ZS_FileTooLarge, "File \"%s\" is too large for a ZIP archive (4 GB at most)"},
    {ZS_ArchiveTooLarge, "Archive too large for the ZIP format (4 GB at most)"},
    {ZS_TooManyEntries, "Too many entries for a ZIP archive (%d at most)"},
    {ZS_NameTooLong, "Name too long for a ZIP archive: \"%s\""},
    {ZS_CommentTooLong, "Comment too long for a ZIP archive (65535 bytes at most)"},
    {ZS_BadEntryName, "Name not allowed in a ZIP archive: \"%s\""},
    {ZS_CommentNotLoaded, "The comment of \"%s\" was not loaded before writing"},
    {ZS_ArchiveCommentNotLoaded, "The archive comment was not loaded before writing"},
    {ZS_BadPackLevel, "Compression level %d is outside 0 to 9"},
    {ZS_NoMultiVolumeUpdate,
     "Cannot update archive \"%s\": an existing archive is only updated as a single file, "
     "not over several volumes"},
    {ZS_CannotReplaceArchive, "Cannot put the new archive in place of \"%s\"."},
    {ZS_TooManyVolumes, "Too many volumes for a ZIP archive (65535 at most)"},
    {ZS_CannotCreateZfc, "Unable to create Zip Configuration File to disk"},
    {ZS_CannotSaveZfc, "Unable to save Zip Configuration File to disk"},
    {ZS_Zip64Archive, "The archive uses the ZIP64 extensions, which this program cannot read"},
    {ZS_EntryEndNotFound, "Damaged archive: the end of the entry's data cannot be found"},
    {ZS_EntryHeadersDiffer,
     "Damaged archive: the central directory and the entry disagree on the CRC or size of "
     "\"%s\""},
};

}  // namespace

// A linear search over the table. An unknown identifier gives an empty string, which the
// formatters below then return unchanged.
std::string LoadZipStr(int id) {
    for (const auto& m : Messages)
        if (m.id == id) return m.text;
    return {};
}

std::string FormatZipStr(int id, long long value) {
    const std::string format = LoadZipStr(id);
    // Only the first "%d" is replaced. For example, ZS_IndexOutOfRange with 7 gives "Index 7 is
    // out of range".
    const auto at = format.find("%d");
    // A text without "%d", including an empty one for an unknown identifier, comes back as it
    // stands.
    if (at == std::string::npos) return format;
    return format.substr(0, at) + std::to_string(value) + format.substr(at + 2);
}

std::string FormatZipStr(int id, const std::string& value) {
    const std::string format = LoadZipStr(id);
    const auto at = format.find("%s");
    if (at == std::string::npos) return format;
    // The value is pasted in verbatim, with no escaping. ZS_NameTooLong with "a/b" gives "Name too
    // long for a ZIP archive: "a/b"".
    return format.substr(0, at) + value + format.substr(at + 2);
}

}  // namespace stowlark
