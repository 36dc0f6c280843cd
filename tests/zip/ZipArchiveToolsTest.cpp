// An archive assembled from the records alone must satisfy the common ZIP readers: Info-ZIP
// unzip, 7-Zip, libarchive's bsdtar reading from a pipe, and Python's zipfile.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/OutsideTools.h"
#include "tests/support/TempDir.h"
#include "zip/ZipCrypt.h"
#include "zip/ZipRecords.h"
#include "zip/ZipStreams.h"

using namespace stowlark;
using stowlark::testing::HaveTool;
using stowlark::testing::Python;
using stowlark::testing::RunTool;
using stowlark::testing::TempDir;
using Result = stowlark::testing::ToolResult;

namespace {

// Used both to encrypt the entry and on each tool's command line.
const std::string Password = "pw-123";
// The name is split into separate literals because a hex escape takes every hex digit that follows
// it, which would swallow the next letters.
const std::string Utf8Name =
    "docs/Gr\xC3\xBC\xC3\x9F"
    "e na\xC3\xAF"
    "ve.txt";
const std::string Utf8Comment =
    "Gr\xC3\xB6\xC3\x9F"
    "e";

// One entry as written, and what the tools must report back for it.
struct Written {
    std::string name;
    std::string data;
    std::string comment;
    bool encrypted = false;
    bool folder = false;
};

// The order matters: bsdtar and the Python check expect the names in exactly this order.
const std::vector<Written> Entries = {
    {"hello.txt", "Hello, world!\n", "greeting", false, false},
    {"docs/", "", "", false, true},
    {"docs/secret.txt", "top secret data\n", "", true, false},
    {Utf8Name, "non-ASCII name\n", Utf8Comment, false, false},
};

// ASSERT_EQ in a void helper ends only this function, not the test.
void WriteAll(TStream& s, const std::string& bytes) {
    ASSERT_EQ(s.Write(bytes.data(), static_cast<int64_t>(bytes.size())),
              static_cast<int64_t>(bytes.size()));
}

// Lays out an archive the way the writer does: local header, data, then the central
// directory and the end record.
void WriteArchive(const std::string& path) {
    TLFNFileStream out(path, fmCreate, true, 4096);
    TSortedZip directory(dupError);
    // A fixed seed makes the encryption header bytes, and so the whole archive, the same on every
    // run.
    std::mt19937 random(7);
    for (const auto& w : Entries) {
        auto entry = std::make_unique<TZipHeaderInfo>();
        TZipHeaderInfo* e = entry.get();
        // Searching from size - 2 skips a trailing slash. "docs/secret.txt" splits into "docs/"
        // and "secret.txt"; "hello.txt" finds none and gets an empty directory. Folders use their
        // whole name as the directory.
        const auto slash = w.name.rfind('/', w.name.size() - 2);
        e->SetEntryDirectory(w.folder                     ? w.name
                             : slash == std::string::npos ? ""
                                                          : w.name.substr(0, slash + 1));
        e->SetEntryFileName(w.folder ? ""
                                     : w.name.substr(slash == std::string::npos ? 0 : slash + 1));
        if (!w.comment.empty()) e->SetEntryComment(w.comment);
        // A fixed MS-DOS date and time: date fields in the upper 16 bits, hour shifted by 11 and
        // minute by 5 in the lower, seconds zero.
        e->LastModDateTime =
            (static_cast<uint32_t>((44 << 9) | (5 << 5) | 17) << 16) | (13u << 11) | (45u << 5);
        // Stored without compression, so the compressed size is the data length, plus the 12-byte
        // header when encrypted.
        e->CompressionMethod = 0;
        e->InternalAttributes = 0;
        // MS-DOS attribute bits: 0x10 marks a directory, 0x20 the archive bit.
        e->ExternalAttributes = w.folder ? 0x10 : 0x20;
        // The CRC covers the plain data and is taken before encryption, because the header below
        // needs it.
        e->Crc32 = CrcOf(w.data.data(), w.data.size());
        e->UncompressedSize = static_cast<int64_t>(w.data.size());
        std::string stored = w.data;
        if (w.encrypted) {
            e->GeneralFlags |= zfEncrypted;
            std::string header(12, '\0');
            // ZIP traditional encryption header: 10 random bytes, then the upper two bytes of the
            // CRC. Readers check the last decrypted header byte against the CRC's top byte to
            // detect a wrong password.
            for (int i = 0; i < 10; ++i) header[i] = static_cast<char>(random() & 0xFF);
            header[10] = static_cast<char>((e->Crc32 >> 16) & 0xFF);
            header[11] = static_cast<char>(e->Crc32 >> 24);
            stored = header + w.data;
            TZipCrypt keys;
            keys.InitKeys(Password);
            keys.EncryptBuffer(reinterpret_cast<uint8_t*>(stored.data()), stored.size());
        }
        // For docs/secret.txt this is 16 data bytes plus 12 header bytes, so 28, the packed size
        // 7-Zip must report.
        e->CompressedSize = static_cast<int64_t>(stored.size());
        e->WriteLocalHeader(out);
        WriteAll(out, stored);
        directory.Add(entry.release());  // archive order: by offset
    }
    TEndCentral end;
    // The central directory starts where the last entry's data ended; its size and entry counts go
    // into the end record.
    end.CentralOffset = out.Position();
    for (int i = 0; i < directory.Count(); ++i) directory.Items(i)->WriteCentralHeader(out);
    end.CentralSize = out.Position() - end.CentralOffset;
    end.TotalEntries = end.EntriesThisDisk = directory.Count();
    end.SetArchiveComment("Stowlark test archive");
    end.WriteEndRecord(out);
    out.Close();
}

class ArchiveTools : public ::testing::Test {
protected:
    // Each test gets its own temporary directory and a freshly written archive.
    void SetUp() override {
        path_ = dir_ / "sample.zip";
        WriteArchive(path_);
    }
    // Single quotes keep the shell from splitting or expanding the path.
    std::string Quoted() const { return "'" + path_ + "'"; }

    TempDir dir_;
    std::string path_;
};

}  // namespace

TEST_F(ArchiveTools, InfoZipUnzip) {
    if (!HaveTool("unzip")) GTEST_SKIP() << "unzip is not installed";
    // unzip -t decrypts and checks the CRC of every entry.
    const Result test = RunTool("unzip -t -P " + Password + " " + Quoted());
    EXPECT_EQ(test.status, 0) << test.output;
    EXPECT_NE(test.output.find("No errors detected"), std::string::npos) << test.output;

    // Without the password the encrypted entry cannot be read, and only that one.
    const Result noPassword = RunTool("unzip -t -P wrong " + Quoted());
    // A wrong password must make unzip fail, and the report must name the encrypted entry.
    EXPECT_NE(noPassword.status, 0);
    EXPECT_NE(noPassword.output.find("docs/secret.txt"), std::string::npos) << noPassword.output;

    // zipinfo verbose mode lists names, per-entry comments, the encryption status and the archive
    // comment.
    const Result listing = RunTool("unzip -Z -v " + Quoted());
    for (const auto& w : Entries)
        EXPECT_NE(listing.output.find(w.name), std::string::npos) << w.name << "\n"
                                                                  << listing.output;
    // The spacing is that of unzip's verbose report.
    EXPECT_NE(listing.output.find("file security status:                           encrypted"),
              std::string::npos)
        << listing.output;
    EXPECT_NE(listing.output.find("greeting"), std::string::npos);
    EXPECT_NE(listing.output.find(Utf8Comment), std::string::npos);
    EXPECT_NE(listing.output.find("Stowlark test archive"), std::string::npos);
}

TEST_F(ArchiveTools, SevenZip) {
    if (!HaveTool("7zz")) GTEST_SKIP() << "7zz is not installed";
    // 7zz t tests every entry with the password.
    const Result test = RunTool("7zz t -p" + Password + " " + Quoted());
    EXPECT_EQ(test.status, 0) << test.output;
    EXPECT_NE(test.output.find("Everything is Ok"), std::string::npos) << test.output;

    const Result listing = RunTool("7zz l -slt -p" + Password + " " + Quoted());
    for (const auto& w : Entries) {
        std::string name = w.name;
        // 7-Zip lists folders without their trailing slash.
        if (w.folder) name.pop_back();
        EXPECT_NE(listing.output.find("Path = " + name + "\n"), std::string::npos)
            << name << "\n"
            << listing.output;
    }
    // "top secret data\n" is 16 bytes, and stored with its 12-byte encryption header it makes 28.
    EXPECT_NE(
        listing.output.find("Path = docs/secret.txt\nFolder = -\nSize = 16\nPacked Size = 28\n"),
        std::string::npos)
        << listing.output;
    EXPECT_NE(listing.output.find("Encrypted = +"), std::string::npos);
    EXPECT_NE(listing.output.find("Comment = greeting"), std::string::npos);
    EXPECT_NE(listing.output.find("Comment = " + Utf8Comment), std::string::npos);
    EXPECT_NE(listing.output.find("Stowlark test archive"), std::string::npos);
}

TEST_F(ArchiveTools, BsdtarFromAPipe) {
    if (!HaveTool("bsdtar")) GTEST_SKIP() << "bsdtar is not installed";
    // Read as a stream, bsdtar sees the local headers only.
    const Result listing = RunTool("cat " + Quoted() + " | bsdtar -tf -");
    EXPECT_EQ(listing.status, 0) << listing.output;
    std::string expected;
    for (const auto& w : Entries) expected += w.name + "\n";
    EXPECT_EQ(listing.output, expected);
    const Result content = RunTool("cat " + Quoted() + " | bsdtar -xOf - hello.txt");
    EXPECT_EQ(content.output, "Hello, world!\n");
    const Result secret = RunTool("cat " + Quoted() + " | bsdtar -xOf - --passphrase " + Password +
                                  " docs/secret.txt");
    EXPECT_EQ(secret.output, "top secret data\n");
}

TEST_F(ArchiveTools, PythonZipfile) {
    if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    // The script is written into the test's temporary directory and removed with it.
    const std::string script = dir_ / "check.py";
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_TRUE(f);
    // testzip returns None when every CRC matches; each entry then prints name, encryption flag
    // bit, comment and directory flag, separated by bars.
    std::fputs(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "z.setpassword(sys.argv[2].encode())\n"
        "bad = z.testzip()\n"
        "print('bad:', bad)\n"
        "for i in z.infolist():\n"
        "    print('%s|%d|%s|%d' % (i.filename, i.flag_bits & 1, i.comment.decode('utf-8'), "
        "i.is_dir()))\n"
        "print('archive:', z.comment.decode())\n",
        f);
    std::fclose(f);
    // The password goes in as an argument, and the script encodes it to bytes for setpassword.
    const Result r = RunTool(Python() + " '" + script + "' " + Quoted() + " " + Password);
    EXPECT_EQ(r.status, 0) << r.output;
    std::string expected = "bad: None\n";
    for (const auto& w : Entries)
        expected += w.name + "|" + (w.encrypted ? "1" : "0") + "|" + w.comment + "|" +
                    (w.folder ? "1" : "0") + "\n";
    expected += "archive: Stowlark test archive\n";
    EXPECT_EQ(r.output, expected);
}
