#include "platform/IniFile.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "tests/support/TempDir.h"

using namespace stowlark;
using stowlark::testing::TempDir;

namespace {
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
}  // namespace

TEST(IniFile, ReadsWithoutCaseTrimsAndStripsQuotes) {
    TempDir dir;
    Write(dir / "a.ini",
          "; comment\r\n[Parameters]\r\n  GlobalLog = 1 \r\nName=\"  quoted  \"\r\nSingle='x'\r\n"
          "Empty=\r\nHalf=\"open\r\n[Other]\r\nGlobalLog=0\r\n");
    IniFile ini(dir / "a.ini");
    EXPECT_EQ(ini.readString("PARAMETERS", "globallog", "?"), "1");
    EXPECT_EQ(ini.readString("Parameters", "Name", "?"), "  quoted  ");
    EXPECT_EQ(ini.readString("Parameters", "Single", "?"), "x");
    EXPECT_EQ(ini.readString("Parameters", "Half", "?"), "\"open");
    // Present but empty is not missing.
    EXPECT_EQ(ini.readString("Parameters", "Empty", "dflt"), "");
    EXPECT_TRUE(ini.valueExists("Parameters", "Empty"));
    EXPECT_EQ(ini.readString("Parameters", "Missing", "dflt"), "dflt");
    EXPECT_EQ(ini.readString("Nowhere", "GlobalLog", "dflt"), "dflt");
    EXPECT_EQ(ini.readInteger("Other", "GlobalLog", 7), 0);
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
    for (size_t i = 0; i < std::size(cases); ++i)
        text += "k" + std::to_string(i) + "=" + cases[i].text + "\n";
    Write(dir / "i.ini", text);
    IniFile ini(dir / "i.ini");
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ini.readInteger("S", "k" + std::to_string(i), 99), cases[i].expected)
            << cases[i].text;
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
    ASSERT_TRUE(ini.flush());
    EXPECT_EQ(
        *ReadFileText(dir / "w.ini"),
        "; top comment\n[A]\nOne=1\n; inner\nTwo=two\nThree=3\n\n[B]\nX=y\n\n[C]\nFlag=1\nOff=0\n");
}

TEST(IniFile, EraseSectionDeleteKeyAndNeutralisedValues) {
    TempDir dir;
    Write(dir / "e.ini", "[List]\n@incl@0=a\n@incl@1=b\n[Keep]\nK=v\n[list]\nagain=1\n");
    IniFile ini(dir / "e.ini");
    ini.eraseSection("LIST");
    ini.deleteKey("Keep", "k");
    ini.deleteKey("Keep", "absent");
    ini.writeString("Keep", "Evil", std::string("a\r\n[Injected]\nb\0c", 17));
    ASSERT_TRUE(ini.flush());
    IniFile again(dir / "e.ini");
    EXPECT_FALSE(again.sectionExists("List"));
    EXPECT_FALSE(again.sectionExists("Injected"));
    EXPECT_FALSE(again.valueExists("Keep", "K"));
    EXPECT_EQ(again.readString("Keep", "Evil", ""), "a  [Injected] b c");
    EXPECT_EQ(again.keys("Keep"), std::vector<std::string>{"Evil"});
}

TEST(IniFile, MissingEmptyAndGarbledFilesReadAsEmpty) {
    TempDir dir;
    Write(dir / "empty.ini", "");
    Write(dir / "garbage.ini", std::string("\x00\x01\xff[\x7f=\n=\n]]]\n\xfe\xfe", 15));
    for (const char* name : {"missing.ini", "empty.ini", "garbage.ini"}) {
        IniFile ini(dir / name);
        EXPECT_EQ(ini.readInteger("Parameters", "GlobalLog", 5), 5) << name;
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
    // A folder without write permission cannot take the temporary file. Root may write
    // anywhere, so a missing folder stands in for it there.
    if (geteuid() == 0) {
        IniFile nowhere(dir / "gone/x.ini");
        nowhere.writeString("P", "A", "2");
        EXPECT_FALSE(nowhere.flush());
        EXPECT_TRUE(nowhere.modified());
        EXPECT_FALSE(FileExists(dir / "gone/x.ini"));
    } else {
        ASSERT_EQ(chmod((dir / "sub").c_str(), 0555), 0);
        EXPECT_FALSE(ini.flush());
        chmod((dir / "sub").c_str(), 0755);
        EXPECT_EQ(*ReadFileText(path), "[P]\nA=1\n");
        EXPECT_EQ(ListDirectory(dir / "sub").size(), 1u) << "no temporary file left behind";
    }
    // A folder standing where the file should be is never replaced.
    ASSERT_TRUE(ForceDirectories(dir / "isdir.ini"));
    IniFile onFolder(dir / "isdir.ini");
    onFolder.writeString("P", "A", "1");
    EXPECT_FALSE(onFolder.flush());
    EXPECT_TRUE(DirectoryExists(dir / "isdir.ini"));
}
