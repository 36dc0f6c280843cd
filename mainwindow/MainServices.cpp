// What the main window offers a run: the log window, the status line, the status bar and its
// progress bars, the title; message pumping and waits.
#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>

#include "mainwindow/ListViews.h"
#include "mainwindow/MainUnit.h"
#include "widgets/MessageBoxes.h"
#include "zip/ZipWriter.h"

namespace stowlark {

namespace {

// A progress bar paints itself at once when its value changes, which during a run is twice
// for every file: the new value is painted with the next pump instead, as the log and the
// status line are.
void SetBarValue(QProgressBar* bar, int value) {
    if (bar->value() == value) return;
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(true);  // asks for the paint
}

// Pumping more often than this costs time and shows nothing new.
constexpr qint64 PumpInterval = 20;
}  // namespace

void TMainForm::AddLogLine(const std::string& line) {
    LogList->addItem(ShownLine(line));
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
    if (select) logLineToSelect_ = LogList->model()->index(last, 0);
    // Scrolling lays out every line of the log: done once when the window next handles its
    // events, not for each of the lines a run adds in between.
    if (logScrollPending_) return;
    logScrollPending_ = true;
    QTimer::singleShot(0, this, [this] { scrollLogNow(); });
}

void TMainForm::scrollLogNow() {
    logScrollPending_ = false;
    const int last = LogList->count() - 1;
    if (last < 0) return;
    LogList->scrollToItem(LogList->item(last), QAbstractItemView::PositionAtTop);
    // Lines added since without the selection leave it where it was asked for; a line that
    // has gone with an emptied log is selected no more.
    if (logLineToSelect_.isValid()) LogList->setCurrentIndex(logLineToSelect_);
    logLineToSelect_ = QPersistentModelIndex();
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
    SetBarValue(FileProgress, std::clamp(percent, 0, 100));
    recomputePanelSizes();
}

void TMainForm::SetTotalProgress(int percent) {
    SetBarValue(TotalProgress, std::clamp(percent, 0, 100));
    recomputePanelSizes();
}

void TMainForm::SetStartEnabled(bool enabled) {
    StartBtn->setEnabled(enabled);
    MainMenuStart->setEnabled(enabled);
    // A run enables Start while the writer holds the cancel flag (Tag 1) only when packing
    // begins: from then on Start cancels. A termination signal that came earlier cancels now.
    packing_ = enabled && Zipper().Tag == 1;
    if (packing_ && terminationRequested_) cancelRun();
}

intptr_t TMainForm::WindowHandle() const {
    return reinterpret_cast<intptr_t>(static_cast<const QWidget*>(this));
}

void TMainForm::SetCaption(const std::string& text) {
    caption_ = text;
    showTitle();
}

void TMainForm::SetApplicationTitle(const std::string& text) {
    applicationTitle_ = text;
    showTitle();
}

void TMainForm::showTitle() {
    // The desktop's task bar shows the window's title, not the program's: the progress the
    // program's title holds during a run goes in front of the caption.
    const std::string title =
        applicationTitle_ == "Stowlark" ? caption_ : applicationTitle_ + " - " + caption_;
    setWindowTitle(QString::fromStdString(title));
}

void TMainForm::SetBusyCursor(bool busy) {
    SetScreenCursor(busy ? std::optional(Qt::WaitCursor) : std::nullopt);
}

void TMainForm::ProcessMessages() {
    if (lastPump_.isValid() && lastPump_.elapsed() < PumpInterval) return;
    QCoreApplication::processEvents();
    lastPump_.start();
}

void TMainForm::HandlePendingInput() {
    // Everything the window system holds for the program comes into the queue first.
    QGuiApplication::sync();
    QCoreApplication::processEvents();
    lastPump_.start();
}

void TMainForm::Wait(int milliseconds) {
    if (Terminating() || milliseconds <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    connect(this, &TMainForm::closed, &loop, &QEventLoop::quit);
    loop.exec();
}

bool TMainForm::AskOkCancel(const std::string& text) {
    return QtMessageBoxService(this).askOkCancel(text);
}

}  // namespace stowlark
