// Start, cancel and the run display: real runs started with Start, the ZIP engine's events
// raised directly, the status line's path, termination signals and the keyboard.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "engine/ConfigFiles.h"
#include "engine/ConfigRecords.h"
#include "engine/ConfigRun.h"
#include "engine/EngineState.h"
#include "engine/FileCopier.h"
#include "engine/MsgBoxes.h"
#include "mainwindow/ListViews.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/Program.h"
#include "mainwindow/RunEntry.h"
#include "mainwindow/TerminationSignals.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/SystemInfo.h"
#include "stowlark/stowlark_api.h"
#include "stowlark/stowlark_plugin.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/OutsideTools.h"
#include "zip/ZipWriter.h"

namespace stowlark {
namespace {

using testing::ReadAll;
using testing::RunTool;
using testing::ShellQuoted;

// Writes in binary mode, so "\n" reaches the file unchanged; the temporary stream is closed at the
// end of the statement, so the file is complete on return, and a path that cannot be opened leaves
// nothing written and no error.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The generator is seeded with the fixed value 7, so every run gets the same bytes; each character
// keeps the low 8 bits of one 32-bit output, which gives data that compresses poorly.
std::string RandomBytes(size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// The main window with the plug-in events it raises recorded.
class RecordingForm : public TMainForm {
public:
    // Records each event instead of dispatching it, copying the data, so a test can inspect the
    // whole sequence after the run returns.
    void DispatchPluginEvent(TPluginCommand code, const PluginEventData& event) override {
        events.emplace_back(code, event);
    }
    // Events in the order they were raised.
    std::vector<std::pair<TPluginCommand, PluginEventData>> events;
};

// The main window with a hook on the plug-in events it raises.
class HookedForm : public TMainForm {
public:
    // Only the code reaches the hook; the data is dropped, and with no hook set every event is
    // ignored.
    void DispatchPluginEvent(TPluginCommand code, const PluginEventData&) override {
        if (onEvent) onEvent(code);
    }
    std::function<void(TPluginCommand)> onEvent;
};

// Each test builds a source tree of three files under its own folder, turns on the global log and
// routes message boxes to a recorder; the helpers then write configurations of the group "daily",
// start the window with command-line parameters and watch the target folder.
class RunDisplayTest : public testing::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // Boxes go to the recorder, so no dialog waits for a user during a run.
        SetMessageBoxService(&boxes);
        // Set again for every test, so a test that replaces the engine run (as the F4 test does)
        // leaves the next test with the usual one.
        SetEngineRun(EngineRun);
        ForceDirectories(src());
        Write(src() + "/a.txt", "one\n");
        ForceDirectories(src() + "/sub");
        Write(src() + "/sub/b.txt", "two\n");
        // The largest of the three files; the status line the first test looks for names this one.
        Write(src() + "/c.bin", RandomBytes(300000));
        // GlobalLog=1 makes each run append to Stowlark.glb in the program folder, which several
        // tests read for "PROBLEMS:". A test that writes its own Stowlark.ini must do so before
        // Start, which loads the options.
        Write(dir / "Stowlark.ini", "[Parameters]\nGlobalLog=1\n");
    }
    void TearDown() override {
        // The service points at this fixture's recorder, so it is unhooked before the fixture goes
        // away.
        SetMessageBoxService(nullptr);
        MainWindowFixture::TearDown();
    }

    std::string src() const { return dir / "src"; }
    std::string archives() const { return dir / "archives"; }
    // Configurations in this folder are addressed on the command line as "daily/<name>" and the
    // group itself as "daily".
    std::string groupFolder() const { return dir / "Aliases/daily"; }

    // A configuration of the group "daily" that packs src into archives; keys may be added
    // or replaced.
    std::string MakeConfig(const std::string& name,
                           const std::map<std::string, std::string>& keys = {}) {
        // MakeConfig may be called twice for one test, so the folder may already exist.
        ForceDirectories(groupFolder());
        const std::string path = groupFolder() + "/" + name;
        // Defaults are written first, so every key not set below keeps its default value.
        WriteDefaultConfiguration(path);
        IniFile ini(path);
        // The archive name follows the file name: "docs.cfg" gives "docs.zip". LocalLog gives the
        // run log archives/docs.log; SavePathInfo and Recurse bring sub/b.txt in with its path.
        std::map<std::string, std::string> all = {
            {"ArcName", ChangeFileExt(name, ".zip")},
            {"TargetPath", archives()},
            {"ArchiveMode", "0"},
            {"LocalLog", "1"},
            {"SavePathInfo", "1"},
            {"Recurse", "1"},
        };
        // Caller keys are applied after the defaults, so they replace them; keys the defaults lack
        // are added.
        for (const auto& [key, value] : keys) all[key] = value;
        for (const auto& [key, value] : all) ini.writeString("Parameters", key, value);
        // The single include mask; the first test adds a second entry under "@incl@1".
        ini.writeString("IncludeFiles", "@incl@0", src() + "/*");
        // A failed flush is reported but the path is still returned.
        EXPECT_TRUE(ini.flush());
        return path;
    }

    // The window of a run of "docs.cfg" beside the last good copy of its archive, which a
    // second run would push out of the .bak; the Start action and its toolbar button.
    struct StartedForm {
        // Built by Start<HookedForm>, so a test can set onEvent after the window exists.
        std::unique_ptr<HookedForm> form;
        QAction* start = nullptr;
        // The toolbar's widget for Start; null when the action is not on "Toolbar1", which the
        // tests assert against.
        QWidget* button = nullptr;
    };
    StartedForm StartBesideLastGoodCopy();

    // The program's start with these parameters, the start-up timer fired at once, and only
    // then: left armed, it would fire again half a second later in the middle of a run on a
    // busy machine, select the target afresh and clear the log.
    template <typename Form = TMainForm>
    std::unique_ptr<Form> Start(std::vector<std::string> params = {}) {
        // The arguments are in place before the window is built, so the start-up handler called at
        // the end reads them.
        SetProgramArguments(std::move(params));
        auto form = std::make_unique<Form>();
        // Reads Stowlark.ini as it stands now, including any version a test wrote after SetUp.
        LoadAppOptions();
        form->TranslateMainForm();
        form->show();
        // Counts only closes of the window made here; each Start resets it, so a test that starts
        // several windows checks each against 1.
        closes = 0;
        QObject::connect(form.get(), &TMainForm::closed, [this] { ++closes; });
        Find<QTimer>(*form, "StartCmdLine")->stop();
        form->StartCmdLineTimer();
        return form;
    }

    // Text of the label named "Status", the one-line status shown under the log.
    static QString Status(const TMainForm& form) { return Find<QLabel>(form, "Status")->text(); }
    // Names starting with "~" (such as ~LOG0.TMP and ~ARC0.TMP, named in the plug-in event text)
    // or "SLZ"; an empty list means the run left no temporary files in the target folder.
    StringList TemporaryFiles() const {
        StringList left;
        for (const DirEntry& entry : ListDirectory(archives()))
            if (entry.name.starts_with("~") || entry.name.starts_with("SLZ"))
                left.push_back(entry.name);
        return left;
    }

    // A command that makes "started" in the program folder, then waits until "go" is there
    // (half a minute at most).
    std::string WaitingCommand() {
        // The script touches "$1/started", then polls for "$1/go" every 10 ms for at most 3000
        // rounds and exits either way; callers pass the program folder as its parameter.
        const std::string script = dir / "wait.sh";
        Write(script,
              "#!/bin/sh\n: > \"$1/started\"\ni=0\nwhile [ ! -e \"$1/go\" ] && [ $i -lt 3000 ]; "
              "do sleep 0.01; i=$((i+1)); done\n");
        ::chmod(script.c_str(), 0755);
        return script;
    }
    // Runs `run`; once the waiting command has started, `during` runs from the window's
    // message pumping and the command is let go. False when the command never started.
    bool WhileCommandWaits(const std::function<void()>& during, const std::function<void()>& run) {
        // The timer fires every 5 ms while `run` pumps the window's messages; `done` makes
        // `during` run once only. If `run` never pumps messages the timer never fires, the command
        // times out and false is returned.
        bool done = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // Nothing happens until the script has made "started", so `during` sees the run held
            // inside the command.
            if (done || !FileExists(dir / "started")) return;
            done = true;
            during();
            // "go" is written only after `during` returns, so the command keeps the run waiting
            // while `during` inspects the window.
            Write(dir / "go", "");
        });
        timer.start(5);
        run();
        return done;
    }

    // Records the text of each box shown; `whileShown` runs while a box is up, standing in for
    // what a user does before pressing OK.
    testing::RecordedBoxes boxes{true};
    int closes = 0;
};

// A full run of docs.cfg through Start, with the writer's and the copier's progress handlers
// wrapped to snapshot the title, status line and progress bar as the run goes, then checks of the
// log, run log, global log, archive contents and plug-in events.
TEST_F(RunDisplayTest, RunShowsEachFileItsCommentAndTheTotals) {
    // A copy target makes the run copy the finished archive, which drives the copier's progress
    // handler and the "COPY:" title.
    const std::string cfg = MakeConfig("docs.cfg", {{"CopyArcTo", dir / "copies"}});
    {
        // A listed file that is missing is a warning.
        IniFile ini(cfg);
        ini.writeString("IncludeFiles", "@incl@1", src() + "/gone.txt");
        ASSERT_TRUE(ini.flush());
    }
    // RecordingForm keeps every plug-in event for the checks at the end.
    auto form = Start<RecordingForm>({"daily/docs"});
    // What the window shows while the writer packs and while the archive is copied.
    QStringList packingTitles, copyTitles, statuses;
    std::vector<int> barWidths;
    TZipWriter& zipper = form->Zipper();
    // The original handler is kept and called first, so each snapshot sees the window after it has
    // updated; replacing it outright would leave title and status unchanged.
    const auto totalPercent = zipper.OnTotalPercentDone;
    zipper.OnTotalPercentDone = [&](TObject* sender, int32_t percent) {
        totalPercent(sender, percent);
        packingTitles << form->windowTitle();
        statuses << Status(*form);
        barWidths.push_back(Find<QProgressBar>(*form, "TotalProgress")->maximumWidth());
    };
    // Wrapped the same way: the window updates its title first, then the copy title is taken.
    const auto copyProgress = form->FileOp().OnProgress;
    form->FileOp().OnProgress = [&](const TFileOpInfo& info) {
        copyProgress(info);
        copyTitles << form->windowTitle();
    };
    // The trigger returns only when the run is over, so everything after it checks the finished
    // state.
    Find<QAction>(*form, "StartBtn")->trigger();

    // During packing the title reads "ARC: <percent> % - " followed by this caption, during
    // copying "COPY: ..."; after the run it is back to "Stowlark".
    const QString caption = "Stowlark CONFIGURATION: daily -> docs.cfg";
    ASSERT_FALSE(packingTitles.isEmpty());
    EXPECT_TRUE(packingTitles.contains("ARC: 100 % - " + caption))
        << packingTitles.join('\n').toStdString();
    EXPECT_TRUE(copyTitles.contains("COPY: 100 % - " + caption));
    EXPECT_EQ(form->windowTitle(), "Stowlark");
    // The status line shortens the path to 60 characters with ShortenPath, while the log and run
    // log keep it whole.
    EXPECT_TRUE(statuses.contains(
        QString::fromStdString("PROCESSING: <" + ShortenPath(src() + "/c.bin", 60) + ">")));
    EXPECT_NE(std::find(barWidths.begin(), barWidths.end(), 84), barWidths.end());

    // Sorted as the writer adds them: a.txt first, which the event text checked at the end depends
    // on.
    const StringList files = {src() + "/a.txt", src() + "/c.bin", src() + "/sub/b.txt"};
    const QStringList lines = LogLines(*form);
    for (const std::string& file : files)
        EXPECT_TRUE(lines.contains(QString::fromStdString("PROCESSING: <" + file + ">"))) << file;
    EXPECT_TRUE(
        lines.contains(QString::fromStdString("FILE <" + src() + "/gone.txt> DOES NOT EXIST")));
    EXPECT_TRUE(lines.contains("PROCESSED 3 FILES TOTAL"));
    const std::string archive = archives() + "/docs.zip";
    // Panel 4 counts files; panel 3 is the archive size in whole kilobytes by integer division,
    // e.g. 302000 bytes gives 294 KB.
    EXPECT_EQ(form->StatusPanelText(4), "PROCESSED: 3 FILES");
    EXPECT_EQ(form->StatusPanelText(3), std::to_string(*FileSize(archive) / 1024) + " KB");

    // The run log holds the same lines; the missing file made the run a warning.
    const std::string runLog = ReadAll(archives() + "/docs.log");
    for (const std::string& file : files)
        EXPECT_NE(runLog.find("PROCESSING: <" + file + ">\n"), std::string::npos) << file;
    EXPECT_NE(runLog.find("\nPROCESSED 3 FILES TOTAL\n"), std::string::npos);
    EXPECT_NE(runLog.find("FILE <" + src() + "/gone.txt> DOES NOT EXIST"), std::string::npos);
    // The missing file made the run a warning, so the global log gained a "PROBLEMS:" section.
    EXPECT_NE(ReadAll(dir / "Stowlark.glb").find("PROBLEMS:"), std::string::npos);

    // Each entry carries its source, user and computer, as outside readers see them.
    ASSERT_EQ(RunTool("unzip -tq " + ShellQuoted(archive)).status, 0);
    // Prints "name|repr(comment)" per entry; repr shows each CR LF as the four characters \r\n,
    // which is what `tail` spells with escaped backslashes.
    const auto listing = RunTool(
        "python3 -c 'import sys, zipfile\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): "
        "print(i.filename + \"|\" + repr(i.comment.decode()))' " +
        ShellQuoted(archive));
    ASSERT_EQ(listing.status, 0) << listing.output;
    const std::string tail = "\\r\\nUSR=" + UserName() + "\\r\\nCMP=" + ComputerName() + "\\r\\n'";
    // Entry names lack the leading "/": "/tmp/x/src/a.txt" is stored as "tmp/x/src/a.txt", and its
    // comment begins "SRC=/tmp/x/src/a.txt".
    for (const std::string& file : files)
        EXPECT_NE(listing.output.find(file.substr(1) + "|'SRC=" + file + tail), std::string::npos)
            << listing.output;

    // Plug-in events 8 and 9 for every file, with the run's files and the file added.
    int before = 0, after = 0;
    // Three of each event means the missing gone.txt raised neither; each after-add event carries
    // a positive Value.
    for (const auto& [code, data] : form->events) {
        if (code == cmdBeforeFileAdd) ++before;
        if (code != cmdAfterFileAdd) continue;
        ++after;
        EXPECT_GT(data.Value, 0);
    }
    EXPECT_EQ(before, 3);
    EXPECT_EQ(after, 3);
    // The first before-add event holds CR LF-separated KEY=value lines: the configuration, the
    // temporary log and archive in the target folder, and the file about to be added.
    const auto first = std::find_if(form->events.begin(), form->events.end(),
                                    [](const auto& e) { return e.first == cmdBeforeFileAdd; });
    ASSERT_NE(first, form->events.end());
    EXPECT_EQ(first->second.Text, "CFG_NAME=" + cfg + "\r\nTMP_LOG=" + archives() +
                                      "/~LOG0.TMP\r\nTMP_ARC=" + archives() +
                                      "/~ARC0.TMP\r\nADD_FILE=" + files[0] + "\r\n");
}

// The path limit is 60 characters. Folders are replaced by ".../" from the front until the path
// fits, then the root goes. Example: "/one/two/three/" plus 48 characters is 63;
// "/.../two/three/..." is still 63; "/.../three/..." is 59 and fits.
TEST(ShortenPath, LeadingFoldersGiveWayAndTheNameStays) {
    const std::string name48(48, 'n'), name50(50, 'n');
    const struct {
        std::string path;
        std::string shortened;
    } cases[] = {
        {"/home/user/file.txt", "/home/user/file.txt"},
        // 60 characters stay; 61 lose the first folder.
        {"/aaaa/" + std::string(54, 'x'), "/aaaa/" + std::string(54, 'x')},
        {"/aaaa/bb/" + std::string(52, 'x'), "/.../bb/" + std::string(52, 'x')},
        // Folder after folder, then the root; ".../" itself stays, however long the name.
        {"/one/two/three/" + name48, "/.../three/" + name48},
        {"/one/two/three/" + name50 + "xxxx", "/.../" + name50 + "xxxx"},
        {"/one/two/" + name50 + "xxxxxx", ".../" + name50 + "xxxxxx"},
        {"/one/two/" + std::string(60, 'x'), ".../" + std::string(60, 'x')},
        {"/one/" + std::string(70, 'x'), ".../" + std::string(70, 'x')},
        {"dir/" + std::string(70, 'x'), ".../" + std::string(70, 'x')},
        // A root with nothing else before the name: the root alone goes.
        {"/" + std::string(61, 'x'), std::string(61, 'x')},
        // Dot-folders are folders like any other; characters, not bytes, are counted.
        {"/.config/.local/" + name48, "/.../.local/" + name48},
        {"/d\xc3\xa9j\xc3\xa0/" + std::string(53, 'x'),
         "/d\xc3\xa9j\xc3\xa0/" + std::string(53, 'x')},
        {"relative/dir/" + name50, ".../dir/" + name50},
    };
    for (const auto& c : cases) EXPECT_EQ(ShortenPath(c.path, 60), c.shortened) << c.path;
}

// Each of the writer's problem events is raised straight on the window's writer, outside any run;
// the case table gives the log line it should add and whether it sets the warning or the error
// flag.
TEST_F(RunDisplayTest, EventsRaisedDirectlyLogTheirLinesAndSetTheLevel) {
    // A reader that has a system reason to tell for the file it skips.
    struct SkippingReader : TZipReader {
        // The subclass only sets skipDetail_. It is appended after ": " for read errors and
        // unreadable folders, left off when empty, and not shown for files that cannot be opened.
        explicit SkippingReader(std::string detail) { skipDetail_ = std::move(detail); }
    };
    SkippingReader withReason("Permission denied"), withoutReason("");
    enum Level { None, Warning, Error };
    const std::string file = "/data/f.txt";
    // The writer's skip event for a file: the handler never asks for another attempt.
    const auto skip = [](TZipReader& reader, TSkipReason reason, std::string name) {
        return [&reader, reason, name](TZipWriter& z) {
            bool retry = false;
            z.OnSkippingFile(&reader, reason, name, -1, retry);
            EXPECT_FALSE(retry);
        };
    };
    const struct Case {
        const char* what;
        std::function<void(TZipWriter&)> raise;
        std::string line;
        Level level;
    } cases[] = {
        {"missing", [&](TZipWriter& z) { z.OnNoSuchFile(&z, file); },
         "FILE </data/f.txt> DOES NOT EXIST", Warning},
        {"no access", skip(withReason, srCannotOpen, file), "NO ACCESS TO THE FILE </data/f.txt>",
         Warning},
        {"read error", skip(withReason, srReadError, file),
         "CAN'T READ THE FILE </data/f.txt>: Permission denied", Warning},
        {"read error without reason", skip(withoutReason, srReadError, file),
         "CAN'T READ THE FILE </data/f.txt>", Warning},
        {"too large", skip(withReason, srTooLarge, file),
         "FILE </data/f.txt> IS TOO LARGE FOR A ZIP ARCHIVE - SKIPPED", Error},
        {"folder", skip(withReason, srFolderUnreadable, "/data/"),
         "NO ACCESS TO THE FOLDER </data/>: Permission denied", Warning},
        {"name clash", skip(withReason, srNameClash, file),
         "FILE </data/f.txt> SKIPPED: ITS NAME IN THE ARCHIVE IS TAKEN", Warning},
        {"duplicate", skip(withReason, srDuplicateName, file), "", None},
        {"broken archive",
         [&](TZipWriter& z) {
             // Passed in as izAssumeBad and expected back unchanged, so the handler does not ask
             // for the archive to be used as it is.
             TIncompleteZipMode mode = izAssumeBad;
             z.OnInCompleteZip(&z, mode);
             EXPECT_EQ(mode, izAssumeBad);
         },
         "ERROR: ARCHIVE IS BROKEN OR PART OF MULTI-PART ARCHIVE!", Error},
        {"password",
         [&](TZipWriter& z) {
             std::string password;
             z.OnBadPassword(&z, 0, password);
         },
         "Error: ARCHIVE IS PASSWORD PROTECTED!", Error},
    };
    auto form = Start();
    // With the local log on and a temporary log named, each line is also appended to run.log,
    // which every case reads back.
    CurrentConf.LocalLog = true;
    TempLogName = dir / "run.log";
    for (const Case& c : cases) {
        // Log, problem list, flags and temporary log are reset for each case, so each one is
        // checked alone.
        form->ClearLog();
        ProblemsList.clear();
        WarningFlag = ErrorFlag = false;
        DeleteFile(TempLogName);
        c.raise(form->Zipper());
        if (c.line.empty()) {
            EXPECT_EQ(form->LogLineCount(), 0) << c.what;
            EXPECT_TRUE(ProblemsList.empty()) << c.what;
        } else {
            EXPECT_EQ(LogLines(*form), QStringList{QString::fromStdString(c.line)}) << c.what;
            EXPECT_EQ(ProblemsList, StringList{c.line}) << c.what;
            EXPECT_EQ(ReadAll(TempLogName), c.line + "\n") << c.what;
        }
        // A case sets at most one of the two flags; "duplicate" sets neither.
        EXPECT_EQ(WarningFlag, c.level == Warning) << c.what;
        EXPECT_EQ(ErrorFlag, c.level == Error) << c.what;
    }
}

// OnEndZip's last argument is the archive size shown in panel 3 in whole kilobytes: 1023 bytes
// shows "0 KB", 2048 shows "2 KB". Each call adds one to the processed count.
TEST_F(RunDisplayTest, EachFileEndChecksTheLogLimitAndShowsTheCounts) {
    auto form = Start();
    TZipWriter& zipper = form->Zipper();
    form->ClearLog();
    for (int i = 0; i < TMainForm::LogLimit; ++i) form->AddLogLine("line");
    // Exactly LogLimit lines is not over the limit, so the log is left as it is.
    zipper.OnEndZip(&zipper, "/f", 10, 5, 1023);
    EXPECT_EQ(form->LogLineCount(), TMainForm::LogLimit);
    EXPECT_EQ(form->StatusPanelText(3), "0 KB");
    EXPECT_EQ(form->StatusPanelText(4), "PROCESSED: 1 FILES");
    form->AddLogLine("one more");
    // One line over the limit: at the next file's end the log is emptied and replaced by a blank
    // line, the limit message and "Memory freed".
    zipper.OnEndZip(&zipper, "/g", 10, 5, 2048);
    EXPECT_EQ(LogLines(*form),
              QStringList({"", "The number of the strings in memory exceeds the limit - 5000",
                           "Memory freed"}));
    EXPECT_EQ(form->StatusPanelText(3), "2 KB");
    EXPECT_EQ(form->StatusPanelText(4), "PROCESSED: 2 FILES");
}

// The first configuration of a two-configuration group is cancelled from inside the writer's
// progress handler, while the writer is still in its call; the window must stay busy until the run
// unwinds, then the old archive, the target folder and the global log show the cancel.
TEST_F(RunDisplayTest, CancelKeepsTheWindowBusyUntilTheRunHasUnwound) {
    // A group of two: the cancel in the first ends the group.
    const std::string previous = "the previous archive";
    ForceDirectories(archives());
    // Not a real zip: only its content is compared afterwards, to show the cancelled run left it
    // untouched.
    Write(archives() + "/first.zip", previous);
    MakeConfig("first.cfg");
    MakeConfig("second.cfg");
    auto form = Start({"daily"});
    QAction* start = Find<QAction>(*form, "StartBtn");
    TZipWriter& zipper = form->Zipper();
    // Kept and called first, so the window's own progress handling still runs.
    const auto filePercent = zipper.OnFilePercentDone;
    bool cancelled = false;
    zipper.OnFilePercentDone = [&](TObject* sender, int32_t percent) {
        filePercent(sender, percent);
        // Only the first progress call cancels; later calls of the same run just pass through.
        if (cancelled) return;
        cancelled = true;
        // An ASSERT in a lambda returns from the lambda only; the run goes on and the failure is
        // reported.
        ASSERT_TRUE(start->isEnabled());  // Start is the cancel command while packing
        start->trigger();
        // Asked, not done: the writer is still inside its call, so the window stays busy.
        EXPECT_TRUE(form->CloseRefused());
        EXPECT_TRUE(Working);
        EXPECT_FALSE(start->isEnabled());
        EXPECT_FALSE(Find<QAction>(*form, "MenuExit1")->isEnabled());
        // Esc while busy must not close the window; `closes` stays 0.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &esc);
        EXPECT_EQ(closes, 0);
        // A second press finds no packing to cancel and no run to start.
        form->MainMenuStartClick();
        const QStringList lines = LogLines(*form);
        EXPECT_EQ(lines.count("ACTION CANCELLED!"), 1);
        EXPECT_EQ(lines.count("ARCHIVE DELETED!"), 1);
        EXPECT_EQ(Status(*form), "ACTION CANCELLED!");
    };
    start->trigger();

    ASSERT_TRUE(cancelled);
    // The previous first.zip is still there, no temporary file is left and second.zip was never
    // made: the cancel ended the whole group.
    EXPECT_EQ(ReadAll(archives() + "/first.zip"), previous);
    EXPECT_EQ(TemporaryFiles(), StringList{});
    EXPECT_FALSE(FileExists(archives() + "/second.zip"));
    const std::string glb = ReadAll(dir / "Stowlark.glb");
    EXPECT_NE(glb.find("PROBLEMS:\nACTION CANCELLED!\n"), std::string::npos) << glb;
    EXPECT_EQ(glb.find("second.cfg"), std::string::npos);
    EXPECT_FALSE(form->CloseRefused());
    EXPECT_FALSE(Working);
    EXPECT_FALSE(start->isEnabled()) << "off for a double click's time after a run";
    EXPECT_EQ(form->windowTitle(), "Stowlark");
}

RunDisplayTest::StartedForm RunDisplayTest::StartBesideLastGoodCopy() {
    // Empties the target folder, so a docs.bak or docs.zip left by an earlier loop round cannot
    // decide the next round's checks.
    ForceDirectories(archives());
    for (const DirEntry& entry : ListDirectory(archives()))
        DeleteFile(archives() + "/" + entry.name);
    // Not a zip; a finished run moves it to docs.bak, a cancelled one leaves it in place, as the
    // callers check.
    Write(archives() + "/docs.zip", "the last good copy");
    MakeConfig("docs.cfg");
    // The aggregate takes the window first; the action and its toolbar widget are filled in after.
    StartedForm started{Start<HookedForm>({"daily/docs"})};
    started.start = Find<QAction>(*started.form, "StartBtn");
    started.button = Find<QToolBar>(*started.form, "Toolbar1")->widgetForAction(started.start);
    return started;
}

// A click that waits in the window's queue, as one made while the program was busy does.
void PostClick(QWidget* button) {
    // Both events hit the centre of the button; postEvent queues them and the queue takes
    // ownership, so they are handled only when the event loop next runs.
    const QPointF at = QRectF(button->rect()).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            button,
            new QMouseEvent(type, at, button->mapToGlobal(at), Qt::LeftButton,
                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                            Qt::NoModifier));
}

// A click posted during a run is handled only after the run has returned; whether or not the run
// was cancelled, that click must not start a second run.
TEST_F(RunDisplayTest, AClickMadeDuringARunNeverStartsAnotherAfterIt) {
    const struct {
        const char* what;
        bool cancelled;  // a first press cancelled the run while it packed
    } cases[] = {{"Stop near the end of packing", false}, {"two quick Stop presses", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto [form, start, button] = StartBesideLastGoodCopy();
        ASSERT_NE(button, nullptr);
        int runs = 0;
        // cmdAfterBackup comes once at the end of each run, cancelled or not, so it counts runs.
        form->onEvent = [&](TPluginCommand code) {
            if (code != cmdAfterBackup) return;
            // Made during the run, handled once it is over.
            if (++runs == 1) PostClick(button);
        };
        TZipWriter& zipper = form->Zipper();
        const auto filePercent = zipper.OnFilePercentDone;
        zipper.OnFilePercentDone = [&](TObject* sender, int32_t percent) {
            filePercent(sender, percent);
            // In the cancelled case the first press stops the first run while it packs; the click
            // posted at its end plays the second press.
            if (c.cancelled && runs == 0 && start->isEnabled()) start->trigger();
        };
        start->trigger();
        // Three rounds let the posted press and release be handled; a new run would raise
        // cmdAfterBackup again and make `runs` 2.
        for (int round = 0; round < 3; ++round) QApplication::processEvents();

        EXPECT_EQ(runs, 1);
        if (c.cancelled) {
            // A cancelled run leaves the old docs.zip and makes no docs.bak; a finished one moves
            // the old archive to docs.bak and writes a valid zip.
            EXPECT_TRUE(ReadAll(archives() + "/docs.zip") == "the last good copy");
            EXPECT_FALSE(FileExists(archives() + "/docs.bak"));
        } else {
            EXPECT_TRUE(ReadAll(archives() + "/docs.bak") == "the last good copy");
            EXPECT_EQ(RunTool("unzip -tq " + ShellQuoted(archives() + "/docs.zip")).status, 0);
        }
        // After the posted click nothing is running and closing is allowed again.
        EXPECT_FALSE(RunActive());
        EXPECT_FALSE(form->CloseRefused());
    }
}

// Each case presses once more right after a run has ended, by posted click, F4 to the window or
// Enter in the log list; no second run may start, and Start is enabled again after a short wait.
TEST_F(RunDisplayTest, APressRightAfterARunEndsStartsNoOther) {
    // A stopped run ends within moments of the Stop press: the second press of a double
    // click, or a key pressed twice, comes when the run has already ended. So does a Stop
    // pressed as a run finishes.
    const auto click = [](TMainForm&, QWidget* button) { PostClick(button); };
    const struct {
        const char* what;
        bool stopped;  // a first press stopped the run while it packed
        std::function<void(TMainForm&, QWidget*)> press;
    } cases[] = {
        {"a second click", true, click},
        {"F4 again", true,
         [](TMainForm& form, QWidget*) {
             QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
             QApplication::sendEvent(&form, &f4);
         }},
        {"Enter", true,
         [](TMainForm& form, QWidget*) {
             QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QApplication::sendEvent(Find<QListWidget>(form, "LogList"), &enter);
         }},
        {"a click as the run finished", false, click},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto [form, start, button] = StartBesideLastGoodCopy();
        ASSERT_NE(button, nullptr);
        form->activateWindow();
        int runs = 0;
        // cmdAfterBackup comes once per run, so `runs` counts them.
        form->onEvent = [&](TPluginCommand code) { runs += code == cmdAfterBackup; };
        TZipWriter& zipper = form->Zipper();
        const auto filePercent = zipper.OnFilePercentDone;
        bool stopped = false;
        zipper.OnFilePercentDone = [&](TObject* sender, int32_t percent) {
            filePercent(sender, percent);
            // In the stopped cases Start is triggered once during packing, and only while it is
            // enabled.
            if (!c.stopped || stopped || !start->isEnabled()) return;
            stopped = true;
            start->trigger();
        };
        start->trigger();
        // The trigger returned after the run ended, so the press below comes after the end.
        ASSERT_EQ(stopped, c.stopped);
        ASSERT_EQ(runs, 1);

        c.press(*form, button);
        // Handles a posted click; the key events were sent directly and are already handled.
        for (int round = 0; round < 3; ++round) QApplication::processEvents();
        EXPECT_EQ(runs, 1);
        if (c.stopped) {
            EXPECT_TRUE(ReadAll(archives() + "/docs.zip") == "the last good copy");
            EXPECT_FALSE(FileExists(archives() + "/docs.bak"));
        } else {
            EXPECT_TRUE(ReadAll(archives() + "/docs.bak") == "the last good copy");
        }
        // Start comes back once a double click's time has passed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return start->isEnabled(); }, 10000));
        EXPECT_TRUE(Find<QAction>(*form, "MainMenuStart")->isEnabled());
    }
}

// A group file with ExitOnFinish makes the window close once the group run is over; MakeConfig
// runs first because it creates the group folder.
TEST_F(RunDisplayTest, AGroupThatExitsAfterItsRunClosesTheWindow) {
    MakeConfig("docs.cfg");
    TGroupFile group;
    group.ExitOnFinish = true;
    WriteGroupFile(groupFolder(), group);
    auto form = Start({"daily"});
    Find<QAction>(*form, "StartBtn")->trigger();
    // The run finished before the window closed: the archive is complete and exactly one close was
    // seen.
    EXPECT_EQ(RunTool("unzip -tq " + ShellQuoted(archives() + "/docs.zip")).status, 0);
    EXPECT_EQ(closes, 1);
}

// While the waiting command after packing runs, Start is enabled but pressing it neither cancels
// nor starts anything: the run ends normally with its results and no problems.
TEST_F(RunDisplayTest, StartIsIgnoredWhileARunIsActiveButNotPacking) {
    // The command after waits for the test: Start is enabled then, yet nothing packs.
    MakeConfig("docs.cfg",
               {{"Command2", WaitingCommand()}, {"Param2", dir.path()}, {"Wait2", "1"}});
    auto form = Start({"daily/docs"});
    QAction* start = Find<QAction>(*form, "StartBtn");
    const bool pressed = WhileCommandWaits(
        [&] {
            EXPECT_TRUE(start->isEnabled());
            start->trigger();
            EXPECT_TRUE(form->CloseRefused());
            // Packing is already over when the press comes, so the press finds nothing to cancel.
            EXPECT_TRUE(LogLines(*form).contains("PROCESSED 3 FILES TOTAL"));
        },
        [&] { start->trigger(); });

    ASSERT_TRUE(pressed);
    const QStringList lines = LogLines(*form);
    EXPECT_TRUE(lines.contains("PROCESSED 3 FILES TOTAL"));
    EXPECT_TRUE(lines.contains("RESULTS:"));
    // One row means one configuration ran; the press during the wait did not add a second run.
    EXPECT_EQ(Find<TListView>(*form, "HiddenConfigsList")->rowCount(), 1);
    // No "PROBLEMS:" in the global log, so the press was not taken as a cancel.
    EXPECT_EQ(ReadAll(dir / "Stowlark.glb").find("PROBLEMS:"), std::string::npos);
    EXPECT_EQ(RunTool("unzip -tq " + ShellQuoted(archives() + "/docs.zip")).status, 0);
    EXPECT_FALSE(form->CloseRefused());
}

// A termination signal during a run cancels at the point where packing would start and closes the
// window once the run has unwound; when idle, it closes the window at once.
TEST_F(RunDisplayTest, TerminationSignalCancelsAtPackingAndClosesAfterTheRun) {
    // The command before of the first configuration waits: the signal comes before packing.
    MakeConfig("first.cfg",
               {{"Command1", WaitingCommand()}, {"Param1", dir.path()}, {"Wait1", "1"}});
    MakeConfig("second.cfg");
    auto form = Start({"daily"});
    // Turns SIGTERM, SIGINT and SIGHUP into the `received` signal, connected here to the window's
    // termination handler.
    TTerminationSignals termination;
    QObject::connect(&termination, &TTerminationSignals::received, form.get(),
                     &TMainForm::TerminationRequested);
    const bool raised = WhileCommandWaits(
        [&] {
            ::raise(SIGTERM);
            // Pumping events lets the notice of the raised signal reach the window.
            QApplication::processEvents();
            EXPECT_TRUE(GroupConfList.empty());  // no further configuration starts
            EXPECT_EQ(closes, 0);                // the run goes on until it can be cancelled
        },
        [&] { Find<QAction>(*form, "StartBtn")->trigger(); });

    ASSERT_TRUE(raised);
    EXPECT_TRUE(LogLines(*form).contains("ACTION CANCELLED!"));
    // The first configuration never produced an archive, and the group stopped before second.cfg.
    EXPECT_FALSE(FileExists(archives() + "/first.zip"));
    EXPECT_EQ(TemporaryFiles(), StringList{});
    const std::string glb = ReadAll(dir / "Stowlark.glb");
    EXPECT_NE(glb.find("PROBLEMS:\nACTION CANCELLED!\n"), std::string::npos) << glb;
    EXPECT_EQ(glb.find("second.cfg"), std::string::npos);
    EXPECT_EQ(closes, 1);

    // A plug-in's list of configurations ends without the window's Start: the window closes
    // once the list is over.
    form.reset();
    DeleteFile(dir / "started");
    DeleteFile(dir / "go");
    auto listing = Start();
    QObject::connect(&termination, &TTerminationSignals::received, listing.get(),
                     &TMainForm::TerminationRequested);
    // A one-entry list of configuration paths, each line ending in CR LF, as RunConfList takes it.
    const std::string list = groupFolder() + "/first.cfg\r\n";
    EXPECT_TRUE(WhileCommandWaits(
        [&] {
            ::raise(SIGINT);
            QApplication::processEvents();
        },
        [&] { RunConfList(list.c_str()); }));
    // The close comes when the list is over, possibly after RunConfList has returned, so events
    // are pumped for up to 30 seconds until it does.
    QElapsedTimer patience;
    patience.start();
    while (closes == 0 && patience.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_EQ(closes, 1);
    listing.reset();

    // Idle, each of the three closes the window at once.
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        auto idle = Start();
        QObject::connect(&termination, &TTerminationSignals::received, idle.get(),
                         &TMainForm::TerminationRequested);
        ::raise(signalNumber);
        QApplication::processEvents();
        EXPECT_EQ(closes, 1) << signalNumber;
    }
}

// A comment three times the shown length must be cut in the log and results panes and kept whole
// in the run log and global log.
TEST_F(RunDisplayTest, ALongLineIsShownCutShortAndLoggedWhole) {
    // Two bytes a character: the cut falls between characters, never inside one.
    std::string comment;
    // é is two bytes in UTF-8 but one QString character, so the cut at LongestShownLine characters
    // never splits a byte pair.
    for (size_t i = 0; i < 3 * LongestShownLine; ++i) comment += "\xC3\xA9";
    comment += " END";
    MakeConfig("docs.cfg", {{"ConfigComment", comment}});
    auto form = Start({"daily/docs"});
    Find<QAction>(*form, "StartBtn")->trigger();

    const auto cut = [](const std::string& line) {
        // A shown line keeps LongestShownLine characters plus one ellipsis, hence the bound of
        // LongestShownLine + 1 below.
        return QString::fromStdString(line).left(LongestShownLine) + QChar(0x2026);
    };
    EXPECT_TRUE(LogLines(*form).contains(cut("DESCRIPTION:     " + comment)));
    for (const QString& line : LogLines(*form))
        EXPECT_LE(static_cast<size_t>(line.size()), LongestShownLine + 1);
    const QString results = Find<QPlainTextEdit>(*form, "HiddenInfoList")->toPlainText();
    EXPECT_TRUE(results.split('\n').contains(cut("DESCIPTION:         " + comment)));
    EXPECT_NE(ReadAll(archives() + "/docs.log").find("DESCRIPTION:     " + comment + "\n"),
              std::string::npos);
    EXPECT_NE(ReadAll(dir / "Stowlark.glb").find("DESCIPTION:         " + comment + "\n"),
              std::string::npos);

    // A line of the longest length is shown whole.
    form->ClearLog();
    // Exactly the longest length is shown whole; one character more is cut to the longest length
    // and an ellipsis.
    const std::string longest(LongestShownLine, 'x');
    form->AddLogLine(longest);
    form->AddLogLine(longest + "y");
    EXPECT_EQ(LogLines(*form), (QStringList{QString::fromStdString(longest), cut(longest + "y")}));
}

// A packing library named in the options that cannot be loaded ends the run with one error line in
// the log, the problem list and the status, before anything is written to the target folder.
TEST_F(RunDisplayTest, ModuleRunSaysWhyItCannotRun) {
    // Replaces the options written in SetUp, so the global log is off for this test.
    Write(dir / "Stowlark.ini", "[Parameters]\nCompressDLL=packer.so\n");
    MakeConfig("docs.cfg");
    auto form = Start({"daily/docs"});
    Find<QAction>(*form, "StartBtn")->trigger();
    const QString line = "ERROR: Error loading library \"packer.so\"";
    EXPECT_EQ(LogLines(*form), QStringList{line});
    EXPECT_EQ(ProblemsList, StringList{line.toStdString()});
    EXPECT_TRUE(ErrorFlag);
    EXPECT_EQ(Status(*form), line);
    EXPECT_FALSE(form->CloseRefused());
    EXPECT_FALSE(Working);
    EXPECT_FALSE(FileExists(archives()));
}

// OnGetNextDisk asks for disk 2 with a box, takes the name in and out, and deletes an archive of
// the same name only when the target is removable and the disk was changed while the box was up.
TEST_F(RunDisplayTest, NextDiskPromptMakesRoomOnANewDiskOnly) {
    auto form = Start();
    TZipWriter& zipper = form->Zipper();
    const std::string archive = dir / "disk/set.zip";
    ForceDirectories(dir / "disk");
    zipper.SetZipName(archive);
    const struct {
        const char* what;
        bool removable;
        bool diskChanged;
        bool deleted;
    } cases[] = {
        {"new disk", true, true, true},
        {"same disk", true, false, false},
        {"not removable", false, true, false},
    };
    for (const auto& c : cases) {
        // "part one" is written before each prompt; it survives when the disk is not changed or
        // the target is not removable.
        Write(archive, "part one");
        CurrentConf.RemDriveOpt.ToRemovable = c.removable;
        form->ClearLog();
        boxes.shown.clear();
        // The user puts in a disk that holds an old archive of the same name.
        boxes.whileShown = [&] {
            if (!c.diskChanged) return;
            DeleteFile(archive);
            Write(archive, "an old archive on the new disk");
        };
        std::string name = archive;
        zipper.OnGetNextDisk(&zipper, 2, name);
        EXPECT_EQ(name, archive) << c.what;
        EXPECT_EQ(boxes.shown, StringList{"Please insert the disk #2 and press \"OK\""}) << c.what;
        EXPECT_EQ(!FileExists(archive), c.deleted) << c.what;
        // The "DISK #2:" log line is added only for a removable target.
        EXPECT_EQ(LogLines(*form), c.removable ? QStringList{"DISK #2:"} : QStringList{}) << c.what;
    }
    boxes.whileShown = nullptr;
    // Once the program is being stopped nobody will change the disk: no name means stop.
    form->TerminationRequested();
    std::string name = archive;
    zipper.OnGetNextDisk(&zipper, 3, name);
    EXPECT_EQ(name, "");
    zipper.SetZipName("");
}

// F4 starts exactly one run, an Esc sent while that run is under way does not close the window,
// and an Esc once the run is over does.
TEST_F(RunDisplayTest, F4StartsAndEscIsRefusedWhileBusy) {
    MakeConfig("docs.cfg");
    int runs = 0;
    // Replaces the engine run with one that counts runs and presses Esc in the log list from
    // inside the run. TMainForm::Instance() is used because the window does not exist yet when the
    // lambda is made.
    SetEngineRun([&](const RunTarget&) {
        ++runs;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(Find<QListWidget>(*TMainForm::Instance(), "LogList"), &esc);
    });
    auto form = Start({"daily/docs"});
    form->activateWindow();
    QApplication::processEvents();
    QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &f4);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(closes, 0);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &esc);
    EXPECT_EQ(closes, 1);
}

// MainMenuStartStopClick, called from a progress event as a plug-in would call it, cancels packing
// like the window's own command: no archive and no temporary files remain.
TEST_F(RunDisplayTest, TheExportedStartStopCommandCancelsPacking) {
    MakeConfig("first.cfg");
    auto form = Start({"daily/first"});
    TZipWriter& zipper = form->Zipper();
    const auto filePercent = zipper.OnFilePercentDone;
    int calls = 0;
    zipper.OnFilePercentDone = [&](TObject* sender, int32_t percent) {
        filePercent(sender, percent);
        // Called on the first progress call only; `calls` still counts every call, so the check
        // below shows packing had begun.
        if (calls++ == 0) MainMenuStartStopClick();  // as a plug-in calls it from an event
    };
    // Started from the menu action instead of the toolbar button; findChild gives null when no
    // action of that name exists.
    form->findChild<QAction*>("MainMenuStart")->trigger();
    ASSERT_GT(calls, 0);
    EXPECT_TRUE(LogLines(*form).contains("ACTION CANCELLED!"));
    EXPECT_FALSE(FileExists(archives() + "/first.zip"));
    EXPECT_EQ(TemporaryFiles(), StringList{});
}

}  // namespace
}  // namespace stowlark
