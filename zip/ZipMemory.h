// Two small memory routines the engine's copies use.
#pragma once

#include <cstddef>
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

}  // namespace stowlark
