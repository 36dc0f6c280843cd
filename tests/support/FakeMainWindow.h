// A main window for engine tests: it records what the engine asked of it, keeps the log
// window's lines, and turns every wait into a step of a fake clock, so that a run with
// countdowns and pauses takes no time.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineState.h"
#include "engine/LogsUnit.h"
#include "engine/MainWindowServices.h"
#include "platform/DateTime.h"
#include "zip/ZipWriter.h"

namespace stowlark::testing {

class FakeClock : public Clock {
public:
    explicit FakeClock(TDateTime start = EncodeDateTime(2026, 12, 13, 14, 5, 0)) : time(start) {}
    TDateTime now() const override { return time; }
    void Advance(int milliseconds) { time += milliseconds / 86400000.0; }
    TDateTime time;
};

class FakeMainWindow : public MainWindowServices {
public:
    // Installs itself and its clock; the destructor puts the defaults back.
    FakeMainWindow() {
        SetMainWindowServices(this);
        SetClock(&clock);
    }
    ~FakeMainWindow() override {
        SetMainWindowServices(nullptr);
        SetClock(nullptr);
    }
    FakeMainWindow(const FakeMainWindow&) = delete;
    FakeMainWindow& operator=(const FakeMainWindow&) = delete;

    struct RunResult {
        std::string caption;
        int image = 0;
        StringList lines;
    };

    FakeClock clock;
    StringList log;    // the log window's lines
    StringList calls;  // every other request, in order, as "name" or "name:arg"
    std::vector<std::pair<TPluginCommand, PluginEventData>> events;
    std::vector<RunResult> runResults;
    std::vector<int> waits;  // milliseconds of every wait
    std::string status;
    int fileProgress = 0;
    int totalProgress = 0;
    std::string computer = "TESTHOST";
    std::string user = "tester";

    void SetBusyState() override { calls.push_back("busy"); }
    void SetIdleState() override { calls.push_back("idle"); }
    void ShowRunResults() override { calls.push_back("showResults"); }
    void ClearRunResults() override {
        calls.push_back("clearResults");
        runResults.clear();
    }
    void AddRunResult(const std::string& caption, int image, const StringList& lines) override {
        runResults.push_back({caption, image, lines});
    }
    void ClearListSelection() override { calls.push_back("clearSelection"); }

    void AddLogLine(const std::string& line) override { log.push_back(line); }
    void ClearLog() override { log.clear(); }
    int LogLineCount() const override { return static_cast<int>(log.size()); }
    void ScrollLogToEnd(bool select) override {}

    void SetStatus(const std::string& text) override {
        status = text;
        calls.push_back("status:" + text);
    }
    void SetStatusPanel(int panel, const std::string& text) override {
        calls.push_back("panel" + std::to_string(panel) + ":" + text);
    }
    void SetFileProgress(int percent) override { fileProgress = percent; }
    void SetTotalProgress(int percent) override { totalProgress = percent; }
    void SetStartEnabled(bool enabled) override {
        calls.push_back(enabled ? "startOn" : "startOff");
    }
    void SetCaption(const std::string& text) override { calls.push_back("caption:" + text); }
    void SetApplicationTitle(const std::string& text) override {}
    void SetBusyCursor(bool busy) override {}

    std::string ComputerName() const override { return computer; }
    std::string UserName() const override { return user; }

    // How many events of the code were raised, and the data of the first one (null: none).
    size_t Count(TPluginCommand code) const {
        size_t count = 0;
        for (const auto& event : events) count += event.first == code;
        return count;
    }
    const PluginEventData* Event(TPluginCommand code) const {
        for (const auto& [c, data] : events)
            if (c == code) return &data;
        return nullptr;
    }

    void DispatchPluginEvent(TPluginCommand code, const PluginEventData& data) override {
        events.emplace_back(code, data);
        if (onEvent) onEvent(code);
    }

    bool AskOkCancel(const std::string& text) override {
        calls.push_back("askOkCancel:" + text);
        return okAnswer;
    }

    // The Start command while the writer packs: the cancel of the run.
    void Cancel() {
        Working = false;
        SetIdleState();
        GroupConfList.clear();
        Zipper().RequestCancel();
        Zipper().Tag = 0;
        AddLogLine("ACTION CANCELLED!");
        WarningFlag = true;
        AddLogLine("ARCHIVE DELETED!");
        AppendLogLine("ACTION CANCELLED!", TempLogName);
        AppendLogLine("ARCHIVE DELETED!", TempLogName);
        ProblemsList.push_back("ACTION CANCELLED!");
        SetStatus("ACTION CANCELLED!");
    }

    void ProcessMessages() override {
        ++pumps;
        if (onPump) onPump();
    }
    void Wait(int milliseconds) override {
        waits.push_back(milliseconds);
        clock.Advance(milliseconds);
        ++pumps;
        if (onWait) onWait(milliseconds);
    }

    int pumps = 0;
    bool okAnswer = false;
    // Runs at every pump, as a click or another program would during a run.
    std::function<void()> onPump;
    // Runs at the end of every wait, with its milliseconds.
    std::function<void(int)> onWait;
    // Runs at every plug-in event, after it was recorded.
    std::function<void(TPluginCommand)> onEvent;
};

}  // namespace stowlark::testing
