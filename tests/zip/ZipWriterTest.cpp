// The archive writer: what it writes must satisfy the common ZIP readers and extract to the
// files it came from; updates keep what they should; and a run that fails leaves the
// previous archive as it was, with no temporary file behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ArchiveFlag.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "tests/support/LongPath.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ProcessSupport.h"
#include "tests/zip/FailingSource.h"
#include "tests/zip/LimitedOutput.h"
#include "tests/zip/ZipFilesTestSupport.h"
#include "tests/zip/ZipTestBytes.h"
#include "zip/ZipConsts.h"
#include "zip/ZipCrypt.h"
#include "zip/ZipMemory.h"
#include "zip/ZipUserInterface.h"
#include "zip/ZipUtils.h"
#include "zip/ZipWriter.h"

using namespace stowlark;
using stowlark::testing::Bytes;
using stowlark::testing::HaveTool;
using stowlark::testing::kNobody;
using stowlark::testing::kNoGroup;
using stowlark::testing::Le16;
using stowlark::testing::Le32;
using stowlark::testing::Names;
using stowlark::testing::Python;
using stowlark::testing::RandomText;
using stowlark::testing::RunAsNobody;
using stowlark::testing::RunTool;
using stowlark::testing::ShellQuoted;
using stowlark::testing::SourceFilesTest;
using stowlark::testing::TFakeZipUi;

namespace {

namespace fs = std::filesystem;

const std::string Utf8Name =
    "Gr\xC3\xB6\xC3\x9F"
    "e na\xC3\xAF"
    "ve.txt";

// Extracts every entry and compares it with the file it came from below the root.
const char* const PythonCheck = R"(import os, sys, zipfile
archive, password, root = sys.argv[1], sys.argv[2], sys.argv[3]
z = zipfile.ZipFile(archive)
if password:
    z.setpassword(password.encode())
print('bad:', z.testzip())
for i in z.infolist():
    if i.is_dir():
        print('dir:', i.filename)
        continue
    with open(os.path.join(root, i.filename), 'rb') as f:
        same = f.read() == z.read(i)
    print('file:', i.filename, 'same' if same else 'DIFFERENT')
print('comment:', z.comment.decode('utf-8'))
)";

// What zipfile reads from an archive: with "test", first the first entry it finds damaged
// ("bad: None" for none); then "name=contents" for each entry in archive order; with any other
// non-empty second argument, it then extracts every entry to that folder.
const char* const PythonReport = R"(import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
if sys.argv[2] == 'test':
    print('bad:', z.testzip())
for i in z.infolist():
    print(i.filename + '=' + z.read(i).decode())
if sys.argv[2] not in ('', 'test'):
    z.extractall(sys.argv[2])
)";

void SetModified(const std::string& path, int64_t unixSeconds) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {unixSeconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// An entry of an archive laid out byte by byte, stored, dated 1 January 2020: another
// program's names, flags and extra fields.
struct TRawEntry {
    TRawEntry(std::string name_, std::string data_, uint16_t flags_ = 0, uint16_t madeBy_ = 0x031E,
              std::string extra_ = {})
        : name(std::move(name_)),
          data(std::move(data_)),
          flags(flags_),
          madeBy(madeBy_),
          extra(std::move(extra_)) {}
    std::string name;
    std::string data;
    uint16_t flags;
    uint16_t madeBy;    // 0x031E: Unix
    std::string extra;  // in both headers
};

// The archive's bytes.
std::string RawArchive(const std::vector<TRawEntry>& entries) {
    const uint32_t jan2020 = ((40u << 9) | (1u << 5) | 1u) << 16;
    std::string locals, central;
    for (const TRawEntry& e : entries) {
        const auto size = static_cast<uint32_t>(e.data.size());
        const std::string fields = Le16(e.flags) + Le16(0) + Le32(jan2020) +
                                   Le32(~UpdateCrc(0xFFFFFFFF, e.data.data(), e.data.size())) +
                                   Le32(size) + Le32(size) +
                                   Le16(static_cast<uint32_t>(e.name.size())) +
                                   Le16(static_cast<uint32_t>(e.extra.size()));
        central += Le32(0x02014B50) + Le16(e.madeBy) + Le16(10) + fields + Le16(0) + Le16(0) +
                   Le16(0) + Le32(0x81A40000) + Le32(static_cast<uint32_t>(locals.size())) +
                   e.name + e.extra;
        locals += Le32(0x04034B50) + Le16(10) + fields + e.name + e.extra + e.data;
    }
    const auto count = static_cast<uint32_t>(entries.size());
    return locals + central + Le32(0x06054B50) + Le16(0) + Le16(0) + Le16(count) + Le16(count) +
           Le32(static_cast<uint32_t>(central.size())) +
           Le32(static_cast<uint32_t>(locals.size())) + Le16(0);
}

// An Info-ZIP Unicode Path field that names the entry stored as `stored`.
std::string UnicodePathField(const std::string& stored, const std::string& name) {
    return Le16(0x7075) + Le16(static_cast<uint32_t>(5 + name.size())) + "\x01" +
           Le32(~UpdateCrc(0xFFFFFFFF, stored.data(), stored.size())) + name;
}

// A writer whose output and sources tests can get between: a medium that stops taking
// bytes, a source that fails while it is read.
class TTestWriter : public TZipWriter {
public:
    int64_t outputRoom = -1;  // bytes the output medium takes; -1: no limit
    std::function<void(const std::string&)> onOpenSource;  // before a source is opened
    std::string failingSource;                             // reading it fails after its first block
    int64_t failAfter = 0;

    using TZipWriter::CancelRequested;

protected:
    std::unique_ptr<TLFNFileStream> CreateOutput(const std::string& name) override {
        if (outputRoom < 0) return TZipWriter::CreateOutput(name);
        return std::make_unique<stowlark::testing::TLimitedOutput>(name, outputRoom, 65536);
    }
    std::unique_ptr<TLFNFileStream> OpenSource(const std::string& name) override {
        if (onOpenSource) onOpenSource(name);
        std::unique_ptr<TLFNFileStream> source =
            name == failingSource
                ? std::make_unique<stowlark::testing::TFailingSource>(name, failAfter)
                : TZipWriter::OpenSource(name);
        return source;
    }
};

class ZipWriterTest : public SourceFilesTest {
protected:
    void SetUp() override {
        Put("hello.txt", "Hello, world!\n");
        Put("empty.dat", "");
        Put("docs/readme.md", RandomText(50000, 1, true));
        Put("docs/deep/nested/data.bin", RandomText(200000, 2, true) + RandomText(30000, 3, false));
        Put("docs/" + Utf8Name, "non-ASCII name\n");
        Put("img/photo.jpg", RandomText(70000, 4, false));
        Put("README", "upper\n");
        Put("readme", "lower\n");
        zip_ = dir_ / "out.zip";
        std::ofstream(dir_ / "check.py") << PythonCheck;
        std::ofstream(dir_ / "report.py") << PythonReport;
        Setup(writer_);
    }

    // As zippack packs a folder: names relative to it, every file below it.
    void Setup(TZipWriter& w) {
        w.SetRootDir(root_);
        w.SetRelativePaths(true);
        w.FilesList = {"*"};
        w.SetZipName(zip_);
        w.OnEndZip = [this](TObject*, const std::string& name, int64_t, int64_t, int64_t) {
            written_.push_back(
                name.substr(name.compare(0, root_.size(), root_) == 0 ? root_.size() : 0));
        };
        w.OnSkippingFile = [this, &w](TObject*, TSkipReason reason, const std::string& name,
                                      int32_t, bool&) {
            static const std::map<TSkipReason, std::string> words = {
                {srDuplicateName, "duplicate"},      {srCannotOpen, "cannot open"},
                {srReadError, "read error"},         {srTooLarge, "too large"},
                {srFolderUnreadable, "cannot list"}, {srNameClash, "name clash"}};
            const std::string& detail = w.SkipDetail();
            events_.push_back(words.at(reason) + " " + name +
                              (detail.empty() ? "" : " (" + detail + ")"));
        };
        w.OnNoSuchFile = [this](TObject*, const std::string& name) {
            events_.push_back("no such file " + name);
        };
        w.OnUpdate = [this](TObject*, TUpdateAction action, int32_t index) {
            events_.push_back((action == uaKeeping ? "keep " : "replace ") + std::to_string(index));
        };
        w.OnZipComplete = [this](TObject*, int32_t count) {
            events_.push_back("complete " + std::to_string(count));
        };
    }

    int32_t Pack(TZipWriter& w, const StringList& files = {"*"}) {
        written_.clear();
        w.FilesList = files;
        return w.ZipFiles();
    }

    // Every outside checker accepts the archive, and what extracts equals the files below
    // root_. `names`: the entries in archive order. With `streamed`, bsdtar reads the archive
    // from a pipe, as a stream, and extracts those bytes, every entry's after the other, where
    // it otherwise lists the names.
    void ExpectAccepted(const StringList& names, const std::string& password = "",
                        const std::string& comment = "",
                        const std::optional<std::string>& streamed = std::nullopt) {
        const std::string zip = ShellQuoted(zip_);
        const std::string pw = ShellQuoted(password);
        if (HaveTool("unzip")) {
            const auto r = RunTool("unzip -t " + (password.empty() ? "" : "-P " + pw + " ") + zip);
            if (names.empty())
                EXPECT_NE(r.output.find("zipfile is empty"), std::string::npos) << r.output;
            else
                EXPECT_EQ(r.status, 0) << r.output;
        }
        if (HaveTool("7zz")) {
            const auto r = RunTool("7zz t " + (password.empty() ? "" : "-p" + pw + " ") + zip);
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_NE(r.output.find("Everything is Ok"), std::string::npos) << r.output;
        }
        if (HaveTool("python3")) {
            std::string expected = "bad: None\n";
            for (const auto& name : names)
                expected +=
                    (name.back() == '/' ? "dir: " + name : "file: " + name + " same") + "\n";
            expected += "comment: " + comment + "\n";
            const auto r = RunTool("PYTHONIOENCODING=utf-8 " + Python() + " " +
                                   ShellQuoted(dir_ / "check.py") + " " + zip + " " + pw + " " +
                                   ShellQuoted(root_));
            EXPECT_EQ(r.output, expected);
        }
        if (HaveTool("bsdtar") && streamed) {
            const auto r = RunTool("cat " + zip + " | bsdtar -xOf -");
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.output, *streamed);
        } else if (HaveTool("bsdtar")) {
            std::string expected;
            for (const auto& name : names) expected += name + "\n";
            const auto r = RunTool("cat " + zip + " | LC_ALL=C.UTF-8 bsdtar -tf -");
            EXPECT_EQ(r.status, 0) << r.output;
            // It lists control bytes escaped: such names are compared by the others.
            if (std::none_of(expected.begin(), expected.end(),
                             [](char c) { return c != '\n' && uint8_t(c) < 0x20; })) {
                EXPECT_EQ(r.output, expected);
            }
        }
    }

    // What PythonReport prints for the archive: "name=contents" for each entry in archive order,
    // after "bad: ..." when `tested`.
    std::string ContentsListing(bool tested = false) const {
        if (!HaveTool("python3")) return "<no python3>";
        return Report(tested ? "test" : "").output;
    }
    // PythonReport run over the archive with its second argument.
    stowlark::testing::ToolResult Report(const std::string& argument) const {
        return RunTool("PYTHONIOENCODING=utf-8 " + Python() + " " +
                       ShellQuoted(dir_ / "report.py") + " " + ShellQuoted(zip_) + " " +
                       ShellQuoted(argument));
    }

    // unzip, 7-Zip and zipfile find every entry intact, and zipfile reads `listing` (in the
    // form of ContentsListing) when one is given; each checker is started once.
    void ExpectIntact(const std::optional<std::string>& listing = std::nullopt) const {
        if (HaveTool("unzip")) {
            EXPECT_EQ(RunTool("unzip -tq " + ShellQuoted(zip_)).status, 0);
        }
        if (HaveTool("7zz")) {
            EXPECT_EQ(RunTool("7zz t " + ShellQuoted(zip_)).status, 0);
        }
        if (HaveTool("python3")) {
            const std::string report = ContentsListing(true);
            const size_t end = report.find('\n') + 1;
            EXPECT_EQ(report.substr(0, end), "bad: None\n");
            if (listing) {
                EXPECT_EQ(report.substr(end), *listing);
            }
        }
    }

    // The entries lie one after another and the directory follows the last: nothing of data
    // that were taken back stays between them.
    void ExpectEntriesBackToBack() const {
        TZipReader reader;
        reader.SetZipName(zip_);
        reader.OpenArchive();
        const std::string bytes = Bytes(zip_);
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        size_t at = 0;
        for (int32_t i = 0; i < reader.EntryCount(); ++i) {
            const TZipHeaderInfo& entry = reader.Entry(i);
            ASSERT_EQ(size_t(entry.RelativeOffset), at) << entry.FullName();
            ASSERT_LE(at + 30, bytes.size());
            at += 30 + Get16(data + at + 26) + Get16(data + at + 28) + size_t(entry.CompressedSize);
        }
        EXPECT_EQ(bytes.substr(at, 4), std::string("PK\x01\x02", 4));
    }

    // The files below a folder: path relative to it, contents.
    static std::map<std::string, std::string> FilesBelow(const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                files[e.path().lexically_relative(folder).generic_string()] = Bytes(e.path());
        return files;
    }

    // Each extractor (unzip, 7-Zip, zipfile), started once, extracts the archive without a
    // complaint to `files` (path below the folder, contents), and zipfile reads `listing` (in
    // the form of ContentsListing). unzip and 7-Zip keep the first of two entries of one path,
    // as unzip does without a terminal to ask on, and zipfile the last: a stale entry beside
    // the file's own shows with one or the other.
    void ExpectExtractedAs(const std::map<std::string, std::string>& files,
                           const std::string& listing) const {
        const std::string zip = ShellQuoted(zip_);
        for (const std::string tool : {"unzip", "7zz", "python3"}) {
            if (!HaveTool(tool)) continue;
            SCOPED_TRACE(tool);
            const fs::path out = dir_ / ("out-" + tool);
            fs::remove_all(out);
            fs::create_directories(out);
            const std::string to = ShellQuoted(out);
            const auto r = tool == "unzip" ? RunTool("unzip -n -q " + zip + " -d " + to)
                           : tool == "7zz" ? RunTool("7zz x -aos -bso0 -bsp0 -o" + to + " " + zip)
                                           : Report(out);
            EXPECT_EQ(r.status, 0) << r.output;
            if (tool == "python3") {
                EXPECT_EQ(r.output, listing);
            }
            EXPECT_EQ(FilesBelow(out), files);
        }
    }

    std::string zip_;
    TTestWriter writer_;
    StringList written_;  // names of the entries written, relative to root_
    StringList events_;
};

const StringList AllNames = {"docs/readme.md",   "docs/deep/nested/data.bin",
                             "docs/" + Utf8Name, "empty.dat",
                             "hello.txt",        "img/photo.jpg",
                             "README",           "readme"};

}  // namespace

// ---- Archives the tools accept -------------------------------------------------------------

TEST_F(ZipWriterTest, EveryLevelWithAndWithoutPasswordPassesTheOutsideCheckers) {
    struct Case {
        int level;
        std::string password;
    };
    std::vector<Case> cases;
    for (int level = 0; level <= 9; ++level) cases.push_back({level, ""});
    cases.push_back({0, "pw-secret"});
    cases.push_back({1, "pw-secret"});
    cases.push_back({6, "p\xC3\xA4ss word"});
    cases.push_back({9, "pw-secret"});
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " password " + c.password);
        DeleteFile(zip_);
        TTestWriter w;
        Setup(w);
        w.SetPackLevel(c.level);
        w.EncryptionPassword = c.password;
        w.NoCompressList = {"*.JPG"};
        EXPECT_EQ(Pack(w), 8);
        EXPECT_EQ(w.EntryCount(), 8);
        EXPECT_EQ(std::set<std::string>(written_.begin(), written_.end()),
                  std::set<std::string>(AllNames.begin(), AllNames.end()));
        ExpectAccepted(written_, c.password);
        EXPECT_EQ(w.ArchiveSize(), static_cast<int64_t>(Bytes(zip_).size()));
    }
}

TEST_F(ZipWriterTest, FolderEntriesAndCommentsPassTheOutsideCheckers) {
    writer_.AddDirEntriesOnRecurse = true;
    writer_.OnStartZipInfo = [](TObject*, int32_t count, int64_t total, TEndCentral& end, bool&) {
        EXPECT_EQ(count, 12);  // 8 files and 4 folders
        EXPECT_EQ(total, 14 + 50000 + 230000 + 15 + 70000 + 6 + 6);
        end.SetArchiveComment("Weekly backup \xE2\x9C\x93");
    };
    writer_.OnStartZip = [](TObject*, const std::string& name, TZipHeaderInfo& header, bool&) {
        header.SetEntryComment("SRC=" + name);
    };
    EXPECT_EQ(Pack(writer_), 12);
    EXPECT_EQ(written_.size(), 12u);
    EXPECT_EQ(written_.front(), "docs/");  // a folder comes when the walk enters it
    ExpectAccepted(written_, "", "Weekly backup \xE2\x9C\x93");
    if (HaveTool("unzip")) {
        const auto r = RunTool("unzip -Z -v " + ShellQuoted(zip_));
        EXPECT_NE(r.output.find("SRC=" + root_ + "docs/deep/nested/data.bin"), std::string::npos)
            << r.output;
    }
}

// External attributes are DOS bits: 0x10 for a folder, 0x01 when the owner may not write,
// 0x20 while the file's archive bit is set.
TEST_F(ZipWriterTest, ExternalAttributesAreTheDosBits) {
    if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    Put("locked/frozen.txt", "read-only\n");
    ::chmod((root_ + "locked/frozen.txt").c_str(), 0444);
    ::chmod((root_ + "locked").c_str(), 0555);
    const std::string cleared = root_ + "img/photo.jpg";
    const bool canClear = ClearArchiveBit(cleared);
    writer_.AddDirEntriesOnRecurse = true;
    Pack(writer_, {">*.txt", cleared});
    ::chmod((root_ + "locked").c_str(), 0755);
    const auto r = RunTool("PYTHONIOENCODING=utf-8 " + Python() +
                           " -c \"import sys, zipfile\n"
                           "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                           "    print(i.filename, i.is_dir(), hex(i.external_attr))\" " +
                           ShellQuoted(zip_));
    const std::pair<std::string, const char*> entries[] = {
        {"img/photo.jpg", canClear ? "False 0x0" : "False 0x20"},  // listed files come first
        {"docs/", "True 0x10"},
        {"docs/deep/", "True 0x10"},
        {"docs/deep/nested/", "True 0x10"},
        {"docs/" + Utf8Name, "False 0x20"},
        {"hello.txt", "False 0x20"},
        {"img/", "True 0x10"},
        {"locked/", "True 0x11"},
        {"locked/frozen.txt", "False 0x21"}};
    std::string expected;
    for (const auto& [name, bits] : entries) expected += name + " " + bits + "\n";
    EXPECT_EQ(r.output, expected);
}

// An entry always has a name: without stored paths a folder has none to give it.
TEST_F(ZipWriterTest, FolderEntryWithoutStoredPathsIsNotWritten) {
    writer_.SetStorePaths(false);
    EXPECT_EQ(Pack(writer_, {root_ + "docs/", "hello.txt"}), 1);
    EXPECT_EQ(written_, StringList{"hello.txt"});
}

TEST_F(ZipWriterTest, EmptyListGivesTheEndRecordAlone) {
    bool infoRaised = false;
    writer_.OnStartZipInfo = [&](TObject*, int32_t, int64_t, TEndCentral&, bool&) {
        infoRaised = true;
    };
    EXPECT_EQ(Pack(writer_, {}), 0);
    EXPECT_FALSE(infoRaised);
    EXPECT_EQ(Bytes(zip_), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    EXPECT_EQ(events_, StringList{"complete 0"});
    ExpectAccepted({});

    // A blank archive name does nothing at all, and the list stays.
    TZipWriter blank;
    blank.SetZipName("  ");
    blank.FilesList = {"x"};
    EXPECT_EQ(blank.ZipFiles(), 0);
    EXPECT_EQ(blank.FilesList, StringList{"x"});
}

// ---- Names, dates, levels ------------------------------------------------------------------

TEST_F(ZipWriterTest, NamesDatesAndEncryptionHeadersAsTheFormatWantsThem) {
    SetModified(root_ + "hello.txt", 100000000);  // 1973: before the format's first date
    writer_.EncryptionPassword = "pw";
    EXPECT_EQ(Pack(writer_, {"hello.txt", "empty.dat", "README", "readme",
                             root_ + "docs/" + Utf8Name, root_ + "img"}),
              5);
    EXPECT_EQ(events_, StringList{"complete 5"});  // the folder named without "/" adds nothing

    TZipReader reader;
    reader.SetZipName(zip_);
    reader.OpenArchive();
    ASSERT_EQ(reader.EntryCount(), 5);
    const std::string bytes = Bytes(zip_);
    std::map<std::string, const TZipHeaderInfo*> byName;
    for (int i = 0; i < reader.EntryCount(); ++i)
        byName[reader.Entry(i).FullName()] = &reader.Entry(i);
    EXPECT_EQ(byName.count("README") + byName.count("readme"), 2u);  // names keep their case

    const TZipHeaderInfo& hello = *byName.at("hello.txt");
    EXPECT_EQ(hello.LastModDateTime, kDosDateTime1980);
    EXPECT_EQ(hello.GeneralFlags & zfEncrypted, zfEncrypted);
    const TZipHeaderInfo& empty = *byName.at("empty.dat");
    EXPECT_EQ(empty.CompressionMethod, 0);
    EXPECT_EQ(empty.CompressedSize, 12);
    EXPECT_EQ(empty.UncompressedSize, 0);
    EXPECT_EQ(empty.Crc32, 0u);
    const TZipHeaderInfo& utf8 = *byName.at("docs/" + Utf8Name);
    EXPECT_EQ(utf8.GeneralFlags & zfUtf8, zfUtf8);
    EXPECT_EQ(utf8.VersionMadeBy, VersionMadeByUtf8);

    // The last byte of each encryption header is the top byte of the entry's CRC.
    for (const auto& [name, entry] : byName) {
        const size_t data = static_cast<size_t>(entry->RelativeOffset) + 30 +
                            static_cast<size_t>(entry->FileNameLength);
        TZipCrypt keys;
        keys.InitKeys("pw");
        uint8_t plain = 0;
        for (int k = 0; k < 12; ++k) {
            plain = static_cast<uint8_t>(bytes[data + k]) ^ keys.DecryptByte();
            keys.UpdateKeys(plain);
        }
        EXPECT_EQ(plain, entry->Crc32 >> 24) << name;
    }
}

// A backslash is an ordinary character of a Linux name; a name that could lead an extractor
// out of its folder is never written, whether it comes from the list or from a handler.
TEST_F(ZipWriterTest, NamesThatCouldEscapeAreNeverWritten) {
    Put("back\\slash.txt", "b");
    Put("back_slash.txt", "u");
    std::ofstream(dir_ / "outside.txt") << "o";
    const std::string outside = root_ + "../outside.txt";
    writer_.OnStartZip = [&](TObject*, const std::string& name, TZipHeaderInfo& header, bool&) {
        if (name == root_ + "README") header.SetEntryDirectory("../up");
    };
    EXPECT_EQ(Pack(writer_, {"back\\slash.txt", "back_slash.txt", outside, "README", "readme"}), 2);
    // The file whose name needs no change keeps it, though listed after the one mapped onto it.
    EXPECT_EQ(written_, (StringList{"back_slash.txt", "readme"}));
    EXPECT_EQ(events_,
              (StringList{"name clash " + root_ + "back\\slash.txt", "cannot open " + outside,
                          "cannot open " + root_ + "README", "complete 2"}));
    TZipReader reader;
    reader.SetZipName(zip_);
    reader.OpenArchive();
    EXPECT_EQ(reader.Entry(0).FullName(), "back_slash.txt");
    EXPECT_EQ(reader.Entry(0).Crc32, ~UpdateCrc(0xFFFFFFFF, "u", 1));
}

// A name whose first component looks like a drive ("c:") would be absolute for extractors on
// other systems: its colon is stored as '_', as a backslash is, and the program's own handler
// then finds nothing to change. A folder "c:" meets "c_" as "a\\b" meets "a_b", in either order,
// instead of giving "c_/f.txt" the bytes of the other or failing the run once the handler
// has moved one onto the other.
TEST_F(ZipWriterTest, DriveLikeFirstComponentIsStoredWithUnderscore) {
    Put("c:/f.txt", "colon");
    Put("c_/f.txt", "underscore");
    Put("d:x.txt", "drive-like file");
    const std::string colon = root_ + "c:/f.txt", underscore = root_ + "c_/f.txt";
    for (const bool colonFirst : {true, false}) {
        SCOPED_TRACE(colonFirst ? "colon first" : "colon last");
        DeleteFile(zip_);
        events_.clear();
        TZipWriter w;
        Setup(w);
        w.OnStartZip = [](TObject*, const std::string&, TZipHeaderInfo& header, bool&) {
            std::string folder = header.EntryDirectory();
            if (folder.size() >= 2 && folder[1] == ':') folder[1] = '_';
            header.SetEntryDirectory(folder);
        };
        const StringList listed = colonFirst ? StringList{colon, underscore, "d:x.txt"}
                                             : StringList{underscore, colon, "d:x.txt"};
        ASSERT_NO_THROW(EXPECT_EQ(Pack(w, listed), 2));
        EXPECT_EQ(events_, (StringList{"name clash " + colon, "complete 2"}));
        ExpectIntact("c_/f.txt=underscore\nd_x.txt=drive-like file\n");
    }
}

// A file listed with "//", "." or ".." in its path has the name of the folder they name, as
// an extractor would make it: the same file listed twice is a duplicate, however it was spelt,
// and a handler that makes the name plain finds it taken already, instead of moving the entry
// onto a recorded name and failing the run. Only a ".." that leaves the top is refused.
TEST_F(ZipWriterTest, PathsSpeltWithDotsOrDoubleSlashesAreStoredAsTheFolderTheyName) {
    const StringList spellings = {root_ + "docs//readme.md", root_ + "img/../docs/./readme.md",
                                  root_ + "docs/deep/../readme.md"};
    for (const bool withHandler : {false, true}) {
        SCOPED_TRACE(withHandler ? "with a handler" : "without a handler");
        DeleteFile(zip_);
        events_.clear();
        TZipWriter w;
        Setup(w);
        if (withHandler) {
            // As the program's own makes a doubled slash single.
            w.OnStartZip = [](TObject*, const std::string&, TZipHeaderInfo& header, bool&) {
                std::string folder = header.EntryDirectory();
                for (size_t at; (at = folder.find("//")) != std::string::npos;) folder.erase(at, 1);
                header.SetEntryDirectory(folder);
            };
        }
        StringList listed = {root_ + "docs/readme.md"};
        listed.insert(listed.end(), spellings.begin(), spellings.end());
        listed.push_back(root_ + "../src/hello.txt");
        ASSERT_NO_THROW(EXPECT_EQ(Pack(w, listed), 1));
        StringList expected;
        for (const std::string& name : spellings) expected.push_back("duplicate " + name);
        expected.push_back("cannot open " + root_ + "../src/hello.txt");
        expected.push_back("complete 1");
        EXPECT_EQ(events_, expected);
        EXPECT_EQ(Names(w), (std::vector<std::string>{"docs/readme.md"}));
    }

    // Stored from the root, a path's ".." at the root is the root.
    DeleteFile(zip_);
    TZipWriter w;
    Setup(w);
    w.SetRelativePaths(false);
    EXPECT_EQ(Pack(w, {"/.." + root_ + "hello.txt"}), 1);
    EXPECT_EQ(Names(w), (std::vector<std::string>{root_.substr(1) + "hello.txt"}));
}

TEST_F(ZipWriterTest, ZeroLengthFilesAreStoredAtEveryLevel) {
    for (const int level : {0, 1, 6, 9}) {
        DeleteFile(zip_);
        TZipWriter w;
        Setup(w);
        w.SetPackLevel(level);
        Pack(w, {"empty.dat"});
        TZipReader reader;
        reader.SetZipName(zip_);
        reader.OpenArchive();
        const TZipHeaderInfo& e = reader.Entry(0);
        EXPECT_EQ(e.CompressionMethod, 0) << level;
        EXPECT_EQ(e.CompressedSize, 0) << level;
        EXPECT_EQ(e.InternalAttributes, level == 0 ? 0 : 1) << level;
    }
}

TEST_F(ZipWriterTest, PackLevelOutsideZeroToNineIsRefused) {
    for (const int level : {-1, 10, 100}) {
        EXPECT_THROW(writer_.SetPackLevel(level), Exception) << level;
        EXPECT_EQ(writer_.PackLevel(), 6);
    }
    writer_.SetPackLevel(0);
    EXPECT_EQ(writer_.PackLevel(), 0);
}

TEST_F(ZipWriterTest, CoupledPathSettings) {
    TZipWriter w;
    w.SetRelativePaths(true);
    EXPECT_TRUE(w.StorePaths());
    EXPECT_TRUE(w.Recurse);
    w.SetStoreVolumes(true);
    w.SetStorePaths(false);
    EXPECT_FALSE(w.RelativePaths());
    EXPECT_FALSE(w.StoreVolumes());
    w.SetMultiMode(mmSpan);
    EXPECT_EQ(w.MultiZipInfo.MultiMode, mmSpan);
}

// ---- The files list ------------------------------------------------------------------------

TEST_F(ZipWriterTest, DuplicatesPrefixesExclusionsAndMissingFiles) {
    // A file whose path passes the system's limit in a folder whose own path does not: a walk
    // lists it, but it cannot be opened by its path. It is there: no file gone.
    fs::create_directories(dir_ / "far");
    const stowlark::testing::TooLongPath deep(dir_ / "far/");
    const std::string near = deep.Unlistable().substr(0, deep.Unlistable().size() - 201);
    const std::string far = near + std::string(250, 'f');
    struct FarFile {
        int folder;
        ~FarFile() {
            ::unlinkat(folder, std::string(250, 'f').c_str(), 0);
            ::close(folder);
        }
    } farFile{::open(near.c_str(), O_RDONLY | O_DIRECTORY)};
    ASSERT_GE(farFile.folder, 0);
    ::close(::openat(farFile.folder, std::string(250, 'f').c_str(), O_WRONLY | O_CREAT, 0644));
    const std::string tooLong = " (" + SystemErrorText(ENAMETOOLONG) + ")";

    struct Case {
        StringList files;
        bool recurse;
        StringList names;
        StringList events;
    };
    const Case cases[] = {
        // Listed twice: written once, the second meets the duplicate rule.
        {{"hello.txt", "*.txt"}, false, {"hello.txt"}, {"duplicate " + root_ + "hello.txt"}},
        // "|" never recurses, ">" always does.
        {{"|*.md"}, true, {}, {}},
        {{">*.md"}, false, {"docs/readme.md"}, {}},
        // A missing single file is reported; a pattern over a missing folder adds nothing.
        {{"gone.txt", root_ + "nowhere/*"}, true, {}, {"no such file " + root_ + "gone.txt"}},
        // Patterns without case; exclusions by name or by a path pattern.
        {{">*.JPG", ">*.TXT"}, false, {"img/photo.jpg", "hello.txt"}, {}},
        // A folder listed without its final slash adds nothing, silently; a FIFO cannot be
        // opened as a file.
        {{"docs", "pipe"}, false, {}, {"cannot open " + root_ + "pipe"}},
        // A path too long to open, listed or walked.
        {{far}, false, {}, {"cannot open " + far}},
        {{">" + near + "*"},
         false,
         {},
         {"cannot list " + deep.Unlistable() + tooLong, "cannot open " + far}},
    };
    ASSERT_EQ(::mkfifo((root_ + "pipe").c_str(), 0644), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.front());
        DeleteFile(zip_);
        events_.clear();
        TZipWriter w;
        Setup(w);
        w.Recurse = c.recurse;
        w.ExcludeList = {"*/docs/*.txt"};
        Pack(w, c.files);
        EXPECT_EQ(written_, c.names);
        StringList expectedEvents = c.events;
        expectedEvents.push_back("complete " + std::to_string(c.names.size()));
        EXPECT_EQ(events_, expectedEvents);
    }
}

TEST_F(ZipWriterTest, TheArchiveIsNeverAddedToItself) {
    zip_ = root_ + "self.zip";
    writer_.SetZipName(zip_);
    Pack(writer_);
    ASSERT_TRUE(FileExists(zip_));
    Put("new.txt", "new");
    Pack(writer_);
    EXPECT_EQ(written_, StringList{"new.txt"});
    EXPECT_EQ(writer_.EntryCount(), 9);
}

TEST_F(ZipWriterTest, HandlersSkipRenameAndDispose) {
    int64_t total = 0;
    writer_.OnStartZipInfo = [&](TObject*, int32_t, int64_t bytes, TEndCentral&, bool&) {
        total = bytes;
    };
    int32_t lastPercent = -1;
    writer_.OnTotalPercentDone = [&](TObject*, int32_t percent) { lastPercent = percent; };
    writer_.OnStartZip = [&](TObject*, const std::string& name, TZipHeaderInfo& header,
                             bool& skip) {
        skip = name == root_ + "README";
        if (name == root_ + "hello.txt") header.SetEntryDirectory("renamed");
    };
    writer_.Dispose = true;
    StringList disposed;
    writer_.OnDisposeFile = [&](TObject*, const std::string& name, bool& skip) {
        disposed.push_back(name);
        skip = name == root_ + "readme";
    };
    EXPECT_EQ(Pack(writer_, {"hello.txt", "README", "readme"}), 2);
    EXPECT_EQ(total, 14 + 6 + 6);
    EXPECT_EQ(lastPercent, 100);  // the skipped file leaves the total
    EXPECT_EQ(disposed, (StringList{root_ + "hello.txt", root_ + "readme"}));
    EXPECT_FALSE(fs::exists(root_ + "hello.txt"));
    EXPECT_TRUE(fs::exists(root_ + "readme"));
    EXPECT_TRUE(fs::exists(root_ + "README"));
    EXPECT_EQ(writer_.Entry(0).FullName(), "renamed/hello.txt");

    // A handler that renames an entry onto one already written fails the run.
    DeleteFile(zip_);
    TZipWriter w;
    Setup(w);
    w.OnStartZip = [](TObject*, const std::string&, TZipHeaderInfo& header, bool&) {
        header.SetEntryFileName("same.txt");
    };
    try {
        Pack(w, {"README", "readme"});
        ADD_FAILURE() << "no failure";
    } catch (const EListError& e) {
        EXPECT_EQ(std::string(e.what()), "Duplicate Object index");
    }
    EXPECT_FALSE(fs::exists(zip_));
}

// Comments changed through the reader's setters reach the archive before another one is
// named.
TEST_F(ZipWriterTest, ChangedCommentsAreWrittenBeforeTheNameChanges) {
    Pack(writer_, {"hello.txt", "README"});
    TZipWriter w;
    w.SetZipName(zip_);
    w.OpenArchive();
    w.SetFileCommentOf(1, "kept with a comment");
    w.SetArchiveCommentText("archive note");
    w.SetZipName(dir_ / "other.zip");
    if (HaveTool("python3")) {
        const auto r = RunTool(Python() +
                               " -c \"import zipfile, sys; z = zipfile.ZipFile(sys.argv[1]); "
                               "print(z.comment.decode(), [i.comment.decode() for i in "
                               "z.infolist()])\" " +
                               ShellQuoted(zip_));
        EXPECT_EQ(r.output, "archive note ['', 'kept with a comment']\n");
    }
}

// ---- Updates -------------------------------------------------------------------------------

TEST_F(ZipWriterTest, UpdateOfUnchangedFilesKeepsTheArchiveByteForByte) {
    writer_.OnStartZipInfo = [](TObject*, int32_t, int64_t, TEndCentral& end, bool&) {
        end.SetArchiveComment("Weekly");
    };
    writer_.OnStartZip = [](TObject*, const std::string&, TZipHeaderInfo& header, bool&) {
        header.SetEntryComment("note");
    };
    writer_.EncryptionPassword = "pw";
    Pack(writer_);
    const std::string before = Bytes(zip_);

    events_.clear();
    bool infoRaised = false;
    TZipWriter again;
    Setup(again);
    again.OnStartZipInfo = [&](TObject*, int32_t, int64_t, TEndCentral&, bool&) {
        infoRaised = true;
    };
    EXPECT_EQ(Pack(again), 0);
    EXPECT_FALSE(infoRaised);
    StringList kept;
    for (int i = 0; i < 8; ++i) kept.push_back("keep " + std::to_string(i));
    kept.push_back("complete 0");
    EXPECT_EQ(events_, kept);
    EXPECT_EQ(Bytes(zip_), before);
    EXPECT_EQ(again.EntryCount(), 8);
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(ZipWriterTest, UpdateReplaceAndFreshenMeetTheEntriesAsTheirRulesSay) {
    struct Case {
        TZipAction action;
        StringList written;  // in archive order
        int32_t count;
    };
    const Case cases[] = {
        // Update: only the strictly newer file is replaced; the new file is added.
        {zaUpdate, {"hello.txt", "new.txt"}, 2},
        // Replace: every listed file, whatever the dates.
        {zaReplace, {}, 9},  // every entry in its place, then the new file
        // Freshen: the newer file only, nothing new.
        {zaFreshen, {"hello.txt"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.action));
        DeleteFile(root_ + "new.txt");
        DeleteFile(zip_);
        Put("hello.txt", "Hello, world!\n");
        Put("docs/readme.md", RandomText(50000, 1, true));
        SetModified(root_ + "hello.txt", 1600000000);
        TZipWriter first;
        Setup(first);
        Pack(first);
        const StringList order = written_;
        if (c.action == zaReplace) {
            written_ = order;
            written_.push_back("new.txt");
        }
        const StringList expectedWritten = c.action == zaReplace ? written_ : c.written;

        Put("hello.txt", "Hello again, a longer greeting!\n");
        SetModified(root_ + "hello.txt", 1600000010);
        Put("docs/readme.md", "changed, but dated before the archive's copy");
        SetModified(root_ + "docs/readme.md", 1500000000);
        Put("new.txt", "new");
        TZipWriter w;
        Setup(w);
        w.ZipAction = c.action;
        EXPECT_EQ(Pack(w), c.count);
        EXPECT_EQ(written_, expectedWritten);

        // A replaced entry keeps its place in the archive; new ones follow.
        TZipReader reader;
        reader.SetZipName(zip_);
        reader.OpenArchive();
        const StringList names = Names(reader);
        StringList expectedNames = order;
        if (c.action != zaFreshen) expectedNames.push_back("new.txt");
        EXPECT_EQ(names, expectedNames);
        // The old readme stays unless the rule replaces whatever the dates.
        if (c.action != zaReplace) Put("docs/readme.md", RandomText(50000, 1, true));
        ExpectAccepted(names);
    }
}

TEST_F(ZipWriterTest, FreshenWithoutAnArchiveAddsNothing) {
    writer_.ZipAction = zaFreshen;
    EXPECT_EQ(Pack(writer_), 0);
    EXPECT_EQ(writer_.EntryCount(), 0);
    EXPECT_EQ(Bytes(zip_).size(), 22u);
}

TEST_F(ZipWriterTest, ReplacingFileThatCannotBeReadKeepsTheOldVersion) {
    Pack(writer_, {"hello.txt", "README", "readme"});
    const std::string before = Bytes(zip_);
    events_.clear();
    TTestWriter w;
    Setup(w);
    w.ZipAction = zaReplace;
    // README cannot be opened; readme is gone by the time it is read.
    w.onOpenSource = [&](const std::string& name) {
        if (name == root_ + "README") throw EFOpenError("Cannot open file. Permission denied");
    };
    w.OnUpdate = [&](TObject*, TUpdateAction action, int32_t index) {
        events_.push_back((action == uaKeeping ? "keep " : "replace ") + std::to_string(index));
        if (action == uaReplacing && index == 2) DeleteFile(root_ + "readme");
    };
    Put("hello.txt", "new hello");
    EXPECT_EQ(Pack(w, {"hello.txt", "README", "readme"}), 1);
    EXPECT_EQ(events_, (StringList{"replace 0", "replace 1", "cannot open " + root_ + "README",
                                   "keep 1", "replace 2", "no such file " + root_ + "readme",
                                   "keep 2", "complete 1"}));
    ASSERT_EQ(w.EntryCount(), 3);
    EXPECT_EQ(w.Entry(1).FullName(), "README");
    EXPECT_EQ(w.Entry(2).FullName(), "readme");
    ExpectIntact("hello.txt=new hello\nREADME=upper\n\nreadme=lower\n\n");
}

// An update never loses the last backup of a file whose new version does not go in: a file
// that cannot be opened or read this time, has grown past what the format holds, is left out
// by a handler, or went after it was listed keeps its old entry, its old bytes in its old
// place, and stays marked for the next run, under each action that replaces entries. Nothing
// of a new version taken back part-way stays between the entries.
TEST_F(ZipWriterTest, UpdateKeepsTheOldEntryOfAFileWhoseNewVersionDoesNotGoIn) {
    const std::string victim = root_ + "victim.dat";
    const std::string hello = root_ + "hello.txt";
    const bool bits = ::setxattr(hello.c_str(), "user.stowlark.probe", "1", 1, 0) == 0;
    ::removexattr(hello.c_str(), "user.stowlark.probe");
    struct Reason {
        std::string label;
        std::string warning;                      // what the file is told with, if anything
        std::function<void(TTestWriter&)> spoil;  // makes its new version fail
        bool asNobody = false;                    // the run is made by an ordinary user
    };
    const Reason reasons[] = {
        {"a FIFO in its place", "cannot open " + victim,
         [&](TTestWriter&) {
             DeleteFile(victim);
             ASSERT_EQ(::mkfifo(victim.c_str(), 0644), 0);
         }},
        {"unreadable to the user", "cannot open " + victim,
         [&](TTestWriter&) {
             Put("victim.dat", "new victim");
             ASSERT_EQ(::chmod(victim.c_str(), 0), 0);
         },
         true},
        {"a read error once much of it is written",
         "read error " + victim + " (" + SystemErrorText(EIO) + ")",
         [&](TTestWriter& w) {
             Put("victim.dat", RandomText(1000000, 7, false));
             w.SetPackLevel(0);  // stored as it is read: written up to the failure
             w.failingSource = victim;
             w.failAfter = 700000;
         }},
        {"too large for the format", "too large " + victim,
         [&](TTestWriter&) {
             ASSERT_EQ(::truncate(victim.c_str(), (int64_t(4) << 30) + 1), 0);  // sparse
         }},
        {"left out by a handler", "",
         [&](TTestWriter& w) {
             Put("victim.dat", "new victim");
             w.OnStartZip = [&](TObject*, const std::string& name, TZipHeaderInfo&, bool& skip) {
                 skip = name == victim;
             };
         }},
        {"gone after the listing", "no such file " + victim,
         [&](TTestWriter& w) {
             Put("victim.dat", "new victim");
             w.onOpenSource = [&](const std::string& name) {
                 if (name == victim) DeleteFile(victim);
             };
         }},
    };
    const StringList list = {"a.txt", "victim.dat", "z.txt"};
    for (const TZipAction action : {zaUpdate, zaReplace, zaFreshen}) {
        for (const Reason& r : reasons) {
            SCOPED_TRACE(r.label + ", action " + std::to_string(action));
            fs::remove(victim);
            DeleteFile(zip_);
            Put("a.txt", "old a");
            Put("victim.dat", "old victim");
            Put("z.txt", "old z");
            for (const std::string& name : list) SetModified(root_ + name, 1600000000);
            TZipWriter first;
            Setup(first);
            first.ResetArchiveBitOnZip = true;
            ASSERT_EQ(Pack(first, list), 3);

            Put("a.txt", "new a");
            Put("z.txt", "new z");
            TTestWriter w;
            Setup(w);
            w.ZipAction = action;
            w.ResetArchiveBitOnZip = true;
            r.spoil(w);
            StringList expected = {"replace 0", "replace 1"};
            if (!r.warning.empty()) expected.push_back(r.warning);
            expected.insert(expected.end(), {"keep 1", "replace 2", "complete 2"});
            events_.clear();
            if (r.asNobody && ::geteuid() == 0) {
                // Root reads any file: the run is made by nobody, in a process of its own.
                for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
                    ASSERT_EQ(::lchown(e.path().c_str(), kNobody, kNoGroup), 0);
                ASSERT_EQ(::chown(dir_.path().c_str(), kNobody, kNoGroup), 0);
                EXPECT_EQ(RunAsNobody([&] { return Pack(w, list) == 2 && events_ == expected; }),
                          std::optional<bool>(true));
            } else {
                EXPECT_EQ(Pack(w, list), 2);
                EXPECT_EQ(events_, expected);
                EXPECT_EQ(w.EntryCount(), 3);
            }
            ExpectIntact("a.txt=new a\nvictim.dat=old victim\nz.txt=new z\n");
            ExpectEntriesBackToBack();
            EXPECT_TRUE(TemporaryFiles().empty());
            if (bits) {
                EXPECT_FALSE(IsArchiveBitSet(root_ + "a.txt"));
                if (fs::is_regular_file(victim)) {
                    EXPECT_TRUE(IsArchiveBitSet(victim));
                }
            }
        }
    }
}

// A handler that moves a file's new entry onto the name of another file's old entry: when that
// file's new version then finds its name taken, its old entry stays, and the two entries of one
// name fail the run as any rename onto a kept entry does, leaving the previous archive as it
// was. Only when the two names are one file is the entry written its new version already, and
// the old one gives way.
TEST_F(ZipWriterTest, AnEntryMovedOntoAnotherFilesOldEntryLeavesThatEntryUnlessItIsTheSameFile) {
    const StringList list = {"a.txt", "b.txt"};
    Put("a.txt", "old a");
    Put("b.txt", "old b");
    for (const std::string& name : list) SetModified(root_ + name, 1600000000);
    ASSERT_EQ(Pack(writer_, list), 2);
    const std::string before = Bytes(zip_);
    const auto moveOntoB = [](TObject*, const std::string&, TZipHeaderInfo& header, bool&) {
        header.SetEntryFileName("b.txt");
    };

    Put("a.txt", "new a");
    Put("b.txt", "new b");
    events_.clear();
    TZipWriter clash;
    Setup(clash);
    clash.OnStartZip = moveOntoB;
    try {
        Pack(clash, list);
        ADD_FAILURE() << "no failure: " << ContentsListing();
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "Duplicate Object index");
    }
    EXPECT_EQ(events_,
              (StringList{"replace 0", "replace 1", "name clash " + root_ + "b.txt", "keep 1"}));
    EXPECT_EQ(Bytes(zip_), before);
    EXPECT_TRUE(TemporaryFiles().empty());

    std::ofstream(zip_, std::ios::binary) << before;
    DeleteFile(root_ + "b.txt");
    ASSERT_EQ(::link((root_ + "a.txt").c_str(), (root_ + "b.txt").c_str()), 0);
    events_.clear();
    TZipWriter same;
    Setup(same);
    same.OnStartZip = moveOntoB;
    EXPECT_EQ(Pack(same, list), 1);
    EXPECT_EQ(events_,
              (StringList{"replace 0", "replace 1", "duplicate " + root_ + "b.txt", "complete 1"}));
    ExpectIntact("b.txt=new a\n");
}

// Info-ZIP zip writing to a pipe puts CRC and sizes after the data; those entries are kept
// with their descriptors.
TEST_F(ZipWriterTest, KeptEntriesWithDataDescriptorsAreCopiedWithThem) {
    if (!HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
    const auto made =
        RunTool("cd " + ShellQuoted(root_) + " && zip -q -X - hello.txt docs/readme.md | cat > " +
                ShellQuoted(zip_));
    ASSERT_EQ(made.status, 0) << made.output;
    SetModified(root_ + "hello.txt", 1000000000);
    SetModified(root_ + "docs/readme.md", 1000000000);
    EXPECT_EQ(Pack(writer_, {"hello.txt", root_ + "docs/readme.md", "README"}), 1);
    EXPECT_EQ(events_, (StringList{"keep 0", "keep 1", "complete 1"}));
    TZipReader reader;
    reader.SetZipName(zip_);
    reader.OpenArchive();
    ASSERT_EQ(reader.EntryCount(), 3);
    EXPECT_TRUE(reader.Entry(0).HasDataDescriptor());
    ExpectAccepted({"hello.txt", "docs/readme.md", "README"}, "", "",
                   "Hello, world!\n" + Bytes(root_ + "docs/readme.md") + "upper\n");
}

// A descriptor may come without its signature, and its sizes take 8 bytes each when the
// local header has a Zip64 field (as writers to a pipe put there): the whole of it is kept.
// With the directory lost, the CRC and sizes come from the descriptor itself: the local header
// holds zeros.
TEST_F(ZipWriterTest, KeptDescriptorsOfEveryFormKeepTheirLength) {
    const std::string data = "kept data\n";
    Put("kept.txt", data);
    SetModified(root_ + "kept.txt", 1000000000);
    const uint32_t crc = ~UpdateCrc(0xFFFFFFFF, data.data(), data.size());
    // Deflate data of one stored block: streaming readers find their end without sizes.
    const std::string deflated = std::string("\x01\x0A\x00\xF5\xFF", 5) + data;
    const std::string size32 = Le32(uint32_t(deflated.size())) + Le32(uint32_t(data.size()));
    const std::string size64 =
        Le32(uint32_t(deflated.size())) + Le32(0) + Le32(uint32_t(data.size())) + Le32(0);
    for (const bool zip64 : {false, true}) {
        for (const bool signature : {false, true}) {
            for (const bool damaged : {false, true}) {
                SCOPED_TRACE(std::string(zip64 ? "zip64" : "plain") +
                             (signature ? ", signature" : ", no signature") +
                             (damaged ? ", directory lost" : ""));
                const std::string extra = zip64 ? Le16(1) + Le16(16) + std::string(16, '\0') : "";
                const std::string descriptor =
                    (signature ? Le32(0x08074B50) : "") + Le32(crc) + (zip64 ? size64 : size32);
                const std::string time = Le32(0x28210000);  // 2000-01-01
                std::string archive = Le32(0x04034B50) + Le16(zip64 ? 45 : 20) + Le16(8) + Le16(8) +
                                      time + Le32(0) + Le32(0) + Le32(0) + Le16(8) +
                                      Le16(uint32_t(extra.size())) + "kept.txt" + extra + deflated +
                                      descriptor;
                const std::string central = Le32(0x02014B50) + Le16(20) + Le16(zip64 ? 45 : 20) +
                                            Le16(8) + Le16(8) + time + Le32(crc) + size32 +
                                            Le16(8) + Le16(0) + Le16(0) + Le16(0) + Le16(0) +
                                            Le32(0x20) + Le32(0) + "kept.txt";
                const uint32_t centralAt = uint32_t(archive.size());
                if (!damaged)
                    archive += central + Le32(0x06054B50) + Le16(0) + Le16(0) + Le16(1) + Le16(1) +
                               Le32(uint32_t(central.size())) + Le32(centralAt) + Le16(0);
                const std::string kept =
                    archive.substr(30 + 8 + extra.size(), centralAt - 38 - extra.size());
                std::ofstream(zip_, std::ios::binary | std::ios::trunc) << archive;
                TZipWriter w;
                Setup(w);
                w.IncompleteZipMode = izAssumeBad;
                EXPECT_EQ(Pack(w, {"README"}), 1);

                const std::string updated = Bytes(zip_);
                const size_t readme = updated.find("\x50\x4B\x03\x04", 30);
                ASSERT_NE(readme, std::string::npos);
                EXPECT_EQ(updated.substr(30 + 8 + extra.size(), readme - 38 - extra.size()), kept);
                // A reader from a pipe meets the descriptor before the directory.
                ExpectAccepted({"kept.txt", "README"}, "", "", data + "upper\n");
            }
        }
    }
}

// Other programs keep in the central extra field what their entries need: Info-ZIP its Unix
// times and owners, 7-Zip the AES parameters without which an encrypted entry cannot be read.
// A kept entry keeps it byte for byte.
TEST_F(ZipWriterTest, KeptEntriesKeepTheirCentralExtraFields) {
    struct Case {
        std::string tool;
        std::string command;  // makes zip_ from hello.txt and docs/readme.md below root_
        std::string password;
    };
    const Case cases[] = {
        {"zip", "zip -q", ""},
        {"7zz", "7zz a -tzip -bso0 -bsp0 -mem=AES256 -ppw-secret", "pw-secret"},
    };
    const auto extras = [this] {
        TZipReader reader;
        reader.SetZipName(zip_);
        reader.OpenArchive();
        std::vector<std::string> found;
        for (int32_t i = 0; i < reader.EntryCount(); ++i)
            found.push_back(reader.Entry(i).CentralExtra());
        return found;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        if (!HaveTool(c.tool)) continue;
        DeleteFile(zip_);
        const auto made = RunTool("cd " + ShellQuoted(root_) + " && " + c.command + " " +
                                  ShellQuoted(zip_) + " hello.txt docs/readme.md");
        ASSERT_EQ(made.status, 0) << made.output;
        const std::vector<std::string> before = extras();
        ASSERT_EQ(before.size(), 2u);
        ASSERT_FALSE(before[0].empty());
        TZipWriter w;
        Setup(w);
        EXPECT_EQ(Pack(w, {"README"}), 1);
        std::vector<std::string> after = extras();
        ASSERT_EQ(after.size(), 3u);
        EXPECT_EQ(after[2], "");  // written by us: none
        after.pop_back();
        EXPECT_EQ(after, before);
        if (c.password.empty()) {
            ExpectAccepted({"hello.txt", "docs/readme.md", "README"});
        } else if (HaveTool("7zz")) {
            // AES: neither unzip nor zipfile can decrypt it, in the original as in the update.
            const auto tested = RunTool("7zz t -p" + c.password + " " + ShellQuoted(zip_));
            EXPECT_EQ(tested.status, 0) << tested.output;
            EXPECT_NE(tested.output.find("Everything is Ok"), std::string::npos) << tested.output;
            EXPECT_EQ(RunTool("7zz e -so -p" + c.password + " " + ShellQuoted(zip_) +
                              " hello.txt 2>/dev/null")
                          .output,
                      "Hello, world!\n");
        }
    }
}

// Other programs store names the engine never makes: bsdtar packs "." as "./" and "./a.txt",
// Python keeps "dir//x" and may store one path twice. Such an entry is the backup of the file
// at the path it extracts to: an update compares the file with it as with any entry (with the
// last, where several extract to the path), and a file that goes in takes the place of every
// entry of its path under its own name, so that extractors restore the file's new contents and
// ask about no second version. An unchanged file keeps the other program's entry as it is.
TEST_F(ZipWriterTest, UpdateMeetsForeignEntriesUnderThePathsTheyExtractTo) {
    const std::string foreign = root_ + "foreign/";
    struct Case {
        std::string tool;
        std::string command;  // makes zip_ from the files below foreign
        TZipAction action;
        // Old entry: its new one ("name=contents"), or nothing for one that goes with another
        // entry of its path; the others stay as they were.
        std::map<std::string, std::string> replaced;
        std::string kept;  // the old entry of the unchanged listed file, if it stays
    };
    // Beside "./a.txt" the archive holds a.txt itself, later: extractors restore that one, so
    // the file is compared with it, and its new version takes the place of both.
    const std::string python = Python() +
                               " -c \"import sys, zipfile\n"
                               "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                               "z.writestr('./a.txt', 'old ./a')\n"
                               "z.write('a.txt')\n"
                               "z.writestr('dir//x', 'old x')\n"
                               "same = zipfile.ZipInfo.from_file('dir/same.txt')\n"
                               "same.filename = 'dir//same.txt'\n"
                               "z.writestr(same, open('dir/same.txt').read())\" " +
                               ShellQuoted(zip_);
    const std::string bsdtar = "bsdtar --format zip -cf " + ShellQuoted(zip_) + " .";
    const std::map<std::string, std::string> bsdtarChanged = {{"./a.txt", "a.txt=new a"},
                                                              {"./dir/x", "dir/x=new x"}};
    std::map<std::string, std::string> bsdtarAll = bsdtarChanged;
    bsdtarAll["./dir/same.txt"] = "dir/same.txt=same";
    const Case cases[] = {
        {"bsdtar", bsdtar, zaUpdate, bsdtarChanged, "./dir/same.txt"},
        {"bsdtar", bsdtar, zaFreshen, bsdtarChanged, "./dir/same.txt"},
        {"bsdtar", bsdtar, zaReplace, bsdtarAll, ""},
        {"python3",
         python,
         zaUpdate,
         {{"./a.txt", ""}, {"a.txt", "a.txt=new a"}, {"dir//x", "dir/x=new x"}},
         "dir//same.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool + " " + std::to_string(c.action));
        if (!HaveTool(c.tool) || !HaveTool("python3")) continue;
        fs::remove_all(foreign);
        DeleteFile(zip_);
        Put("foreign/a.txt", "old a");
        Put("foreign/dir/x", "old x");
        Put("foreign/dir/same.txt", "same");
        for (const char* name : {"a.txt", "dir/x", "dir/same.txt"})
            SetModified(foreign + name, 1600000000);
        const auto made = RunTool("cd " + ShellQuoted(foreign) + " && " + c.command);
        ASSERT_EQ(made.status, 0) << made.output;
        const std::string before = ContentsListing();
        Put("foreign/a.txt", "new a");
        Put("foreign/dir/x", "new x");
        Put("foreign/new.txt", "new");

        // What the update must do to each old entry, in the order bsdtar found the files.
        StringList events;
        std::string listing;
        int32_t written = 0;
        std::istringstream lines(before);
        int32_t index = 0;
        for (std::string line; std::getline(lines, line); ++index) {
            const std::string name = line.substr(0, line.find('='));
            const auto replaced = c.replaced.find(name);
            if (replaced != c.replaced.end()) {
                if (replaced->second.empty()) continue;
                events.push_back("replace " + std::to_string(index));
                listing += replaced->second + "\n";
                ++written;
                continue;
            }
            if (name == c.kept) events.push_back("keep " + std::to_string(index));
            listing += line + "\n";
        }
        ASSERT_EQ(index, c.tool == "bsdtar" ? 5 : 4) << before;
        if (c.action != zaFreshen) {
            listing += "new.txt=new\n";
            ++written;
        }
        events.push_back("complete " + std::to_string(written));

        TZipWriter w;
        Setup(w);
        w.SetRootDir(foreign);
        w.ZipAction = c.action;
        events_.clear();
        ASSERT_NO_THROW(Pack(w));
        EXPECT_EQ(events_, events);
        // Each extractor restores every file as it is now.
        if (c.action == zaFreshen) DeleteFile(foreign + "new.txt");
        ExpectExtractedAs(FilesBelow(foreign), listing);
    }
}

// An entry whose name leads outside the folder ("../x", "/abs", or a Unicode Path field that
// says "../evil") is the backup of the file at the path extractors make of it, which they reach
// by dropping what leads out: the file's new version takes its place under the file's own safe
// name. A file listed from outside the folder is refused, not stored under the entry's name.
// A name whose ".." stays inside the folder is met like any other; of two entries that extract
// to one path, the last is compared with the file, whatever their forms. A file listed twice
// over a kept entry is a duplicate.
TEST_F(ZipWriterTest, UpdateWritesAFileInPlaceOfAForeignEntryThatLeadsOutsideTheFolder) {
    std::ofstream(zip_, std::ios::binary)
        << RawArchive({{"../x", "outside"},
                       {"/abs", "absolute"},
                       {"./k", "first"},
                       {".//k", "last"},
                       {"./same", "same"},
                       {"a/../b", "old b"},
                       {"m", "first"},
                       {"./m", "last"},
                       {"evil", "old evil", 0, 0x031E, UnicodePathField("evil", "../evil")}});
    for (const char* name : {"x", "abs", "k", "a/b", "m", "evil"})
        Put(name, std::string("new ") + name);
    Put("same", "same");
    SetModified(root_ + "same", 946684800);  // older than its entry
    Put("../x", "beside the folder");
    events_.clear();
    TZipWriter w;
    Setup(w);
    EXPECT_EQ(Pack(w, {"x", root_ + "../x", "abs", "k", "same", root_ + "same", root_ + "a/b", "m",
                       "evil"}),
              6);
    EXPECT_EQ(events_, (StringList{"replace 0", "replace 1", "replace 3", "keep 4", "replace 5",
                                   "replace 7", "replace 8", "cannot open " + root_ + "../x",
                                   "duplicate " + root_ + "same", "complete 6"}));
    ExpectExtractedAs({{"x", "new x"},
                       {"abs", "new abs"},
                       {"k", "new k"},
                       {"same", "same"},
                       {"a/b", "new a/b"},
                       {"m", "new m"},
                       {"evil", "new evil"}},
                      "x=new x\nabs=new abs\nk=new k\n./same=same\na/b=new a/b\nm=new m\n"
                      "evil=new evil\n");
}

// Info-ZIP stores a name that is no ASCII without flag bit 11: as its bytes in the local code
// page with the UTF-8 name in a Unicode Path field, or, on Linux, as its UTF-8 bytes alone,
// which unzip and 7-Zip read as UTF-8 since the entry was made on Unix. Read as CP437 instead,
// the entry would be taken for another file, and an update from the same folder would add a
// second ünï.txt and keep the stale one, so that unzip asks which of the two to restore.
TEST_F(ZipWriterTest, UpdateMeetsTheEntryOfAnInfoZipNameThatIsNoAscii) {
    const std::string name = "\xC3\xBCn\xC3\xAF.txt";
    const std::string latin1 = "\xFCn\xEF.txt";
    struct Case {
        std::string label, stored, extra;
    };
    const Case cases[] = {
        {"Unicode Path field", latin1, UnicodePathField(latin1, name)},
        {"UTF-8 bytes from Unix", name, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::ofstream(zip_, std::ios::binary)
            << RawArchive({{c.stored, "old contents\n", 0, 0x031E, c.extra}});
        if (HaveTool("unzip")) {
            const auto listed = RunTool("unzip -l " + ShellQuoted(zip_));
            EXPECT_NE(listed.output.find(" " + name + "\n"), std::string::npos) << listed.output;
        }

        Put(name, "new contents\n");
        events_.clear();
        TZipWriter w;
        Setup(w);
        EXPECT_EQ(Pack(w, {name}), 1);
        EXPECT_EQ(events_, (StringList{"replace 0", "complete 1"}));
        ExpectAccepted({name});
    }
}

// Other programs may store several entries that read as one name or extract to one path:
// zipfile appends a.txt a second time, an archive holds "d\\x" beside "d/x", "d//a" and
// "d/./a" beside "d/a", CP437 bytes beside the same name in UTF-8, a Unicode Path field names
// an entry after another, a name goes on after a NUL (extractors read it up to there, as a C
// string). Extractors restore the last of them, or the first (unzip without a
// terminal, or told not to overwrite). A file whose new version goes in replaces them all,
// in the place of the first, so that every extractor restores the new version; a file that is
// not newer keeps them all.
TEST_F(ZipWriterTest, UpdateLeavesOneEntryForAPathThatOldEntriesSpellSeveralWays) {
    const std::string u = "\xC3\xBC.txt";
    struct Case {
        std::string label;
        std::vector<TRawEntry> spellings;
        std::string file;  // below root_, what they all read as
    };
    const Case cases[] = {
        {"the same bytes", {{"a.txt", "first"}, {"a.txt", "last"}}, "a.txt"},
        {"backslash and slash", {{"d\\x", "first"}, {"d/x", "last"}}, "d/x"},
        {"doubled slash and dot", {{"d//a", "first"}, {"d/./a", "second"}, {"d/a", "last"}}, "d/a"},
        {"CP437 and UTF-8", {{"\x81.txt", "first", 0, 0x0014}, {u, "last", zfUtf8}}, u},
        {"Unicode Path field",
         {{"a.txt", "first"}, {"b.txt", "last", 0, 0x031E, UnicodePathField("b.txt", "a.txt")}},
         "a.txt"},
        {"a NUL", {{std::string("a.txt\0.old", 10), "first"}, {"a.txt", "last"}}, "a.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Another entry between them: the new version stands where the first stood.
        std::vector<TRawEntry> entries = c.spellings;
        entries.insert(entries.begin() + 1, TRawEntry("z.txt", "z"));
        const std::string last = std::to_string(entries.size() - 1);
        Put(c.file, "new");
        for (const bool newer : {false, true}) {
            std::ofstream(zip_, std::ios::binary | std::ios::trunc) << RawArchive(entries);
            const std::vector<std::string> before = [&] {
                TZipReader reader;
                reader.SetZipName(zip_);
                reader.OpenArchive();
                return Names(reader);
            }();
            SetModified(root_ + c.file, newer ? 1700000000 : 946684800);
            events_.clear();
            TZipWriter w;
            Setup(w);
            ASSERT_NO_THROW(EXPECT_EQ(Pack(w, {root_ + c.file, "hello.txt"}), newer ? 2 : 1));
            if (!newer) {
                EXPECT_EQ(events_, (StringList{"keep " + last, "complete 1"}));
                std::vector<std::string> names = before;
                names.push_back("hello.txt");
                EXPECT_EQ(Names(w), names);
                continue;
            }
            EXPECT_EQ(events_, (StringList{"replace " + last, "complete 2"}));
            EXPECT_EQ(Names(w), (std::vector<std::string>{c.file, "z.txt", "hello.txt"}));
            ExpectExtractedAs({{c.file, "new"}, {"z.txt", "z"}, {"hello.txt", "Hello, world!\n"}},
                              c.file + "=new\nz.txt=z\nhello.txt=Hello, world!\n\n");
        }
        DeleteFile(zip_);
        DeleteFile(root_ + c.file);
    }
}

// An archive reached through a symbolic link: the file the link names is updated, the link
// stays, and the new version is made beside that file and takes its permissions.
TEST_F(ZipWriterTest, UpdateThroughASymbolicLinkReplacesTheFileItNames) {
    const std::string real = dir_ / "real/out.zip";
    fs::create_directories(dir_ / "real");
    TZipWriter first;
    Setup(first);
    first.SetZipName(real);
    EXPECT_EQ(Pack(first, {"hello.txt"}), 1);
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    const std::string link = dir_ / "link.zip";
    ASSERT_EQ(::symlink("real/out.zip", link.c_str()), 0);

    TZipWriter w;
    Setup(w);
    w.SetZipName(link);
    StringList during;
    w.OnStartZipInfo = [&](TObject*, int32_t, int64_t, TEndCentral&, bool&) {
        during = TemporaryFiles();
    };
    EXPECT_EQ(Pack(w, {"README"}), 1);
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(ExtractFilePath(during[0]), dir_ / "real/");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "real/out.zip");
    struct stat st {};
    ASSERT_EQ(::lstat(real.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(w.GetZipName(), link);
    EXPECT_EQ(w.EntryCount(), 2);
    EXPECT_TRUE(TemporaryFiles().empty());
    zip_ = real;
    ExpectAccepted({"hello.txt", "README"});
}

// The last 20 bytes of the directory's last name stand where a ZIP64 locator would; a file
// may be named so, and its archive is still read and updated as plain ZIP.
TEST_F(ZipWriterTest, NameEndingLikeAZip64LocatorLeavesTheArchivePlain) {
    const std::string name =
        "PK\x06\x07"
        "0123456789abcdef";
    Put(name, "named so\n");
    EXPECT_EQ(Pack(writer_, {"hello.txt", name}), 2);
    TZipWriter w;
    Setup(w);
    EXPECT_EQ(Pack(w, {"README"}), 1);
    EXPECT_EQ(Names(w), (std::vector<std::string>{"hello.txt", name, "README"}));
    ExpectAccepted({"hello.txt", name, "README"});
}

TEST_F(ZipWriterTest, UpdatingInAMultiVolumeModeIsRefused) {
    Pack(writer_, {"hello.txt"});
    const std::string before = Bytes(zip_);
    TZipWriter w;
    Setup(w);
    w.MultiZipInfo.MultiMode = mmSpan;
    w.FilesList = {"README"};
    try {
        w.ZipFiles();
        ADD_FAILURE() << "no refusal";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), FormatZipStr(ZS_NoMultiVolumeUpdate, zip_));
    }
    EXPECT_EQ(Bytes(zip_), before);
    EXPECT_TRUE(w.FilesList.empty());
}

// ---- Faults --------------------------------------------------------------------------------

TEST_F(ZipWriterTest, FailuresLeaveThePreviousArchiveAndNoTemporaryFile) {
    TFakeZipUi window;
    struct Fault {
        std::string name;
        std::function<void(TTestWriter&)> arrange;
        std::string message;
    };
    const Fault faults[] = {
        {"full medium", [](TTestWriter& w) { w.outputRoom = 5000; },
         "Not enough room to write archive"},
        {"cancel midway",
         [&](TTestWriter& w) {
             // The window's cancel command runs while a write pumps its messages.
             window.onPump = [&w, &window] {
                 if (window.pumps == 20) w.RequestCancel();
             };
         },
         "User Aborted Operation"},
        {"cancel after the last data written",
         [](TTestWriter& w) {
             // Nothing is left to write but the directory: the request must still stop the
             // run, as the window has already said that the archive is gone.
             w.OnEndZip = [&w, ended = 0](TObject*, const std::string&, int64_t, int64_t,
                                          int64_t) mutable {
                 if (++ended == 3) w.RequestCancel();  // the last of the three files
             };
         },
         "User Aborted Operation"},
        {"stopped by a handler",
         [](TTestWriter& w) {
             w.OnStartZipInfo = [](TObject*, int32_t, int64_t, TEndCentral&, bool& stop) {
                 stop = true;
             };
         },
         "User canceled Zip operation"},
    };
    for (const bool update : {false, true}) {
        for (const Fault& fault : faults) {
            SCOPED_TRACE(fault.name + (update ? " (update)" : " (new archive)"));
            DeleteFile(zip_);
            Put("docs/deep/nested/data.bin", RandomText(200000, 2, true));
            std::string before;
            if (update) {
                TZipWriter first;
                Setup(first);
                Pack(first, {"hello.txt"});
                before = Bytes(zip_);
            }
            events_.clear();
            window.pumps = 0;
            window.onPump = nullptr;
            TTestWriter w;
            Setup(w);
            w.ZipAction = zaReplace;
            fault.arrange(w);
            w.FilesList = {"hello.txt", ">*.bin", "README"};
            std::string message;
            try {
                w.ZipFiles();
            } catch (const std::exception& e) {
                message = e.what();
            }
            EXPECT_EQ(message, fault.message);
            for (const auto& event : events_) EXPECT_NE(event.rfind("complete", 0), 0u) << event;
            EXPECT_TRUE(w.FilesList.empty());
            if (update) {
                EXPECT_EQ(Bytes(zip_), before);
                EXPECT_EQ(w.EntryCount(), 1);  // the directory read from the old archive
            } else {
                EXPECT_FALSE(fs::exists(zip_));
            }
            EXPECT_TRUE(TemporaryFiles().empty()) << TemporaryFiles().front();
        }
    }
}

// A central directory that gives an entry another CRC or size than its local header, or than
// the data descriptor after its data, lies (unzip or bsdtar restore the entry by those). A kept
// entry copied by the directory's word would take the wrong bytes or carry the lie into both
// headers, and no extractor would then restore it: the update stops, says which entry, and
// leaves the archive as it was.
TEST_F(ZipWriterTest, DirectoryThatContradictsALocalHeaderStopsTheUpdate) {
    const struct {
        std::string maker, command;  // writes zip_ from hello.txt and README
    } makers[] = {
        {"writer", ""},
        // zip writing to a pipe puts the CRC and sizes in data descriptors.
        {"zip", "cd " + ShellQuoted(root_) + " && zip -q -X - hello.txt README | cat > " +
                    ShellQuoted(zip_)},
    };
    const struct {
        std::string label;
        size_t at;  // in the central header
        int delta;
    } lies[] = {{"CRC", 16, 1}, {"larger", 20, 1}, {"smaller", 20, -1}, {"unpacked size", 24, 1}};
    for (const auto& maker : makers) {
        SCOPED_TRACE(maker.maker);
        if (!maker.command.empty() && !HaveTool(maker.maker)) continue;
        DeleteFile(zip_);
        if (maker.command.empty())
            Pack(writer_, {"hello.txt", "README"});
        else
            ASSERT_EQ(RunTool(maker.command).status, 0);
        const std::string good = Bytes(zip_);
        const size_t central = [&] {
            TZipReader reader;
            reader.SetZipName(zip_);
            reader.OpenArchive();
            EXPECT_EQ(reader.Entry(0).HasDataDescriptor(), !maker.command.empty());
            return size_t(reader.Entry(0).CentralHeaderPosition);
        }();
        for (const auto& lie : lies) {
            SCOPED_TRACE(lie.label);
            std::string damaged = good;
            damaged[central + lie.at] = char(damaged[central + lie.at] + lie.delta);
            std::ofstream(zip_, std::ios::binary | std::ios::trunc) << damaged;
            TZipWriter w;
            Setup(w);
            std::string message = "no failure";
            try {
                Pack(w, {"README"});
            } catch (const std::exception& e) {
                message = e.what();
            }
            EXPECT_EQ(message, FormatZipStr(ZS_EntryHeadersDiffer, "hello.txt"));
            EXPECT_EQ(Bytes(zip_), damaged);
            EXPECT_TRUE(TemporaryFiles().empty());
        }
    }
}

// A real medium fills wherever it fills: in a file's data, in the bytes still buffered
// when the writer goes back to complete a local header, in the directory. A file-size limit
// fails writes past it as a full disk does.
TEST_F(ZipWriterTest, FullMediumIsReportedAsSuchWhereverItFills) {
    const StringList files = {"hello.txt", "README", root_ + "docs/deep/nested/data.bin"};
    Pack(writer_, files);
    const int64_t size = int64_t(fs::file_size(zip_));
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (const bool update : {false, true}) {
        for (const int64_t room : {int64_t(20), int64_t(70), size - 100, size - 5}) {
            SCOPED_TRACE((update ? "update, room " : "new archive, room ") + std::to_string(room));
            DeleteFile(zip_);
            std::string before;
            if (update) {
                TZipWriter first;
                Setup(first);
                Pack(first, {"empty.dat"});
                before = Bytes(zip_);
            }
            TZipWriter w;
            Setup(w);
            w.FilesList = files;
            struct rlimit limited = old;
            limited.rlim_cur = rlim_t(room);
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
            std::string message = "no failure";
            try {
                w.ZipFiles();
            } catch (const std::exception& e) {
                message = e.what();
            }
            ::setrlimit(RLIMIT_FSIZE, &old);
            EXPECT_EQ(message, LoadZipStr(ZS_NotEnoughRoom));
            if (update)
                EXPECT_EQ(Bytes(zip_), before);
            else
                EXPECT_FALSE(fs::exists(zip_));
            EXPECT_TRUE(TemporaryFiles().empty());
        }
    }
    std::signal(SIGXFSZ, oldHandler);
}

// The old archive is never deleted first: when the new one cannot take its place, the old
// name stays as it was and the new file goes.
TEST_F(ZipWriterTest, ArchiveThatCannotBeReplacedStaysAndTheNewFileGoes) {
    Pack(writer_, {"hello.txt"});
    TZipWriter w;
    Setup(w);
    w.OnStartZipInfo = [&](TObject*, int32_t, int64_t, TEndCentral&, bool&) {
        fs::remove(zip_);
        fs::create_directory(zip_);  // something the new archive cannot be renamed over
        std::ofstream(zip_ + "/inside") << "x";
    };
    try {
        Pack(w, {"README"});
        ADD_FAILURE() << "no failure";
    } catch (const EWriteError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(FormatZipStr(ZS_CannotReplaceArchive, zip_), 0), 0u)
            << e.what();
    }
    EXPECT_TRUE(fs::is_directory(zip_));
    EXPECT_TRUE(TemporaryFiles().empty());
    EXPECT_EQ(w.EntryCount(), 1);
}

TEST_F(ZipWriterTest, CancelRequestedBeforeTheRunDoesNotEndIt) {
    writer_.RequestCancel();
    EXPECT_EQ(Pack(writer_, {"hello.txt"}), 1);
    EXPECT_FALSE(writer_.CancelRequested);
}

TEST_F(ZipWriterTest, ExistingNameOrLinkIsNeverWrittenThrough) {
    // Between the look for an existing archive and its creation, a link appeared.
    const std::string target = dir_ / "elsewhere.txt";
    ASSERT_EQ(::symlink(target.c_str(), zip_.c_str()), 0);
    EXPECT_THROW(Pack(writer_, {"hello.txt"}), EFCreateError);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(zip_));
}

TEST_F(ZipWriterTest, SizesComeFromTheBytesActuallyRead) {
    const std::string path = root_ + "docs/deep/nested/data.bin";
    for (const bool grow : {false, true}) {
        SCOPED_TRACE(grow ? "grows" : "shrinks");
        DeleteFile(zip_);
        Put("docs/deep/nested/data.bin", RandomText(600000, 5, true));
        TZipWriter w;
        Setup(w);
        bool changed = false;
        w.OnFilePercentDone = [&](TObject*, int32_t) {
            if (changed) return;
            changed = true;
            if (grow)
                std::ofstream(path, std::ios::app) << RandomText(100000, 6, true);
            else
                ::truncate(path.c_str(), 300000);
        };
        Pack(w, {path});
        TZipReader reader;
        reader.SetZipName(zip_);
        reader.OpenArchive();
        EXPECT_EQ(reader.Entry(0).UncompressedSize, grow ? 700000 : 300000);
        ExpectAccepted({"docs/deep/nested/data.bin"});
    }
}

TEST_F(ZipWriterTest, EncryptedFileChangedBetweenItsPassesIsWrittenAgainOrSkipped) {
    const std::string path = root_ + "docs/readme.md";
    for (const int changes : {1, 2}) {
        SCOPED_TRACE(changes);
        DeleteFile(zip_);
        events_.clear();
        Put("docs/readme.md", RandomText(300000, 7, true));
        TZipWriter w;
        Setup(w);
        w.EncryptionPassword = "pw";
        // A change lands after the CRC pass, while the data are read: at the start of a pass.
        int made = 0;
        int32_t last = 101;
        bool reading = false;
        w.OnStartZip = [&](TObject*, const std::string& name, TZipHeaderInfo&, bool&) {
            reading = name == path;
        };
        w.OnFilePercentDone = [&](TObject*, int32_t percent) {
            const bool newPass = percent < last;
            last = percent;
            if (!reading || !newPass || made >= changes) return;
            ++made;
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(250000);
            f << "changed " << made;
        };
        EXPECT_EQ(Pack(w, {"hello.txt", path}), changes == 1 ? 2 : 1);
        EXPECT_EQ(made, changes);
        if (changes == 1) {
            ExpectAccepted({"hello.txt", "docs/readme.md"}, "pw");
        } else {
            EXPECT_EQ(events_, (StringList{"cannot open " + path, "complete 1"}));
            ExpectAccepted({"hello.txt"}, "pw");
        }
    }
}

TEST_F(ZipWriterTest, ArchiveBitsAreClearedOnlyForACompleteArchiveAndUnchangedFiles) {
    const std::string probe = root_ + "hello.txt";
    if (::setxattr(probe.c_str(), "user.stowlark.probe", "1", 1, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    ::removexattr(probe.c_str(), "user.stowlark.probe");

    // A run that fails clears nothing.
    TTestWriter failing;
    Setup(failing);
    failing.ResetArchiveBitOnZip = true;
    failing.outputRoom = 200;
    EXPECT_THROW(Pack(failing, {"hello.txt", "README", root_ + "docs/readme.md"}), ENotEnoughRoom);
    for (const char* name : {"hello.txt", "README", "docs/readme.md"})
        EXPECT_TRUE(IsArchiveBitSet(root_ + name)) << name;

    // A file that changes after it was read stays marked for the next run.
    TZipWriter w;
    Setup(w);
    w.ResetArchiveBitOnZip = true;
    w.OnEndZip = [&](TObject*, const std::string& name, int64_t, int64_t, int64_t) {
        if (name == root_ + "README") std::ofstream(root_ + "hello.txt", std::ios::app) << "!";
    };
    Pack(w, {"hello.txt", "README", root_ + "docs/readme.md"});
    EXPECT_TRUE(IsArchiveBitSet(root_ + "hello.txt"));
    EXPECT_FALSE(IsArchiveBitSet(root_ + "README"));
    EXPECT_FALSE(IsArchiveBitSet(root_ + "docs/readme.md"));

    // The next run with the archive-bit test takes the changed file only, listed or found by a
    // walk.
    DeleteFile(zip_);
    TZipWriter next;
    Setup(next);
    next.SkipIfArchiveBitNotSet = true;
    Pack(next, {"hello.txt", "README", root_ + "docs/readme.*"});
    EXPECT_EQ(written_, StringList{"hello.txt"});
}

TEST_F(ZipWriterTest, MoreEntriesThanTheDirectoryHoldsAreRefusedInPlainWords) {
    // One file more than the directory's list takes, and a previous archive to keep.
    ASSERT_EQ(Pack(writer_, {"hello.txt"}), 1);
    const std::string before = ReadFileText(zip_).value_or("");
    const std::string many = root_ + "many/";
    fs::create_directories(many);
    for (int i = 0; i <= TObjectList::MaxAddedItems; ++i) std::ofstream(many + std::to_string(i));
    writer_.SetPackLevel(0);
    try {
        ADD_FAILURE() << "no refusal: " << Pack(writer_, {many + "*"}) << " entries";
    } catch (const EZipTooLarge& e) {
        EXPECT_STREQ(e.what(), "Too many entries for a ZIP archive (65520 at most)");
    }
    EXPECT_EQ(ReadFileText(zip_).value_or(""), before);
    EXPECT_TRUE(TemporaryFiles().empty());
}

// A file larger than the format holds is left out before any of it is written, and the rest
// is backed up.
TEST_F(ZipWriterTest, FileTooLargeForTheFormatIsLeftOutAndTheRestBackedUp) {
    const std::string huge = root_ + "huge.img";
    { std::ofstream(huge) << ""; }
    ASSERT_EQ(::truncate(huge.c_str(), (int64_t(4) << 30) + 1), 0);  // sparse: costs no space
    int32_t lastPercent = -1;
    writer_.OnTotalPercentDone = [&](TObject*, int32_t percent) { lastPercent = percent; };
    EXPECT_EQ(Pack(writer_, {"hello.txt", "huge.img", "README"}), 2);
    EXPECT_EQ(events_, (StringList{"too large " + huge, "complete 2"}));
    EXPECT_EQ(lastPercent, 100);  // the file left the total
    ExpectAccepted({"hello.txt", "README"});
}

// A file that fails part-way (a bad sector, a flaky network or FUSE file) is left out and
// told with the system's reason; nothing of its entry stays in the archive, and the run goes
// on. /proc/self/mem stats as an empty regular file and fails at its first read; the seam
// fails a file once much of it has reached the disk.
TEST_F(ZipWriterTest, FileThatFailsWhileReadIsTakenBackAndTheRunGoesOn) {
    const std::string mem = root_ + "mem.bin";
    ASSERT_EQ(::symlink("/proc/self/mem", mem.c_str()), 0);
    const std::string big = root_ + "docs/deep/nested/data.bin";
    Put("docs/deep/nested/data.bin", RandomText(400000, 8, false));
    const std::string io = " (" + SystemErrorText(EIO) + ")";
    for (const int level : {0, 6}) {
        for (const std::string password : {"", "pw"}) {
            SCOPED_TRACE("level " + std::to_string(level) + " password " + password);
            // The same run without the two files, for comparison.
            const std::string reference = dir_ / "reference.zip";
            DeleteFile(reference);
            TZipWriter without;
            Setup(without);
            without.SetZipName(reference);
            without.SetPackLevel(level);
            without.EncryptionPassword = password;
            Pack(without, {"hello.txt", "README"});

            DeleteFile(zip_);
            events_.clear();
            TTestWriter w;
            Setup(w);
            w.SetPackLevel(level);
            w.EncryptionPassword = password;
            w.failingSource = big;
            w.failAfter = 300000;
            int32_t lastPercent = -1;
            w.OnTotalPercentDone = [&](TObject*, int32_t percent) { lastPercent = percent; };
            EXPECT_EQ(Pack(w, {"hello.txt", big, mem, "README"}), 2);
            EXPECT_EQ(events_, (StringList{"read error " + big + io, "read error " + mem + io,
                                           "complete 2"}));
            EXPECT_EQ(lastPercent, 100);
            ExpectAccepted({"hello.txt", "README"}, password);
            // Byte for byte the archive without them (the encryption headers are random).
            if (password.empty())
                EXPECT_EQ(Bytes(zip_), Bytes(reference));
            else
                EXPECT_EQ(Bytes(zip_).size(), Bytes(reference).size());

            // Replacing an entry: the old version stays, the best there is.
            TTestWriter again;
            Setup(again);
            again.ZipAction = zaReplace;
            again.EncryptionPassword = password;
            Pack(again, {big});
            events_.clear();
            again.failingSource = big;
            again.failAfter = 300000;
            EXPECT_EQ(Pack(again, {"hello.txt", big, "README"}), 2);
            EXPECT_EQ(events_, (StringList{"replace 0", "replace 1", "replace 2",
                                           "read error " + big + io, "keep 2", "complete 2"}));
            ExpectAccepted({"hello.txt", "README", "docs/deep/nested/data.bin"}, password);
            EXPECT_TRUE(TemporaryFiles().empty());
        }
    }
}

// Two files whose names map to one stored name: the first takes it, the other is left out
// and told under the name it has on disk. A backslash of a Linux name is stored as '_'; a
// name that is not UTF-8 reads back as CP437 ("\x84" as "ä"). The same file listed twice is
// a duplicate, as before.
// A backslash stored as '_' and a name that is not UTF-8 read back as CP437 may map a file
// onto the name of another: the one whose name needs no change keeps it, whichever comes
// first, in a new archive and in an update, so that no entry holds another file's bytes.
TEST_F(ZipWriterTest, FileWhoseNameNeedsNoChangeKeepsItAgainstFilesMappedOntoIt) {
    const std::string clash = root_ + "clash/";
    Put("clash/back\\slash.txt", "backslash");
    Put("clash/back_slash.txt", "underscore");
    Put("clash/d\\e/1.txt", "one");
    Put("clash/d_e/2.txt", "two");
    Put("clash/\x84.txt", "not UTF-8");
    Put("clash/\xC3\xA4.txt", "UTF-8");
    writer_.AddDirEntriesOnRecurse = true;
    const StringList listed = {clash + "back_slash.txt", ">" + clash + "*"};
    EXPECT_EQ(Pack(writer_, listed), 5);
    const StringList clashes = {
        "name clash " + clash + "back\\slash.txt", "duplicate " + clash + "back_slash.txt",
        "name clash " + clash + "d\\e/", "name clash " + clash + "\x84.txt"};
    StringList expected = clashes;
    expected.push_back("complete 5");
    EXPECT_EQ(events_, expected);
    // What each entry holds: the file that took the name.
    const auto expectContents = [&] {
        ExpectIntact(
            "clash/back_slash.txt=underscore\nclash/d_e/1.txt=one\nclash/d_e/=\n"
            "clash/d_e/2.txt=two\nclash/\xC3\xA4.txt=UTF-8\n");
    };
    expectContents();

    // An update meets them again, and says so again: a mapped file never replaces the entry
    // of the file whose name it would take.
    events_.clear();
    TZipWriter again;
    Setup(again);
    again.AddDirEntriesOnRecurse = true;
    again.ZipAction = zaReplace;
    EXPECT_EQ(Pack(again, listed), 5);
    expected = {"replace 0", "replace 1", "replace 2", "replace 3", "replace 4"};
    expected.insert(expected.end(), clashes.begin(), clashes.end());
    expected.push_back("complete 5");
    EXPECT_EQ(events_, expected);
    expectContents();
}

namespace {

// A file whose name is stored mapped (a backslash as '_', bytes that are no UTF-8 read back as
// CP437), and the file whose name on disk is that stored name.
struct TMappedName {
    std::string mapped, named;
};
const TMappedName MappedNames[] = {{"a\\b", "a_b"}, {"\x84.txt", "\xC3\xA4.txt"}};

}  // namespace

// An entry made from a mapped file while it was alone ("a\\b" stored as "a_b") is the entry
// of that name when the file whose name it is appears, maybe with an older date (restored, or
// copied keeping its date). The entry says that it was made from the other file: it is replaced
// whatever the dates, and is then that file's own.
TEST_F(ZipWriterTest, EntryOfAMappedFileGivesWayToTheFileWhoseNameItHolds) {
    for (const TMappedName& c : MappedNames) {
        SCOPED_TRACE(c.named);
        DeleteFile(zip_);
        Put(c.mapped, "mapped");
        const StringList listed = {root_ + c.mapped, root_ + c.named};
        TZipWriter w;
        Setup(w);
        EXPECT_EQ(Pack(w, listed), 1);  // the other is not there yet
        Put(c.named, "named");
        SetModified(root_ + c.named, 1000000000);
        for (const char* const expected : {"replace 0", "keep 0"}) {
            events_.clear();
            TZipWriter again;
            Setup(again);
            Pack(again, listed);
            EXPECT_EQ(events_,
                      (StringList{expected, "name clash " + root_ + c.mapped,
                                  std::string("complete ") + (expected[0] == 'r' ? "1" : "0")}));
            EXPECT_EQ(ContentsListing(), c.named + "=named\n");
        }
        DeleteFile(root_ + c.mapped);
        DeleteFile(root_ + c.named);
    }
}

// The entry of a file that is gone is its last backup, also where another file would be stored
// under its name. A file stored under another name ("a\\b" as "a_b") meets only an entry made
// from itself, older or newer, and the file of the entry's very name takes an entry made from
// another file only while that file is there to yield the name to it. Every run that leaves a
// file out for it says that its name is taken.
TEST_F(ZipWriterTest, AnotherFileStoredUnderTheNameOfAGoneFilesEntryNeverTakesIt) {
    for (const TMappedName& c : MappedNames) {
        SCOPED_TRACE(c.named);
        const std::string mapped = root_ + c.mapped, named = root_ + c.named;
        int64_t newer = 1600000000;
        // A run over the files listed, dated before every entry or after.
        const auto run = [&](const StringList& listed, bool older, const StringList& events) {
            newer += 10;
            for (const std::string& file : listed) SetModified(file, older ? 1500000000 : newer);
            events_.clear();
            TZipWriter w;
            Setup(w);
            Pack(w, listed);
            EXPECT_EQ(events_, events);
        };

        // The named file's entry, kept when it goes: the mapped one never replaces it.
        DeleteFile(zip_);
        Put(c.mapped, "mapped");
        Put(c.named, "named");
        run({mapped, named}, false, {"name clash " + mapped, "complete 1"});
        DeleteFile(named);
        for (const bool older : {true, false}) {
            SCOPED_TRACE(older ? "older" : "newer");
            run({mapped}, older, {"name clash " + mapped, "complete 0"});
            EXPECT_EQ(ContentsListing(), c.named + "=named\n");
        }

        // The mapped file's own entry, replaced by its new version; kept when it goes: the
        // named one never replaces it.
        DeleteFile(zip_);
        run({mapped}, false, {"complete 1"});
        Put(c.mapped, "mapped again");
        run({mapped}, false, {"replace 0", "complete 1"});
        ExpectIntact(c.named + "=mapped again\n");
        DeleteFile(mapped);
        Put(c.named, "named");
        run({named}, false, {"name clash " + named, "complete 0"});
        EXPECT_EQ(ContentsListing(), c.named + "=mapped again\n");
        DeleteFile(named);
    }
}

// The field that names the file an entry was made from tells whose the entry is only where
// that file is stored under the entry's name: zipnote renames an entry and keeps the field,
// and another program may use the field's id for its own. A field that leads elsewhere tells
// nothing, and the file of the entry's name meets the entry as that of any other program.
TEST_F(ZipWriterTest, AFieldThatNamesAFileStoredUnderAnotherNameTellsNothing) {
    const auto field = [](const std::string& name) {
        return "SL" + Le16(static_cast<uint32_t>(name.size() + 1)) + "\x01" + name;
    };
    const struct {
        std::string label, entry, source;
    } cases[] = {
        {"renamed", "c.txt", "a\\b"},
        {"its own name", "a_b", "a_b"},
        {"in another folder", "a_b", "x/a\\b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::ofstream(zip_, std::ios::binary | std::ios::trunc)
            << RawArchive({{c.entry, "old", 0, 0x031E, field(c.source)}});
        Put(c.entry, "new");
        events_.clear();
        TZipWriter w;
        Setup(w);
        EXPECT_EQ(Pack(w, {c.entry}), 1);
        EXPECT_EQ(events_, (StringList{"replace 0", "complete 1"}));
        EXPECT_EQ(ContentsListing(), c.entry + "=new\n");
        DeleteFile(root_ + c.entry);
    }
}

// A folder that cannot be listed is told with the system's reason, and the rest is backed
// up. No one lists a path longer than the system takes, root included.
TEST_F(ZipWriterTest, FolderThatCannotBeListedIsToldAndTheRestBackedUp) {
    const stowlark::testing::TooLongPath deep(root_ + "img/");
    EXPECT_EQ(Pack(writer_, {"hello.txt", ">" + root_ + "img/*"}), 2);
    EXPECT_EQ(events_, (StringList{"cannot list " + deep.Unlistable() + " (" +
                                       SystemErrorText(ENAMETOOLONG) + ")",
                                   "complete 2"}));
    EXPECT_EQ(written_, (StringList{"hello.txt", "img/photo.jpg"}));
    if (HaveTool("unzip")) {
        EXPECT_EQ(RunTool("unzip -t " + ShellQuoted(zip_)).status, 0);
    }
}

TEST_F(ZipWriterTest, FolderWithoutPermissionIsTold) {
    if (geteuid() == 0) GTEST_SKIP() << "running as root: a folder without access is readable";
    fs::permissions(root_ + "docs/deep", fs::perms::none);
    EXPECT_EQ(Pack(writer_), 7);  // all but docs/deep/nested/data.bin
    // A pattern whose folder cannot even be looked at, for want of permission above it.
    DeleteFile(zip_);
    EXPECT_EQ(Pack(writer_, {root_ + "docs/deep/nested/*"}), 0);
    fs::permissions(root_ + "docs/deep", fs::perms::owner_all);
    const std::string denied = " (" + SystemErrorText(EACCES) + ")";
    EXPECT_EQ(events_,
              (StringList{"cannot list " + root_ + "docs/deep/" + denied, "complete 7",
                          "cannot list " + root_ + "docs/deep/nested/" + denied, "complete 0"}));
}

// DOS times go in 2-second steps: a file rewritten within the step of its entry is told by
// its size, or, when that is the same, by its CRC, which costs a read and is taken only then.
TEST_F(ZipWriterTest, UpdateAndFreshenTellAFileChangedWithinItsEntrysTimeBySizeAndCrc) {
    struct Case {
        std::string content;
        bool replaced;
        int opens;  // of the file in the second run
    };
    const Case cases[] = {
        {"Hello, world?\n", true, 2},         // same size: the CRC tells, then the new version
        {"Hello, longer world!\n", true, 1},  // the size tells
        {"Hello, world!\n", false, 1},        // as it was: the CRC says so
    };
    const std::string hello = root_ + "hello.txt";
    for (const TZipAction action : {zaUpdate, zaFreshen}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(action) + " " + c.content);
            DeleteFile(zip_);
            Put("hello.txt", "Hello, world!\n");
            SetModified(hello, 1600000000);
            TZipWriter first;
            Setup(first);
            Pack(first, {"hello.txt", "README"});
            Put("hello.txt", c.content);
            SetModified(hello, 1600000001);

            events_.clear();
            TTestWriter w;
            Setup(w);
            w.ZipAction = action;
            std::atomic<int> opens = 0;  // files are opened ahead on other threads
            w.onOpenSource = [&](const std::string& name) { opens += name == hello; };
            EXPECT_EQ(Pack(w, {"hello.txt", "README"}), c.replaced ? 1 : 0);
            EXPECT_EQ(events_, (StringList{c.replaced ? "replace 0" : "keep 0", "keep 1",
                                           c.replaced ? "complete 1" : "complete 0"}));
            EXPECT_EQ(opens, c.opens);
            ExpectAccepted({"hello.txt", "README"});
        }
    }
}
