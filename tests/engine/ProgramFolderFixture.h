// A test's own program folder: the program seems to live in a fresh temporary folder, so
// that its INI file, groups folder and command line can be set up per test.
#pragma once

#include <gtest/gtest.h>

#include "engine/AppOptions.h"
#include "engine/CmdLineUnit.h"
#include "platform/Paths.h"
#include "tests/support/TempDir.h"

namespace stowlark::testing {

class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramFileForTesting(dir / "Stowlark");
        IniFileName = DefaultIniFileName();
        CmdLine = TCmdLine{};
        AppOpt = TAppOpt{};
        SetProgramArguments({});
    }
    void TearDown() override {
        SetProgramFileForTesting("");
        IniFileName.clear();
        CmdLine = TCmdLine{};
        SetProgramArguments({});
    }
    TempDir dir;
};

}  // namespace stowlark::testing
