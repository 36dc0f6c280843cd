#include "engine/Crypt32Unit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "tests/engine/ProgramFolderFixture.h"

using namespace stowlark;

namespace {

std::string AllBytes() {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
}

}  // namespace

TEST(Crypt32Unit, KnownAnswersPinTheKeyUpdate) {
    // key 0x1234: 'A' ^ 0x12 = 0x53; key = (0x53 + 0x1234) * 3 + 5 = 0x379A; 'B' ^ 0x37 = 0x75.
    EXPECT_EQ(EncryptWithKey("AB", 0x1234, 3, 5), "\x53\x75");
    // The update wraps at 16 bits: (0x00 + 0xFF00) * 0x8001 + 0xFFFF = 0x...FEFF.
    EXPECT_EQ(EncryptWithKey(std::string("\xFF\x00", 2), 0xFF00, 0x8001, 0xFFFF),
              std::string("\x00\xFE", 2));
    EXPECT_EQ(DecryptWithKey(std::string("\x00\xFE", 2), 0xFF00, 0x8001, 0xFFFF),
              std::string("\xFF\x00", 2));
}

TEST(Crypt32Unit, DecipheringInvertsEnciphering) {
    std::mt19937 random(7);
    std::string longText(1000, '\0');
    for (char& c : longText) c = static_cast<char>(random());
    for (const std::string& text : {std::string(), std::string("secret"), AllBytes(), longText}) {
        for (const TCipherKey k :
             {DefaultCipherKey, TCipherKey{0, 0, 0}, TCipherKey{65535, 65535, 65535}}) {
            const std::string stored = EncryptWithKey(text, k.StartKey, k.Multiplier, k.Addend);
            ASSERT_EQ(stored.size(), text.size());
            EXPECT_EQ(DecryptWithKey(stored, k.StartKey, k.Multiplier, k.Addend), text);
        }
    }
}

TEST(Crypt32Unit, AChangeReachesOnlyItsOwnAndLaterPositions) {
    const TCipherKey k = DefaultCipherKey;
    const std::string a = EncryptWithKey("password", k.StartKey, k.Multiplier, k.Addend);
    const std::string b = EncryptWithKey("pasXword", k.StartKey, k.Multiplier, k.Addend);
    EXPECT_EQ(a.substr(0, 3), b.substr(0, 3));
    EXPECT_NE(a[3], b[3]);
    EXPECT_NE(a.substr(4), b.substr(4));
    // The first byte depends only on the first input byte and the start key.
    EXPECT_EQ(static_cast<unsigned char>(a[0]), ('p' ^ (k.StartKey >> 8)));
}

using Crypt32UnitIni = stowlark::testing::ProgramFolderTest;

TEST_F(Crypt32UnitIni, ConstantsComeFromTheApplicationIniFile) {
    const std::string ini = IniFileName;
    {
        const TCipherKey k = LoadCipherKey(ini);  // no file: our defaults
        EXPECT_EQ(k.StartKey, DefaultCipherKey.StartKey);
        EXPECT_EQ(k.Multiplier, DefaultCipherKey.Multiplier);
        EXPECT_EQ(k.Addend, DefaultCipherKey.Addend);
    }
    std::ofstream(ini) << "[Cipher]\nStartKey=0x1234\nMultiplier=3\nAddend=70000\n";
    const TCipherKey k = LoadCipherKey(ini);
    EXPECT_EQ(k.StartKey, 0x1234);
    EXPECT_EQ(k.Multiplier, 3);
    EXPECT_EQ(k.Addend, DefaultCipherKey.Addend);  // outside 16 bits: the default
    EXPECT_EQ(EncryptText("AB"), EncryptWithKey("AB", 0x1234, 3, DefaultCipherKey.Addend));
    EXPECT_EQ(DecryptText(EncryptText("AB")), "AB");
    // A library without the program's start-up, in a host of another name, finds the same
    // file beside the program.
    IniFileName.clear();
    SetProgramFileForTesting(dir / "marrowby_host");
    EXPECT_EQ(EncryptText("AB"), EncryptWithKey("AB", 0x1234, 3, DefaultCipherKey.Addend));
}
