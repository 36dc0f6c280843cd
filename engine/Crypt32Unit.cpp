/*
 * Enciphers and deciphers text byte by byte with a 16-bit running key and loads the key's three
 * constants from an INI file. EncryptText and DecryptText reread the constants through CipherKey
 * on every call and pass them to the matching core. Both cores advance the key from the cipher
 * byte, so deciphering with the same constants reproduces the same key sequence.
 */
#include "engine/Crypt32Unit.h"

#include "engine/AppOptions.h"
#include "platform/IniFile.h"

namespace stowlark {

namespace {

// Example: key 2, cipher byte 1, multiplier 3 and addend 4 give (1+2)*3+4 = 13; a result past
// 65535 keeps only its low 16 bits.
uint16_t NextKey(uint16_t key, unsigned char cipherByte, uint16_t multiplier, uint16_t addend) {
    // Unsigned arithmetic wraps; only the low 16 bits count.
    return static_cast<uint16_t>((uint32_t(cipherByte) + key) * multiplier + addend);
}

uint16_t ReadConstant(const IniFile& ini, std::string_view key, uint16_t fallback) {
    const int32_t value = ini.readInteger(CipherSection, key, fallback);
    // Out-of-range values such as -1 or 70000 give the fallback, not a truncated number.
    return value >= 0 && value <= 0xFFFF ? static_cast<uint16_t>(value) : fallback;
}

}  // namespace

std::string EncryptWithKey(std::string_view text, uint16_t startKey, uint16_t multiplier,
                           uint16_t addend) {
    std::string result(text.size(), '\0');
    uint16_t key = startKey;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(static_cast<unsigned char>(text[i]) ^ (key >> 8));
        result[i] = static_cast<char>(c);
        key = NextKey(key, c, multiplier, addend);
    }
    return result;
}

std::string DecryptWithKey(std::string_view text, uint16_t startKey, uint16_t multiplier,
                           uint16_t addend) {
    std::string result(text.size(), '\0');
    uint16_t key = startKey;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Only the key's high byte masks each byte, and c is the stored byte, as in enciphering.
        result[i] = static_cast<char>(c ^ (key >> 8));
        key = NextKey(key, c, multiplier, addend);
    }
    return result;
}

TCipherKey LoadCipherKey(const std::string& iniPath) {
    const IniFile ini(iniPath);
    return {ReadConstant(ini, CipherStartKeyKey, DefaultCipherKey.StartKey),
            ReadConstant(ini, CipherMultiplierKey, DefaultCipherKey.Multiplier),
            ReadConstant(ini, CipherAddendKey, DefaultCipherKey.Addend)};
}

TCipherKey CipherKey() {
    return LoadCipherKey(IniFileName.empty() ? DefaultIniFileName() : IniFileName);
}

std::string EncryptText(std::string_view plain) {
    const TCipherKey k = CipherKey();
    return EncryptWithKey(plain, k.StartKey, k.Multiplier, k.Addend);
}

std::string DecryptText(std::string_view stored) {
    const TCipherKey k = CipherKey();
    return DecryptWithKey(stored, k.StartKey, k.Multiplier, k.Addend);
}

}  // namespace stowlark
