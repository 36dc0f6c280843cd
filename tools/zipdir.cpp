// zipdir: lists an archive as the engine's directory reader sees it, one line per entry in
// archive order, so that any archive can be checked against other readers.
//
//     zipdir [--incomplete multi|bad|notazip] ARCHIVE
//
// Fields, separated by one tab: name, method, flags, CRC-32, compressed size, uncompressed
// size, modification time, disk number start, local header offset, comment. A last line
// gives the number of entries, of disks and the archive comment. Names and comments are
// escaped (EscapeControls), so that every entry stays one line and no control reaches a
// terminal. An entry of a damaged archive that the reader leaves out is named on standard
// error. A failure prints the engine's message on standard error and ends with status 1.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "zip/ZipReader.h"

using namespace stowlark;

namespace {

constexpr const char* Usage = "usage: zipdir [--incomplete multi|bad|notazip] ARCHIVE\n";

std::string DosTimeText(uint32_t dosDateTime) {
    const uint32_t date = dosDateTime >> 16, time = dosDateTime & 0xFFFF;
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9),
                  (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F,
                  (time & 0x1F) * 2);
    return text;
}

std::string EntryLine(TZipReader& reader, int32_t i) {
    const std::string comment = EscapeControls(reader.GetFileComment(i));
    const TZipHeaderInfo& e = reader.Entry(i);
    char fields[160];
    std::snprintf(fields, sizeof fields,
                  "\t%u\t%04x\t%08" PRIx32 "\t%" PRId64 "\t%" PRId64 "\t%s\t%u\t%" PRId64 "\t",
                  unsigned(e.CompressionMethod), unsigned(e.GeneralFlags), e.Crc32,
                  e.CompressedSize, e.UncompressedSize, DosTimeText(e.LastModDateTime).c_str(),
                  unsigned(e.DiskNumberStart), e.RelativeOffset);
    return EscapeControls(e.NameAsRead()) + fields + comment + '\n';
}

bool ParseMode(std::string_view text, TIncompleteZipMode& mode) {
    if (text == "multi")
        mode = izAssumeMulti;
    else if (text == "bad")
        mode = izAssumeBad;
    else if (text == "notazip")
        mode = izAssumeNotAZip;
    else
        return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    TIncompleteZipMode mode = izAssumeBad;
    std::string archive;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--incomplete" && i + 1 < argc && ParseMode(argv[i + 1], mode)) {
            ++i;
        } else if (archive.empty() && !arg.empty() && arg != "--incomplete") {
            archive = arg;
        } else {
            std::fputs(Usage, stderr);
            return 2;
        }
    }
    if (archive.empty()) {
        std::fputs(Usage, stderr);
        return 2;
    }
    try {
        TZipReader reader;
        reader.IncompleteZipMode = mode;
        reader.OnSkippingFile = [&reader](TObject*, TSkipReason, const std::string& name, int32_t,
                                          bool&) {
            std::fprintf(stderr, "left out: %s: %s\n", EscapeControls(name).c_str(),
                         reader.SkipDetail().c_str());
        };
        reader.SetZipName(archive);
        reader.OpenArchive();
        std::string listing;
        for (int32_t i = 0; i < reader.EntryCount(); ++i) listing += EntryLine(reader, i);
        listing += "entries=" + std::to_string(reader.EntryCount()) +
                   " disks=" + std::to_string(reader.GetDiskCount()) +
                   " comment=" + EscapeControls(reader.GetArchiveComment()) + '\n';
        reader.CloseArchive();
        if (std::fwrite(listing.data(), 1, listing.size(), stdout) != listing.size() ||
            std::fflush(stdout) != 0) {
            std::fprintf(stderr, "Cannot write the listing: %s\n", std::strerror(errno));
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
