#include "zip/ZipCrypt.h"

#include <bit>
#include <cstring>

namespace stowlark {

namespace {

// Eight tables for eight bytes at a time: table k gives the CRC of a byte followed by k zero
// bytes, so eight look-ups fold a whole 64-bit word into the running value.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeSliceTables() {
    std::array<std::array<uint32_t, 256>, 8> tables{};
    tables[0] = CrcTable;
    for (int k = 1; k < 8; ++k)
        for (uint32_t n = 0; n < 256; ++n)
            tables[k][n] = (tables[k - 1][n] >> 8) ^ CrcTable[tables[k - 1][n] & 0xFF];
    return tables;
}

constexpr auto Slice = MakeSliceTables();

}  // namespace

uint32_t UpdateCrc(uint32_t crc, const void* buffer, size_t count) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    static_assert(std::endian::native == std::endian::little, "words are folded low byte first");
    while (count >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        word ^= crc;
        crc = Slice[7][word & 0xFF] ^ Slice[6][(word >> 8) & 0xFF] ^ Slice[5][(word >> 16) & 0xFF] ^
              Slice[4][(word >> 24) & 0xFF] ^ Slice[3][(word >> 32) & 0xFF] ^
              Slice[2][(word >> 40) & 0xFF] ^ Slice[1][(word >> 48) & 0xFF] ^ Slice[0][word >> 56];
        p += 8;
        count -= 8;
    }
    while (count-- > 0) crc = CrcStep(crc, *p++);
    return crc;
}

uint32_t CrcOf(const void* buffer, size_t count) {
    return ~UpdateCrc(0xFFFFFFFFu, buffer, count);
}

void TZipCrypt::InitKeys(std::string_view password) {
    Key0 = 0x12345678u;
    Key1 = 0x23456789u;
    Key2 = 0x34567890u;
    for (const char c : password) UpdateKeys(static_cast<uint8_t>(c));
}

}  // namespace stowlark
