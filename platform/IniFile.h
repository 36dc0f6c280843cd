// INI files read and written byte for byte: sections and keys match without case, every
// line that is not touched keeps its text, its line end and its place, and a write keeps the
// file what it was, so that a failed write never damages the old file.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stowlark {

class IniFile {
public:
    // Reads the file if it exists; a missing or unreadable file reads as empty. A file that
    // exists but cannot be read is never written (flush() fails). A flush of the same file
    // (by any of its names) is waited for, so that the text read is whole.
    explicit IniFile(std::string path);

    const std::string& path() const { return path_; }

    // Section and key names are trimmed, and CR, LF and NUL in them read as blanks, alike
    // on lookup and on write.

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
    // Every key of the section with its value, in file order, read in one pass; where a key
    // stands twice, readValue gives the first.
    std::vector<std::pair<std::string, std::string>> values(std::string_view section) const;

    // Writes change the text in memory at once and are remembered; flush() applies them to
    // the file. CR, LF and NUL inside a value become blanks, so a value can never add lines.
    // A value with blanks or a pair of quotes at its ends is written inside one more pair of
    // double quotes, so that it reads back whole.
    // A key line that reads as the value written already stays as it is.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int32_t value);
    void writeBool(std::string_view section, std::string_view key, bool value);  // "1" / "0"
    // Writes the value only if, when the file is flushed, the key still reads as it reads in
    // this object now (or is still missing): of two programs that give a key a value at
    // once, the first one's stays, and each holds it after its flush.
    void writeStringIfUnchanged(std::string_view section, std::string_view key,
                                std::string_view value);
    void eraseSection(std::string_view section);
    void deleteKey(std::string_view section, std::string_view key);
    // Which key lines of a section a replaceKeys stands for; it sees each key as the file
    // spells it, trimmed.
    using KeyFilter = std::function<bool(std::string_view key)>;
    // Puts the values in place of the key lines that the filter picks in the section (its
    // first occurrence), in time linear in the file and the list: each value takes the place
    // of one picked line, in file order; values left over follow the last picked line (or
    // the section's last line that is not blank; or make a new section at the end), picked
    // lines left over go. Every other line, notes and other keys, stays where it is, and a
    // line that reads as the value it gets, under its key, stays as it was written. A section
    // left with nothing but blank lines goes, header and all, unless the same section comes
    // again further on (which would then be read in its place).
    void replaceKeys(std::string_view section, KeyFilter picks,
                     const std::vector<std::pair<std::string, std::string>>& values);

    // True while writes wait for flush().
    bool modified() const { return !edits_.empty(); }
    // How long a flush waits while another program holds the file.
    enum class LockWait {
        Unbounded,
        // No longer than a read waits (a few seconds), less what the read that made this
        // object waited: then the flush fails with errno EWOULDBLOCK, and the file and the
        // writes stay as they were.
        AsLongAsARead
    };
    // Applies this object's writes, in their order, to the file as it is on disk now (what
    // other objects or programs wrote meanwhile stays; flushes of the file by any of its
    // names take turns) and writes the result: through a
    // temporary file renamed over the file where that keeps the file's owner, group, mode
    // and single name, otherwise over the file itself (see RewriteFile). The object then
    // holds the merged text. Lines the writes did not change keep their bytes and line end;
    // new lines take the line end the file uses most (LF for a new file). Returns false (and
    // leaves the file whole and the writes pending) when that cannot be done; true when
    // there was nothing to write.
    bool flush(LockWait wait = LockWait::Unbounded);
    // Flushes as flush() does, but only into a file that is there: one that was deleted or
    // renamed meanwhile is not made anew from these writes alone (false, errno ENOENT).
    bool flushExisting(LockWait wait = LockWait::Unbounded);
    // The file's text as it would be written.
    std::string text() const;

private:
    enum class LineEnd : uint8_t {
        FileDefault,  // a line this object added: the line end the file uses most
        None,         // the file's last line had none; one follows once a line comes after it
        LF,
        CRLF,
        CR
    };
    struct Line {
        std::string raw;  // the line as read or written, without its line end
        LineEnd end = LineEnd::FileDefault;
        std::string section;  // for a section header: its name
        std::string key;      // for a key line: its key
        bool isSection = false;
        bool isKey = false;
    };
    struct Content {
        bool byteOrderMark = false;     // a UTF-8 byte-order mark before the first line
        LineEnd lineEnd = LineEnd::LF;  // what new lines end with
        std::vector<Line> lines;
    };
    // One write as the caller made it, names already trimmed and cleaned.
    struct Edit {
        enum class Kind { Write, WriteIfUnchanged, DeleteKey, EraseSection, ReplaceKeys } kind;
        std::string section;
        std::string key;
        std::string value;
        std::vector<std::pair<std::string, std::string>> values = {};  // ReplaceKeys
        KeyFilter picks = {};                                          // ReplaceKeys
        std::optional<std::string> expected = {};                      // WriteIfUnchanged
    };

    static Content parse(std::string_view text);
    static Line parseLine(std::string raw);
    // The line of a key with a value, written so that it reads back as that value.
    static Line keyLine(std::string_view key, std::string_view value);
    // Index of the header line of the first section of this (cleaned) name, or npos.
    static size_t findSection(const std::vector<Line>& lines, std::string_view section);
    static size_t findKey(const std::vector<Line>& lines, size_t sectionIndex,
                          std::string_view key);
    static size_t sectionEnd(const std::vector<Line>& lines, size_t sectionIndex);
    // The value of a key line as it reads (trimmed, one pair of quotes removed).
    static std::string valueOf(const Line& line);
    static bool eraseSections(std::vector<Line>& lines, std::string_view section);
    static void appendSection(std::vector<Line>& lines, std::string_view section);
    static bool replaceKeys(std::vector<Line>& lines, const Edit& edit);
    // Applies one write to the lines; true when they changed.
    static bool apply(std::vector<Line>& lines, const Edit& edit);
    void record(Edit edit);
    bool write(bool create, LockWait wait);

    std::string path_;
    Content content_;
    std::vector<Edit> edits_;
    bool readFailed_ = false;  // the file existed but could not be read
    int readError_ = 0;        // why (errno)
    // How long the read waited for another program's turn with the file to end.
    std::chrono::steady_clock::duration readWait_{};
};

// Parses an integer as the INI files store it; nothing when the text is no integer.
std::optional<int32_t> ParseIniInteger(std::string_view text);
// A section or key name as IniFile writes and looks it up: trimmed, CR, LF and NUL as blanks.
std::string IniName(std::string_view name);

}  // namespace stowlark
