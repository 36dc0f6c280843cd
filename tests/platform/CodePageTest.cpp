/*
 * Checks conversion between CP437 bytes and UTF-8 text, UTF-8 validation, and how archive names
 * are stored with a UTF-8 flag and read back by it.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(CodePage, EveryCp437ByteSurvivesTheRoundTrip) {
    for (int b = 0; b < 256; ++b) {
        const std::string oem(1, static_cast<char>(b));
        const std::string text = OemToChar(oem);
        EXPECT_TRUE(IsValidUtf8(text)) << b;
        EXPECT_EQ(CharToOem(text), oem) << b;
        EXPECT_EQ(DecodeArchiveText(oem, false), text) << b;
    }
}

TEST(CodePage, KnownCharacters) {
    EXPECT_EQ(OemToChar("\x80\x81\xE1\xFF"), "\u00C7\u00FC\u00DF\u00A0");
    EXPECT_EQ(OemToChar("\x9E\xB0\xFE"), "\u20A7\u2591\u25A0");
    // Characters CP437 lacks, and broken UTF-8, become '?'.
    EXPECT_EQ(CharToOem("a\u20ACb\xC3"), "a?b?");
    // The literal is split so that the e is not read as a third hex digit of \xE1.
    EXPECT_EQ(CharToOem("Gr\u00FC\u00DFe"),
              "Gr\x81\xE1"
              "e");
}

TEST(CodePage, Utf8Validation) {
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("plain \u00E9\u4E2D\U0001F600"));
    // Each text is malformed in a different way, and validation must reject every one of them.
    for (const char* bad :
         {"\x80", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8"})
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
}

// The flag is set only for valid UTF-8 that holds a byte above ASCII. Plain ASCII, empty text and
// non-UTF-8 text go unflagged, and the bytes are stored unchanged in every case.
TEST(CodePage, ArchiveTextFlagsOnlyNonAsciiUtf8) {
    struct Case {
        std::string text;
        bool utf8;
    } const cases[] = {
        {"docs/readme.txt", false},    {"", false},
        {"Fotos/K\u00F6ln.jpg", true}, {"\u65E5\u672C.txt", true},
        {"latin1-\xE9.txt", false},  // not UTF-8: kept byte for byte
    };
    for (const Case& c : cases) {
        const ArchiveText stored = EncodeArchiveText(c.text);
        EXPECT_EQ(stored.bytes, c.text);
        EXPECT_EQ(stored.utf8, c.utf8) << c.text;
    }
    // Reading: the flag means UTF-8, its absence CP437.
    EXPECT_EQ(DecodeArchiveText("K\u00F6ln", true), "K\u00F6ln");
    EXPECT_EQ(DecodeArchiveText("K\x94ln", false), "K\u00F6ln");
}

}  // namespace
}  // namespace stowlark
