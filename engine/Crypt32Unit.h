// The cipher that keeps a configuration's archive password out of plain sight: a byte-wise
// stream cipher with a 16-bit running key. Stowlark deciphers with it, Marrowby enciphers
// and deciphers; both read the same three constants from the application INI file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace stowlark {

struct TCipherKey {
    uint16_t StartKey;
    uint16_t Multiplier;
    uint16_t Addend;
};

// Used when the application INI file does not set a constant (or sets one outside 0..65535).
inline constexpr TCipherKey DefaultCipherKey{29153, 40693, 12547};

// Section and keys of the application INI file that hold the constants.
inline constexpr std::string_view CipherSection = "Cipher";
inline constexpr std::string_view CipherStartKeyKey = "StartKey";
inline constexpr std::string_view CipherMultiplierKey = "Multiplier";
inline constexpr std::string_view CipherAddendKey = "Addend";

// The two cores. The result has as many bytes as the input.
std::string EncryptWithKey(std::string_view text, uint16_t startKey, uint16_t multiplier,
                           uint16_t addend);
std::string DecryptWithKey(std::string_view text, uint16_t startKey, uint16_t multiplier,
                           uint16_t addend);

// The constants as the INI file at iniPath sets them.
TCipherKey LoadCipherKey(const std::string& iniPath);
// The constants of the application INI file.
TCipherKey CipherKey();

std::string EncryptText(std::string_view plain);
std::string DecryptText(std::string_view stored);

}  // namespace stowlark
