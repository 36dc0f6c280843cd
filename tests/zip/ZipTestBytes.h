// Helpers of the ZIP record tests: little-endian fields for archives laid out byte by byte,
// and the message of the exception a call raises.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace stowlark::testing {

inline std::string Le16(uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
inline std::string Le32(uint32_t v) {
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}

// The message of the E that f raises; "no error" when it raises none.
template <typename E>
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace stowlark::testing
