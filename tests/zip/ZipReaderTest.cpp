// The archive directory reader on archives laid out byte by byte: the central directory, the
// ".zfc" copy, the rebuild from local headers, sets of several volumes, comments, cancel and
// change detection.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ZipTestBytes.h"
#include "platform/Files.h"
#include "platform/Volumes.h"
#include "tests/support/TempDir.h"
#include "tests/zip/ZipFilesTestSupport.h"
#include "zip/ZipConsts.h"
#include "zip/ZipCrypt.h"
#include "zip/ZipReader.h"
#include "zip/ZipUserInterface.h"

using namespace stowlark;
using stowlark::testing::ErrorOf;
using stowlark::testing::Le16;
using stowlark::testing::Le32;
using stowlark::testing::Names;
using stowlark::testing::TempDir;
using stowlark::testing::TFakeZipUi;

namespace {

constexpr uint32_t Time2023 = (uint32_t((2023 - 1980) << 9 | 7 << 5 | 14) << 16) | (9 << 11);

enum class Descriptor { None, Plain, Signed };

// How ZipBuilder lays out one entry.
struct Opt {
    Opt& Comment(std::string text) { return comment = std::move(text), *this; }
    Opt& Flags(uint16_t value) { return flags = value, *this; }
    Opt& With(Descriptor value) { return descriptor = value, *this; }
    // The local header holds zeros for the CRC and sizes, as a writer to a pipe puts them.
    Opt& SizesOnlyAfter() { return sizesOnlyAfter = true, *this; }
    Opt& Disk(uint16_t value) { return disk = value, *this; }
    Opt& Time(uint32_t value) { return time = value, *this; }
    std::string comment;
    uint16_t flags = 0;
    Descriptor descriptor = Descriptor::None;
    bool sizesOnlyAfter = false;
    uint16_t disk = 0;
    uint32_t time = Time2023;
};

// Lays out stored entries: local headers with their data in `local`, their central headers
// in `central`.
struct ZipBuilder {
    // Returns the entry's offset in `local`. Given an offset `at`, only a central header is
    // added, naming that offset.
    int64_t Add(const std::string& name, const std::string& data, const Opt& o = Opt(),
                int64_t at = -1) {
        const int64_t offset = at >= 0 ? at : static_cast<int64_t>(local.size());
        const uint16_t flags = o.flags | (o.descriptor != Descriptor::None ? zfDataDescriptor : 0);
        const uint32_t crc = CrcOf(data.data(), data.size());
        const std::string sizes = Le32(crc) + Le32(static_cast<uint32_t>(data.size())) +
                                  Le32(static_cast<uint32_t>(data.size()));
        if (at < 0) {
            local += Le32(LocalFileHeaderSig) + Le16(20) + Le16(flags) + Le16(0) + Le32(o.time) +
                     (o.sizesOnlyAfter ? std::string(12, '\0') : sizes) +
                     Le16(static_cast<uint32_t>(name.size())) + Le16(0) + name + data;
            if (o.descriptor == Descriptor::Signed) local += Le32(0x08074B50);
            if (o.descriptor != Descriptor::None) local += sizes;
        }
        central += Le32(CentralFileHeaderSig) + Le16(0x0314) + Le16(20) + Le16(flags) + Le16(0) +
                   Le32(o.time) + sizes + Le16(static_cast<uint32_t>(name.size())) + Le16(0) +
                   Le16(static_cast<uint32_t>(o.comment.size())) + Le16(o.disk) + Le16(0) +
                   Le32(0x81A40000) + Le32(static_cast<uint32_t>(offset)) + name + o.comment;
        ++count;
        return offset;
    }

    static std::string End(uint16_t thisDisk, uint16_t startDisk, uint32_t count,
                           uint32_t centralSize, uint32_t centralOffset,
                           const std::string& comment = {}) {
        return Le32(EndCentralDirSig) + Le16(thisDisk) + Le16(startDisk) + Le16(count) +
               Le16(count) + Le32(centralSize) + Le32(centralOffset) +
               Le16(static_cast<uint32_t>(comment.size())) + comment;
    }

    // A single-file archive.
    std::string Archive(const std::string& comment = {}) const {
        return local + central +
               End(0, 0, count, static_cast<uint32_t>(central.size()),
                   static_cast<uint32_t>(local.size()), comment);
    }

    std::string local;
    std::string central;
    uint32_t count = 0;
};

void WriteFile(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(WriteFileAtomic(path, bytes)) << path;
}

// The reader with its internal state in reach.
class TestReader : public TZipReader {
public:
    using TZipReader::ArchiveStream;
    using TZipReader::CancelRequested;
    using TZipReader::CurrentDisk;
    using TZipReader::EndRecord;
    using TZipReader::OpenNextDisk;
    using TZipReader::Rebuilt;
};

struct FakeVolumes {
    FakeVolumes() { SetVolumeService(&service); }
    ~FakeVolumes() { SetVolumeService(nullptr); }
    FakeVolumeService service;
};

}  // namespace

TEST(ZipReader, ReadsTheDirectoryWithCommentsLoadedOnDemand) {
    TempDir dir;
    ZipBuilder b;
    b.Add("readme.txt", "read me", Opt().Comment("first\tcomment"));
    b.Add("docs/caf\x82.txt", "cp437");
    b.Add("docs/\xC3\xA9t\xC3\xA9.txt", "utf-8", Opt().Comment("\xC3\xBC").Flags(zfUtf8));
    b.Add("docs/a.txt", "a", Opt().Comment("caf\x82"));
    const std::string bytes = b.Archive("the archive");
    WriteFile(dir / "a.zip", bytes);

    TestReader reader;
    reader.SetZipName(dir / "a.zip");
    reader.OpenArchive();
    ASSERT_EQ(reader.EntryCount(), 4);
    EXPECT_EQ(Names(reader),
              (std::vector<std::string>{"readme.txt", "docs/caf\xC3\xA9.txt",
                                        "docs/\xC3\xA9t\xC3\xA9.txt", "docs/a.txt"}));
    EXPECT_EQ(reader.Entry(2).DiskNumberStart, 0);
    EXPECT_EQ(reader.Entry(3).ExternalAttributes, 0x81A40000u);
    EXPECT_EQ(reader.GetDiskCount(), 1);
    EXPECT_EQ(reader.GetMultiMode(), mmNone);
    EXPECT_EQ(reader.ArchiveSize(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(reader.ArchiveStream, nullptr);  // closed again: KeepZipOpen is off

    // Comments are read from the archive when first asked for, in the entry's code page.
    EXPECT_FALSE(reader.Entry(0).EntryComment().has_value());
    EXPECT_EQ(reader.GetFileComment(0), "first\tcomment");
    EXPECT_EQ(reader.Entry(0).EntryComment(), "first\tcomment");
    EXPECT_EQ(reader.GetFileComment(1), "");
    EXPECT_EQ(reader.GetFileComment(2), "\xC3\xBC");
    EXPECT_EQ(reader.GetFileComment(3), "caf\xC3\xA9");
    EXPECT_EQ(reader.GetArchiveComment(), "the archive");
    EXPECT_FALSE(reader.EndRecord.CommentsModified);  // loading is no change
    EXPECT_EQ(reader.ArchiveStream, nullptr);

    EXPECT_EQ(ErrorOf<EListError>([&] { reader.Entry(4); }), "Index 4 is out of range");
    EXPECT_EQ(ErrorOf<EListError>([&] { reader.GetFileComment(-1); }), "Index -1 is out of range");

    // The sort mode is applied when the directory is read.
    TZipReader sorted;
    sorted.SortMode = ByName;
    sorted.SetZipName(dir / "a.zip");
    sorted.OpenArchive();
    EXPECT_EQ(Names(sorted),
              (std::vector<std::string>{"docs/a.txt", "docs/caf\xC3\xA9.txt",
                                        "docs/\xC3\xA9t\xC3\xA9.txt", "readme.txt"}));
    EXPECT_EQ(sorted.GetFileComment(0), "caf\xC3\xA9");
}

TEST(ZipReader, EmptyAndTinyFilesInEachIncompleteMode) {
    TempDir dir;
    TFakeZipUi ui;
    int events = 0;
    const auto count = [&](TObject*, TIncompleteZipMode&) { ++events; };

    // An empty file and the 22 bytes of an archive without entries are empty archives.
    for (const std::string& bytes : {std::string(), ZipBuilder::End(0, 0, 0, 0, 0)}) {
        WriteFile(dir / "e.zip", bytes);
        TZipReader reader;
        reader.OnInCompleteZip = count;
        reader.SetZipName(dir / "e.zip");
        reader.OpenArchive();
        EXPECT_EQ(reader.EntryCount(), 0);
        EXPECT_EQ(reader.GetDiskCount(), 1);
        EXPECT_EQ(reader.GetMultiMode(), mmNone);
    }
    EXPECT_EQ(events, 0);

    // 1 to 21 bytes hold no end record; the start of a real local header is no archive
    // either, since no header can be read from it.
    const std::string start = ZipBuilder().Archive();
    ZipBuilder one;
    one.Add("x", "data");
    for (size_t n = 1; n <= 21; ++n) {
        SCOPED_TRACE(n);
        WriteFile(dir / "t.zip", one.Archive().substr(0, n));
        struct Case {
            TIncompleteZipMode mode;
            std::string message;
        };
        for (const Case& c : {Case{izAssumeMulti, "Incomplete Zip File"},
                              Case{izAssumeNotAZip, "Not a valid zip file!"},
                              Case{izAssumeBad, "Not a valid zip file!"}}) {
            TZipReader reader;
            reader.IncompleteZipMode = c.mode;
            reader.OnInCompleteZip = count;
            reader.SetZipName(dir / "t.zip");
            EXPECT_EQ(ErrorOf<Exception>([&] { reader.OpenArchive(); }), c.message);
            EXPECT_EQ(reader.EntryCount(), 0);
            // A bad file is forgotten altogether.
            EXPECT_EQ(reader.GetZipName().empty(), c.mode == izAssumeBad);
        }
    }
    EXPECT_EQ(events, 21 * 3);
    EXPECT_EQ(ui.cursors, std::vector<TZipCursor>(21, TZipCursor::Default));

    // The handler may change the mode.
    TZipReader reader;
    reader.OnInCompleteZip = [](TObject*, TIncompleteZipMode& mode) { mode = izAssumeNotAZip; };
    reader.SetZipName(dir / "t.zip");
    EXPECT_THROW(reader.OpenArchive(), ENotAZipFile);
    EXPECT_EQ(reader.IncompleteZipMode, izAssumeNotAZip);
}

TEST(ZipReader, RebuildsTheDirectoryFromLocalHeaders) {
    TempDir dir;
    ZipBuilder b;
    // A signature whose version word has the high byte 10 is passed over.
    b.local = "junk PK" + std::string("\x03\x04\x14\x0A", 4) + "more junk";
    b.Add("plain.txt", "plain");
    b.Add("signed.txt", "with a signed descriptor", Opt().With(Descriptor::Signed));
    b.Add("bare.txt", "with a bare descriptor", Opt().With(Descriptor::Plain));
    b.Add("last.txt", "last");
    const std::string truncated = b.local + b.central.substr(0, 20);
    WriteFile(dir / "cut.zip", truncated);

    TestReader reader;
    reader.IncompleteZipMode = izAssumeBad;
    reader.SetZipName(dir / "cut.zip");
    reader.OpenArchive();
    EXPECT_TRUE(reader.Rebuilt);
    ASSERT_EQ(Names(reader),
              (std::vector<std::string>{"plain.txt", "signed.txt", "bare.txt", "last.txt"}));
    EXPECT_EQ(reader.Entry(0).RelativeOffset, 20);
    EXPECT_EQ(reader.Entry(3).Crc32, CrcOf("last", 4));
    EXPECT_EQ(reader.Entry(3).UncompressedSize, 4);
    EXPECT_EQ(reader.GetDiskCount(), 1);
    EXPECT_EQ(reader.GetArchiveComment(), "");

    // Named like a program, the scan starts at byte 14000: a header before it is not found.
    ZipBuilder program;
    program.local = std::string(13990, 'x');
    program.Add("early.txt", "before the archive");
    program.local.resize(16000, 'y');
    program.Add("late.txt", "inside the archive");
    WriteFile(dir / "setup.EXE", program.local);
    TZipReader exe;
    exe.IncompleteZipMode = izAssumeBad;
    exe.SetZipName(dir / "setup.EXE");
    exe.OpenArchive();
    EXPECT_EQ(Names(exe), std::vector<std::string>{"late.txt"});

    // A damaged size sends the scan far past the end; the archive's size is still the file's.
    ZipBuilder damaged;
    damaged.Add("huge.txt", "says it holds 4 GB");
    damaged.local.replace(18, 4, Le32(0xFFFFFFFF));
    WriteFile(dir / "damaged.zip", damaged.local);
    TZipReader kept;
    kept.IncompleteZipMode = izAssumeBad;
    kept.KeepZipOpen = true;
    kept.SetZipName(dir / "damaged.zip");
    kept.OpenArchive();
    EXPECT_EQ(Names(kept), std::vector<std::string>{"huge.txt"});
    EXPECT_EQ(kept.ArchiveSize(), static_cast<int64_t>(damaged.local.size()));
}

// A writer to a pipe leaves zeros in the local header: the CRC and sizes come from the data
// descriptor, which the rebuild finds by the size it gives. An entry whose descriptor cannot be
// found is left out with a warning, never taken for an empty one.
TEST(ZipReader, RebuildTakesTheSizesOfDataDescriptors) {
    TempDir dir;
    ZipBuilder b;
    b.Add("signed.txt", "sizes after the data, with a signature",
          Opt().With(Descriptor::Signed).SizesOnlyAfter());
    b.Add("bare.txt", "sizes after the data, without a signature",
          Opt().With(Descriptor::Plain).SizesOnlyAfter());
    b.Add("empty.txt", "", Opt().With(Descriptor::Signed).SizesOnlyAfter());
    // Its data hold what looks like a descriptor, but of another size.
    b.Add("decoy.txt",
          "PK\x07\x08"
          "crc!" +
              Le32(3) + Le32(3) + "PK\x03\x04",
          Opt().With(Descriptor::Plain).SizesOnlyAfter());
    b.Add("plain.txt", "plain");
    const int64_t lastAt = b.Add("last.txt", "the descriptor is cut off",
                                 Opt().With(Descriptor::Signed).SizesOnlyAfter());
    struct Case {
        std::string what;
        std::string bytes;
        std::vector<std::string> names;
    };
    const std::vector<std::string> all = {"signed.txt", "bare.txt",  "empty.txt",
                                          "decoy.txt",  "plain.txt", "last.txt"};
    const std::vector<Case> cases = {
        {"directory cut", b.local + b.central.substr(0, 30), all},
        {"end of the file right after a descriptor", b.local, all},
        {"last descriptor cut", b.local.substr(0, b.local.size() - 3),
         std::vector<std::string>(all.begin(), all.end() - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "s.zip", c.bytes);
        TestReader reader;
        reader.IncompleteZipMode = izAssumeBad;
        std::vector<std::string> warnings;
        reader.OnSkippingFile = [&](TObject*, TSkipReason reason, const std::string& name,
                                    int32_t index, bool&) {
            warnings.push_back(std::to_string(reason) + " " + name + " " + std::to_string(index) +
                               ": " + reader.SkipDetail());
        };
        reader.SetZipName(dir / "s.zip");
        reader.OpenArchive();
        EXPECT_TRUE(reader.Rebuilt);
        ASSERT_EQ(Names(reader), c.names);
        const auto expect = [&](int32_t i, const std::string& data) {
            SCOPED_TRACE(reader.Entry(i).FullName());
            EXPECT_EQ(reader.Entry(i).Crc32, CrcOf(data.data(), data.size()));
            EXPECT_EQ(reader.Entry(i).CompressedSize, int64_t(data.size()));
            EXPECT_EQ(reader.Entry(i).UncompressedSize, int64_t(data.size()));
        };
        expect(0, "sizes after the data, with a signature");
        expect(1, "sizes after the data, without a signature");
        expect(2, "");
        expect(3,
               "PK\x07\x08"
               "crc!" +
                   Le32(3) + Le32(3) + "PK\x03\x04");
        expect(4, "plain");
        if (c.names.size() == all.size()) {
            expect(5, "the descriptor is cut off");
            EXPECT_TRUE(warnings.empty());
        } else {
            EXPECT_EQ(warnings, std::vector<std::string>{"3 last.txt -1: " +
                                                         LoadZipStr(ZS_EntryEndNotFound)});
            EXPECT_EQ(reader.EndRecord.CentralOffset, lastAt);
        }
    }
}

TEST(ZipReader, RebuildsAndMergesWhenTheCentralDirectoryCannotBeRead) {
    TempDir dir;
    ZipBuilder b;
    b.Add("a.txt", "alpha", Opt().Comment("comment a"));
    b.Add("b.txt", "beta");
    b.Add("c.txt", "gamma", Opt().Comment("comment c"));
    const auto centralSize = static_cast<uint32_t>(b.central.size());
    const auto centralAt = static_cast<uint32_t>(b.local.size());
    struct Case {
        const char* what;
        std::string bytes;
    };
    ZipBuilder twice = b;
    twice.Add("a-again.txt", "", {}, 0);  // a second central header for the first entry
    const std::vector<Case> cases = {
        {"offset of the directory wrong", b.local + b.central + b.End(0, 0, 3, centralSize, 7)},
        {"two headers for one entry",
         twice.local + twice.central +
             twice.End(0, 0, 4, static_cast<uint32_t>(twice.central.size()), centralAt)},
        {"more entries than the list holds",
         b.local + b.central + b.End(0, 0, 0xFFFF, centralSize, centralAt)},
        {"more entries than the directory's size holds",
         b.local + b.central + b.End(0, 0, 3, 46, centralAt)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "m.zip", c.bytes);
        TestReader reader;
        reader.SetZipName(dir / "m.zip");
        reader.OpenArchive();
        EXPECT_TRUE(reader.Rebuilt);
        ASSERT_EQ(Names(reader), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
        // The central headers behind the local entries were merged into them.
        EXPECT_EQ(reader.Entry(2).ExternalAttributes, 0x81A40000u);
        EXPECT_EQ(reader.Entry(2).RelativeOffset, 2 * 35 + 5 + 4);
        EXPECT_EQ(reader.GetFileComment(0), "comment a");
        EXPECT_EQ(reader.GetFileComment(2), "comment c");
    }

    // On a set of several volumes there is no rebuild.
    WriteFile(dir / "m.zip", b.local + b.central + b.End(1, 1, 0xFFFF, centralSize, centralAt));
    TZipReader multi;
    multi.SetZipName(dir / "m.zip");
    EXPECT_THROW(multi.OpenArchive(), EBadZipFile);
    EXPECT_EQ(multi.GetZipName(), "");
    EXPECT_EQ(multi.EntryCount(), 0);
}

// A ZIP64 locator counts only when it points at a ZIP64 end record: the 20 bytes before the end
// record may be the end of the last name, and a file may be named so.
TEST(ZipReader, Zip64LocatorCountsOnlyWithItsRecord) {
    TempDir dir;
    const auto locator = [](uint32_t recordAt) {
        return Le32(Zip64LocatorSig) + Le32(0) + Le32(recordAt) + Le32(0) + Le32(1);
    };
    struct Case {
        std::string what;
        std::string tail;  // the last name's last 20 bytes, or what stands between the
                           // directory and the end record
        bool refused;
    };
    ZipBuilder base;
    base.Add("first.txt", "data");
    const std::string zip64Record =
        Le32(Zip64EndCentralDirSig) + Le32(44) + Le32(0) + std::string(44 - 4, '\0');
    const std::vector<Case> cases = {
        {"a name of printable bytes",
         "PK\x06\x07"
         "0123456789abcdef",
         false},
        {"a name pointing at a local header", locator(0), false},
        {"a name pointing past the end", locator(0x7F7F7F7F), false},
        {"a ZIP64 end record and its locator", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipBuilder b = base;
        std::string bytes;
        if (c.refused) {
            b.Add("second.txt", "data");
            const auto recordAt = uint32_t(b.local.size() + b.central.size());
            bytes = b.local + b.central + zip64Record + locator(recordAt) +
                    b.End(0, 0, 2, uint32_t(b.central.size()), uint32_t(b.local.size()));
        } else {
            b.Add("last" + c.tail, "data");
            bytes = b.Archive();
        }
        WriteFile(dir / "l.zip", bytes);
        TZipReader reader;
        reader.SetZipName(dir / "l.zip");
        if (c.refused) {
            EXPECT_EQ(ErrorOf<EZipTooLarge>([&] { reader.OpenArchive(); }),
                      LoadZipStr(ZS_Zip64Archive));
            continue;
        }
        reader.OpenArchive();
        ASSERT_EQ(reader.EntryCount(), 2);
        EXPECT_EQ(reader.Entry(1).FullName(), "last" + c.tail);
    }
}

TEST(ZipReader, ReadsTheDirectoryCopyOnlyWhenItFitsTheArchive) {
    TempDir dir;
    ZipBuilder b;
    b.Add("a.txt", "alpha", Opt().Comment("kept in the copy"));
    b.Add("b.txt", "beta");
    WriteFile(dir / "set.zip", b.local);  // the first disk: local headers only
    const auto copy = [&](const ZipBuilder& z, uint16_t thisDisk) {
        WriteFile(dir / "set.zfc",
                  z.central + z.End(thisDisk, 0, z.count, static_cast<uint32_t>(z.central.size()),
                                    0, "set comment"));
    };

    copy(b, 0);
    TestReader reader;
    reader.SetZipName(dir / "set.zip");
    reader.OpenArchive();
    EXPECT_FALSE(reader.Rebuilt);
    EXPECT_EQ(Names(reader), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(reader.CurrentDisk, 0);
    // The comments come from the copy, not from the archive.
    EXPECT_EQ(reader.Entry(0).EntryComment(), "kept in the copy");
    EXPECT_EQ(reader.GetArchiveComment(), "set comment");

    copy(b, 2);
    TestReader spanned;
    spanned.SetZipName(dir / "set.zip");
    spanned.OpenArchive();
    EXPECT_EQ(spanned.GetDiskCount(), 3);
    EXPECT_EQ(spanned.GetMultiMode(), mmBlocks);
    EXPECT_EQ(spanned.CurrentDisk, 0);
    EXPECT_EQ(spanned.GetArchiveComment(), "set comment");

    // A copy that names offsets past the end of this archive belongs to another one.
    ZipBuilder other;
    other.Add("a.txt", "alpha", {}, 0);
    other.Add("far.txt", "beta", {}, 100000);
    copy(other, 0);
    TZipReader multi;
    multi.SetZipName(dir / "set.zip");
    EXPECT_THROW(multi.OpenArchive(), EIncompleteZip);
    TZipReader bad;
    bad.IncompleteZipMode = izAssumeBad;
    bad.SetZipName(dir / "set.zip");
    bad.OpenArchive();
    EXPECT_EQ(Names(bad), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(bad.GetFileComment(0), "");
    EXPECT_EQ(bad.GetArchiveComment(), "");
}

namespace {

// Three volumes: local header A on the first; local header B and the central header of A on
// the second; the central header of B and the end record on the third.
struct ThreeVolumes {
    ThreeVolumes() {
        ZipBuilder first, second, third;
        first.Add("a.txt", "on disk one", Opt().Comment("comment a"));
        second.Add("b.txt", "on disk two", Opt().Comment("comment b").Disk(1));
        volumes[0] = first.local;
        volumes[1] = second.local + first.central;
        const auto cdOffset = static_cast<uint32_t>(second.local.size());
        volumes[2] =
            second.central +
            ZipBuilder::End(2, 1, 2,
                            static_cast<uint32_t>(first.central.size() + second.central.size()),
                            cdOffset, "set comment");
    }
    std::string volumes[3];
};

}  // namespace

TEST(ZipReader, ReadsNumberedPartFiles) {
    TempDir dir;
    FakeVolumes fake;  // nothing removable
    const ThreeVolumes set;
    for (int i = 0; i < 3; ++i) WriteFile(dir / ("x.00" + std::to_string(i + 1)), set.volumes[i]);
    WriteFile(dir / "x.zip", set.volumes[2]);

    TestReader reader;
    std::vector<int32_t> asked;
    const TGetNextDisk defaultHandler = reader.OnGetNextDisk;
    reader.OnGetNextDisk = [&](TObject* sender, int32_t disk, std::string& name) {
        asked.push_back(disk);
        defaultHandler(sender, disk, name);
    };
    reader.SetZipName(dir / "x.zip");
    reader.OpenArchive();
    EXPECT_EQ(asked, (std::vector<int32_t>{2, 3}));
    ASSERT_EQ(Names(reader), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(reader.Entry(1).DiskNumberStart, 1);
    EXPECT_EQ(reader.GetMultiMode(), mmBlocks);
    EXPECT_EQ(reader.GetDiskCount(), 3);
    EXPECT_EQ(reader.CurrentDisk, 2);
    EXPECT_EQ(reader.GetZipName(), dir / "x.003");
    // Loaded while their volume was at hand.
    EXPECT_EQ(reader.Entry(0).EntryComment(), "comment a");
    EXPECT_EQ(reader.Entry(1).EntryComment(), "comment b");
    EXPECT_EQ(reader.GetArchiveComment(), "set comment");

    // The default handler numbers the extension.
    std::string name = "/media/backup/week.zip";
    reader.DefaultGetNextDisk(&reader, 3, name);
    EXPECT_EQ(name, "/media/backup/week.003");

    // A missing part is reported, not asked for again and again.
    ASSERT_TRUE(DeleteFile(dir / "x.003"));
    TZipReader missing;
    missing.SetZipName(dir / "x.zip");
    EXPECT_THROW(missing.OpenArchive(), EFOpenError);
}

TEST(ZipReader, AsksForEachDiskOfASpannedSetAndChecksItsLabel) {
    TempDir dir;
    const std::string drive = dir / "floppy";
    ASSERT_TRUE(ForceDirectories(drive));
    FakeVolumes fake;
    fake.service.AddVolume(drive, 1457664, true, "BACKUP003");
    fake.service.labelsWritable = true;
    const ThreeVolumes set;
    const std::string file = drive + "/set.zip";
    WriteFile(file, set.volumes[2]);

    // Inserting a disk: its file and its label change. The first answer brings the wrong
    // disk, which the label check refuses.
    TFakeZipUi ui;
    std::vector<int> inserted;
    ui.answer = [&](const std::string& question) {
        const int wanted = question == "Please insert disk 2 of the multi-disk set." ? 2 : 3;
        const int disk = ui.questions.size() == 1 ? 3 : wanted;
        inserted.push_back(disk);
        WriteFile(file, set.volumes[disk - 1]);
        fake.service.WriteLabel(drive, "BACKUP00" + std::to_string(disk));
        return true;
    };
    TestReader reader;
    reader.SetZipName(file);
    reader.OpenArchive();
    EXPECT_EQ(reader.GetMultiMode(), mmSpan);
    EXPECT_EQ(ui.questions,
              (std::vector<std::string>{"Please insert disk 2 of the multi-disk set.",
                                        "Please insert disk 2 of the multi-disk set.",
                                        "Please insert disk 3 of the multi-disk set."}));
    EXPECT_EQ(inserted, (std::vector<int>{3, 2, 3}));
    EXPECT_EQ(ui.cursors.front(), TZipCursor::Default);
    EXPECT_EQ(ui.cursors.back(), TZipCursor::HourGlass);
    EXPECT_EQ(Names(reader), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(reader.GetDiskCount(), 3);

    // Cancel, or no user interface at all, gives no name.
    WriteFile(file, set.volumes[2]);
    ui.answer = [](const std::string&) { return false; };
    TZipReader cancelled;
    cancelled.SetZipName(file);
    EXPECT_EQ(ErrorOf<EUserCanceled>([&] { cancelled.OpenArchive(); }),
              "User canceled loading new disk.");

    // Cancelled half-way, with disk 2 left in the drive: what was read of the directory is
    // no directory, and opening again reads it again instead of taking that part for it.
    WriteFile(file, set.volumes[2]);
    ui.answer = [&](const std::string& question) {
        if (question != "Please insert disk 2 of the multi-disk set.") return false;
        WriteFile(file, set.volumes[1]);
        fake.service.WriteLabel(drive, "BACKUP002");
        return true;
    };
    TZipReader halfway;
    halfway.SetZipName(file);
    EXPECT_THROW(halfway.OpenArchive(), EUserCanceled);
    EXPECT_EQ(halfway.EntryCount(), 0);
    EXPECT_THROW(halfway.OpenArchive(), EIncompleteZip);

    // Disks without labels, as this system writes them where labels cannot be set: each disk
    // inserted is taken at once.
    WriteFile(file, set.volumes[2]);
    FakeVolumes unlabelled;
    unlabelled.service.AddVolume(drive, 1457664, true);
    ui.questions.clear();
    ui.answer = [&](const std::string& question) {
        WriteFile(file, set.volumes[question.find("disk 2") != std::string::npos ? 1 : 2]);
        return true;
    };
    TestReader plain;
    plain.SetZipName(file);
    plain.OpenArchive();
    EXPECT_EQ(ui.questions.size(), 2u);
    EXPECT_EQ(Names(plain), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(ZipReader, TheRebuildScanPumpsMessagesAndHonoursACancel) {
    TempDir dir;
    ZipBuilder b;
    b.local = std::string(30000, 'x');
    b.Add("found.txt", "after a long way");
    WriteFile(dir / "long.zip", b.local);

    TFakeZipUi ui;
    TestReader reader;
    reader.IncompleteZipMode = izAssumeBad;
    reader.SetZipName(dir / "long.zip");
    reader.RequestCancel();  // pending until a scan honours it
    EXPECT_EQ(ErrorOf<EUserCanceled>([&] { reader.OpenArchive(); }), "User Aborted Operation");
    EXPECT_EQ(ui.pumps, 1);
    EXPECT_FALSE(reader.CancelRequested);
    EXPECT_TRUE(reader.Rebuilt);

    ui.pumps = 0;
    reader.OpenArchive();
    EXPECT_EQ(ui.pumps, 2);  // every 10240 bytes passed over
    EXPECT_EQ(Names(reader), std::vector<std::string>{"found.txt"});

    // A cancel made during the scan, from the window's event queue.
    TZipReader again;
    again.IncompleteZipMode = izAssumeBad;
    again.SetZipName(dir / "long.zip");
    ui.onPump = [&] { again.RequestCancel(); };
    EXPECT_THROW(again.OpenArchive(), EUserCanceled);

    // Without pumping the request waits.
    ui.pumps = 0;
    TestReader quiet;
    quiet.DoProcessMessages = false;
    quiet.IncompleteZipMode = izAssumeBad;
    quiet.SetZipName(dir / "long.zip");
    quiet.RequestCancel();
    quiet.OpenArchive();
    EXPECT_EQ(ui.pumps, 0);
    EXPECT_TRUE(quiet.CancelRequested);
}

TEST(ZipReader, SeesARewrittenArchiveWithinTheSameSecond) {
    TempDir dir;
    const auto archive = [](const std::string& name) {
        ZipBuilder b;
        b.Add(name, "same size");
        return b.Archive();
    };
    const std::string path = dir / "r.zip";
    WriteFile(path, archive("first.txt"));
    TestReader reader;
    reader.SetZipName(path);
    reader.OpenArchive();
    ASSERT_EQ(Names(reader), std::vector<std::string>{"first.txt"});
    reader.CloseArchive();

    // The file system's clock moves in steps of a few milliseconds.
    const auto tick = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    const auto rewriteInPlace = [&](const std::string& bytes) {
        TFileStream out(path, fmOpenWrite);
        out.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    };
    tick();
    rewriteInPlace(archive("other.txt"));  // same inode, same size
    reader.OpenArchive();
    EXPECT_EQ(Names(reader), std::vector<std::string>{"other.txt"});

    // Unchanged: not read again.
    const TZipHeaderInfo* held = &reader.Entry(0);
    reader.OpenArchive();
    EXPECT_EQ(&reader.Entry(0), held);

    // Replaced while it is kept open: the new file is opened and read.
    reader.KeepZipOpen = true;
    reader.OpenArchive();
    tick();
    WriteFile(path, archive("third.txt"));
    reader.OpenArchive();
    EXPECT_EQ(Names(reader), std::vector<std::string>{"third.txt"});

    // Nothing of the archive read before stays: now it has lost its end record.
    EXPECT_EQ(reader.GetArchiveComment(), "");
    ZipBuilder commented;
    commented.Add("fourth.txt", "x");
    tick();
    WriteFile(path, commented.Archive("old comment"));
    reader.OpenArchive();
    EXPECT_EQ(reader.GetArchiveComment(), "old comment");
    tick();
    WriteFile(path, commented.local);
    reader.IncompleteZipMode = izAssumeBad;
    reader.OpenArchive();
    EXPECT_EQ(reader.GetArchiveComment(), "");

    // The same name keeps the directory, another one forgets it.
    reader.SetZipName(path);
    EXPECT_EQ(reader.EntryCount(), 1);
    reader.SetZipName(dir / "R.zip");
    EXPECT_EQ(reader.EntryCount(), 0);
    EXPECT_EQ(reader.ArchiveStream, nullptr);
}

TEST(ZipReader, SettingsClearingAndDates) {
    TZipReader reader;
    reader.SetThisVersion(5);
    EXPECT_EQ(reader.ThisVersion(), 221);
    reader.SetDestDir("/tmp/out/");
    EXPECT_EQ(reader.DestDir(), "/tmp/out");
    reader.SetRootDir("/home/user");
    EXPECT_EQ(reader.RootDir(), "/home/user/");
    reader.SetRootDir("");
    EXPECT_EQ(reader.RootDir(), "");
    EXPECT_EQ(ErrorOf<EUserCanceled>([&] { reader.SetZipName("/tmp/x?"); }),
              "User canceled setting zip file name.");
    EXPECT_EQ(ErrorOf<EUserCanceled>([&] { reader.SetDestDir("?"); }),
              "User canceled Set Desination Directory");
    EXPECT_EQ(reader.ArchiveSize(), 0);  // no name, no file touched

    TempDir dir;
    ZipBuilder b;
    b.Add("feb31.txt", "x", Opt().Time((uint32_t((2021 - 1980) << 9 | 2 << 5 | 31) << 16)));
    b.Add("ok.txt", "y");
    WriteFile(dir / "d.zip", b.Archive());
    struct FixedClock : Clock {
        TDateTime now() const override { return 45000.5; }
    } clock;
    SetClock(&clock);
    reader.KeepZipOpen = true;
    reader.SetZipName(dir / "d.zip");
    reader.OpenArchive();
    EXPECT_EQ(reader.GetEntryDateTime(0), 45000.5);
    EXPECT_EQ(reader.GetEntryDateTime(1), EncodeDateTime(2023, 7, 14, 9, 0, 0));
    SetClock(nullptr);

    TZipReader copy;
    copy.Assign(reader);
    EXPECT_EQ(copy.GetZipName(), reader.GetZipName());
    EXPECT_TRUE(copy.KeepZipOpen);
    EXPECT_EQ(copy.DestDir(), "/tmp/out");

    reader.SetMultiMode(mmBlocks);
    reader.ClearArchive();
    EXPECT_EQ(reader.GetZipName(), "");
    EXPECT_EQ(reader.EntryCount(), 0);
    EXPECT_EQ(reader.GetDiskCount(), 1);
    EXPECT_EQ(reader.GetMultiMode(), mmNone);
    EXPECT_TRUE(reader.KeepZipOpen);
}
