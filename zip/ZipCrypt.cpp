#include "zip/ZipCrypt.h"

namespace stowlark {

uint32_t UpdateCrc(uint32_t crc, const void* buffer, size_t count) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    for (size_t i = 0; i < count; ++i) crc = CrcStep(crc, p[i]);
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
