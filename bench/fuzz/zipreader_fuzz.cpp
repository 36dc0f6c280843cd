// libFuzzer target: the archive directory reader over any bytes, through the end record, the
// central directory, the ".zfc" copy, numbered parts and the rebuild from local headers.
//
// The first byte picks the settings; the rest, cut at each "@ZIP", gives the files: the
// archive, its ".zfc" copy, and parts 1 and 2 of a set. Corpus: bench/fuzz/corpus/zipreader.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Volumes.h"
#include "zip/ZipReader.h"
#include "zip/ZipUserInterface.h"

namespace {

using namespace stowlark;

constexpr char Separator[] = "@ZIP";

// Gives the rebuild scan direct calls, as the reader's own walk does.
class FuzzReader : public TZipReader {
public:
    bool Rebuild() {
        ArchiveStream = std::make_unique<TLFNFileStream>(GetZipName(), fmOpenRead, false, 4096);
        return RebuildDirectory();
    }
};

// Answers OK a few times, then Cancel: a user who gives up.
struct PatientUser : ZipUserInterface {
    void ProcessMessages() override {}
    void SetCursor(TZipCursor) override {}
    bool AskOkCancel(const std::string&) override { return answers-- > 0; }
    int answers = 0;
};

const std::string& Folder() {
    static const std::string folder = [] {
        std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        pattern += "/stowlark-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        return pattern;
    }();
    return folder;
}

void Put(const std::string& path, const uint8_t* data, size_t size, bool present) {
    unlink(path.c_str());
    if (!present) return;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) abort();
    close(fd);
}

void Use(TZipReader& reader) {
    for (int32_t i = 0; i < reader.EntryCount(); ++i) {
        reader.GetFileComment(i);
        reader.GetEntryDateTime(i);
    }
    reader.GetArchiveComment();
    reader.ArchiveSize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t options = data[0];
    ++data;
    --size;

    std::vector<std::pair<const uint8_t*, size_t>> pieces;
    while (pieces.size() < 3) {
        const auto* at = static_cast<const uint8_t*>(memmem(data, size, Separator, 4));
        if (!at) break;
        pieces.emplace_back(data, at - data);
        size -= at + 4 - data;
        data = at + 4;
    }
    pieces.emplace_back(data, size);
    pieces.resize(4, {nullptr, 0});

    const std::string base = Folder() + "/a";
    const std::string archive = base + ((options & 4) ? ".exe" : ".zip");
    unlink((base + ((options & 4) ? ".zip" : ".exe")).c_str());
    const char* extensions[] = {nullptr, ".zfc", ".001", ".002"};
    for (size_t i = 0; i < 4; ++i)
        Put(i == 0 ? archive : base + extensions[i], pieces[i].first, pieces[i].second,
            i == 0 || pieces[i].first != nullptr);

    // Removable media lead to the prompt for the next disk and to label checks.
    static FakeVolumeService volumes;
    static bool once = [] {
        volumes.AddVolume(Folder(), 1 << 20, true, "DISK002");
        return true;
    }();
    (void)once;
    SetVolumeService((options & 16) ? &volumes : nullptr);
    PatientUser user;
    user.answers = options >> 6;
    SetZipUserInterface(&user);

    {
        FuzzReader reader;
        reader.IncompleteZipMode = static_cast<TIncompleteZipMode>((options & 3) % 3);
        reader.SortMode = (options & 8) ? ByName : ByNone;
        reader.KeepZipOpen = (options & 32) != 0;
        try {
            reader.SetZipName(archive);
            reader.OpenArchive();
            Use(reader);
            reader.CloseArchive();
        } catch (const Exception&) {
        }
    }
    {
        FuzzReader reader;
        try {
            reader.SetZipName(archive);
            if (reader.Rebuild()) Use(reader);
        } catch (const Exception&) {
        }
    }
    SetZipUserInterface(nullptr);
    SetVolumeService(nullptr);
    return 0;
}
