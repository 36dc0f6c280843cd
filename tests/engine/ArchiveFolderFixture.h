// A program folder with a target folder and a copy folder for archives, a fake main window
// whose clock stands at 13 December 2026, 14:05, and files whose contents and
// modification times the test sets.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "engine/ConfigRecords.h"
#include "engine/EngineState.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "tests/engine/ProgramFolderFixture.h"
#include "tests/support/FakeMainWindow.h"

namespace stowlark::testing {

class ArchiveFolderTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        ProblemsList.clear();
        ErrorFlag = WarningFlag = false;
        CurrentConf = TConfig{};
        TempLogName.clear();
        target = dir / "target";
        copy = dir / "copy";
        ASSERT_TRUE(ForceDirectories(target));
        ASSERT_TRUE(ForceDirectories(copy));
        conf.TargetPath = target;
        conf.CopyArcTo = copy;
        conf.ArcName = "data";
        conf.DTFormat = "yyyymmdd";
    }
    void TearDown() override {
        ProblemsList.clear();
        ErrorFlag = WarningFlag = false;
        CurrentConf = TConfig{};
        TempLogName.clear();
        ProgramFolderTest::TearDown();
    }

    void SetArcExtension(const std::string& value) {
        IniFile ini(IniFileName);
        ini.writeString("Parameters", "ArcExtension", value);
        ASSERT_TRUE(ini.flush());
    }

    // Writes a file whose modification time lies the given number of days before now.
    void Put(const std::string& path, const std::string& content = "x", double daysAgo = 0) {
        std::ofstream(path, std::ios::binary) << content;
        const TDateTime when = window.clock.now() - daysAgo;
        const struct timespec times[2] = {{DateTimeToUnix(when), 0}, {DateTimeToUnix(when), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }
    static std::string Content(const std::string& path) {
        return ReadFileText(path).value_or("<missing>");
    }
    // The names in a folder, in listing order.
    static StringList Names(const std::string& folder) {
        StringList names;
        for (const DirEntry& e : ListDirectory(folder)) names.push_back(e.name);
        return names;
    }

    FakeMainWindow window;
    TConfig conf;
    std::string target, copy;
};

}  // namespace stowlark::testing
