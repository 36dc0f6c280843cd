#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MemoryStream.h"
#include "ZipTestBytes.h"
#include "platform/CodePage.h"
#include "zip/ZipCrypt.h"
#include "zip/ZipRecords.h"

using namespace stowlark;
using stowlark::testing::ErrorOf;
using stowlark::testing::Le16;
using stowlark::testing::Le32;
using stowlark::testing::MemoryStream;

namespace {

uint32_t Dos(int year, int month, int day, int hour, int minute, int second) {
    const uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
    const uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
    return (date << 16) | time;
}

// A central header as another program may have written it.
std::string CentralBytes(const std::string& name, uint16_t flags, uint32_t dosTime = 0x00210000,
                         const std::string& extra = {}, const std::string& comment = {}) {
    return Le32(CentralFileHeaderSig) + Le16(0x031E) + Le16(20) + Le16(flags) + Le16(8) +
           Le32(dosTime) + Le32(0xDEADBEEF) + Le32(100) + Le32(300) +
           Le16(static_cast<uint32_t>(name.size())) + Le16(static_cast<uint32_t>(extra.size())) +
           Le16(static_cast<uint32_t>(comment.size())) + Le16(0) + Le16(0) + Le32(0x81A40000) +
           Le32(1234) + name + extra + comment;
}

void SampleEntry(TZipHeaderInfo& e) {
    e.GeneralFlags = zfEncrypted;
    e.CompressionMethod = 0;
    e.LastModDateTime = Dos(2024, 5, 17, 13, 45, 30);
    e.Crc32 = 0x11223344;
    e.CompressedSize = 0x1234;
    e.UncompressedSize = 0x1228;
    e.InternalAttributes = 0;
    e.ExternalAttributes = 0x21;
    e.SetEntryDirectory("a");
    e.SetEntryFileName("b.txt");
    e.SetEntryComment("hi");
}

std::string ReadAll(MemoryStream& s) {
    std::string out(static_cast<size_t>(s.size()), '\0');
    out.resize(static_cast<size_t>(s.Read(out.data(), s.size())));
    return out;
}

}  // namespace

TEST(ZipRecords, HeadersAndEndRecordByteForByte) {
    MemoryStream out(std::string(7, '-'));
    out.position = 7;
    TZipHeaderInfo e;
    SampleEntry(e);
    e.WriteLocalHeader(out);
    EXPECT_EQ(e.RelativeOffset, 7);
    const std::string fixed = Le16(1) + Le16(0) + Le32(e.LastModDateTime) + Le32(0x11223344) +
                              Le32(0x1234) + Le32(0x1228) + Le16(7);
    EXPECT_EQ(out.data.substr(7),
              Le32(LocalFileHeaderSig) + Le16(20) + fixed + Le16(0) + "a/b.txt");

    const int64_t central = out.position;
    e.WriteCentralHeader(out);
    EXPECT_EQ(out.data.substr(static_cast<size_t>(central)),
              Le32(CentralFileHeaderSig) + Le16(20) + Le16(20) + fixed + Le16(0) + Le16(2) +
                  Le16(0) + Le16(0) + Le32(0x21) + Le32(7) + "a/b.txt" + "hi");
    EXPECT_EQ(e.LocalHeaderSize(), 37);
    EXPECT_EQ(e.CentralHeaderSize(), 55);

    TEndCentral end;
    end.EntriesThisDisk = end.TotalEntries = 1;
    end.CentralSize = 55;
    end.CentralOffset = central;
    end.SetArchiveComment("archive");
    const int64_t at = out.position;
    end.WriteEndRecord(out);
    EXPECT_EQ(out.data.substr(static_cast<size_t>(at)),
              Le32(EndCentralDirSig) + Le16(0) + Le16(0) + Le16(1) + Le16(1) + Le32(55) +
                  Le32(static_cast<uint32_t>(central)) + Le16(7) + "archive");
    EXPECT_EQ(end.EndRecordSize(), 29);
}

TEST(ZipRecords, HeadersReadBackWhatWasWritten) {
    MemoryStream s;
    TZipHeaderInfo written;
    SampleEntry(written);
    written.WriteLocalHeader(s);
    s.Write("data", 4);
    const int64_t central = s.position;
    written.WriteCentralHeader(s);
    s.Write("next", 4);

    TStream* stream = &s;
    s.position = central;
    TZipHeaderInfo e;
    ASSERT_TRUE(e.ReadCentralHeader(stream));
    EXPECT_EQ(e.EntryDirectory(), "a/");
    EXPECT_EQ(e.EntryFileName(), "b.txt");
    EXPECT_EQ(e.CentralHeaderPosition, central);
    EXPECT_EQ(e.FileCommentLength, 2);
    EXPECT_FALSE(e.EntryComment());       // fetched later by position
    EXPECT_EQ(s.position, central + 55);  // past the comment
    for (auto* r : {&e}) {
        EXPECT_EQ(r->GeneralFlags, written.GeneralFlags);
        EXPECT_EQ(r->LastModDateTime, written.LastModDateTime);
        EXPECT_EQ(r->Crc32, written.Crc32);
        EXPECT_EQ(r->CompressedSize, written.CompressedSize);
        EXPECT_EQ(r->UncompressedSize, written.UncompressedSize);
        EXPECT_EQ(r->ExternalAttributes, written.ExternalAttributes);
        EXPECT_EQ(r->RelativeOffset, 0);
    }

    s.position = 0;
    TZipHeaderInfo local;
    ASSERT_TRUE(local.ReadLocalHeader(s));
    EXPECT_EQ(local.FullName(), "a/b.txt");
    EXPECT_EQ(local.VersionMadeBy, 0);
    EXPECT_EQ(local.CompressedSize, 0x1234);
    EXPECT_EQ(s.position, 37);  // just after the name
}

TEST(ZipRecords, BadShortAndForeignHeadersPutTheStreamBack) {
    const std::string central = CentralBytes("name.txt", 0);
    const std::string cases[] = {
        "",
        "PK\x05\x06 not a header at all, but long enough for one...............",
        central.substr(0, 46 + 3),  // the name is cut short
        CentralBytes("name.txt", 0, 0x00210000, "UT" + Le16(1) + "\x01").substr(0, 46 + 8 + 3),
        Le32(LocalFileHeaderSig) + "short",
    };
    for (const auto& bytes : cases) {
        MemoryStream s("xx" + bytes);
        s.position = 2;
        TStream* stream = &s;
        TZipHeaderInfo e;
        EXPECT_FALSE(e.ReadCentralHeader(stream));
        EXPECT_EQ(s.position, 2);
        EXPECT_FALSE(e.ReadLocalHeader(s));
        EXPECT_EQ(s.position, 2);
    }
}

TEST(ZipRecords, CentralHeaderCutAtTheEndOfAVolume) {
    const std::string header = CentralBytes("dir/file.bin", 0);
    for (const size_t cut : {size_t(0), size_t(2), size_t(20), size_t(45)}) {
        MemoryStream first("prefix" + header.substr(0, cut));
        MemoryStream second(header.substr(cut));
        first.position = 6;
        int calls = 0;
        TZipHeaderInfo::TNextVolume next = [&](TZipHeaderInfo&, TStream*& stream) {
            ++calls;
            stream = &second;
        };
        TStream* stream = &first;
        TZipHeaderInfo e;
        ASSERT_TRUE(e.ReadCentralHeader(stream, next)) << cut;
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(stream, &second);
        EXPECT_EQ(e.FullName(), "dir/file.bin");

        if (cut == 0) continue;
        first.position = 6;
        stream = &first;
        EXPECT_FALSE(e.ReadCentralHeader(stream));  // no next volume given
        EXPECT_EQ(first.position, 6);
    }
}

TEST(ZipRecords, StoredNamesAsciiUtf8AndFolders) {
    struct Case {
        std::string dir, file, stored;
        bool utf8;
        std::string readDir, readFile;
    };
    const Case cases[] = {
        {"docs", "Read me.txt", "docs/Read me.txt", false, "docs/", "Read me.txt"},
        {"",
         "Gr\xC3\xBC\xC3\x9F"
         "e.txt",
         "Gr\xC3\xBC\xC3\x9F"
         "e.txt",
         true, "",
         "Gr\xC3\xBC\xC3\x9F"
         "e.txt"},
        {"\xD0\xB4\xD0\xBE\xD0\xBA/", "x", "\xD0\xB4\xD0\xBE\xD0\xBA/x", true,
         "\xD0\xB4\xD0\xBE\xD0\xBA/", "x"},
        {"a\\b", "c", "a/b/c", false, "a/b/", "c"},             // a folder's backslash separates
        {"a", "x:y.txt", "a/x:y.txt", false, "a/", "x:y.txt"},  // a colon is no separator
        {"folder/", "", "folder/", false, "folder/", ""},
    };
    for (const auto& c : cases) {
        TZipHeaderInfo e;
        e.SetEntryDirectory(c.dir);
        e.SetEntryFileName(c.file);
        MemoryStream s;
        e.WriteCentralHeader(s);
        EXPECT_EQ(s.data.substr(46), c.stored) << c.stored;
        EXPECT_EQ((e.GeneralFlags & zfUtf8) != 0, c.utf8) << c.stored;
        EXPECT_EQ(e.VersionMadeBy, c.utf8 ? VersionMadeByUtf8 : 20) << c.stored;
        EXPECT_EQ(e.VersionNeeded, 20);

        s.position = 0;
        TStream* stream = &s;
        TZipHeaderInfo r;
        ASSERT_TRUE(r.ReadCentralHeader(stream));
        EXPECT_EQ(r.EntryDirectory(), c.readDir) << c.stored;
        EXPECT_EQ(r.EntryFileName(), c.readFile) << c.stored;
    }
}

TEST(ZipRecords, Cp437NamesReadDecodedAndKeptAsTheyWere) {
    // No UTF-8 flag: CP437, where 0x81 is u-umlaut and 0x82 e-acute; a backslash separates.
    const std::string raw =
        "DIR\\\x81"
        "ber.txt";
    MemoryStream s(CentralBytes(raw, 0, 0x00210000, {}, "caf\x82"));
    TStream* stream = &s;
    TZipHeaderInfo e;
    ASSERT_TRUE(e.ReadCentralHeader(stream));
    EXPECT_EQ(e.EntryDirectory(), "DIR/");
    EXPECT_EQ(e.EntryFileName(),
              "\xC3\xBC"
              "ber.txt");
    EXPECT_EQ(e.FileNameLength, 12);  // the stored bytes
    EXPECT_EQ(e.RawFileName(), raw);

    // Written back unchanged: the same bytes, no flag, and a comment that joins them in CP437.
    e.SetEntryComment("caf\xC3\xA9");
    e.SetEntryDirectory("DIR/");  // the same folder changes nothing
    MemoryStream out;
    e.WriteCentralHeader(out);
    EXPECT_EQ(out.data.substr(46), raw + "caf\x82");
    EXPECT_EQ(e.GeneralFlags & zfUtf8, 0);

    // A new name is a new name: written as UTF-8.
    e.SetEntryFileName("\xC3\xBC.txt");
    EXPECT_FALSE(e.RawFileName());
    MemoryStream renamed;
    e.WriteCentralHeader(renamed);
    EXPECT_EQ(renamed.data.substr(46, 10), "DIR/\xC3\xBC.txt");
    EXPECT_NE(e.GeneralFlags & zfUtf8, 0);

    // With the flag the bytes are UTF-8 already.
    MemoryStream flagged(CentralBytes("\xC3\xBC", zfUtf8));
    stream = &flagged;
    ASSERT_TRUE(e.ReadCentralHeader(stream));
    EXPECT_EQ(e.EntryFileName(), "\xC3\xBC");
}

// Without flag bit 11 a name is CP437 by the format, but programs on Unix store the bytes of
// the name on disk, and unzip and 7-Zip read those as UTF-8 when the entry was made on Unix. A
// local header does not say where its entry was made: bytes that are UTF-8 are read so.
TEST(ZipRecords, NameWithoutTheFlagIsUtf8FromUnixWhenItsBytesAreUtf8) {
    const std::string utf8 = "d\xC3\xA9j\xC3\xA0.txt";
    const std::string latin1 = "d\xE9j\xE0.txt";
    struct Case {
        std::string label, raw;
        uint16_t madeBy;
        std::string name, fromLocal;
    };
    const Case cases[] = {
        {"Unix, UTF-8", utf8, 0x031E, utf8, utf8},
        {"FAT, UTF-8 bytes", utf8, 0x0014, OemToChar(utf8), utf8},
        {"Unix, not UTF-8", latin1, 0x031E, OemToChar(latin1), OemToChar(latin1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string bytes = CentralBytes(c.raw, 0);
        bytes.replace(4, 2, Le16(c.madeBy));
        MemoryStream in(bytes);
        TStream* stream = &in;
        TZipHeaderInfo e;
        ASSERT_TRUE(e.ReadCentralHeader(stream));
        EXPECT_EQ(e.FullName(), c.name);
        EXPECT_EQ(e.NameAsRead(), c.name);
        MemoryStream out;
        e.WriteCentralHeader(out);
        EXPECT_EQ(out.data.substr(46), c.raw);
        EXPECT_EQ(e.GeneralFlags & zfUtf8, 0);

        MemoryStream local(Le32(LocalFileHeaderSig) + std::string(22, '\0') +
                           Le16(static_cast<uint32_t>(c.raw.size())) + Le16(0) + c.raw);
        TZipHeaderInfo l;
        ASSERT_TRUE(l.ReadLocalHeader(local));
        EXPECT_EQ(l.FullName(), c.fromLocal);
    }
}

// Info-ZIP stores a name that is no ASCII, without flag bit 11, as its bytes in the local
// code page plus a Unicode Path field (0x7075: version 1, the CRC-32 of those bytes, the name
// in UTF-8). The field names the entry only when it belongs to the bytes; a damaged or foreign
// one is passed over. The entry is written back with its bytes and its field as they were.
TEST(ZipRecords, UnicodePathFieldNamesTheEntryWhenItBelongsToTheStoredBytes) {
    const std::string latin1 = "dir\\\xFCn\xEF.txt";  // as zip writes it in a Latin-1 locale
    const std::string utf8 = "dir\\\xC3\xBCn\xC3\xAF.txt";
    const std::string read = "dir/\xC3\xBCn\xC3\xAF.txt";
    const std::string cp437 = "dir/" + OemToChar("\xFCn\xEF.txt");
    const auto crcOf = [](const std::string& bytes) {
        return ~UpdateCrc(0xFFFFFFFF, bytes.data(), bytes.size());
    };
    const auto field = [](char version, uint32_t crc, const std::string& name, int overrun = 0) {
        return Le16(0x7075) + Le16(static_cast<uint32_t>(5 + name.size() + overrun)) + version +
               Le32(crc) + name;
    };
    const std::string times = Le16(0x5455) + Le16(5) + "\x01" + Le32(0);
    struct Case {
        std::string label, raw;
        uint16_t flags;
        std::string extra, name;
    };
    const Case cases[] = {
        {"taken", latin1, 0, field(1, crcOf(latin1), utf8), read},
        {"after another field", latin1, 0, times + field(1, crcOf(latin1), utf8), read},
        {"CRC of other bytes", latin1, 0, field(1, crcOf(utf8), utf8), cp437},
        {"version 2", latin1, 0, field(2, crcOf(latin1), utf8), cp437},
        {"longer than the extra field", latin1, 0, field(1, crcOf(latin1), utf8, 1), cp437},
        {"too short for its CRC", latin1, 0, Le16(0x7075) + Le16(3) + "\x01" + Le16(0), cp437},
        {"no name", latin1, 0, field(1, crcOf(latin1), ""), cp437},
        {"name not UTF-8", latin1, 0, field(1, crcOf(latin1), latin1), cp437},
        {"UTF-8 flag", utf8, zfUtf8, field(1, crcOf(utf8), "other.txt"), read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryStream in(CentralBytes(c.raw, c.flags, 0x00210000, c.extra));
        TStream* stream = &in;
        TZipHeaderInfo e;
        ASSERT_TRUE(e.ReadCentralHeader(stream));
        EXPECT_EQ(e.FullName(), c.name);
        EXPECT_EQ(e.NameAsRead(), c.name == read ? utf8 : "dir\\" + c.name.substr(4));
        MemoryStream out;
        e.WriteCentralHeader(out);
        EXPECT_EQ(out.data.substr(46), c.raw + c.extra);

        // A damaged directory is rebuilt from the local headers: their field counts alike.
        const std::string local = Le32(LocalFileHeaderSig) + Le16(20) + Le16(c.flags) + Le16(0) +
                                  Le32(0x00210000) + Le32(0) + Le32(0) + Le32(0) +
                                  Le16(static_cast<uint32_t>(c.raw.size())) +
                                  Le16(static_cast<uint32_t>(c.extra.size())) + c.raw + c.extra;
        MemoryStream localIn(local);
        TZipHeaderInfo fromLocal;
        ASSERT_TRUE(fromLocal.ReadLocalHeader(localIn));
        EXPECT_EQ(fromLocal.FullName(), c.name);
        EXPECT_EQ(localIn.position, static_cast<int64_t>(30 + c.raw.size()));
    }
}

// Stored names are checked on the bytes that go into the archive, reading '/' and '\' both
// as separators; a backslash in a file name is stored as '_', never as a separator.
TEST(ZipRecords, StoredNamesCannotLeaveTheTargetFolder) {
    struct Case {
        std::string dir, file;
        std::string stored;  // empty: refused
    };
    const Case cases[] = {
        {"", "..\\..\\x", ".._.._x"},
        {"home/user", "\\etc\\passwd", "home/user/_etc_passwd"},
        {"docs\\", "a.txt", "docs/a.txt"},
        {"docs\\", "", "docs/"},
        {"a\\b\\", "c\\d", "a/b/c_d"},
        {"a", "..x", "a/..x"},
        {"", "", ""},
        {"", ".", ""},
        {"", "..", ""},
        {"a", "..", ""},
        {"a/..", "x", ""},
        {"a\\..\\..", "x", ""},
        {"./a", "x", ""},
        {"a//b", "x", ""},
        {"/etc", "passwd", ""},
        {"\\\\server\\share", "x", ""},
        {"C:", "x", ""},
        {"", "c:x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.dir + "\" + \"" + c.file + "\"");
        TZipHeaderInfo e;
        e.SetEntryDirectory(c.dir);
        e.SetEntryFileName(c.file);
        EXPECT_EQ(e.HasSafeName(), !c.stored.empty());
        MemoryStream s;
        if (!c.stored.empty()) {
            e.WriteLocalHeader(s);
            EXPECT_EQ(s.data.substr(30), c.stored);
            EXPECT_EQ(e.FileNameLength, static_cast<int32_t>(c.stored.size()));
            continue;
        }
        EXPECT_EQ(ErrorOf<EBadEntryName>([&] { e.WriteLocalHeader(s); }),
                  "Name not allowed in a ZIP archive: \"" + e.FullName() + "\"");
        EXPECT_THROW(e.WriteCentralHeader(s), EBadEntryName);
        EXPECT_EQ(s.size(), 0);
    }

    // Names read from another archive are carried over as they were, whatever they are: an
    // update keeps another program's entries. The engine never makes the unsafe ones.
    const std::pair<std::string, bool> kept[] = {
        {"dir\\file", true}, {"a/b:c", true},    {"dir/", true},        {"./", false},
        {"./a.txt", false},  {"../evil", false}, {"dir\\..\\x", false}, {"C:\\x", false},
        {"/abs", false},     {"a//b", false},    {"\\x", false},
    };
    for (const auto& [raw, safe] : kept) {
        MemoryStream in(CentralBytes(raw, 0));
        TStream* stream = &in;
        TZipHeaderInfo e;
        ASSERT_TRUE(e.ReadCentralHeader(stream));
        EXPECT_EQ(e.HasSafeName(), safe) << raw;
        MemoryStream local, central;
        e.WriteLocalHeader(local);
        e.WriteCentralHeader(central);
        EXPECT_EQ(local.data.substr(30), raw);
        EXPECT_EQ(central.data.substr(46), raw);
        // Renamed, it is a name the engine makes, and is checked as one.
        e.SetEntryFileName(e.EntryFileName() + "~");
        MemoryStream renamed;
        if (safe)
            e.WriteCentralHeader(renamed);
        else
            EXPECT_THROW(e.WriteCentralHeader(renamed), EBadEntryName) << raw;
    }
}

// The path an extractor makes of a stored name, which a new entry of an update must not share
// with a kept one.
TEST(ZipRecords, ExtractedPathDropsEmptyDotAndParentComponents) {
    const std::pair<std::string, std::string> cases[] = {
        {"a.txt", "a.txt"},  {"./a.txt", "a.txt"}, {"dir//x", "dir/x"},
        {"dir\\x", "dir/x"}, {"/abs/x", "abs/x"},  {"../a/./b", "a/b"},
        {"./", ""},          {"dir/./", "dir/"},   {"dir", "dir"},
    };
    for (const auto& [name, path] : cases) EXPECT_EQ(ExtractedPath(name), path) << name;
}

// The sizes the writer plans with are the bytes the headers take, also when a comment is
// stored shorter in CP437 than it is held, and the length fields say what was written.
TEST(ZipRecords, HeaderSizesAndLengthFieldsMatchTheBytesWritten) {
    const std::function<void(TZipHeaderInfo&)> setups[] = {
        [](TZipHeaderInfo& e) {
            e.SetEntryFileName("plain.txt");
            e.SetEntryComment("ascii");
        },
        [](TZipHeaderInfo& e) {
            e.SetEntryFileName("plain.txt");
            e.SetEntryComment("\xE2\x82\xAC 5");
        },
        [](TZipHeaderInfo& e) {
            e.SetEntryDirectory("\xD0\xB4");
            e.SetEntryFileName("\xC3\xBC");
            e.SetEntryComment("caf\xC3\xA9");
        },
        [](TZipHeaderInfo& e) { e.SetEntryDirectory("folder"); },
        [](TZipHeaderInfo& e) {
            // Kept in CP437: the loaded comment (5 bytes of UTF-8) is stored in 4.
            MemoryStream in(
                CentralBytes("DIR\\\x81"
                             "ber.txt",
                             0, 0x00210000, "UT" + Le16(5) + "\x01\x12\x34\x56\x78", "caf\x82"));
            TStream* stream = &in;
            ASSERT_TRUE(e.ReadCentralHeader(stream));
            e.SetFileCommentText("caf\xC3\xA9");
        },
    };
    for (size_t n = 0; n < std::size(setups); ++n) {
        SCOPED_TRACE(n);
        TZipHeaderInfo e;
        setups[n](e);
        MemoryStream s;
        const int64_t local = e.LocalHeaderSize();
        e.WriteLocalHeader(s);
        EXPECT_EQ(s.size(), local);
        const int64_t central = e.CentralHeaderSize();
        e.WriteCentralHeader(s);
        EXPECT_EQ(s.size() - local, central);
        EXPECT_EQ(e.CentralHeaderSize(), central);
        const std::string header = s.data.substr(static_cast<size_t>(local));
        EXPECT_EQ(Le16(static_cast<uint32_t>(e.FileNameLength)), header.substr(28, 2));
        EXPECT_EQ(Le16(static_cast<uint32_t>(e.CentralExtraLength)), header.substr(30, 2));
        EXPECT_EQ(Le16(static_cast<uint32_t>(e.FileCommentLength)), header.substr(32, 2));
        EXPECT_EQ(46 + e.FileNameLength + e.CentralExtraLength + e.FileCommentLength, central);
    }
}

// A comment whose length was read but whose text was not is loaded before it is written;
// it is never left out.
TEST(ZipRecords, CommentsAreLoadedBeforeTheyAreWritten) {
    MemoryStream in(CentralBytes("x", 0, 0x00210000, {}, "note"));
    TStream* stream = &in;
    TZipHeaderInfo e;
    ASSERT_TRUE(e.ReadCentralHeader(stream));
    EXPECT_EQ(e.CentralHeaderSize(), 46 + 1 + 4);
    MemoryStream out;
    EXPECT_EQ(ErrorOf<Exception>([&] { e.WriteCentralHeader(out); }),
              "The comment of \"x\" was not loaded before writing");
    EXPECT_EQ(out.size(), 0);
    e.SetFileCommentText("note");
    e.WriteCentralHeader(out);
    EXPECT_EQ(out.data.substr(46), "xnote");

    const std::string comment = "the archive comment";
    MemoryStream archive(Le32(EndCentralDirSig) + std::string(16, '\0') +
                         Le16(static_cast<uint32_t>(comment.size())) + comment);
    TEndCentral end;
    ASSERT_TRUE(end.FindEndRecord(archive));
    EXPECT_EQ(end.EndRecordSize(), 22 + 19);
    MemoryStream endOut;
    EXPECT_EQ(ErrorOf<Exception>([&] { end.WriteEndRecord(endOut); }),
              "The archive comment was not loaded before writing");
    EXPECT_EQ(endOut.size(), 0);
    end.SetArchiveComment(comment);
    end.WriteEndRecord(endOut);
    EXPECT_EQ(endOut.size(), end.EndRecordSize());
    EXPECT_EQ(endOut.data.substr(22), comment);
}

// Bit 11 and "version made by" are settled by the first header written and are the same in
// the local and the central header; an entry kept from an archive keeps its own.
TEST(ZipRecords, Utf8FlagAndVersionMadeByAreDecidedOnce) {
    const std::string euro = "\xE2\x82\xAC 5";  // no CP437 form: goes as its bytes
    struct Case {
        std::function<void(TZipHeaderInfo&)> before, between;
        uint16_t flags, madeBy;
    };
    const Case cases[] = {
        // Kept with an ASCII name and no flag, its comment loaded before the copy.
        {[&](TZipHeaderInfo& e) {
             MemoryStream in(CentralBytes("plain.txt", 0, 0x00210000, {}, "old"));
             TStream* stream = &in;
             ASSERT_TRUE(e.ReadCentralHeader(stream));
             e.SetFileCommentText(euro.c_str());
         },
         {},
         0,
         0x031E},
        // A new entry whose comment comes after its local header.
        {[](TZipHeaderInfo& e) { e.SetEntryFileName("plain.txt"); },
         [&](TZipHeaderInfo& e) { e.SetEntryComment(euro); }, 0, 20},
        // A UTF-8 name decides for both headers.
        {[](TZipHeaderInfo& e) { e.SetEntryFileName("\xC3\xBC"); },
         [&](TZipHeaderInfo& e) { e.SetEntryComment(euro); }, zfUtf8, VersionMadeByUtf8},
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(n);
        const Case& c = cases[n];
        TZipHeaderInfo e;
        c.before(e);
        MemoryStream s;
        e.WriteLocalHeader(s);
        if (c.between) c.between(e);
        e.WriteLocalHeader(s);  // written again with the final sizes
        const int64_t central = s.size();
        e.WriteCentralHeader(s);
        EXPECT_EQ(s.data.substr(6, 2), Le16(c.flags));
        EXPECT_EQ(s.data.substr(static_cast<size_t>(central) + 8, 2), Le16(c.flags));
        EXPECT_EQ(s.data.substr(static_cast<size_t>(central) + 4, 2), Le16(c.madeBy));
        EXPECT_EQ(e.GeneralFlags, c.flags);
        EXPECT_EQ(s.data.substr(s.data.size() - euro.size()), euro);
    }
}

TEST(ZipRecords, AsciiNameWithAUtf8CommentCarriesTheFlag) {
    TZipHeaderInfo e;
    e.SetEntryFileName("plain.txt");
    e.SetEntryComment("\xE2\x82\xAC 5");
    MemoryStream s;
    e.WriteLocalHeader(s);
    EXPECT_EQ(s.data.substr(6, 2), Le16(zfUtf8));  // the local header agrees with the central one
    e.WriteCentralHeader(s);
    EXPECT_NE(e.GeneralFlags & zfUtf8, 0);
}

TEST(ZipRecords, EntrySettersAndAssign) {
    TZipHeaderInfo e;
    e.SetEntryFileName("report.txt");
    e.SetEntryDirectory("docs");
    EXPECT_EQ(e.EntryDirectory(), "docs/");
    EXPECT_EQ(e.FileNameLength, 15);
    e.SetEntryDirectory("docs/");
    EXPECT_EQ(e.FileNameLength, 15);
    e.SetEntryDirectory("");
    EXPECT_EQ(e.FileNameLength, 10);

    e.SetEntryComment("");
    EXPECT_TRUE(e.EntryComment());
    EXPECT_FALSE(e.HasFileComment());
    e.SetFileCommentText(nullptr);
    EXPECT_FALSE(e.EntryComment());

    TZipHeaderInfo source;
    SampleEntry(source);
    source.CentralHeaderPosition = 99;
    e.SetEntryComment("old");
    e.Assign(source);
    EXPECT_EQ(e.FullName(), "a/b.txt");
    EXPECT_EQ(e.CentralHeaderPosition, 99);
    EXPECT_EQ(e.EntryComment(), "hi");
    source.SetFileCommentText(nullptr);
    e.Assign(source);
    EXPECT_FALSE(e.EntryComment());

    TEndCentral end, copy;
    end.SetArchiveComment("kept");
    end.TotalEntries = 3;
    end.CommentPosition = 40;
    end.CommentsModified = true;
    copy.Assign(end);
    EXPECT_EQ(copy.ArchiveComment(), "kept");
    EXPECT_EQ(copy.ArchiveCommentLength, 4);
    EXPECT_EQ(copy.TotalEntries, 3);
    EXPECT_EQ(copy.CommentPosition, 40);
    EXPECT_FALSE(copy.CommentsModified);
    end.SetArchiveComment("");
    EXPECT_FALSE(end.ArchiveComment());
    EXPECT_FALSE(end.HasArchiveComment());
}

// The central extra field is written back byte for byte: other programs keep there what
// their entries need (0x9901: AES encryption, without which the entry cannot be read).
TEST(ZipRecords, ImpossibleDatesAreRepairedAndCentralExtraFieldsKept) {
    // Month 13, day 0, hour 25.
    const uint32_t bad =
        (static_cast<uint32_t>((20 << 9) | (13 << 5) | 0) << 16) | (25u << 11) | (10u << 5);
    const std::string aes = Le16(0x9901) + Le16(7) + Le16(2) + "AE" + "\x03" + Le16(8);
    MemoryStream s(CentralBytes("x", 0, bad, aes, "note") + "after");
    TStream* stream = &s;
    TZipHeaderInfo e;
    ASSERT_TRUE(e.ReadCentralHeader(stream));
    EXPECT_EQ(e.LastModDateTime, Dos(2000, 12, 1, 23, 10, 0));
    EXPECT_EQ(e.CentralExtraLength, 11);
    EXPECT_EQ(e.CentralExtra(), aes);
    EXPECT_EQ(ReadAll(s), "after");

    e.SetEntryComment("note");  // loaded as the writer does before writing a kept entry
    TZipHeaderInfo kept;
    kept.Assign(e);
    MemoryStream out;
    kept.WriteCentralHeader(out);
    EXPECT_EQ(out.data.substr(30, 4), Le16(11) + Le16(4));
    EXPECT_EQ(out.data.substr(46), "x" + aes + "note");
    kept.ResetHeader();
    EXPECT_EQ(kept.CentralExtra(), "");
}

// The name on disk of a file stored under another name travels in a field of its own in the
// central extra field, beside any other program's fields; a field of that id that is not of
// this form names nothing.
TEST(ZipRecords, SourceNameIsReadBackFromTheCentralExtraField) {
    TZipHeaderInfo e;
    e.SetEntryFileName("a\\b");
    e.SetSourceName("a\\b");
    MemoryStream out;
    e.WriteCentralHeader(out);
    MemoryStream in(out.data);
    TStream* stream = &in;
    TZipHeaderInfo read;
    ASSERT_TRUE(read.ReadCentralHeader(stream));
    EXPECT_EQ(read.FullName(), "a_b");
    EXPECT_EQ(read.SourceName(), std::optional<std::string>("a\\b"));

    const std::string unix = "ux" + Le16(3) + std::string("\x01\x00\x00", 3);
    const struct {
        std::string extra;
        std::optional<std::string> source;
    } cases[] = {
        {unix + "SL" + Le16(4) + "\x01" + "a\\b", "a\\b"},
        {unix, std::nullopt},
        {"SL" + Le16(4) + "\x02" + "a\\b", std::nullopt},  // another form
        {"SL" + Le16(9) + "\x01" + "a\\b", std::nullopt},  // overruns the extra field
    };
    for (const auto& c : cases) {
        MemoryStream bytes(CentralBytes("a_b", 0, 0x00210000, c.extra));
        stream = &bytes;
        ASSERT_TRUE(read.ReadCentralHeader(stream));
        EXPECT_EQ(read.SourceName(), c.source);
    }
}

TEST(ZipRecords, FindEndRecord) {
    const std::string record = Le32(EndCentralDirSig) + Le16(0) + Le16(0) + Le16(2) + Le16(2) +
                               Le32(92) + Le32(500) + Le16(0);
    TEndCentral end;
    MemoryStream empty;
    EXPECT_TRUE(end.FindEndRecord(empty));
    EXPECT_EQ(end.TotalEntries, 0);
    for (const size_t n : {size_t(1), size_t(21)}) {
        MemoryStream tiny(record.substr(0, n));
        EXPECT_FALSE(end.FindEndRecord(tiny));
    }
    MemoryStream noRecord(std::string(70000, 'P'));
    EXPECT_FALSE(end.FindEndRecord(noRecord));

    // A real record with a comment: the comment starts right after the 22 bytes.
    std::string comment = "the archive comment";
    std::string withComment = record;
    withComment.replace(20, 2, Le16(static_cast<uint32_t>(comment.size())));
    MemoryStream s(std::string(1000, 'z') + withComment + comment);
    ASSERT_TRUE(end.FindEndRecord(s));
    EXPECT_EQ(end.TotalEntries, 2);
    EXPECT_EQ(end.CentralSize, 92);
    EXPECT_EQ(end.CentralOffset, 500);
    EXPECT_EQ(end.ArchiveCommentLength, static_cast<int32_t>(comment.size()));
    EXPECT_EQ(end.CommentPosition, 1022);

    // A signature inside the comment with 22 bytes after it wins; one in the last 21 does not.
    const std::string fake = Le32(EndCentralDirSig) + Le16(0) + Le16(0) + Le16(7) + Le16(7);
    MemoryStream taken(withComment + fake + std::string(10, '.'));
    ASSERT_TRUE(end.FindEndRecord(taken));
    EXPECT_EQ(end.TotalEntries, 7);
    MemoryStream ignored(withComment + fake + std::string(9, '.'));
    ASSERT_TRUE(end.FindEndRecord(ignored));
    EXPECT_EQ(end.TotalEntries, 2);
    EXPECT_EQ(end.CommentPosition, 22);
}

TEST(ZipRecords, ValuesPastPlainZipAreRefusedNotTruncated) {
    TZipHeaderInfo e;
    e.SetEntryFileName("huge.iso");
    MemoryStream s;
    e.UncompressedSize = MaxZip32;
    e.WriteCentralHeader(s);  // the largest that fits
    e.UncompressedSize = MaxZip32 + 1;
    EXPECT_EQ(ErrorOf<EZipTooLarge>([&] { e.WriteCentralHeader(s); }),
              "File \"huge.iso\" is too large for a ZIP archive (4 GB at most)");
    e.UncompressedSize = 0;
    e.CompressedSize = int64_t(5) << 30;
    EXPECT_THROW(e.WriteLocalHeader(s), EZipTooLarge);
    e.CompressedSize = 0;

    // A local header that would start past 4 GB.
    MemoryStream far;
    far.position = int64_t(5) << 30;
    EXPECT_EQ(ErrorOf<EZipTooLarge>([&] { e.WriteLocalHeader(far); }),
              "Archive too large for the ZIP format (4 GB at most)");
    EXPECT_EQ(far.size(), 0);

    e.SetEntryComment(std::string(70000, 'c'));
    EXPECT_THROW(e.WriteCentralHeader(s), EZipTooLarge);

    TEndCentral end;
    end.TotalEntries = end.EntriesThisDisk = 65535;
    EXPECT_THROW(end.WriteEndRecord(s), EZipTooLarge);
    end.TotalEntries = end.EntriesThisDisk = 1;
    end.CentralOffset = int64_t(1) << 32;
    EXPECT_THROW(end.WriteEndRecord(s), EZipTooLarge);
}

TEST(ZipRecords, ShortWriteOfARecordIsNotEnoughRoom) {
    MemoryStream s;
    s.capacity = 40;
    TZipHeaderInfo e;
    e.SetEntryFileName("file.txt");
    e.WriteLocalHeader(s);
    EXPECT_EQ(ErrorOf<ENotEnoughRoom>([&] { e.WriteCentralHeader(s); }),
              "Not enough room to write archive");
    TEndCentral end;
    EXPECT_THROW(end.WriteEndRecord(s), ENotEnoughRoom);
}

TEST(ZipRecords, SortModes) {
    auto make = [](const char* dir, const char* name, uint32_t date, int64_t packed, int64_t size,
                   uint16_t disk, int64_t offset) {
        auto* e = new TZipHeaderInfo;
        e->SetEntryDirectory(dir);
        e->SetEntryFileName(name);
        e->LastModDateTime = date;
        e->CompressedSize = packed;
        e->UncompressedSize = size;
        e->DiskNumberStart = disk;
        e->RelativeOffset = offset;
        return e;
    };
    const uint32_t older = Dos(2001, 1, 1, 0, 0, 0), newer = Dos(2020, 6, 1, 12, 0, 0);
    const uint32_t invalid = Dos(2010, 2, 31, 0, 0, 0);  // no 31 February: counts as oldest
    struct Case {
        TZipSortMode mode;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {ByName, {"a/B", "a/c", "a_/a", "b/a"}},
        {ByFileName, {"b/a", "a_/a", "a/B", "a/c"}},  // equal keys: the later one first
        {ByDirectoryName, {"a/c", "a/B", "a_/a", "b/a"}},
        {ByDate, {"a/c", "a_/a", "b/a", "a/B"}},
        {ByCompressedSize, {"a/c", "b/a", "a_/a", "a/B"}},
        {ByUnCompressedSize, {"b/a", "a_/a", "a/c", "a/B"}},
        {ByRate, {"a/B", "a/c", "a_/a", "b/a"}},
        {ByNone, {"a_/a", "b/a", "a/c", "a/B"}},
    };
    for (const auto& c : cases) {
        TSortedZip list(c.mode == ByDirectoryName || c.mode == ByFileName ? dupAccept : dupError);
        list.SortMode = c.mode;
        // Two entries share a date, a compressed size and an uncompressed size: the modes
        // by date and size never call them equal, so the list takes both.
        list.Add(make("a_", "a", older, 50, 100, 0, 10));
        list.Add(make("b", "a", older, 80, 400, 0, 900));
        list.Add(make("a", "B", invalid, 50, 50, 1, 0));
        list.Add(make("a", "c", newer, 90, 100, 0, 2000));
        std::vector<std::string> order;
        for (int i = 0; i < list.Count(); ++i) order.push_back(list.Items(i)->FullName());
        EXPECT_EQ(order, c.order) << "mode " << int(c.mode);
    }
    EXPECT_LT(CompareZipText("abc", "ABCD"), 0);
    EXPECT_GT(CompareZipText("_", "b"), 0);  // folded to upper case, 'B' comes before '_'
    EXPECT_EQ(CompareZipText("abc", "ABC"), 0);
}

// The writer's name index: names that differ only in case are two entries, and only the same
// bytes are a duplicate. A view for display keeps the order that ignores case.
TEST(ZipRecords, NameIndexComparesByteForByte) {
    auto make = [](const char* dir, const char* name) {
        auto e = std::make_unique<TZipHeaderInfo>();
        e->SetEntryDirectory(dir);
        e->SetEntryFileName(name);
        return e;
    };
    TSortedZip index(dupError);
    index.SortMode = ByName;
    index.ExactNames = true;
    TSortedZip view(dupAccept);
    view.SortMode = ByName;
    view.OwnsItems = false;
    for (const auto& [dir, name] : {std::pair{"", "readme"},
                                    {"docs", "Readme"},
                                    {"", "README"},
                                    {"", "b"},
                                    {"docs", "README"},
                                    {"", "\xC3\xBC"}}) {
        auto e = make(dir, name);
        view.Add(e.get());
        index.Add(e.release());
    }
    std::vector<std::string> order;
    for (int i = 0; i < index.Count(); ++i) order.push_back(index.Items(i)->FullName());
    EXPECT_EQ(order, (std::vector<std::string>{"README", "b", "docs/README", "docs/Readme",
                                               "readme", "\xC3\xBC"}));
    auto again = make("docs", "Readme");
    EXPECT_THROW(index.Add(again.get()), EListError);
    EXPECT_EQ(index.Count(), 6);
    EXPECT_EQ(index.IndexOf(again.get()), 3);
    EXPECT_EQ(index.IndexOf(make("DOCS", "Readme").get()), -1);
    // A backslash is stored as '_': such a name clashes with the one that has the '_'.
    index.Add(make("docs", "a_b").release());
    EXPECT_THROW(index.Add(make("docs", "a\\b").get()), EListError);

    order.clear();
    for (int i = 0; i < view.Count(); ++i) order.push_back(view.Items(i)->FullName());
    EXPECT_EQ(order, (std::vector<std::string>{"b", "docs/README", "docs/Readme", "README",
                                               "readme", "\xC3\xBC"}));
    EXPECT_EQ(view.Compare(view.Items(3), view.Items(4)), 0);
}
