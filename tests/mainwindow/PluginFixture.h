// What the tests of plug-ins that the window loads share: copies of a built plug-in in the
// program's Plugins folder with their control lines, the file in which every copy of the test
// plug-in records its calls, and a configuration that packs.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/ConfigFiles.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "tests/mainwindow/MainWindowFixture.h"

namespace stowlark::testing {

class PluginTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ::setenv("STOWLARK_TEST_PLUGIN_LOG", log().c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("STOWLARK_TEST_PLUGIN_LOG");
        MainWindowTest::TearDown();
    }

    std::string plugins() const { return dir / "Plugins"; }
    // The calls the copies of the test plug-in receive, one line each.
    std::string log() const { return dir / "calls.log"; }

    // A copy of a built library at Plugins/<relative>, with control lines beside it.
    std::string AddPlugin(const std::string& relative, const std::string& control = "",
                          const char* library = TEST_PLUGIN) {
        const std::string path = plugins() + "/" + relative;
        ForceDirectories(ExtractFileDir(path));
        std::filesystem::copy_file(library, path,
                                   std::filesystem::copy_options::overwrite_existing);
        if (!control.empty()) Put(ChangeFileExt(path, ".ctl"), control);
        return path;
    }
    // A file with the folders it needs.
    void Put(const std::string& path, const std::string& text) {
        ForceDirectories(ExtractFileDir(path));
        Write(path, text);
    }
    // A configuration of group "daily" that packs src into archives/<stem>.zip, with the
    // further parameters given.
    std::string RunnableConfig(const std::string& stem,
                               const std::map<std::string, std::string>& parameters = {}) {
        Put(dir / "src/a.txt", "one\n");
        Put(dir / "src/b.txt", "two\n");
        const std::string path = groups() + "/daily/" + stem + ".cfg";
        ForceDirectories(ExtractFileDir(path));
        WriteDefaultConfiguration(path);
        IniFile ini(path);
        ini.writeString("Parameters", "ArcName", stem + ".zip");
        ini.writeString("Parameters", "TargetPath", dir / "archives");
        ini.writeString("Parameters", "ArchiveMode", "0");
        for (const auto& [key, value] : parameters) ini.writeString("Parameters", key, value);
        ini.writeString("IncludeFiles", "@incl@0", dir / "src/*");
        EXPECT_TRUE(ini.flush());
        return path;
    }
};

}  // namespace stowlark::testing
