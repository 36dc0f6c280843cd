// zippack: packs every regular file below a folder into an archive with the engine's writer.
//
//   zippack [--level N] [--password P] [--blocks BYTES] [--threads N] FOLDER ARCHIVE
//
// Entry names are relative to FOLDER. An existing ARCHIVE is updated (not with --blocks).
// With --blocks the archive is split into numbered parts of at most BYTES bytes each, named
// like ARCHIVE with the extensions .001, .002 and so on; a single part takes ARCHIVE's name.
// --threads sets how many threads compress (by default one per processor); the archive's
// bytes are the same whatever the number.
// On success one line:
//   entries=N in=BYTES out=BYTES seconds=S
// (entries written, bytes read from the sources, archive bytes of all parts, wall time).
// What is left out is named on standard error, one line each:
//   cannot read: NAME                  the file cannot be opened
//   cannot read: NAME: REASON          reading it failed part-way
//   too large: NAME                    larger than a ZIP archive holds
//   cannot list folder: FOLDER: REASON nothing below it is packed
//   name taken: NAME                   another file took the name it would be stored under
//   no longer there: NAME              gone before it could be read
// A failure prints the engine's message on standard error and exits with status 1.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "platform/Files.h"
#include "zip/ZipRecords.h"
#include "zip/ZipWriter.h"

using namespace stowlark;

namespace {

int Usage() {
    std::fputs(
        "usage: zippack [--level N] [--password P] [--blocks BYTES] [--threads N] FOLDER "
        "ARCHIVE\n",
        stderr);
    return 2;
}

// A whole number that an int holds; anything else is no number of ours.
bool ParseNumber(const char* text, long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && errno == 0 && value >= INT32_MIN && value <= INT32_MAX;
}

}  // namespace

int main(int argc, char** argv) {
    // An archive that reaches the file-size limit must fail as "not enough room", not end
    // the program with a half-written archive or a temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    long long level = 6;
    long long blocks = 0;
    long long threads = TZipWriter::DefaultThreadCount();
    std::string password;
    std::string folder, archive;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--level" && hasValue) {
            if (!ParseNumber(argv[++i], level)) return Usage();
        } else if (arg == "--password" && hasValue) {
            password = argv[++i];
        } else if (arg == "--blocks" && hasValue) {
            if (!ParseNumber(argv[++i], blocks) || blocks <= 0) return Usage();
        } else if (arg == "--threads" && hasValue) {
            if (!ParseNumber(argv[++i], threads) || threads <= 0) return Usage();
        } else if (arg.starts_with("--")) {
            return Usage();
        } else if (folder.empty()) {
            folder = arg;
        } else if (archive.empty()) {
            archive = arg;
        } else {
            return Usage();
        }
    }
    if (folder.empty() || archive.empty()) return Usage();

    int64_t bytesIn = 0;
    try {
        if (!DirectoryExists(folder)) throw Exception("No folder \"" + folder + "\"");
        TZipWriter writer;
        writer.DoProcessMessages = false;
        writer.SetPackLevel(static_cast<int32_t>(level));
        writer.EncryptionPassword = password;
        writer.ThreadCount = static_cast<int32_t>(threads);
        if (blocks > 0) {
            writer.MultiZipInfo.MultiMode = mmBlocks;
            writer.MultiZipInfo.BlockSize = writer.MultiZipInfo.FirstBlockSize =
                static_cast<int32_t>(std::min<long long>(blocks, INT32_MAX));
        }
        writer.SetRootDir(folder);
        writer.SetRelativePaths(true);  // also stores paths and recurses
        writer.FilesList = {"*"};
        writer.OnEndZip = [&](TObject*, const std::string&, int64_t size, int64_t, int64_t) {
            bytesIn += size;
        };
        writer.OnSkippingFile = [&writer](TObject*, TSkipReason reason, const std::string& name,
                                          int32_t, bool&) {
            const char* const file = name.c_str();
            const char* const detail = writer.SkipDetail().c_str();
            switch (reason) {
            case srCannotOpen: std::fprintf(stderr, "cannot read: %s\n", file); break;
            case srReadError: std::fprintf(stderr, "cannot read: %s: %s\n", file, detail); break;
            case srTooLarge: std::fprintf(stderr, "too large: %s\n", file); break;
            case srFolderUnreadable:
                std::fprintf(stderr, "cannot list folder: %s: %s\n", file, detail);
                break;
            case srNameClash: std::fprintf(stderr, "name taken: %s\n", file); break;
            case srDuplicateName: break;  // the same file twice: it is in the archive
            }
        };
        writer.OnNoSuchFile = [](TObject*, const std::string& name) {
            std::fprintf(stderr, "no longer there: %s\n", name.c_str());
        };
        writer.SetZipName(archive);
        const auto start = std::chrono::steady_clock::now();
        const int32_t entries = writer.ZipFiles();
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        // Numbered parts: ZipName names the last; its siblings differ in their number.
        int64_t bytesOut = 0;
        if (writer.GetDiskCount() > 1) {
            for (int32_t part = 1; part <= writer.GetDiskCount(); ++part)
                bytesOut += FileSize(PartFileName(writer.GetZipName(), part)).value_or(0);
        } else {
            bytesOut = writer.ArchiveSize();
        }
        std::printf("entries=%d in=%lld out=%lld seconds=%.3f\n", entries,
                    static_cast<long long>(bytesIn), static_cast<long long>(bytesOut),
                    seconds.count());
        return 0;
    } catch (const ENotEnoughRoom& e) {
        std::fprintf(stderr, "%s%s%s\n", e.what(), e.Reason().empty() ? "" : ": ",
                     e.Reason().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}
