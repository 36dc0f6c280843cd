// The desktop's opener and the help service.
#include <fstream>

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/TempDir.h"
#include "widgets/HelpService.h"

using namespace stowlark;
using stowlark::testing::ScopedEnv;
using stowlark::testing::TempDir;

namespace {

// Records each target instead of starting a program and always answers true, so the help service's
// calls can be checked without a desktop.
struct RecordingOpener : DesktopOpener {
    std::vector<std::string> opened;
    bool open(const std::string& target) override {
        opened.push_back(target);
        return true;
    }
};

TEST(DesktopOpener, HandsTheTargetToXdgOpen) {
    TempDir dir;
    ForceDirectories(dir / "bin");
    // The fake xdg-open writes its arguments one per line to a part file and then moves that file
    // into place, so the wait below never sees a half-written file.
    stowlark::testing::WriteScript(
        dir / "bin/xdg-open", "printf '%s\\n' \"$@\" > '" + dir / "opened.part" + "'\n/bin/mv '" +
                                  dir / "opened.part" + "' '" + dir / "opened" + "'");
    // PATH names only the fake's folder, so no real xdg-open can be reached.
    ScopedEnv path("PATH", dir / "bin");
    EXPECT_TRUE(Opener().open("https://example.org/a b"));
    // Waits up to 10 seconds, because open may answer before the script has run.
    ASSERT_TRUE(stowlark::testing::WaitUntil([&] { return FileExists(dir / "opened"); }));
    EXPECT_EQ(ReadFileText(dir / "opened"), "https://example.org/a b\n");

    // With xdg-open found nowhere, open answers false.
    ScopedEnv nowhere("PATH", dir / "nothing");
    EXPECT_FALSE(Opener().open("https://example.org/"));
}

TEST(HelpService, OpensTheHelpFileOnlyWhenItExists) {
    TempDir dir;
    RecordingOpener opener;
    SetDesktopOpener(&opener);
    const std::string file = dir / "slwhlp.hlp";
    // The file does not exist yet, so nothing may reach the opener.
    Help().showContext(file, 10);
    EXPECT_TRUE(opener.opened.empty());
    std::ofstream(file) << "help";
    Help().showContext(file, 35);
    EXPECT_EQ(opener.opened, std::vector<std::string>{file});
    // Resetting keeps later tests from using the recording opener, which is destroyed at the end
    // of this scope.
    SetDesktopOpener(nullptr);
}

}  // namespace
