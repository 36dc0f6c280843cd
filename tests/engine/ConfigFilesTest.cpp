/*
 * Checks the configuration-file helpers against a scratch program folder from the fixture. The
 * helpers covered write and create the default configuration, read the Active flag, list group
 * folders and configuration files, pick names for pasted configurations, store passwords, and read
 * and write a group's settings file. Each test builds its files under `dir` and then reads them
 * back, either through IniFile or as raw text. The checks therefore hold on what actually reached
 * the disk, including key order, and not only on values kept in memory.
 */
#include "engine/ConfigFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "engine/Crypt32Unit.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "tests/engine/ProgramFolderFixture.h"

using namespace stowlark;

namespace {

// Writes the bytes exactly as given, in binary mode, so a test can lay down text that IniFile
// itself would never produce. The temporary stream is closed at the end of the statement, so the
// file is complete before the next line reads it.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

using ConfigFilesTest = stowlark::testing::ProgramFolderTest;

}  // namespace

TEST_F(ConfigFilesTest, DefaultConfigurationHoldsEveryKeyInOrder) {
    const std::string path = dir / "new.cfg";
    ASSERT_TRUE(WriteDefaultConfiguration(path));
    const IniFile ini(path);
    const std::vector<std::string> keys = {
        "App",          "Ver",           "ConfType",        "ArcNameAsDate",
        "ArcName",      "DTFormat",      "TargetPath",      "SaveDiskInfo",
        "SavePathInfo", "IncludeHidden", "StoreIn83Format", "Recurse",
        "UseArcAttr",   "ArchiveMode",   "ZipAction",       "CompressionLevel",
        "CycleArchive", "CycleArcCount", "CycleConfig",     "FirstCycle",
        "Last",         "Command1",      "Param1",          "WindowState1",
        "Directory1",   "Wait1",         "Command2",        "Param2",
        "WindowState2", "Directory2",    "Wait2",           "CopyArcTo",
        "ToRemovable",  "SaveLogPath",   "Password",        "LocalLog",
        "ZipComment",   "ConfigComment"};
    // The whole vector is compared, so any key that is added, dropped or moved fails here. A new
    // key must go in the same place in both the writer and this list. There is no "Active" key in
    // the list, so a fresh file is active only because the key is absent.
    EXPECT_EQ(ini.keys("Parameters"), keys);
    // The file must hold these two sections and no others, in this order.
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Parameters", "NotCompress"}));
    EXPECT_EQ(ini.keys("NotCompress"),
              (std::vector<std::string>{"@ncpr@0", "@ncpr@1", "@ncpr@2", "@ncpr@3", "@ncpr@4",
                                        "@ncpr@5", "@ncpr@6", "@ncpr@7", "@ncpr@8"}));
    EXPECT_EQ(ini.readString("NotCompress", "@ncpr@7", ""), "*.Z");
    EXPECT_EQ(ini.readString("Parameters", "App", ""), "Stowlark");
    EXPECT_EQ(ini.readString("Parameters", "Ver", ""), "1.6");
    EXPECT_EQ(ini.readString("Parameters", "ConfType", ""), "Config");
    EXPECT_EQ(ini.readString("Parameters", "DTFormat", ""), "yymmdd");
    EXPECT_EQ(ini.readString("Parameters", "Last", ""), "01.01.1980");
    EXPECT_EQ(ini.readString("Parameters", "Wait2", ""), "0");
    // The fallback "x" makes an empty result prove that the key is written with an empty value,
    // not left out.
    EXPECT_EQ(ini.readString("Parameters", "Password", "x"), "");
    EXPECT_EQ(ini.readString("Parameters", "ZipComment", ""), "*** Created with Stowlark ***");

    // Made only as a new file, it holds the same; a name that is held stays as it was.
    const std::string created = dir / "created.cfg";
    ASSERT_TRUE(CreateDefaultConfiguration(created));
    // A file created new holds exactly the same bytes as one from WriteDefaultConfiguration.
    EXPECT_EQ(ReadFileText(created), ReadFileText(path));
    ASSERT_TRUE(WriteFileAtomic(created, "theirs"));
    // When the name is already taken, creation reports false, and the next line shows the existing
    // content is left untouched.
    EXPECT_FALSE(CreateDefaultConfiguration(created));
    EXPECT_EQ(ReadFileText(created), "theirs");
}

TEST_F(ConfigFilesTest, ActiveIsTrueUnlessTheFileSaysOtherwise) {
    const std::string path = dir / "a.cfg";
    // A path with no file behind it counts as active.
    EXPECT_TRUE(IsConfigActive(path));  // no file at all
    ASSERT_TRUE(WriteDefaultConfiguration(path));
    EXPECT_TRUE(IsConfigActive(path));
    // Only an explicit Active=0 turns the configuration off.
    WriteText(path, "[Parameters]\nActive=0\n");
    EXPECT_FALSE(IsConfigActive(path));
}

TEST_F(ConfigFilesTest, GroupAndConfigurationListsFollowTheLayout) {
    const std::string groups = dir / "Aliases";
    ASSERT_TRUE(ForceDirectories(groups + "/weekly/deeper"));
    ASSERT_TRUE(ForceDirectories(groups + "/Daily"));
    ASSERT_TRUE(ForceDirectories(groups + "/weekly/folder.cfg"));
    WriteText(groups + "/loose.cfg", "");
    WriteText(groups + "/weekly/b.CFG", "");
    WriteText(groups + "/weekly/a.cfg", "");
    WriteText(groups + "/weekly/notes.txt", "");
    WriteText(groups + "/weekly/a.cfg.bak", "");
    WriteText(groups + "/weekly/deeper/c.cfg", "");
    // The groups folder is "Aliases" directly under the program folder that the fixture sets up.
    EXPECT_EQ(GroupsFolderPath(), groups);
    // Only direct subfolders count as groups. The loose file at the top and the nested "deeper"
    // folder are not listed.
    EXPECT_EQ(ListGroupFolders(groups),
              (std::vector<std::string>{groups + "/Daily", groups + "/weekly"}));
    // Only the folder's own files whose extension is .cfg are listed, in any case, as "b.CFG"
    // shows. A folder named "folder.cfg", "notes.txt", "a.cfg.bak" and the file inside "deeper"
    // are all left out. The result is built with a single "/" even though the argument ends in
    // one.
    EXPECT_EQ(ListConfigFiles(groups + "/weekly/"),
              (std::vector<std::string>{groups + "/weekly/a.cfg", groups + "/weekly/b.CFG"}));
    // The group run takes the same list, with or without the folder's final "/".
    StringList withSlash{"left over"}, withoutSlash;
    // `withSlash` starts with a stale entry, so the comparison on the next lines proves that
    // ListConfFiles replaces the list instead of appending to it.
    ListConfFiles(groups + "/weekly/", withSlash);
    ListConfFiles(groups + "/weekly", withoutSlash);
    EXPECT_EQ(withSlash, ListConfigFiles(groups + "/weekly"));
    EXPECT_EQ(withoutSlash, withSlash);
}

TEST_F(ConfigFilesTest, PastedConfigurationsTakeTheFirstFreeNumber) {
    // In an empty folder the first free number is 0.
    EXPECT_EQ(InsertedConfigPath(dir.path()), dir / "Inserted_0.cfg");
    WriteText(dir / "Inserted_0.cfg", "");
    ASSERT_TRUE(ForceDirectories(dir / "Inserted_1.cfg"));
    // Number 0 is held by a file and number 1 by a folder. Any entry with the name takes the
    // number, so 2 is chosen.
    EXPECT_EQ(InsertedConfigPath(dir.folder()), dir / "Inserted_2.cfg");
}

TEST_F(ConfigFilesTest, EveryPasswordSurvivesWriteAndRead) {
    // The fixed seed makes the random passwords, and with them any failure, the same on every run.
    std::mt19937 random(1);
    std::vector<std::string> passwords;
    // Every single byte value 0 to 255, followed by one random password of each length from 0 to
    // 255.
    for (int i = 0; i < 256; ++i) passwords.push_back(std::string(1, static_cast<char>(i)));
    for (size_t length = 0; length <= 255; ++length) {
        std::string p(length, '\0');
        for (char& c : p) c = static_cast<char>(random());
        passwords.push_back(p);
    }
    passwords.push_back(" pass word ");
    passwords.push_back("\"quoted\"");
    const std::string path = dir / "p.cfg";
    int hexCount = 0;
    for (const std::string& password : passwords) {
        {
            // Each password is written through its own IniFile, which goes out of scope and is
            // flushed before a second IniFile reads the same file back.
            IniFile ini(path);
            WritePassword(ini, password);
            ASSERT_TRUE(ini.flush());
        }
        const IniFile ini(path);
        const auto back = ReadPassword(ini);
        ASSERT_TRUE(back.has_value());
        ASSERT_EQ(*back, password) << "length " << password.size();
        const bool hex = ini.valueExists("Parameters", "PasswordHex");
        // The hexadecimal key is present exactly when the encrypted form needs it, and for no
        // other password.
        EXPECT_EQ(hex, NeedsHexStorage(EncryptText(password)));
        hexCount += hex;
        // The plain password never appears in the file.
        if (password.size() >= 4) {
            // Only passwords of four bytes or more are searched for, since shorter ones could
            // match other bytes of the file by chance.
            EXPECT_EQ(ReadFileText(path)->find(password), std::string::npos);
        }
    }
    // Proves that the hexadecimal path was taken at least once in the run.
    EXPECT_GT(hexCount, 0);
}

TEST_F(ConfigFilesTest, StoredPasswordsAreReadByteForByte) {
    // A value written raw by any earlier writer keeps reading as it did.
    const std::string stored = "K\xE9q 7=#\x01x";
    ASSERT_FALSE(NeedsHexStorage(stored));
    WriteText(dir / "old.cfg", "[Parameters]\nPassword=" + stored + "\n");
    EXPECT_EQ(ReadPassword(IniFile(dir / "old.cfg")), DecryptText(stored));

    EXPECT_FALSE(NeedsHexStorage(""));
    // A leading or trailing blank, tab or quote, a line break, or a NUL byte each force the
    // hexadecimal form.
    for (const std::string& bad : {std::string(" x"), std::string("x\t"), std::string("\"x"),
                                   std::string("x'"), std::string("a\nb"), std::string("a\0b", 3)})
        EXPECT_TRUE(NeedsHexStorage(bad)) << bad;
    // Blanks and quotes inside the value are kept as they are.
    EXPECT_FALSE(NeedsHexStorage("a b\"c"));
}

TEST_F(ConfigFilesTest, DamagedHexPasswordIsReported) {
    // An odd number of digits, letters that are not hex digits, and a bad digit after valid ones.
    // Each must give no value rather than part of a password.
    for (const char* hex : {"ABC", "ZZ", "4142G0"}) {
        WriteText(dir / "bad.cfg",
                  std::string("[Parameters]\nPassword=\nPasswordHex=") + hex + "\n");
        EXPECT_FALSE(ReadPassword(IniFile(dir / "bad.cfg")).has_value()) << hex;
    }
    // The hexadecimal form wins over the plain key; an empty one does not count.
    char hex[3];
    // Encodes the first encrypted byte of "Q" as two lower-case hex digits. Since the test expects
    // "Q" back on the next lines, that byte is the whole encrypted form.
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(EncryptText("Q")[0]));
    WriteText(dir / "both.cfg",
              std::string("[Parameters]\nPassword=junk\nPasswordHex=") + hex + "\n");
    EXPECT_EQ(ReadPassword(IniFile(dir / "both.cfg")), "Q");
    WriteText(dir / "both.cfg", "[Parameters]\nPassword=junk\nPasswordHex=\n");
    // With PasswordHex empty, the plain key is used again.
    EXPECT_EQ(ReadPassword(IniFile(dir / "both.cfg")), DecryptText("junk"));
}

TEST_F(ConfigFilesTest, GroupFileIsFoundWithoutCaseAndWrittenAsGroupIni) {
    const std::string group = dir / "Daily";
    ASSERT_TRUE(ForceDirectories(group));
    // A group folder with no settings file reads as the defaults below.
    const TGroupFile defaults = ReadGroupFile(group);
    EXPECT_EQ(defaults.GroupComment, "*** Created with Stowlark ***");
    EXPECT_EQ(defaults.MessageDelay, 60);
    EXPECT_FALSE(defaults.QueryOnRun);

    TGroupFile g;
    g.GroupComment = "Daily backup";
    g.QueryOnRun = true;
    g.MessageBefore = "going";
    g.MessageDelay = 5;
    // The folder is given with a trailing "/", and the file still lands at "group.ini" inside it.
    ASSERT_TRUE(WriteGroupFile(group + "/", g));
    ASSERT_TRUE(FileExists(group + "/group.ini"));
    // The six keys are written in this fixed order.
    EXPECT_EQ(IniFile(group + "/group.ini").keys("Parameters"),
              (std::vector<std::string>{"GroupComment", "QueryOnRun", "ExitOnFinish",
                                        "MessageBefore", "MessageAfter", "MessageDelay"}));
    EXPECT_EQ(ReadGroupFile(group).GroupComment, "Daily backup");

    const std::string other = dir / "Weekly";
    ASSERT_TRUE(ForceDirectories(other));
    // The name differs in case from "group.ini", and "x" is no number.
    WriteText(other + "/Group.ini", "[Parameters]\nGroupComment=From elsewhere\nMessageDelay=x\n");
    // The existing file is found without regard to case and its own spelling is returned, so no
    // second file is created next to it.
    EXPECT_EQ(GroupFilePath(other), other + "/Group.ini");
    const TGroupFile read = ReadGroupFile(other);
    EXPECT_EQ(read.GroupComment, "From elsewhere");
    // The unreadable delay falls back to the default of 60.
    EXPECT_EQ(read.MessageDelay, 60);
}
