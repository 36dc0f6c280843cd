// Small memory routines the engine's copies and record readers use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace stowlark {

// The address n bytes after p.
inline void* AddOffset(void* p, std::ptrdiff_t n) {
    return static_cast<char*>(p) + n;
}
inline const void* AddOffset(const void* p, std::ptrdiff_t n) {
    return static_cast<const char*>(p) + n;
}

// Copies n bytes; the two blocks may overlap.
inline void MoveBytes(void* dest, const void* source, std::size_t n) {
    if (n > 0) std::memmove(dest, source, n);
}

// Little-endian fields of the records, read from bytes.
inline uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(Get16(p)) | (static_cast<uint32_t>(Get16(p + 2)) << 16);
}
inline uint64_t Get64(const uint8_t* p) {
    return static_cast<uint64_t>(Get32(p)) | (static_cast<uint64_t>(Get32(p + 4)) << 32);
}

}  // namespace stowlark
