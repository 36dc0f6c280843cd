// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320) and the traditional PKWARE
// encryption with its three keys. The engine only encrypts; there is no decryption path.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace stowlark {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// Built by the compiler: constant data of the program.
inline constexpr std::array<uint32_t, 256> CrcTable = MakeCrcTable();
static_assert(CrcTable[1] == 0x77073096u);

// One table step: the byte b passed into the CRC value c.
constexpr uint32_t CrcStep(uint32_t c, uint8_t b) {
    return CrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
}

// Passes count bytes through the table step into a running CRC and returns it. A file's
// CRC starts at 0xFFFFFFFF and is complemented at the end (CrcOf does both).
uint32_t UpdateCrc(uint32_t crc, const void* buffer, size_t count);
uint32_t CrcOf(const void* buffer, size_t count);
// The CRC of two pieces of data one after the other, from the CRC of each (both complemented,
// as CrcOf gives them) and the length of the second.
uint32_t CombineCrc(uint32_t first, uint32_t second, uint64_t secondLength);

// The running CRC and the three keys that the archive component holds while it writes.
class TZipCrypt {
public:
    uint32_t RunningCrc = 0xFFFFFFFF;
    uint32_t Key0 = 0, Key1 = 0, Key2 = 0;

    void UpdateCrc(const void* buffer, size_t count) {
        RunningCrc = stowlark::UpdateCrc(RunningCrc, buffer, count);
    }

    // The application note's constants, then every byte of the password (no terminator).
    void InitKeys(std::string_view password);
    void UpdateKeys(uint8_t b) {
        Key0 = CrcStep(Key0, b);
        Key1 = (Key1 + (Key0 & 0xFF)) * 134775813u + 1;  // wraps at 32 bits
        Key2 = CrcStep(Key2, static_cast<uint8_t>(Key1 >> 24));
    }
    uint8_t DecryptByte() const {
        // Unsigned 32-bit product: 16-bit operands would be promoted to int and overflow.
        const uint32_t t = (Key2 & 0xFFFF) | 2;
        return static_cast<uint8_t>(((t * (t ^ 1)) & 0xFFFF) >> 8);
    }
    // The keys advance with the plain byte, never with the output.
    uint8_t EncryptByte(uint8_t plain) {
        const uint8_t k = DecryptByte();
        UpdateKeys(plain);
        return plain ^ k;
    }
    void EncryptBuffer(uint8_t* buffer, size_t count) {
        for (size_t i = 0; i < count; ++i) buffer[i] = EncryptByte(buffer[i]);
    }
};

}  // namespace stowlark
