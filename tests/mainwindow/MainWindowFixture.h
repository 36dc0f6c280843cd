// What the main window's tests start from: a program folder of their own, the run state of a
// program that has just started, and ways to find the window's parts and read its log.
#pragma once

#include <QListWidget>

#include <string>

#include <gtest/gtest.h>

#include "engine/ConfigRecords.h"
#include "engine/EngineState.h"
#include "engine/MainWindowServices.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/RunEntry.h"
#include "platform/Files.h"
#include "tests/engine/ProgramFolderFixture.h"

namespace stowlark::testing {

inline std::string ReadAll(const std::string& path) {
    return ReadFileText(path).value_or("<missing>");
}

class MainWindowFixture : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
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
        ProgramFolderTest::TearDown();
    }

    template <typename T>
    static T* Find(const TMainForm& form, const char* name) {
        T* found = form.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QStringList LogLines(const TMainForm& form) {
        QStringList lines;
        const auto* log = Find<QListWidget>(form, "LogList");
        for (int i = 0; i < log->count(); ++i) lines << log->item(i)->text();
        return lines;
    }
};

}  // namespace stowlark::testing
