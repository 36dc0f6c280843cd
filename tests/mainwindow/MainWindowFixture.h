// What the main window's tests start from: a program folder of their own, the run state of a
// program that has just started, ways to find the window's parts and read its log; and the
// window as the program starts it over groups "Daily" (two configurations and files that are
// none) and "weekly" (one), the engine's run recorded instead of run.
#pragma once

#include <QAction>
#include <QListWidget>
#include <QTimer>

#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/ConfigFiles.h"
#include "engine/ConfigRecords.h"
#include "engine/EngineState.h"
#include "engine/MainWindowServices.h"
#include "engine/MsgBoxes.h"
#include "mainwindow/ListViews.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/Program.h"
#include "mainwindow/RunEntry.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/StringList.h"
#include "tests/engine/ProgramFolderFixture.h"
#include "widgets/FormPlacement.h"

namespace stowlark::testing {

inline std::string ReadAll(const std::string& path) {
    return ReadFileText(path).value_or("<missing>");
}

// Message boxes that record what they show, give every question the same answer and can act
// while one is up.
struct RecordedBoxes : MessageBoxService {
    explicit RecordedBoxes(bool yes) : answer(yes) {}
    void showInfo(const std::string& text) override {
        shown.push_back(text);
        if (whileShown) whileShown();
    }
    bool askYesNo(const std::string& text) override {
        shown.push_back(text);
        return answer;
    }

    StringList shown;
    bool answer;
    std::function<void()> whileShown;
};

class MainWindowFixture : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        SetPlacementStoredForTesting(true);  // as on a desktop
        CurrentConf = TConfig{};
        CurrentGroup = TAlias{};
        Working = false;
        WarningFlag = ErrorFlag = false;
        ProblemsList.clear();
        GroupConfList.clear();
        TempLogName.clear();
        ProcessedFileCount = 0;
    }
    void TearDown() override {
        SetEngineRun(nullptr);
        Working = false;
        SetPlacementStoredForTesting(std::nullopt);
        ProgramFolderTest::TearDown();
    }

    template <typename T>
    static T* Find(const TMainForm& form, const char* name) {
        T* found = form.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The window's first action with this caption; null when none has it.
    static QAction* ByCaption(const TMainForm& form, const QString& caption) {
        for (QAction* a : form.findChildren<QAction*>())
            if (a->text() == caption) return a;
        return nullptr;
    }
    static QStringList LogLines(const TMainForm& form) {
        QStringList lines;
        const auto* log = Find<QListWidget>(form, "LogList");
        for (int i = 0; i < log->count(); ++i) lines << log->item(i)->text();
        return lines;
    }
};

class MainWindowTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        SetEngineRun([this](const RunTarget& t) { runs.push_back(t); });
        // Daily: two configurations and a few files that are none; weekly: one.
        MakeConfig("Daily", "one.cfg", true, "First of the day");
        MakeConfig("Daily", "Two.CFG", false, "");
        Write(groups() + "/Daily/notes.cfg.bak", "");
        ForceDirectories(groups() + "/Daily/folder.cfg");
        MakeConfig("weekly", "full.cfg", true, "");
        TGroupFile daily;
        daily.GroupComment = "Every day";
        WriteGroupFile(groups() + "/Daily", daily);
        TGroupFile weekly;
        weekly.GroupComment = "";
        WriteGroupFile(groups() + "/weekly", weekly);
    }
    std::string groups() const { return dir / "Aliases"; }
    void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    void MakeConfig(const std::string& group, const std::string& name, bool active,
                    const std::string& comment) {
        ForceDirectories(groups() + "/" + group);
        const std::string path = groups() + "/" + group + "/" + name;
        WriteDefaultConfiguration(path);
        IniFile ini(path);
        ini.writeBool("Parameters", "Active", active);
        ini.writeString("Parameters", "ConfigComment", comment);
        ini.writeString("IncludeFiles", "@incl@0", dir.path());
        ini.flush();
    }
    void WriteIni(const std::string& section, const std::string& key, const std::string& value) {
        IniFile ini(IniFileName);
        ini.writeString(section, key, value);
        ini.flush();
    }

    // The program's start with these parameters, as the program entry does it.
    std::unique_ptr<TMainForm> Start(std::vector<std::string> params = {}) {
        SetProgramArguments(std::move(params));
        auto form = StartMainWindow();
        closes = 0;
        QObject::connect(form.get(), &TMainForm::closed, [this] { ++closes; });
        return form;
    }
    // The start-up timer, fired now instead of half a second later.
    static void FireStartUp(TMainForm& form) {
        form.findChild<QTimer*>("StartCmdLine")->stop();
        form.StartCmdLineTimer();
    }

    static TListView* List(const TMainForm& form, const char* name) {
        return Find<TListView>(form, name);
    }
    static QStringList Captions(const TListView* list) {
        QStringList captions;
        for (int row = 0; row < list->rowCount(); ++row) captions << list->caption(row);
        return captions;
    }
    static std::vector<int> Images(const TListView* list) {
        std::vector<int> images;
        for (int row = 0; row < list->rowCount(); ++row) images.push_back(list->image(row));
        return images;
    }
    static void Select(TListView* list, const QString& caption) {
        for (int row = 0; row < list->rowCount(); ++row)
            if (list->caption(row) == caption) list->selectItem(row);
    }

    std::vector<RunTarget> runs;
    int closes = 0;
};

}  // namespace stowlark::testing
