#include "platform/IniFile.h"

#include <charconv>

#include "platform/Files.h"
#include "platform/StringList.h"

namespace stowlark {

namespace {

std::string StripQuotes(std::string value) {
    if (value.size() >= 2) {
        const char q = value.front();
        if ((q == '"' || q == '\'') && value.back() == q) return value.substr(1, value.size() - 2);
    }
    return value;
}

std::string CleanValue(std::string_view value) {
    std::string out(value);
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    return out;
}

}  // namespace

std::optional<int32_t> ParseIniInteger(std::string_view text) {
    std::string_view t = text;
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (!t.empty() && t[0] == '$') {
        base = 16;
        t.remove_prefix(1);
    } else if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    if (t.empty()) return std::nullopt;
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, base);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    if (base == 16) {
        // Hexadecimal covers the whole 32-bit pattern, as stored masks and colours expect.
        if (value > 0xFFFFFFFFull) return std::nullopt;
        const auto bits = static_cast<int32_t>(static_cast<uint32_t>(value));
        return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(bits)) : bits;
    }
    if (negative) {
        if (value > 0x80000000ull) return std::nullopt;
        return static_cast<int32_t>(-static_cast<int64_t>(value));
    }
    if (value > 0x7FFFFFFFull) return std::nullopt;
    return static_cast<int32_t>(value);
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    if (auto text = ReadFileText(path_))
        for (auto& raw : SplitLines(*text)) lines_.push_back(parseLine(std::move(raw)));
}

IniFile::Line IniFile::parseLine(std::string raw) {
    Line line;
    const std::string t = Trim(raw);
    if (!t.empty() && t[0] == '[') {
        const size_t close = t.find(']');
        if (close != std::string::npos) {
            line.isSection = true;
            line.section = Trim(std::string_view(t).substr(1, close - 1));
        }
    } else if (!t.empty() && t[0] != ';') {
        const size_t eq = t.find('=');
        if (eq != std::string::npos && eq > 0) {
            line.isKey = true;
            line.key = Trim(std::string_view(t).substr(0, eq));
        }
    }
    line.raw = std::move(raw);
    return line;
}

size_t IniFile::findSection(std::string_view section) const {
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].isSection && SameText(lines_[i].section, section)) return i;
    return std::string::npos;
}

size_t IniFile::sectionEnd(size_t sectionIndex) const {
    size_t i = sectionIndex + 1;
    while (i < lines_.size() && !lines_[i].isSection) ++i;
    return i;
}

size_t IniFile::findKey(size_t sectionIndex, std::string_view key) const {
    const size_t end = sectionEnd(sectionIndex);
    for (size_t i = sectionIndex + 1; i < end; ++i)
        if (lines_[i].isKey && SameText(lines_[i].key, key)) return i;
    return std::string::npos;
}

std::optional<std::string> IniFile::readValue(std::string_view section,
                                              std::string_view key) const {
    const size_t s = findSection(section);
    if (s == std::string::npos) return std::nullopt;
    const size_t k = findKey(s, key);
    if (k == std::string::npos) return std::nullopt;
    const std::string& raw = lines_[k].raw;
    return StripQuotes(Trim(std::string_view(raw).substr(raw.find('=') + 1)));
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    auto value = readValue(section, key);
    return value ? *value : std::string(defaultValue);
}

int32_t IniFile::readInteger(std::string_view section, std::string_view key,
                             int32_t defaultValue) const {
    auto value = readValue(section, key);
    if (!value) return defaultValue;
    return ParseIniInteger(*value).value_or(defaultValue);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::sectionExists(std::string_view section) const {
    return findSection(section) != std::string::npos;
}

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
    return readValue(section, key).has_value();
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> names;
    for (const auto& line : lines_) {
        if (!line.isSection) continue;
        bool seen = false;
        for (const auto& n : names) seen = seen || SameText(n, line.section);
        if (!seen) names.push_back(line.section);
    }
    return names;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> names;
    const size_t s = findSection(section);
    if (s == std::string::npos) return names;
    const size_t end = sectionEnd(s);
    for (size_t i = s + 1; i < end; ++i)
        if (lines_[i].isKey) names.push_back(lines_[i].key);
    return names;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    const std::string cleanKey = CleanValue(Trim(key));
    const std::string line = cleanKey + "=" + CleanValue(value);
    size_t s = findSection(section);
    if (s == std::string::npos) {
        if (!lines_.empty() && !Trim(lines_.back().raw).empty()) lines_.push_back(parseLine(""));
        lines_.push_back(parseLine("[" + CleanValue(Trim(section)) + "]"));
        lines_.push_back(parseLine(line));
        modified_ = true;
        return;
    }
    const size_t k = findKey(s, key);
    if (k != std::string::npos) {
        // Keep the key as the file spells it.
        Line replaced = parseLine(lines_[k].key + "=" + CleanValue(value));
        if (replaced.raw != lines_[k].raw) modified_ = true;
        lines_[k] = std::move(replaced);
        return;
    }
    // New keys go after the section's last non-blank line, before the blank lines that
    // separate it from the next section.
    size_t at = sectionEnd(s);
    while (at > s + 1 && Trim(lines_[at - 1].raw).empty()) --at;
    lines_.insert(lines_.begin() + static_cast<ptrdiff_t>(at), parseLine(line));
    modified_ = true;
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int32_t value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void IniFile::eraseSection(std::string_view section) {
    // Every section of this name goes, with its keys and comments.
    for (size_t s = findSection(section); s != std::string::npos; s = findSection(section)) {
        lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(s),
                     lines_.begin() + static_cast<ptrdiff_t>(sectionEnd(s)));
        modified_ = true;
    }
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
    const size_t s = findSection(section);
    if (s == std::string::npos) return;
    const size_t k = findKey(s, key);
    if (k == std::string::npos) return;
    lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(k));
    modified_ = true;
}

std::string IniFile::text() const {
    std::string out;
    for (const auto& line : lines_) {
        out += line.raw;
        out += '\n';
    }
    return out;
}

bool IniFile::flush() {
    if (!modified_) return true;
    if (!WriteFileAtomic(path_, text())) return false;
    modified_ = false;
    return true;
}

}  // namespace stowlark
