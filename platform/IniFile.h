// INI files read and written byte for byte: sections and keys match without case, every
// line that is not touched keeps its text and place, and a write replaces the file
// atomically so that a failed write never damages the old file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowlark {

class IniFile {
public:
    // Reads the file if it exists; a missing or unreadable file reads as empty.
    explicit IniFile(std::string path);

    const std::string& path() const { return path_; }

    // The value as stored (trimmed, one pair of surrounding quotes removed), or nothing
    // when the section or key is missing. A present empty value is an empty string.
    std::optional<std::string> readValue(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // Decimal, "0x..." or "$..." hexadecimal; anything else gives the default.
    int32_t readInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

    bool sectionExists(std::string_view section) const;
    bool valueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

    // Writes change the text in memory; flush() puts them on disk. CR, LF and NUL inside a
    // value become blanks, so a value can never add lines.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int32_t value);
    void writeBool(std::string_view section, std::string_view key, bool value);  // "1" / "0"
    void eraseSection(std::string_view section);
    void deleteKey(std::string_view section, std::string_view key);

    bool modified() const { return modified_; }
    // Writes the text to a temporary file beside the file and renames it over the file.
    // Returns false (and leaves the old file whole) when that cannot be done; true when
    // there was nothing to write.
    bool flush();
    // The file's text as it would be written.
    std::string text() const;

private:
    struct Line {
        std::string raw;      // the line as read or written, without its line end
        std::string section;  // for a section header: its name
        std::string key;      // for a key line: its key
        bool isSection = false;
        bool isKey = false;
    };
    static Line parseLine(std::string raw);
    // Index of the header line of the first section of this name, or npos.
    size_t findSection(std::string_view section) const;
    size_t findKey(size_t sectionIndex, std::string_view key) const;
    size_t sectionEnd(size_t sectionIndex) const;

    std::string path_;
    std::vector<Line> lines_;
    bool modified_ = false;
};

// Parses an integer as the INI files store it; nothing when the text is no integer.
std::optional<int32_t> ParseIniInteger(std::string_view text);

}  // namespace stowlark
