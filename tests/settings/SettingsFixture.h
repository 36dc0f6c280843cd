// What the settings library's tests start from: a program folder of their own with its INI
// file, a window of the host's to own the library's windows, and fakes for help and boxes.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/MsgBoxes.h"
#include "platform/IniFile.h"
#include "tests/engine/ProgramFolderFixture.h"
#include "tests/support/ModalDialogs.h"
#include "widgets/FormPlacement.h"
#include "widgets/HelpService.h"

namespace stowlark::testing {

struct RecordedHelp : HelpService {
    void showContext(const std::string& file, int context) override {
        shown.emplace_back(file, context);
    }
    std::vector<std::pair<std::string, int>> shown;
};

// Counts the questions and answers them as told, without showing anything.
struct CountingBoxes : MessageBoxService {
    void showInfo(const std::string& text) override { infos.push_back(text); }
    bool askYesNo(const std::string& text) override {
        questions.push_back(text);
        return answer;
    }
    std::vector<std::string> infos, questions;
    bool answer = true;
};

class SettingsTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        SetPlacementStoredForTesting(true);  // as on a desktop
        SetHelpService(&help);
        host.setObjectName("HostWindow");
    }
    void TearDown() override {
        SetHelpService(nullptr);
        SetMessageBoxService(nullptr);
        SetPlacementStoredForTesting(std::nullopt);
        ProgramFolderTest::TearDown();
    }

    std::string ini() const { return dir / "Stowlark.ini"; }
    std::string Read(const std::string& key) const {
        return IniFile(ini()).readValue("Parameters", key).value_or("<none>");
    }
    void Write(const std::string& key, const std::string& value) {
        IniFile file(ini());
        file.writeString("Parameters", key, value);
        ASSERT_TRUE(file.flush());
    }
    void Place(const char* library, const std::string& name) {
        std::filesystem::copy_file(library, dir / name);
    }
    // The test module beside the program under the name, with its control file
    // ("<stem>.ctl"); its calls are recorded in "<stem>.calls".
    void PlaceModule(const std::string& name, const std::string& control) {
        Place(TEST_MODULE, name);
        std::ofstream(dir / (name.substr(0, name.rfind('.')) + ".ctl")) << "[Module]\n" << control;
    }

    // Types a key into the window as the desktop delivers it, shortcuts included: the
    // offscreen platform has to be told which window is active.
    static void Press(QWidget* window, int key) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window,
                        Qt::Key(key));
    }
    // The library's windows left over after a call: none, since each call frees its own.
    int DialogsLeft() const { return static_cast<int>(host.findChildren<QDialog*>().size()); }

    QWidget host;
    RecordedHelp help;
};

}  // namespace stowlark::testing
