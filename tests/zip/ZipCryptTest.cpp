/*
 * Checks the CRC-32 helpers and the traditional ZIP encryption keys of TZipCrypt. CrcOf gives a
 * whole buffer's CRC, while UpdateCrc folds pieces into a state's RunningCrc, which holds the
 * value before its final inversion. CombineCrc joins the CRCs of two adjacent pieces, given the
 * second piece's length. The encryption test sets keys from a password with InitKeys, reads the
 * stream byte with DecryptByte and encrypts in place with EncryptBuffer.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "zip/ZipCrypt.h"

using namespace stowlark;

TEST(Crc32, CheckValueAndEmptyInput) {
    const std::string check = "123456789";
    // 0xCBF43926 is the standard CRC-32 check value for the nine digits, and an empty input gives
    // 0.
    EXPECT_EQ(CrcOf(check.data(), check.size()), 0xCBF43926u);
    EXPECT_EQ(CrcOf(nullptr, 0), 0u);
}

TEST(Crc32, AgreesWithZlibOnRandomBuffersFedInPieces) {
    std::mt19937 random(12345);
    for (const size_t size : {1u, 7u, 255u, 4096u, 100003u}) {
        std::vector<uint8_t> data(size);
        for (auto& b : data) b = static_cast<uint8_t>(random());
        TZipCrypt state;
        // The running CRC carries across pieces of any size.
        for (size_t at = 0; at < size;) {
            // Each piece is 1 to 5000 bytes, clipped to what is left, so the loop always advances
            // and a buffer can end in a short piece.
            const size_t piece = std::min<size_t>(size - at, 1 + random() % 5000);
            state.UpdateCrc(data.data() + at, piece);
            at += piece;
        }
        // zlib's crc32 with a null buffer returns its start value, so expected is the CRC of the
        // whole buffer.
        const uLong expected = crc32(crc32(0, nullptr, 0), data.data(), static_cast<uInt>(size));
        // The running CRC is kept uninverted, so it is complemented before the comparison.
        EXPECT_EQ(~state.RunningCrc, expected) << "size " << size;
    }
}

TEST(TraditionalEncryption, KeysStartFromTheConstantsAndDependOnPlainBytes) {
    TZipCrypt keys;
    keys.InitKeys("");
    EXPECT_EQ(keys.Key0, 0x12345678u);
    EXPECT_EQ(keys.Key1, 0x23456789u);
    EXPECT_EQ(keys.Key2, 0x34567890u);

    // Only the low 16 bits of key 2 count for the stream byte.
    TZipCrypt high = keys;
    // Flipping only the top 16 bits must leave the stream byte as it was.
    high.Key2 ^= 0xFFFF0000u;
    EXPECT_EQ(high.DecryptByte(), keys.DecryptByte());
    // The 16-bit product wraps, also where it would overflow a signed int.
    for (const auto& [key2, expected] :
         {std::pair{0xFFFFu, 0x00}, {0x1234u, 0xB5}, {0xB505u, 0x31}}) {
        high.Key2 = key2;
        EXPECT_EQ(high.DecryptByte(), expected) << std::hex << key2;
    }

    auto encrypt = [](std::string plain) {
        TZipCrypt k;
        k.InitKeys("secret");
        k.EncryptBuffer(reinterpret_cast<uint8_t*>(plain.data()), plain.size());
        return plain;
    };
    const std::string a = encrypt("The quick brown fox jumps over the lazy dog");
    EXPECT_EQ(a, encrypt("The quick brown fox jumps over the lazy dog"));
    const std::string b = encrypt("The quick brown fox jumps over the lazy cog");
    // The keys advance with the plain bytes: a changed byte changes what follows it.
    const size_t changed = a.size() - 3;
    // The two sentences differ only at index 40 of 43, so the 40 bytes before it encrypt alike and
    // every byte after it differs.
    EXPECT_EQ(a.substr(0, changed), b.substr(0, changed));
    EXPECT_NE(a.substr(changed + 1), b.substr(changed + 1));
}

TEST(Crc32, CombinedFromTwoPiecesEqualsTheWhole) {
    std::mt19937 random(99);
    std::vector<uint8_t> data(300000);
    for (auto& b : data) b = static_cast<uint8_t>(random());
    // Cuts at 0 and at the full size make one piece empty, and the combination must still equal
    // the whole buffer's CRC.
    for (const size_t cut : {size_t(0), size_t(1), size_t(4096), size_t(262144), data.size()}) {
        const uint32_t first = CrcOf(data.data(), cut);
        const uint32_t second = CrcOf(data.data() + cut, data.size() - cut);
        EXPECT_EQ(CombineCrc(first, second, data.size() - cut), CrcOf(data.data(), data.size()))
            << cut;
    }
}
