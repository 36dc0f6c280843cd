/*
 * Checks IniFile, which reads a settings file into memory when constructed and writes its changes
 * back only on flush. A flush locks the file, rereads it and replays this object's writes,
 * deletions and replacements over what the file now holds. It then writes the result, either by
 * replacing the file or in place, and lines it does not change keep their comments, layout and
 * line ends. The tests cover parsing rules, names, line ends, and failures that must leave the
 * file whole. They also cover several objects, threads and processes flushing one file through one
 * or more names.
 */
#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/TempDir.h"

using namespace stowlark;
using stowlark::testing::kNobody;
using stowlark::testing::kNoGroup;
using stowlark::testing::RunAsNobody;
using stowlark::testing::TempDir;

namespace {
// Binary, so the bytes of each test text, CRs included, reach the file exactly.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
// Picks the keys of a numbered list: a letter and digits.
IniFile::KeyFilter Numbered(char letter) {
    // Accepts a key longer than one character whose first character, in either case, is the letter
    // and whose rest is digits. For 'n', "n0" and "N12" pass, while "n" and "n1a" do not.
    return [letter](std::string_view key) {
        return key.size() > 1 && std::tolower(key[0]) == letter &&
               key.find_first_not_of("0123456789", 1) == std::string_view::npos;
    };
}
}  // namespace

TEST(IniFile, ReadsWithoutCaseTrimsAndStripsQuotes) {
    TempDir dir;
    Write(dir / "a.ini",
          "; comment\r\n[Parameters]\r\n  GlobalLog = 1 \r\nName=\"  quoted  \"\r\nSingle='x'\r\n"
          "Empty=\r\nHalf=\"open\r\n[Other]\r\nGlobalLog=0\r\n");
    IniFile ini(dir / "a.ini");
    // Section and key names match without regard to case, and the value is trimmed of the blanks
    // around it.
    EXPECT_EQ(ini.readString("PARAMETERS", "globallog", "?"), "1");
    // A value in matching double or single quotes loses them and keeps the blanks inside; a quote
    // without its partner stays, as Half shows.
    EXPECT_EQ(ini.readString("Parameters", "Name", "?"), "  quoted  ");
    EXPECT_EQ(ini.readString("Parameters", "Single", "?"), "x");
    EXPECT_EQ(ini.readString("Parameters", "Half", "?"), "\"open");
    // Present but empty is not missing.
    EXPECT_EQ(ini.readString("Parameters", "Empty", "dflt"), "");
    EXPECT_TRUE(ini.valueExists("Parameters", "Empty"));
    EXPECT_EQ(ini.readString("Parameters", "Missing", "dflt"), "dflt");
    EXPECT_EQ(ini.readString("Nowhere", "GlobalLog", "dflt"), "dflt");
    // Names match per section, so the later [Other] holds a GlobalLog of its own.
    EXPECT_EQ(ini.readInteger("Other", "GlobalLog", 7), 0);
    // A whole section reads as its keys read one by one.
    using Values = std::vector<std::pair<std::string, std::string>>;
    // Keys come in file order, spelled as in the file.
    EXPECT_EQ(ini.values("parameters"), (Values{{"GlobalLog", "1"},
                                                {"Name", "  quoted  "},
                                                {"Single", "x"},
                                                {"Empty", ""},
                                                {"Half", "\"open"}}));
    EXPECT_EQ(ini.values("Nowhere"), Values{});
}

TEST(IniFile, IntegersAndBooleans) {
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {{"42", 42},   {"-17", -17},      {"0x1F", 31},       {"0X1f", 31},
                 {"$ff", 255}, {"$FFFFFFFF", -1}, {"12abc", 99},      {"", 99},
                 {"abc", 99},  {"0x", 99},        {"2147483648", 99}, {"-2147483648", INT32_MIN},
                 {"1.5", 99},  {"$", 99}};
    TempDir dir;
    std::string text = "[S]\n";
    // Key ki holds case i, so a failure reports the text that parsed wrongly.
    for (size_t i = 0; i < std::size(cases); ++i)
        text += "k" + std::to_string(i) + "=" + cases[i].text + "\n";
    Write(dir / "i.ini", text);
    IniFile ini(dir / "i.ini");
    // Decimal, 0x hex and $ hex are accepted, and $FFFFFFFF takes the 32-bit pattern and reads as
    // -1. Decimal 2147483648 is out of range and gives the default, as does text with trailing
    // characters or no digits.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ini.readInteger("S", "k" + std::to_string(i), 99), cases[i].expected)
            << cases[i].text;
    // k0 holds 42, which reads as true; k7 holds the empty case.
    EXPECT_TRUE(ini.readBool("S", "k0", false));
    EXPECT_FALSE(ini.readBool("S", "k7", false));  // empty: the default
    EXPECT_TRUE(ini.readBool("S", "missing", true));
}

TEST(IniFile, WritesKeepOtherLinesOrderAndComments) {
    TempDir dir;
    Write(dir / "w.ini", "; top comment\r\n[A]\r\nOne=1\r\n; inner\r\nTwo=2\r\n\r\n[B]\r\nX=y\r\n");
    IniFile ini(dir / "w.ini");
    ini.writeString("a", "TWO", "two");  // existing key keeps its spelling and place
    ini.writeInteger("A", "Three", 3);   // new key goes after the section's last line
    ini.writeBool("C", "Flag", true);    // new section at the end
    ini.writeBool("C", "Off", false);
    // Only the flush writes. The new lines take the file's CR LF ends, Three goes before the blank
    // line that ends [A], and the new section follows a blank line.
    ASSERT_TRUE(ini.flush());
    EXPECT_EQ(*ReadFileText(dir / "w.ini"),
              "; top comment\r\n[A]\r\nOne=1\r\n; inner\r\nTwo=two\r\nThree=3\r\n\r\n[B]\r\nX=y\r\n"
              "\r\n[C]\r\nFlag=1\r\nOff=0\r\n");
}

TEST(IniFile, EraseSectionDeleteKeyAndNeutralisedValues) {
    TempDir dir;
    Write(dir / "e.ini", "[List]\n@incl@0=a\n@incl@1=b\n[Keep]\nK=v\n[list]\nagain=1\n");
    IniFile ini(dir / "e.ini");
    // Erasing by name removes both [List] and the later [list], since names match without case.
    ini.eraseSection("LIST");
    ini.deleteKey("Keep", "k");
    ini.deleteKey("Keep", "absent");
    // The 17 bytes hold a CR, two LFs, a fake section line and a NUL. Each of them is stored as a
    // blank, so the value stays on one line and no section is injected.
    ini.writeString("Keep", "Evil", std::string("a\r\n[Injected]\nb\0c", 17));
    ASSERT_TRUE(ini.flush());
    IniFile again(dir / "e.ini");
    EXPECT_FALSE(again.sectionExists("List"));
    EXPECT_FALSE(again.sectionExists("Injected"));
    EXPECT_FALSE(again.valueExists("Keep", "K"));
    EXPECT_EQ(again.readString("Keep", "Evil", ""), "a  [Injected] b c");
    EXPECT_EQ(again.keys("Keep"), std::vector<std::string>{"Evil"});
}

// A value with blanks or quotes at its ends (a parameter that quotes a path with blanks)
// reads back as it was written, by key and in a list; one without them is written as it is.
TEST(IniFile, ValuesWithBlanksOrQuotesAtTheirEndsReadBackWhole) {
    TempDir dir;
    const std::string path = dir / "q.ini";
    // Values that a plain read would change: quoted, padded, tab-led, a pair of quotes, and empty.
    const std::vector<std::string> values = {
        "\"/media/My Disk\"", "  padded  ", "'single'", "\"\"", "\"open", "\ttab", "plain", ""};
    IniFile ini(path);
    std::vector<std::pair<std::string, std::string>> list;
    for (size_t i = 0; i < values.size(); ++i) {
        ini.writeString("P", "k" + std::to_string(i), values[i]);
        list.emplace_back("n" + std::to_string(i), values[i]);
    }
    // The same values go through a list replacement as well, under keys n0 to n7.
    ini.replaceKeys("L", Numbered('n'), list);
    ASSERT_TRUE(ini.flush());
    const IniFile again(path);
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(again.readString("P", "k" + std::to_string(i), "?"), values[i]);
        EXPECT_EQ(again.readString("L", "n" + std::to_string(i), "?"), values[i]);
    }
    // A value with nothing to lose is written bare. "\"open" is written bare too, since a lone
    // quote already reads back as itself.
    EXPECT_NE(ReadFileText(path)->find("\nk6=plain\n"), std::string::npos);
    EXPECT_NE(ReadFileText(path)->find("\nk4=\"open\n"), std::string::npos);
}

TEST(IniFile, MissingEmptyAndGarbledFilesReadAsEmpty) {
    TempDir dir;
    Write(dir / "empty.ini", "");
    Write(dir / "garbage.ini", std::string("\x00\x01\xff[\x7f=\n=\n]]]\n\xfe\xfe", 15));
    for (const char* name : {"missing.ini", "empty.ini", "garbage.ini"}) {
        IniFile ini(dir / name);
        EXPECT_EQ(ini.readInteger("Parameters", "GlobalLog", 5), 5) << name;
        // A file with no changes needs no write, so the flush succeeds even where nothing could be
        // read.
        EXPECT_TRUE(ini.flush()) << "nothing to write";
    }
    // A folder in place of the file reads as empty too.
    IniFile folder(dir.path());
    EXPECT_TRUE(folder.sections().empty());
}

TEST(IniFile, FailedWriteLeavesTheOldFileWhole) {
    TempDir dir;
    const std::string path = dir / "sub/keep.ini";
    ASSERT_TRUE(ForceDirectories(dir / "sub"));
    Write(path, "[P]\nA=1\n");
    IniFile ini(path);
    ini.writeString("P", "A", "2");
    // A file the user may not write is not written. Root may write anywhere, so a missing
    // folder stands in for it there.
    if (geteuid() == 0) {
        IniFile nowhere(dir / "gone/x.ini");
        nowhere.writeString("P", "A", "2");
        EXPECT_FALSE(nowhere.flush());
        // A failed flush keeps the changes pending.
        EXPECT_TRUE(nowhere.modified());
        EXPECT_FALSE(FileExists(dir / "gone/x.ini"));
    } else {
        // Read-only for the owner; this branch runs only when not root, where the mode is
        // enforced.
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        EXPECT_FALSE(ini.flush());
        EXPECT_EQ(*ReadFileText(path), "[P]\nA=1\n");
        // Only keep.ini remains; a temporary file from a replace would show as a second entry.
        EXPECT_EQ(ListDirectory(dir / "sub").size(), 1u) << "no temporary file left behind";
    }
    // A folder standing where the file should be is never replaced.
    ASSERT_TRUE(ForceDirectories(dir / "isdir.ini"));
    IniFile onFolder(dir / "isdir.ini");
    onFolder.writeString("P", "A", "1");
    EXPECT_FALSE(onFolder.flush());
    EXPECT_TRUE(DirectoryExists(dir / "isdir.ini"));
}

namespace {
// Runs the checks of a block as an ordinary user: root reads every file, so a file that
// cannot be read needs someone else. Does nothing for a process that is no root.
class AsOrdinaryUser {
public:
    // The folder goes to the ordinary user, so the files made there are that user's. The effective
    // group is dropped before the user, since once the user is no longer root the group can no
    // longer be changed.
    explicit AsOrdinaryUser(const std::string& folder) {
        if (geteuid() != 0) return;
        EXPECT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
        switched_ = setegid(kNobody) == 0 && seteuid(kNobody) == 0;
        EXPECT_TRUE(switched_);
    }
    // The user comes back before the group, because only root may set the group back.
    ~AsOrdinaryUser() {
        if (!switched_) return;
        EXPECT_EQ(seteuid(0), 0);
        EXPECT_EQ(setegid(0), 0);
    }

private:
    static constexpr uid_t kNobody = 65534;
    bool switched_ = false;
};
}  // namespace

TEST(IniFile, OnlyARegularFileThatWasReadIsRewritten) {
    TempDir dir;
    const std::string secret = dir / "secret.ini";
    {
        AsOrdinaryUser user(dir.path());
        Write(secret, "[P]\nKeep=me\n");
        // Write-only: the owner may write but not read, so the constructor's read fails.
        ASSERT_EQ(chmod(secret.c_str(), 0200), 0);
        IniFile ini(secret);
        ini.writeString("P", "New", "1");
        errno = EWOULDBLOCK;  // left over from before: the failure must not read as busy
        EXPECT_FALSE(ini.flush()) << "the file could not be read, so it is not rewritten";
        EXPECT_EQ(errno, EACCES);
        ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
        EXPECT_FALSE(ini.flush()) << "the failed read is remembered";
    }
    EXPECT_EQ(*ReadFileText(secret), "[P]\nKeep=me\n");

    // A named pipe sits at the path. It is no regular file, so the flush refuses with EINVAL and
    // the pipe stays.
    ASSERT_EQ(mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    IniFile fifo(dir / "fifo.ini");
    fifo.writeString("P", "A", "1");
    errno = EWOULDBLOCK;
    EXPECT_FALSE(fifo.flush());
    EXPECT_EQ(errno, EINVAL);
    struct stat st {};
    ASSERT_EQ(lstat((dir / "fifo.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(IniFile, NamesAreTrimmedAlikeOnReadAndWrite) {
    TempDir dir;
    const std::string path = dir / "t.ini";
    for (int i = 0; i < 2; ++i) {
        IniFile ini(path);
        // Blanks around names are trimmed, and a CR or LF inside a name becomes a blank, as the
        // file text below shows.
        ini.writeString(" S ", " K ", "v" + std::to_string(i));
        ini.writeString("Line\nEnd", "a\rb", "x");
        EXPECT_EQ(ini.readString(" S\t", "K\n", ""), "v" + std::to_string(i));
        ASSERT_TRUE(ini.flush());
    }
    // The second round overwrote v0 with v1 in place, and the new section followed a blank line.
    EXPECT_EQ(*ReadFileText(path), "[S]\nK=v1\n\n[Line End]\na b=x\n");
    const IniFile ini(path);
    EXPECT_EQ(ini.readString("S", "K", ""), "v1");
    EXPECT_EQ(ini.readString("line\rend", "A\nB", ""), "x");
    EXPECT_TRUE(ini.sectionExists(" s "));
    EXPECT_TRUE(ini.valueExists("\nS\n", " k"));
    EXPECT_EQ(ini.keys(" S "), std::vector<std::string>{"K"});
}

TEST(IniFile, ByteOrderMarkIsSkippedAndKept) {
    TempDir dir;
    const std::string path = dir / "bom.ini";
    // A UTF-8 byte order mark stands before the first section. It is no part of the section name,
    // and it is written back at the front of the file.
    Write(path, "\xEF\xBB\xBF[Parameters]\r\nApp=Stowlark\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readString("Parameters", "App", ""), "Stowlark");
    EXPECT_EQ(ini.sections(), std::vector<std::string>{"Parameters"});
    ini.writeString("Parameters", "Last", "01.01.1980");
    ASSERT_TRUE(ini.flush());
    EXPECT_EQ(*ReadFileText(path),
              "\xEF\xBB\xBF[Parameters]\r\nApp=Stowlark\r\nLast=01.01.1980\r\n");
}

TEST(IniFile, AFlushKeepsWhatOthersWroteMeanwhile) {
    const std::string start =
        "; kept\n[Parameters]\nApp=Stowlark\nLast=01.01.1980\n\n[List]\nx0=a\n";
    using Edit = std::function<void(IniFile&)>;
    struct Case {
        const char* name;
        Edit first, second;  // the first object flushes last
        bool secondFlushesEarly;
        std::string expected;
    } cases[] = {
        {"two keys, both flush at the end",
         [](IniFile& i) { i.writeString("Parameters", "Last", "05.03.2001"); },
         [](IniFile& i) { i.writeString("Parameters", "Active", "0"); }, false,
         "; kept\n[Parameters]\nApp=Stowlark\nLast=05.03.2001\nActive=0\n\n[List]\nx0=a\n"},
        {"the other flushes in between",
         [](IniFile& i) { i.writeBool("Parameters", "FirstCycle", false); },
         [](IniFile& i) {
             i.writeString("Parameters", "ConfigComment", "mine");
             i.writeString("New", "k", "v");
         },
         true,
         "; kept\n[Parameters]\nApp=Stowlark\nLast=01.01.1980\nConfigComment=mine\nFirstCycle=0\n"
         "\n[List]\nx0=a\n\n[New]\nk=v\n"},
        {"deletions and erasures replay too",
         [](IniFile& i) {
             i.deleteKey("Parameters", "App");
             i.eraseSection("List");
         },
         [](IniFile& i) { i.writeString("List", "x1", "b"); }, true,
         "; kept\n[Parameters]\nLast=01.01.1980\n\n"},
        {"the same key: the later flush wins",
         [](IniFile& i) { i.writeString("Parameters", "Last", "first"); },
         [](IniFile& i) { i.writeString("Parameters", "Last", "second"); }, true,
         "; kept\n[Parameters]\nApp=Stowlark\nLast=first\n\n[List]\nx0=a\n"},
        {"a replaced section over one the other changed",
         [](IniFile& i) {
             i.replaceKeys("List", Numbered('x'), {{"x0", "p"}, {"x1", "q"}});
         },
         [](IniFile& i) { i.writeString("List", "x5", "z"); }, true,
         "; kept\n[Parameters]\nApp=Stowlark\nLast=01.01.1980\n\n[List]\nx0=p\nx1=q\n"},
    };
    // Where the second object flushes first, its lines are in the file when the first replays, so
    // FirstCycle lands after ConfigComment. The erasure of List removes the x1 the other object
    // wrote, for one key the last flush wins, and a list replacement removes x5 because its filter
    // picks that key.
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / "shared.cfg";
        Write(path, start);
        // Both objects read the same text, and each flush rereads the file and replays only its
        // own edits.
        IniFile first(path), second(path);
        c.first(first);
        c.second(second);
        if (c.secondFlushesEarly) {
            EXPECT_TRUE(second.flush()) << c.name;
            EXPECT_TRUE(first.flush()) << c.name;
            // After its flush, the first object's text is the merged file, not only its own edits.
            EXPECT_EQ(first.text(), c.expected) << c.name << ": the view";
        } else {
            EXPECT_TRUE(first.flush()) << c.name;
            EXPECT_TRUE(second.flush()) << c.name;
        }
        EXPECT_EQ(*ReadFileText(path), c.expected) << c.name;
    }
}

TEST(IniFile, AFlushAppliesToTheFileAsItIsThen) {
    TempDir dir;
    const std::string path = dir / "moved.ini";
    Write(path, "[A]\nk=1\n");
    IniFile ini(path);
    ini.writeString("A", "k", "2");
    // Another program rewrites the file with its own layout and comments meanwhile.
    Write(path, "; edited by hand\r\n[B]\r\nb=1\r\n[a]\r\nother=x\r\nK = 1\r\n");
    ASSERT_TRUE(ini.flush());
    // The key is found in [a] as "K = 1" although spelled differently. It is rewritten without the
    // blanks around "=" and keeps the CR LF its line had.
    EXPECT_EQ(*ReadFileText(path), "; edited by hand\r\n[B]\r\nb=1\r\n[a]\r\nother=x\r\nK=2\r\n");
    EXPECT_EQ(ini.readString("B", "b", ""), "1") << "the object now sees the merged text";
    EXPECT_FALSE(ini.modified());
    // The file vanished meanwhile: the changes make a new one.
    ini.writeString("A", "k", "3");
    ASSERT_TRUE(DeleteFile(path));
    ASSERT_TRUE(ini.flush());
    // With the file gone, the flush writes its edits alone; the [B] section read before is not
    // brought back.
    EXPECT_EQ(*ReadFileText(path), "[A]\nk=3\n");
}

// A flush that may not wait long gives up while another program's flush holds the file, and
// keeps its writes for a later one; one that may make the file as well as one that may not.
TEST(IniFile, ABoundedFlushGivesUpWhileAnotherHoldsTheFile) {
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "flushExisting" : "flush");
        TempDir dir;
        const std::string path = dir / "held.ini";
        Write(path, "[P]\nk=1\n");
        IniFile ini(path);
        ini.writeString("P", "k", "2");
        const auto flush = [&] {
            return existing ? ini.flushExisting(IniFile::LockWait::AsLongAsARead)
                            : ini.flush(IniFile::LockWait::AsLongAsARead);
        };
        // A lock through another open file is, to flock, another program's.
        const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        // flock locks belong to an open file description, so this lock conflicts with the one the
        // flush takes through its own descriptor, even within one process.
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        errno = 0;
        EXPECT_FALSE(flush());
        // The bounded wait gives up with EWOULDBLOCK instead of blocking; the changes stay pending
        // and the file is untouched.
        EXPECT_EQ(errno, EWOULDBLOCK);
        EXPECT_TRUE(ini.modified());
        EXPECT_EQ(*ReadFileText(path), "[P]\nk=1\n");
        ::close(held);
        EXPECT_TRUE(flush());
        EXPECT_EQ(*ReadFileText(path), "[P]\nk=2\n");
    }
}

// Two programs that each give a missing key a value of their own: the first flush wins, and
// the second one holds the first one's value afterwards, as the file does.
TEST(IniFile, AWriteIfUnchangedKeepsTheValueAnotherWriterGaveFirst) {
    TempDir dir;
    const std::string path = dir / "id.ini";
    Write(path, "[P]\nname=x\n");
    IniFile first(path), second(path);
    // Each object writes id only if, at its flush, the key still reads as it did when the write
    // was made, which here is missing.
    first.writeStringIfUnchanged("P", "id", "one");
    second.writeStringIfUnchanged("P", "id", "two");
    EXPECT_EQ(second.readString("P", "id", ""), "two") << "in memory until the flush";
    ASSERT_TRUE(first.flush());
    ASSERT_TRUE(second.flush());
    EXPECT_EQ(*ReadFileText(path), "[P]\nname=x\nid=one\n");
    // The flush that skipped its write took in the file's value.
    EXPECT_EQ(second.readString("P", "id", ""), "one");
    // A value that still reads as it did is replaced.
    IniFile third(path);
    third.writeStringIfUnchanged("P", "id", "three");
    ASSERT_TRUE(third.flush());
    EXPECT_EQ(*ReadFileText(path), "[P]\nname=x\nid=three\n");
}

// The keys a replace picks give their places to the new ones; what else the section holds
// stays where it is.
TEST(IniFile, ReplacedKeysTakeThePlacesOfThePickedOnes) {
    struct Case {
        const char* name;
        std::string before;
        std::vector<std::pair<std::string, std::string>> values;
        std::string after;
    } cases[] = {
        {"in file order, around notes and other keys, the rest after the last",
         "[L]\n; note\nold=1\nn1=b\n\nn0=a\nother=2\n[Keep]\nK=v\n[l]\nn0=second\n",
         {{"n0", "x"}, {" n1 ", "y\nz"}, {"n2", "w"}},
         "[L]\n; note\nold=1\nn0=x\n\nn1=y z\nn2=w\nother=2\n[Keep]\nK=v\n[l]\nn0=second\n"},
        {"fewer values: picked lines left over go",
         "[L]\nn0=a\n; kept\nn1=b\nn2=c\n",
         {{"n0", "b"}},
         "[L]\nn0=b\n; kept\n"},
        {"none picked: after the section's last line",
         "[L]\nk=1\n\n[Q]\nq=1\n",
         {{"n0", "a"}},
         "[L]\nk=1\nn0=a\n\n[Q]\nq=1\n"},
        {"no section: a new one at the end",
         "[Q]\nq=1\n",
         {{"n0", "a"}},
         "[Q]\nq=1\n\n[l]\nn0=a\n"},
        {"a section left empty goes", "[L]\nn0=a\n\n[Q]\nq=1\n", {}, "[Q]\nq=1\n"},
        {"a section left empty stays where the same section comes again, which is not read "
         "in its place",
         "[L]\nn0=a\n[Q]\n[l]\nn0=hidden\n",
         {},
         "[L]\n[Q]\n[l]\nn0=hidden\n"},
        {"a section with a note stays", "[L]\n; mine\nn0=a\n[Q]\n", {}, "[L]\n; mine\n[Q]\n"},
        {"no section and no values", "[Q]\n", {}, "[Q]\n"},
    };
    // In the first case the picked lines n1 and then n0 take x and "y z" in file order, n2 follows
    // the last picked line, and the key " n1 " is trimmed. A new section is spelled as passed,
    // [l]. A section left empty goes unless a note keeps it or the same name comes again later.
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / "r.ini";
        Write(path, c.before);
        IniFile ini(path);
        ini.replaceKeys("l", Numbered('n'), c.values);
        ASSERT_TRUE(ini.flush()) << c.name;
        EXPECT_EQ(*ReadFileText(path), c.after) << c.name;
    }
}

// A write of the value a line already reads as leaves the line as the person wrote it: its
// blanks, its quotes (which may be what keeps blanks in the value) and the list it stands in.
TEST(IniFile, AWriteOfTheValueALineHoldsKeepsTheLine) {
    TempDir dir;
    const std::string path = dir / "kept.ini";
    const std::string before =
        "[P]\r\nName = \"  padded  \"\r\n  Flag= 1\r\nK=1\r\n[L]\r\nn0 = a\r\nN1='b'\r\n"
        "[Q]\r\nX=1\r\n";
    Write(path, before);
    IniFile ini(path);
    ini.writeString("P", "Name", "  padded  ");
    ini.writeBool("P", "Flag", true);
    ini.writeString("P", "K", "2");
    // These are the same values the lines read as, so "n0 = a" and N1='b' keep their spelling,
    // quotes and blanks.
    ini.replaceKeys("L", Numbered('n'), {{"n0", "a"}, {"n1", "b"}});
    ASSERT_TRUE(ini.flush());
    std::string expected = before;
    // Only K changes, so the expected file is the old one with that line replaced.
    expected.replace(expected.find("K=1"), 3, "K=2");
    EXPECT_EQ(*ReadFileText(path), expected);
    EXPECT_EQ(IniFile(path).readString("P", "Name", ""), "  padded  ");
}

TEST(IniFile, LinesKeepTheirLineEndsAndNewLinesTakeTheFilesOwn) {
    using Edit = std::function<void(IniFile&)>;
    // Changes A, adds New, deletes B and adds a section, covering each kind of line an edit makes.
    const Edit changeAddAndDelete = [](IniFile& i) {
        i.writeString("P", "A", "3");
        i.writeString("P", "New", "x");
        i.deleteKey("P", "B");
        i.writeString("Q", "K", "v");
    };
    struct Case {
        const char* name;
        std::string before;
        Edit edit;
        std::string after;
    } cases[] = {
        {"CR LF", "; c\r\n[P]\r\nA=1\r\nB=2\r\nC=3\r\n", changeAddAndDelete,
         "; c\r\n[P]\r\nA=3\r\nC=3\r\nNew=x\r\n\r\n[Q]\r\nK=v\r\n"},
        {"lone CR", "[P]\rA=1\rB=2\rC=3\r", changeAddAndDelete,
         "[P]\rA=3\rC=3\rNew=x\r\r[Q]\rK=v\r"},
        {"mixed: each old line keeps its own, new lines take the most common",
         "[P]\r\nA=1\nB=2\r\n; lf\nC=3\r\n", changeAddAndDelete,
         "[P]\r\nA=3\n; lf\nC=3\r\nNew=x\r\n\r\n[Q]\r\nK=v\r\n"},
        {"no line end after the last line", "[P]\r\nA=1",
         [](IniFile& i) { i.writeString("P", "A", "2"); }, "[P]\r\nA=2"},
        {"a line after the one without an end", "[P]\r\nA=1",
         [](IniFile& i) { i.writeString("P", "B", "2"); }, "[P]\r\nA=1\r\nB=2\r\n"},
        {"an empty file", "", [](IniFile& i) { i.writeString("P", "A", "1"); }, "[P]\nA=1\n"},
        {"an unchanged list keeps its place and bytes", "[L]\nn0=a\nn1=b\n\r\n[P]\r\nK=1\r\n",
         [](IniFile& i) {
             i.replaceKeys("l", Numbered('n'), {{"n0", "a"}, {"n1", "b"}});
             i.writeString("P", "K", "2");
         },
         "[L]\nn0=a\nn1=b\n\r\n[P]\r\nK=2\r\n"},
        {"a longer list stays in its place, its new lines with the file's line ends",
         "[L]\nn0=a\r\n[P]\r\nK=1\r\n",
         [](IniFile& i) {
             i.replaceKeys("L", Numbered('n'), {{"n0", "a"}, {"n1", "b"}});
         },
         "[L]\nn0=a\r\nn1=b\r\n[P]\r\nK=1\r\n"},
    };
    // In the mixed case three lines end in CR LF and two in LF, so new lines take CR LF. A last
    // line without an end keeps none when rewritten, and gains one when a new line follows it.
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / "ends.ini";
        Write(path, c.before);
        IniFile ini(path);
        c.edit(ini);
        ASSERT_TRUE(ini.flush()) << c.name;
        EXPECT_EQ(*ReadFileText(path), c.after) << c.name;
    }
}

// Root may write anything, so these files are written by nobody in a process of its own.
TEST(IniFile, AFileTheUserMayWriteIsWrittenWhereNoReplaceKeepsIt) {
    struct Case {
        const char* name;
        uid_t folderOwner;
        mode_t folderMode;
        uid_t fileOwner;
        gid_t fileGroup;
        mode_t fileMode;
        bool written, replaced;
    } cases[] = {
        {"the user's file in the user's folder", kNobody, 0755, kNobody, kNoGroup, 0640, true,
         true},
        {"a group the user is not in", kNobody, 0755, kNobody, 0, 0644, true, false},
        {"a folder the user may not write", 0, 0755, kNobody, kNoGroup, 0600, true, false},
        {"another's file the user may write, in a shared sticky folder", 0, 01777, 0, kNoGroup,
         0664, true, false},
        {"a file the user may not write", kNobody, 0755, 0, 0, 0644, false, false},
    };
    // In these cases only the first, where the user owns the file in its group inside the user's
    // own non-sticky folder, gets a new inode. The others are written in place or not at all, and
    // owner, group and mode stay as they were.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        const std::string folder = dir / "group", path = dir / "group/docs.cfg";
        ASSERT_TRUE(ForceDirectories(folder));
        Write(path, "[Parameters]\nLast=01.01.1980\n");
        ASSERT_EQ(chown(path.c_str(), c.fileOwner, c.fileGroup), 0);
        ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
        // A folder owned by nobody gets the kNoGroup group, and one owned by root gets group 0.
        ASSERT_EQ(chown(folder.c_str(), c.folderOwner, c.folderOwner ? kNoGroup : 0), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);

        // RunAsNobody runs the flush as that user in a process of its own and gives no result when
        // the switch cannot be made.
        const std::optional<bool> written = RunAsNobody([&] {
            IniFile ini(path);
            ini.writeString("Parameters", "Last", "13.12.2026");
            return ini.flush();
        });
        if (!written) GTEST_SKIP() << "needs root, which may become nobody";
        EXPECT_EQ(*written, c.written);
        EXPECT_EQ(IniFile(path).readString("Parameters", "Last", ""),
                  c.written ? "13.12.2026" : "01.01.1980");
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino != before.st_ino, c.replaced) << "a replace is kept where it can be";
        EXPECT_EQ(ListDirectory(folder).size(), 1u) << "no temporary file left behind";
    }
}

// Two programs write at once through two names of one file in two folders: each flush
// rereads the file, so they must take turns whatever name they reach it by.
TEST(IniFile, FlushesThroughTwoNamesOfOneFileLoseNoKey) {
    struct Case {
        const char* name;
        int (*makeName)(const char*, const char*);
    } cases[] = {{"a second hard link", ::link}, {"a symbolic link", ::symlink}};
    constexpr int kFlushes = 50;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_TRUE(ForceDirectories(dir / "a") && ForceDirectories(dir / "b"));
        const std::string names[] = {dir / "a/shared.ini", dir / "b/shared.ini"};
        Write(names[0], "[P]\n");
        // names[1] reaches the file at names[0] through the link made by the case's call.
        ASSERT_EQ(c.makeName(names[0].c_str(), names[1].c_str()), 0);
        std::vector<pid_t> programs;
        for (const char* prefix : {"a", "b"}) {
            const pid_t pid = fork();
            if (pid == 0) {
                bool ok = true;
                for (int i = 0; i < kFlushes; ++i) {
                    // The child writes through the name its prefix picks: "a" uses names[0] and
                    // "b" uses names[1].
                    IniFile ini(names[*prefix - 'a']);
                    ini.writeInteger("P", prefix + std::to_string(i), i);
                    ok = ini.flush() && ok;
                }
                // _exit ends the child without running the exit handlers it inherited from the
                // test process.
                _exit(ok ? 0 : 1);
            }
            programs.push_back(pid);
        }
        for (pid_t pid : programs) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a flush failed";
        }
        // Two programs of 50 flushes each give 100 keys only if no flush overwrote another's.
        EXPECT_EQ(IniFile(names[0]).keys("P").size(), size_t{2 * kFlushes});
    }
}

// A file with a second name is written over itself; a reader at that moment sees the text
// before the write or the text after it, never a mix of the two.
TEST(IniFile, AReaderSeesAFileWrittenInPlaceWholeOrNotAtAll) {
    TempDir dir;
    const std::string path = dir / "linked.ini";
    const std::string longValue(3000, 'x');
    // The long B line makes each write span thousands of bytes, between A and the final Z line.
    Write(path, "[P]\nA=1\nB=" + std::string(2000, 'b') + "\nZ=end\n");
    // The second name is why each flush writes this file over itself rather than replacing it.
    ASSERT_EQ(link(path.c_str(), (dir / "second.ini").c_str()), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        bool ok = true;
        for (int i = 0; i < 300; ++i) {
            IniFile ini(path);
            ini.writeString("P", "A", i % 2 ? longValue : "1");
            ok = ini.flush() && ok;
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0, reads = 0, mixed = 0;
    while (waitpid(writer, &status, WNOHANG) == 0) {
        const IniFile ini(path);
        const std::string a = ini.readString("P", "A", "");
        // A whole read has one section, three keys, Z=end and A as one of the two written values;
        // anything else counts as mixed.
        if (ini.sections().size() != 1 || ini.keys("P").size() != 3 ||
            ini.readString("P", "Z", "") != "end" || (a != "1" && a != longValue))
            ++mixed;
        ++reads;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a flush failed";
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
}

// Writers in other threads and other programs: each flush rereads the file, so flushes must
// not overlap.
TEST(IniFile, FlushesAtTheSameTimeLoseNoKey) {
    TempDir dir;
    const std::string path = dir / "busy.ini";
    // Two programs of two threads each, every thread flushing 25 times into a section of its own.
    constexpr int kPrograms = 2, kThreads = 2, kFlushes = 25;
    const auto writeKeys = [&path](const std::string& section) {
        bool ok = true;
        for (int i = 0; i < kFlushes; ++i) {
            IniFile ini(path);
            ini.writeInteger(section, "k" + std::to_string(i), i);
            ok = ini.flush() && ok;
        }
        return ok;
    };
    std::vector<pid_t> programs;
    for (int p = 0; p < kPrograms; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            bool ok[kThreads] = {};
            std::vector<std::thread> threads;
            // Section names are p*10+t, that is 0, 1, 10 and 11, so no two threads share one.
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] { ok[t] = writeKeys(std::to_string(p * 10 + t)); });
            for (auto& thread : threads) thread.join();
            _exit(std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) ? 0 : 1);
        }
        programs.push_back(pid);
    }
    for (pid_t pid : programs) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a flush failed";
    }
    const IniFile ini(path);
    for (int p = 0; p < kPrograms; ++p)
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(ini.keys(std::to_string(p * 10 + t)).size(), size_t{kFlushes}) << p << t;
}
