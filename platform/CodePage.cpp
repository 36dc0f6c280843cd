/*
 * Converts text between UTF-8 and CP437 and decides how names and comments are stored in ZIP
 * entries. DecodeUtf8 is the one decoder: CharToOem, IsValidUtf8 and EscapeControls all walk the
 * text through it, move on by the length it returns, and treat a 0 as one bad byte. The upper half
 * of CP437 comes from one table, and a sorted copy built at compile time serves the way back by
 * binary search. EncodeArchiveText and DecodeArchiveText form a pair: the flag is set only for
 * non-ASCII valid UTF-8, and without it the bytes are read back as CP437.
 */
#include "platform/CodePage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace stowlark {
namespace {

// Unicode code points of the CP437 bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The same table sorted by code point, for the way back.
constexpr auto kCp437Reverse = [] {
    // Each entry pairs a code point with the byte 0x80 plus its index, so after sorting by code
    // point a binary search on the first member yields the byte.
    std::array<std::pair<char16_t, uint8_t>, 128> table{};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = {kCp437High[i], static_cast<uint8_t>(0x80 + i)};
    std::sort(table.begin(), table.end());
    return table;
}();

// Writes one code point as 1 to 4 bytes chosen by its range; U+00E9, for example, gives 0xC3 (0xC0
// | 0xE9 >> 6) and then 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// Callers keep pos below text.size(), since the lead byte is read without a check. The high bits
// of the lead byte give the length and its payload bits; each continuation byte must be 10xxxxxx
// and adds six bits.
size_t DecodeUtf8(std::string_view text, size_t pos, char32_t& cp) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(pos);
    size_t length;
    char32_t minimum;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid.
    if (pos + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    // The minimum for each length rejects overlong forms: C0 80 decodes to 0, which is below 0x80,
    // so 0 is returned.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

std::string OemToChar(std::string_view oem) {
    std::string out;
    out.reserve(oem.size());
    for (char c : oem) {
        const auto b = static_cast<uint8_t>(c);
        // Bytes below 0x80 map to themselves; the others index the table at b - 0x80.
        AppendUtf8(out, b < 0x80 ? char32_t(b) : char32_t(kCp437High[b - 0x80]));
    }
    return out;
}

std::string CharToOem(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        char32_t cp = 0;
        const size_t length = DecodeUtf8(text, pos, cp);
        // An undecodable byte becomes one '?', and the scan moves on by a single byte, so the
        // bytes after it are decoded afresh.
        if (length == 0) {
            out += '?';
            ++pos;
            continue;
        }
        pos += length;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        // Binary search over the sorted pairs; a code point that is not in the table also ends up
        // as '?'.
        const auto it = std::lower_bound(kCp437Reverse.begin(), kCp437Reverse.end(), cp,
                                         [](const std::pair<char16_t, uint8_t>& entry,
                                            char32_t value) { return entry.first < value; });
        out += (it != kCp437Reverse.end() && it->first == cp) ? static_cast<char>(it->second) : '?';
    }
    return out;
}

bool IsAsciiText(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

bool IsValidUtf8(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        char32_t cp = 0;
        const size_t length = DecodeUtf8(text, pos, cp);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        char32_t cp = 0;
        size_t length = DecodeUtf8(text, pos, cp);
        if (length == 0) {
            length = 1;
            cp = static_cast<uint8_t>(text[pos]);  // no part of valid UTF-8: the byte alone
        }
        switch (cp) {
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\\': out += "\\\\"; break;
        default:
            // The C1 test is made on the code point, so U+0085 (bytes C2 85) becomes \xc2\x85 and
            // a stray byte 0x85 becomes \x85; DEL, 0x7F, falls under the same test.
            if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
                for (size_t i = pos; i < pos + length; ++i) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02x", unsigned(uint8_t(text[i])));
                    out += hex;
                }
            } else {
                out.append(text.substr(pos, length));
            }
        }
        pos += length;
    }
    return out;
}

ArchiveText EncodeArchiveText(std::string_view text) {
    // The flag is set only when the text has a byte >= 0x80 and decodes as valid UTF-8; ASCII and
    // invalid bytes go out without it.
    return {std::string(text), !IsAsciiText(text) && IsValidUtf8(text)};
}

std::string DecodeArchiveText(std::string_view bytes, bool utf8Flag) {
    // Unflagged ASCII is returned without conversion, since CP437 agrees with ASCII below 0x80.
    if (utf8Flag || IsAsciiText(bytes)) return std::string(bytes);
    return OemToChar(bytes);
}

}  // namespace stowlark
