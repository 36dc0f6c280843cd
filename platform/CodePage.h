// The two code pages of names: the "ANSI" one (UTF-8) and the "OEM" one (CP437), and the
// rule by which names and comments are stored in ZIP archives.
#pragma once

#include <string>
#include <string_view>

namespace stowlark {

// CP437 bytes to UTF-8. Bytes below 0x80 stay as they are.
std::string OemToChar(std::string_view oem);
// UTF-8 to CP437. A character that CP437 lacks, and a byte that is not valid UTF-8, become '?'.
std::string CharToOem(std::string_view text);

bool IsAsciiText(std::string_view text);
bool IsValidUtf8(std::string_view text);
// Decodes the UTF-8 sequence at text[pos] into `cp`; returns its length, or 0 when it is
// invalid (overlong forms, surrogates and values past U+10FFFF included).
size_t DecodeUtf8(std::string_view text, size_t pos, char32_t& cp);

// Text from outside (file names, archive names and comments) made safe for a terminal and
// kept on one line: tab, CR and LF as \t, \r and \n, the backslash doubled (so that a name
// holding the text "\x1b" stays apart from one holding ESC), every other C0 control and DEL
// as \xNN. The C1 controls go as \xNN too: the bytes of their UTF-8 form (U+0080 to U+009F),
// and the bytes 0x80 to 0x9F that are no part of valid UTF-8, which an 8-bit terminal takes
// for them. Every other byte stays as it is.
std::string EscapeControls(std::string_view text);

// A name or comment as it goes into an archive: the bytes to write and whether the entry
// must carry the UTF-8 flag (general-purpose bit 11).
struct ArchiveText {
    std::string bytes;
    bool utf8 = false;
};
// Pure ASCII is written as it is, without the flag; valid UTF-8 with a byte >= 0x80 is
// written as UTF-8 with the flag. A name that is not valid UTF-8 (Linux allows any bytes)
// is written byte for byte without the flag, so that nothing of it is lost.
ArchiveText EncodeArchiveText(std::string_view text);
// The reverse: with the UTF-8 flag the bytes are the text; without it they are CP437.
std::string DecodeArchiveText(std::string_view bytes, bool utf8Flag);

}  // namespace stowlark
