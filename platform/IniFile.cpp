#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <mutex>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/StringList.h"

namespace stowlark {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Lets the readers and writers of one INI file take turns, between threads and programs,
// by whatever name or link they reach it: a flush holds an exclusive lock (flock) on the
// file itself, a read a shared one, so that no flush rereads a file that another one is
// about to write and no reader sees a file half written over itself. Where there is no file
// yet, a flush locks the folder it will be made in. Where the file system has no such locks,
// the flushes of this program's threads are still serialised.
class IniLock {
public:
    using Clock = std::chrono::steady_clock;
    // A reader waits this long for a flush (which takes milliseconds), then reads as it
    // would without the lock: a lock held for ever never stalls the program's reads.
    static constexpr Clock::duration ReadWait = std::chrono::seconds(3);
    // A read, and a bounded flush, wait for their turn no longer than the wait given; a
    // bounded flush then gives up.
    enum class Kind { Read, Flush, BoundedFlush };
    IniLock(const std::string& path, Kind kind, Clock::duration wait = ReadWait)
        : path_(path), kind_(kind), deadline_(Clock::now() + wait) {
        if (kind == Kind::Flush) guard_ = std::unique_lock<std::timed_mutex>(Mutex());
        if (kind == Kind::BoundedFlush) {
            guard_ = std::unique_lock<std::timed_mutex>(Mutex(), std::defer_lock);
            busy_ = !guard_.try_lock_until(deadline_);
        }
        // A flush that waited while another one replaced the file locks the new file; a name
        // that keeps changing leaves the file unread.
        for (int attempt = 0; attempt < 100 && !busy_ && !lock(); ++attempt) release();
    }
    ~IniLock() { release(); }
    IniLock(const IniLock&) = delete;
    IniLock& operator=(const IniLock&) = delete;

    // The file's text, read under the lock; nothing when it cannot be read, and then
    // *missing tells whether that is because no file is there at all.
    std::optional<std::string> read(bool* missing) const {
        *missing = missing_;
        if (fd_ < 0) {
            // Not an error left over from the wait, which would tell of a busy file.
            if (!missing_) errno = error_ ? error_ : EIO;
            return std::nullopt;
        }
        return ReadOpenFile(fd_);
    }
    // A bounded flush did not get its turn in time.
    bool busy() const { return busy_; }

private:
    static std::timed_mutex& Mutex() {
        static std::timed_mutex mutex;
        return mutex;
    }
    // Takes the lock; a read or a bounded flush waits for it until the deadline. False only
    // when that wait ran out; where the file system has no locks, the lock counts as taken.
    bool take(int fd, int operation) const {
        if (kind_ == Kind::Flush) {
            while (::flock(fd, operation) != 0 && errno == EINTR) {
            }
            return true;
        }
        for (;;) {
            if (::flock(fd, operation | LOCK_NB) == 0 || errno != EWOULDBLOCK) return true;
            if (Clock::now() >= deadline_) return false;
            ::usleep(10000);
        }
    }

    // Locks the file the path names now, or the folder it would be made in; false when the
    // path names another file once the lock is held.
    bool lock() {
        error_ = 0;
        struct stat named {};
        if (::stat(path_.c_str(), &named) != 0) {
            missing_ = errno == ENOENT || errno == ENOTDIR;
            return !missing_ || kind_ == Kind::Read || lockFolder();
        }
        missing_ = false;
        // Only a regular file is opened: a FIFO or a device in its place stays untouched,
        // and is then neither read nor written.
        if (!S_ISREG(named.st_mode)) {
            error_ = EINVAL;
            return true;
        }
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat opened {};
        if (fd_ < 0) {
            error_ = errno;
            return error_ != ENOENT;  // gone meanwhile: look again
        }
        if (::fstat(fd_, &opened) != 0 || !SameFile(opened, named)) return false;
        if (kind_ == Kind::Read) {
            take(fd_, LOCK_SH);  // read without the lock when it does not come
            return true;
        }
        if (!take(fd_, LOCK_EX)) {
            busy_ = true;
            return false;
        }
        // The flush before this one may have put another file under the name.
        return ::stat(path_.c_str(), &named) == 0 && SameFile(opened, named);
    }

    // Locks the folder a new file will be made in; false when the file came meanwhile.
    bool lockFolder() {
        const std::string folder = ExtractFilePath(WriteTarget(path_));
        folderFd_ =
            ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A folder this process locked for a run is this process's alone already.
        if (folderFd_ >= 0 && !HoldsFolderLock(folderFd_) && !take(folderFd_, LOCK_EX)) {
            busy_ = true;
            return false;
        }
        struct stat named {};
        return ::stat(path_.c_str(), &named) != 0;
    }

    void release() {
        for (int* fd : {&fd_, &folderFd_})  // closing lets the lock go
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }

    std::string path_;
    Kind kind_;
    Clock::time_point deadline_;
    std::unique_lock<std::timed_mutex> guard_;
    int fd_ = -1;        // the file, open for reading and locked
    int folderFd_ = -1;  // the folder, locked, while there is no file
    bool missing_ = false;
    bool busy_ = false;
    int error_ = 0;  // why a file that is there was not opened
};

}  // namespace

std::string IniName(std::string_view name) {
    return Trim(CleanValue(name));
}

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
    bool missing = false;
    const auto start = IniLock::Clock::now();
    const IniLock lock(path_, IniLock::Kind::Read);
    readWait_ = IniLock::Clock::now() - start;
    if (auto text = lock.read(&missing))
        content_ = parse(*text);
    else if (!missing) {
        readFailed_ = true;
        readError_ = errno;
    }
}

IniFile::Content IniFile::parse(std::string_view text) {
    Content content;
    if (text.starts_with(kByteOrderMark)) {
        content.byteOrderMark = true;
        text.remove_prefix(kByteOrderMark.size());
    }
    // How often each line end comes, in the order they first came: the most frequent one
    // ends new lines, the first of equals.
    std::vector<std::pair<LineEnd, size_t>> counts;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') continue;
        Line line = parseLine(std::string(text.substr(start, i - start)));
        line.end = c == '\n' ? LineEnd::LF : LineEnd::CR;
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            line.end = LineEnd::CRLF;
            ++i;
        }
        const auto counted = std::find_if(counts.begin(), counts.end(), [&](const auto& count) {
            return count.first == line.end;
        });
        if (counted == counts.end())
            counts.emplace_back(line.end, 1);
        else
            ++counted->second;
        content.lines.push_back(std::move(line));
        start = i + 1;
    }
    if (start < text.size()) {
        content.lines.push_back(parseLine(std::string(text.substr(start))));
        content.lines.back().end = LineEnd::None;
    }
    size_t most = 0;
    for (const auto& [end, count] : counts)
        if (count > most) {
            most = count;
            content.lineEnd = end;
        }
    return content;
}

IniFile::Line IniFile::keyLine(std::string_view key, std::string_view value) {
    // A value that a read would trim, or take a pair of quotes from, goes inside one more pair
    // of double quotes, so that it reads back as it was written.
    std::string stored(value);
    if (StripQuotes(Trim(stored)) != stored) stored = '"' + stored + '"';
    return parseLine(std::string(key) + "=" + stored);
}

IniFile::Line IniFile::parseLine(std::string raw) {
    Line line;
    // Only the start of the line decides what it is: a long value is not copied to find out.
    std::string_view t(raw);
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
    if (!t.empty() && t[0] == '[') {
        const size_t close = t.find(']');
        if (close != std::string::npos) {
            line.isSection = true;
            line.section = Trim(t.substr(1, close - 1));
        }
    } else if (!t.empty() && t[0] != ';') {
        const size_t eq = t.find('=');
        if (eq != std::string::npos && eq > 0) {
            line.isKey = true;
            line.key = Trim(t.substr(0, eq));
        }
    }
    line.raw = std::move(raw);
    return line;
}

size_t IniFile::findSection(const std::vector<Line>& lines, std::string_view section) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].isSection && SameText(lines[i].section, section)) return i;
    return std::string::npos;
}

size_t IniFile::sectionEnd(const std::vector<Line>& lines, size_t sectionIndex) {
    size_t i = sectionIndex + 1;
    while (i < lines.size() && !lines[i].isSection) ++i;
    return i;
}

size_t IniFile::findKey(const std::vector<Line>& lines, size_t sectionIndex, std::string_view key) {
    const size_t end = sectionEnd(lines, sectionIndex);
    for (size_t i = sectionIndex + 1; i < end; ++i)
        if (lines[i].isKey && SameText(lines[i].key, key)) return i;
    return std::string::npos;
}

std::optional<std::string> IniFile::readValue(std::string_view section,
                                              std::string_view key) const {
    const auto& lines = content_.lines;
    const size_t s = findSection(lines, IniName(section));
    if (s == std::string::npos) return std::nullopt;
    const size_t k = findKey(lines, s, IniName(key));
    if (k == std::string::npos) return std::nullopt;
    return valueOf(lines[k]);
}

std::string IniFile::valueOf(const Line& line) {
    return StripQuotes(Trim(std::string_view(line.raw).substr(line.raw.find('=') + 1)));
}

std::vector<std::pair<std::string, std::string>> IniFile::values(std::string_view section) const {
    const auto& lines = content_.lines;
    std::vector<std::pair<std::string, std::string>> result;
    const size_t s = findSection(lines, IniName(section));
    if (s == std::string::npos) return result;
    const size_t end = sectionEnd(lines, s);
    for (size_t i = s + 1; i < end; ++i)
        if (lines[i].isKey) result.emplace_back(lines[i].key, valueOf(lines[i]));
    return result;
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
    return findSection(content_.lines, IniName(section)) != std::string::npos;
}

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
    return readValue(section, key).has_value();
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> names;
    for (const auto& line : content_.lines) {
        if (!line.isSection) continue;
        bool seen = false;
        for (const auto& n : names) seen = seen || SameText(n, line.section);
        if (!seen) names.push_back(line.section);
    }
    return names;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    const auto& lines = content_.lines;
    std::vector<std::string> names;
    const size_t s = findSection(lines, IniName(section));
    if (s == std::string::npos) return names;
    const size_t end = sectionEnd(lines, s);
    for (size_t i = s + 1; i < end; ++i)
        if (lines[i].isKey) names.push_back(lines[i].key);
    return names;
}

void IniFile::record(Edit edit) {
    apply(content_.lines, edit);
    edits_.push_back(std::move(edit));
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    record({Edit::Kind::Write, IniName(section), IniName(key), CleanValue(value), {}});
}

void IniFile::writeStringIfUnchanged(std::string_view section, std::string_view key,
                                     std::string_view value) {
    Edit edit{Edit::Kind::WriteIfUnchanged, IniName(section), IniName(key), CleanValue(value), {}};
    edit.expected = readValue(section, key);
    record(std::move(edit));
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int32_t value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void IniFile::eraseSection(std::string_view section) {
    record({Edit::Kind::EraseSection, IniName(section), {}, {}, {}});
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
    record({Edit::Kind::DeleteKey, IniName(section), IniName(key), {}, {}});
}

void IniFile::replaceKeys(std::string_view section, KeyFilter picks,
                          const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<std::pair<std::string, std::string>> cleaned;
    cleaned.reserve(values.size());
    for (const auto& [key, value] : values) cleaned.emplace_back(IniName(key), CleanValue(value));
    Edit edit{Edit::Kind::ReplaceKeys, IniName(section), {}, {}, std::move(cleaned)};
    edit.picks = std::move(picks);
    record(std::move(edit));
}

bool IniFile::eraseSections(std::vector<Line>& lines, std::string_view section) {
    // Every section of this name goes, with its keys and comments, in one pass.
    bool inErased = false, erased = false;
    size_t out = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].isSection) inErased = SameText(lines[i].section, section);
        if (inErased) {
            erased = true;
            continue;
        }
        if (out != i) lines[out] = std::move(lines[i]);
        ++out;
    }
    lines.resize(out);
    return erased;
}

void IniFile::appendSection(std::vector<Line>& lines, std::string_view section) {
    // A new section goes at the end, after one blank line.
    if (!lines.empty() && !Trim(lines.back().raw).empty()) lines.push_back(parseLine(""));
    lines.push_back(parseLine("[" + std::string(section) + "]"));
}

bool IniFile::replaceKeys(std::vector<Line>& lines, const Edit& edit) {
    const size_t s = findSection(lines, edit.section);
    if (s == std::string::npos) {
        if (edit.values.empty()) return false;
        appendSection(lines, edit.section);
        for (const auto& [key, value] : edit.values) lines.push_back(keyLine(key, value));
        return true;
    }
    const size_t end = sectionEnd(lines, s);
    std::vector<Line> body;
    body.reserve(end - s - 1 + edit.values.size());
    bool changed = false;
    size_t next = 0;                   // the next value to place
    size_t after = std::string::npos;  // where values left over go: after the last picked line
    for (size_t i = s + 1; i < end; ++i) {
        Line& line = lines[i];
        if (!line.isKey || !edit.picks(line.key)) {
            body.push_back(std::move(line));
            continue;
        }
        if (next >= edit.values.size()) {
            changed = true;  // a picked line left over goes
            continue;
        }
        const auto& [key, value] = edit.values[next++];
        if (!SameText(line.key, key) || valueOf(line) != value) {
            Line replaced = keyLine(key, value);
            replaced.end = line.end;
            line = std::move(replaced);
            changed = true;
        }
        body.push_back(std::move(line));
        after = body.size();
    }
    if (next < edit.values.size()) {
        if (after == std::string::npos) {
            after = body.size();
            while (after > 0 && Trim(body[after - 1].raw).empty()) --after;
        }
        std::vector<Line> added;
        for (; next < edit.values.size(); ++next)
            added.push_back(keyLine(edit.values[next].first, edit.values[next].second));
        body.insert(body.begin() + static_cast<ptrdiff_t>(after),
                    std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        changed = true;
    }
    const auto at = [&lines](size_t index) {
        return lines.begin() + static_cast<ptrdiff_t>(index);
    };
    // A section left with nothing goes, unless the same section comes again further on: its
    // header then stays, so that the later one is not read in its place.
    const bool comesAgain = std::any_of(at(end), lines.end(), [&](const Line& line) {
        return line.isSection && SameText(line.section, edit.section);
    });
    if (!comesAgain && std::all_of(body.begin(), body.end(),
                                   [](const Line& line) { return Trim(line.raw).empty(); })) {
        lines.erase(at(s), at(end));
        return true;
    }
    lines.erase(at(s + 1), at(end));
    lines.insert(at(s + 1), std::make_move_iterator(body.begin()),
                 std::make_move_iterator(body.end()));
    return changed;
}

bool IniFile::apply(std::vector<Line>& lines, const Edit& edit) {
    switch (edit.kind) {
    case Edit::Kind::WriteIfUnchanged:
    case Edit::Kind::Write: {
        const size_t s = findSection(lines, edit.section);
        if (edit.kind == Edit::Kind::WriteIfUnchanged) {
            const size_t k = s == std::string::npos ? s : findKey(lines, s, edit.key);
            const std::optional<std::string> now =
                k == std::string::npos ? std::nullopt : std::optional(valueOf(lines[k]));
            if (now != edit.expected) return false;
        }
        if (s == std::string::npos) {
            appendSection(lines, edit.section);
            lines.push_back(keyLine(edit.key, edit.value));
            return true;
        }
        const size_t k = findKey(lines, s, edit.key);
        if (k != std::string::npos) {
            // A line that reads as this value already stays as it was written.
            if (valueOf(lines[k]) == edit.value) return false;
            // Keep the key as the file spells it, and the line's end.
            Line replaced = keyLine(lines[k].key, edit.value);
            replaced.end = lines[k].end;
            lines[k] = std::move(replaced);
            return true;
        }
        // New keys go after the section's last non-blank line, before the blank lines that
        // separate it from the next section.
        size_t at = sectionEnd(lines, s);
        while (at > s + 1 && Trim(lines[at - 1].raw).empty()) --at;
        lines.insert(lines.begin() + static_cast<ptrdiff_t>(at), keyLine(edit.key, edit.value));
        return true;
    }
    case Edit::Kind::DeleteKey: {
        const size_t s = findSection(lines, edit.section);
        if (s == std::string::npos) return false;
        const size_t k = findKey(lines, s, edit.key);
        if (k == std::string::npos) return false;
        lines.erase(lines.begin() + static_cast<ptrdiff_t>(k));
        return true;
    }
    case Edit::Kind::EraseSection: return eraseSections(lines, edit.section);
    case Edit::Kind::ReplaceKeys: return replaceKeys(lines, edit);
    }
    return false;
}

std::string IniFile::text() const {
    std::string out;
    if (content_.byteOrderMark) out += kByteOrderMark;
    const auto& lines = content_.lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        out += lines[i].raw;
        LineEnd end = lines[i].end;
        if (end == LineEnd::FileDefault || (end == LineEnd::None && i + 1 < lines.size()))
            end = content_.lineEnd;
        switch (end) {
        case LineEnd::LF: out += '\n'; break;
        case LineEnd::CRLF: out += "\r\n"; break;
        case LineEnd::CR: out += '\r'; break;
        case LineEnd::FileDefault:
        case LineEnd::None: break;
        }
    }
    return out;
}

bool IniFile::flush(LockWait wait) {
    return write(true, wait);
}

bool IniFile::flushExisting(LockWait wait) {
    return write(false, wait);
}

bool IniFile::write(bool create, LockWait wait) {
    if (edits_.empty()) return true;
    if (readFailed_) {
        errno = readError_;
        return false;
    }
    // The read that made this object and a bounded flush wait, together, no longer than a
    // read alone does.
    const IniLock lock(
        path_, wait == LockWait::Unbounded ? IniLock::Kind::Flush : IniLock::Kind::BoundedFlush,
        std::max(IniLock::Clock::duration::zero(), IniLock::ReadWait - readWait_));
    if (lock.busy()) {
        errno = EWOULDBLOCK;
        return false;
    }
    bool missing = false;
    const auto onDisk = lock.read(&missing);
    if (!onDisk && !missing) return false;
    if (missing && !create) {
        errno = ENOENT;
        return false;
    }
    Content merged = parse(onDisk ? *onDisk : std::string_view());
    bool changed = false;
    for (const Edit& edit : edits_) changed = apply(merged.lines, edit) || changed;
    std::swap(content_, merged);
    if (changed && !RewriteFile(path_, text())) {
        std::swap(content_, merged);
        return false;
    }
    edits_.clear();
    return true;
}

}  // namespace stowlark
