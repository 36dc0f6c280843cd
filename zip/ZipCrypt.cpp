#include "zip/ZipCrypt.h"

#include <bit>
#include <cstring>

namespace stowlark {

namespace {

// Sixteen tables for sixteen bytes at a time: table k gives the CRC of a byte followed by k
// zero bytes, so sixteen independent look-ups fold two 64-bit words into the running value.
constexpr std::array<std::array<uint32_t, 256>, 16> MakeSliceTables() {
    std::array<std::array<uint32_t, 256>, 16> tables{};
    tables[0] = CrcTable;
    for (int k = 1; k < 16; ++k)
        for (uint32_t n = 0; n < 256; ++n)
            tables[k][n] = (tables[k - 1][n] >> 8) ^ CrcTable[tables[k - 1][n] & 0xFF];
    return tables;
}

constexpr auto Slice = MakeSliceTables();

// Passing bits through the CRC register is linear over GF(2): a 32x32 bit matrix, held as its
// 32 columns (column k is what the register bit k turns into).
using TCrcMatrix = std::array<uint32_t, 32>;

constexpr uint32_t Apply(const TCrcMatrix& m, uint32_t v) {
    uint32_t r = 0;
    for (int k = 0; v != 0; ++k, v >>= 1)
        if (v & 1) r ^= m[k];
    return r;
}

constexpr TCrcMatrix Square(const TCrcMatrix& m) {
    TCrcMatrix r{};
    for (int k = 0; k < 32; ++k) r[k] = Apply(m, m[k]);
    return r;
}

// Zeros[j]: the register after 2^j zero bytes, as a matrix.
constexpr std::array<TCrcMatrix, 64> MakeZeroTables() {
    std::array<TCrcMatrix, 64> zeros{};
    for (int k = 0; k < 32; ++k) zeros[0][k] = CrcStep(1u << k, 0);  // one zero byte
    for (int j = 1; j < 64; ++j) zeros[j] = Square(zeros[j - 1]);
    return zeros;
}

const std::array<TCrcMatrix, 64> Zeros = MakeZeroTables();

}  // namespace

// With the register before, during and after both pieces, the CRC of the joined data is the
// first CRC passed through as many zero bytes as the second piece holds, added to the second
// CRC: the start value and the final complement cancel out.
uint32_t CombineCrc(uint32_t first, uint32_t second, uint64_t secondLength) {
    for (int j = 0; secondLength != 0; ++j, secondLength >>= 1)
        if (secondLength & 1) first = Apply(Zeros[j], first);
    return first ^ second;
}

uint32_t UpdateCrc(uint32_t crc, const void* buffer, size_t count) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    static_assert(std::endian::native == std::endian::little, "words are folded low byte first");
    while (count >= 16) {
        uint64_t low, high;
        std::memcpy(&low, p, 8);
        std::memcpy(&high, p + 8, 8);
        low ^= crc;
        crc = Slice[15][low & 0xFF] ^ Slice[14][(low >> 8) & 0xFF] ^ Slice[13][(low >> 16) & 0xFF] ^
              Slice[12][(low >> 24) & 0xFF] ^ Slice[11][(low >> 32) & 0xFF] ^
              Slice[10][(low >> 40) & 0xFF] ^ Slice[9][(low >> 48) & 0xFF] ^ Slice[8][low >> 56] ^
              Slice[7][high & 0xFF] ^ Slice[6][(high >> 8) & 0xFF] ^ Slice[5][(high >> 16) & 0xFF] ^
              Slice[4][(high >> 24) & 0xFF] ^ Slice[3][(high >> 32) & 0xFF] ^
              Slice[2][(high >> 40) & 0xFF] ^ Slice[1][(high >> 48) & 0xFF] ^ Slice[0][high >> 56];
        p += 16;
        count -= 16;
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
