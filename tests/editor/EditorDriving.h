// Driving the editor window in tests: its message boxes go to a recording fake, and the window
// lives in a program folder of its own.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QListWidget>

#include <gtest/gtest.h>

#include "editor/configurator.h"
#include "engine/ConfigFiles.h"
#include "engine/MsgBoxes.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "tests/editor/InputAnswers.h"
#include "tests/support/TempDir.h"
#include "widgets/FormPlacement.h"

namespace stowlark::testing {

// Records every box; questions take the queued answers (none left: the test fails, No).
class RecordedBoxes : public MessageBoxService {
public:
    void showInfo(const std::string& text) override { shown.push_back(text); }
    bool askYesNo(const std::string& text) override {
        shown.push_back(text);
        if (whileAsking) whileAsking();
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text;
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<std::string> shown;
    std::deque<bool> answers;
    // What another program does while a question is open, before it is answered.
    std::function<void()> whileAsking;
};

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramFileForTesting(dir / "Stowlark");
        SetPlacementStoredForTesting(true);  // as on a desktop
        SetMessageBoxService(&boxes);
        InitialGroupName.clear();
        InitialConfigName.clear();
        CurrentGroupPath.clear();
        CurrentConfigPath.clear();
        ConfigBuffer.clear();
    }
    void TearDown() override {
        form.reset();
        SetMessageBoxService(nullptr);
        SetPlacementStoredForTesting(std::nullopt);
        SetProgramFileForTesting("");
    }

    std::string groupPath(const std::string& group) const { return dir / ("Aliases/" + group); }
    std::string configPath(const std::string& group, const std::string& name) const {
        return groupPath(group) + "/" + name;
    }
    void makeGroup(const std::string& group) const { ForceDirectories(groupPath(group)); }
    void makeConfig(const std::string& group, const std::string& name) const {
        makeGroup(group);
        WriteDefaultConfiguration(configPath(group, name));
    }

    // Starts a case of a test afresh: no window, and group "g" with the default
    // configurations a and b.
    void restartWithTwoConfigs() {
        form.reset();
        std::filesystem::remove_all(dir / "Aliases");
        makeConfig("g", "a.cfg");
        makeConfig("g", "b.cfg");
    }

    // Shows the window with the group and configuration given selected.
    TfrmMain& open(const std::string& group = {}, const std::string& config = {}) {
        InitialGroupName = group;
        InitialConfigName = config;
        form = std::make_unique<TfrmMain>();
        form->show();
        pump();
        return *form;
    }
    static void pump() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    // The captions of a list, and its selected caption ("" when none).
    static std::vector<std::string> captions(const QListWidget* list) {
        std::vector<std::string> result;
        for (int row = 0; row < list->count(); ++row)
            result.push_back(list->item(row)->text().toStdString());
        return result;
    }
    static std::string selected(const QListWidget* list) {
        const auto items = list->selectedItems();
        return items.isEmpty() ? std::string() : items.first()->text().toStdString();
    }
    // Selects the item as a click would.
    static void select(QListWidget* list, const std::string& caption) {
        const auto found = list->findItems(QString::fromStdString(caption), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << caption;
        list->setCurrentItem(found.first(), QItemSelectionModel::ClearAndSelect);
    }

    TempDir dir;
    RecordedBoxes boxes;
    std::unique_ptr<TfrmMain> form;
};

}  // namespace stowlark::testing
