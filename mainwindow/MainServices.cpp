// What the main window shows of a run: the log window, the status line, the status bar and
// its progress bars; the Start command; message pumping and waits.
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>

#include "engine/AppOptions.h"
#include "engine/CmdLineUnit.h"
#include "engine/ConfigRecords.h"
#include "engine/EngineState.h"
#include "engine/FileCopier.h"
#include "engine/LogsUnit.h"
#include "engine/MsgBoxes.h"
#include "mainwindow/ListViews.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/RunEntry.h"
#include "widgets/MessageBoxes.h"

namespace stowlark {

namespace {
// Pumping more often than this costs time and shows nothing new.
constexpr qint64 PumpInterval = 20;
}  // namespace

void TMainForm::AddLogLine(const std::string& line) {
    LogList->addItem(QString::fromStdString(line));
}

void TMainForm::setLogLines(const StringList& lines) {
    LogList->clear();
    for (const std::string& line : lines) AddLogLine(line);
}

void TMainForm::ClearLog() {
    LogList->clear();
}

int TMainForm::LogLineCount() const {
    return LogList->count();
}

void TMainForm::ScrollLogToEnd(bool select) {
    const int last = LogList->count() - 1;
    if (last < 0) return;
    LogList->scrollToItem(LogList->item(last), QAbstractItemView::PositionAtTop);
    if (select) LogList->setCurrentRow(last);
}

void TMainForm::ApplyLogLimit() {
    if (LogList->count() <= LogLimit) return;
    LogList->clear();
    AddLogLine("");
    AddLogLine("The number of the strings in memory exceeds the limit - 5000");
    AddLogLine("Memory freed");
}

void TMainForm::SetStatus(const std::string& text) {
    Status->setText(QString::fromStdString(text));
    Status->repaint();
}

void TMainForm::SetStatusPanel(int panel, const std::string& text) {
    if (panel >= 2 && panel <= 4) statusPanels_[panel]->setText(QString::fromStdString(text));
}

std::string TMainForm::StatusPanelText(int panel) const {
    return panel >= 2 && panel <= 4 ? statusPanels_[panel]->text().toStdString() : std::string();
}

int TMainForm::StatusPanelWidth(int panel) const {
    switch (panel) {
    case 0: return FileProgress->width();
    case 1: return TotalProgress->width();
    default: return panel >= 2 && panel <= 4 ? statusPanels_[panel]->width() : 0;
    }
}

void TMainForm::recomputePanelSizes() {
    // A bar at rest shrinks to a sliver.
    const bool total = TotalProgress->value() != 0;
    TotalProgress->setFixedWidth(total ? 84 : 2);
    statusPanels_[2]->setFixedWidth(total ? 40 : 2);
    FileProgress->setFixedWidth(FileProgress->value() != 0 ? 84 : 2);
}

void TMainForm::SetFileProgress(int percent) {
    FileProgress->setValue(std::clamp(percent, 0, 100));
    recomputePanelSizes();
}

void TMainForm::SetTotalProgress(int percent) {
    TotalProgress->setValue(std::clamp(percent, 0, 100));
    recomputePanelSizes();
}

void TMainForm::SetStartEnabled(bool enabled) {
    StartBtn->setEnabled(enabled);
    MainMenuStart->setEnabled(enabled);
}

void TMainForm::SetCaption(const std::string& text) {
    setWindowTitle(QString::fromStdString(text));
}

void TMainForm::SetApplicationTitle(const std::string& text) {
    // The desktop shows the window's own title; the program's title is kept for whoever asks.
    applicationTitle_ = text;
}

void TMainForm::SetBusyCursor(bool busy) {
    SetScreenCursor(busy ? std::optional(Qt::WaitCursor) : std::nullopt);
}

void TMainForm::ProcessMessages() {
    if (lastPump_.isValid() && lastPump_.elapsed() < PumpInterval) return;
    QCoreApplication::processEvents();
    lastPump_.start();
}

void TMainForm::Wait(int milliseconds) {
    if (closing_ || milliseconds <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    connect(this, &TMainForm::closed, &loop, &QEventLoop::quit);
    loop.exec();
}

void TMainForm::connectFileOp() {
    TFileCopier& copier = FileOp();
    // A line of the copy: the log window and the run's log, scrolled to without a selection.
    const auto copyLine = [this](const std::string& line) {
        AddLogLine(line);
        AppendLogLine(line, TempLogName);
        ScrollLogToEnd(false);
    };
    copier.OnStart = [this, copyLine](const TFileOpInfo& info) {
        // The path keeps its case: on this system another case names another file.
        const std::string line = "COPY TO: <" + info.Target + ">";
        copyLine(line);
        SetStatus(line);
    };
    copier.OnProgress = [this](const TFileOpInfo&) {
        const int percent = FileOp().Percent();
        SetFileProgress(percent);
        SetTotalProgress(percent);
        SetStatusPanel(2, std::to_string(percent) + " %");
        SetApplicationTitle("COPY: " + std::to_string(percent) + " %");
    };
    copier.OnEnd = [this, copyLine](const TFileOpInfo&) {
        copyLine("OK...");
        SetFileProgress(0);
        SetTotalProgress(0);
        SetStatus("");
        Working = false;  // a session may end again
    };
    copier.OnError = [copyLine](const TFileOpInfo&, int) {
        copyLine("ERROR copying file!");
        AddProblem("ERROR: archive was not copyied!");
    };
}

bool TMainForm::AskOkCancel(const std::string& text) {
    return QtMessageBoxService(this).askOkCancel(text);
}

void TMainForm::MainMenuStartClick() {
    LoadAppOptions();
    if (!CmdLine.Param.SwitchS) {
        if (GrpList->selectedRow() < 0) {
            ShowInfo("Select group and/or configuration to execute.");
            return;
        }
        if (CfgList->rowCount() == 0) {
            ShowInfo(
                "No executable configurations in this group.\r\nCreate at least one "
                "configuration!");
            return;
        }
    }
    ShowRunResults();
    startStopZip();
    recomputePanelSizes();
}

void TMainForm::startStopZip() {
    // The cancel during packing comes with the archive writer.
    startRun();
}

void TMainForm::startRun() {
    try {
        Working = true;
        ClearRunResults();
        SetBusyState();
        SetStatusPanel(3, "");
        SetStatusPanel(4, "");
        if (!CurrentConf.CfgFileName.empty()) {
            ClearLog();
            RunEngineTarget({RunTarget::Configuration, CurrentConf.CfgFullPath});
        }
        if (!CurrentGroup.FolderPath.empty()) {
            SetBusyState();
            RunEngineTarget({RunTarget::Group, CurrentGroup.FolderPath});
            CurrentConf.CfgFileName.clear();
            CurrentConf.CfgFullPath.clear();
            if (CurrentGroup.ExitOnFinish) close();
        }
    } catch (...) {
        // A run that fails on its way out only returns the window to idle.
    }
    SetIdleState();
    Working = false;
}

}  // namespace stowlark
