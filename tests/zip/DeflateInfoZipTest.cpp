// Our output against Info-ZIP zip's, byte for byte: both follow the same classic deflate. Each
// file ends in bytes that occur nowhere before them, because for a match that reaches the end of
// the data the two look at different bytes past it: our search compares the window's left-over
// bytes there and cuts the length afterwards; zip does not (so it may pick another distance).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/Files.h"
#include "tests/support/TempDir.h"
#include "tests/zip/DeflateTestSupport.h"

namespace stowlark::deflate_test {
namespace {

namespace fs = std::filesystem;

uint32_t Le(const Bytes& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<size_t>(i));
    return v;
}

struct TZipEntry {
    uint16_t flags = 0, method = 0, internal = 0;
    Bytes data;
};

// The entries of an archive that zip wrote, by name, read through its central directory.
std::map<std::string, TZipEntry> ReadArchive(const Bytes& zip) {
    std::map<std::string, TZipEntry> entries;
    size_t eocd = zip.size() - 22;
    while (Le(zip, eocd, 4) != 0x06054b50) --eocd;
    const uint32_t count = Le(zip, eocd + 10, 2);
    size_t p = Le(zip, eocd + 16, 4);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(Le(zip, p, 4), 0x02014b50u);
        TZipEntry e;
        e.flags = static_cast<uint16_t>(Le(zip, p + 8, 2));
        e.method = static_cast<uint16_t>(Le(zip, p + 10, 2));
        const uint32_t csize = Le(zip, p + 20, 4);
        const uint32_t nlen = Le(zip, p + 28, 2), xlen = Le(zip, p + 30, 2),
                       clen = Le(zip, p + 32, 2);
        e.internal = static_cast<uint16_t>(Le(zip, p + 36, 2));
        const uint32_t local = Le(zip, p + 42, 4);
        const std::string name(zip.begin() + static_cast<long>(p + 46),
                               zip.begin() + static_cast<long>(p + 46 + nlen));
        const size_t data = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
        e.data.assign(zip.begin() + static_cast<long>(data),
                      zip.begin() + static_cast<long>(data + csize));
        entries[name] = std::move(e);
        p += 46 + nlen + xlen + clen;
    }
    return entries;
}

TEST(DeflateInfoZipTest, SameBytesAsInfoZip) {
    if (std::system("zip -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "Info-ZIP zip is not installed";
    const stowlark::testing::TempDir temp;
    const fs::path dir = temp.path();

    std::map<std::string, Bytes> files;
    const size_t sizes[] = {1, 300, 5000, 40000, 65273, 150000};
    for (size_t size : sizes) {
        const std::string s = std::to_string(size);
        files["text" + s] = TextBytes(size, size);
        files["binary" + s] = BinaryBytes(size, size);
        files["random" + s] = RandomBytes(size, size);
        files["zeros" + s] = Bytes(size, 0);
        files["mixed" + s] =
            Concat(TextBytes(size / 2, size), RandomBytes(size - size / 2, size + 1));
    }
    const Bytes tail = {0xFB, 0x7F, 0xFE, 0x7E, 0xFD, 0x7D, 0xFC};
    for (auto& [name, data] : files) data = Concat(data, tail);
    std::string names;
    for (const auto& [name, data] : files) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()),
                   static_cast<std::streamsize>(data.size()));
        names += " " + name;
    }

    for (int level = 1; level <= 9; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const fs::path zip = dir / ("l" + std::to_string(level) + ".zip");
        const std::string cmd = "cd '" + dir.string() + "' && zip -q -X -" + std::to_string(level) +
                                " '" + zip.string() + "'" + names;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const std::string archive = ReadFileText(zip.string()).value_or("");
        const auto entries = ReadArchive(Bytes(archive.begin(), archive.end()));
        ASSERT_EQ(entries.size(), files.size());
        for (const auto& [name, data] : files) {
            const TZipEntry& z = entries.at(name);
            const TResult r = Deflate(data, level);
            EXPECT_TRUE(r.out == z.data) << name;
            EXPECT_EQ(r.entry.CompressionMethod, z.method) << name;
            EXPECT_EQ(r.entry.GeneralFlags, z.flags & 6) << name;
        }
    }
}

}  // namespace
}  // namespace stowlark::deflate_test
