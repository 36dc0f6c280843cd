#include "widgets/MessageBoxes.h"

#include <QMessageBox>
#include <cstdio>

#include "engine/EngineState.h"
#include "engine/LogsUnit.h"
#include "engine/MainWindowServices.h"
#include "platform/CodePage.h"
#include "platform/Files.h"

namespace stowlark {

namespace {
constexpr const char* kCaption = "Stowlark";
bool answerUnasked = false;

// Texts hold names and paths ("<name>"): never let Qt take them for markup.
int Run(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

// The line that tells the log window and the running configuration's log (only while it
// exists: a question before a run must not bring back the last run's removed log) which box
// was answered without being shown. A message or a Cancel is a problem, so whoever reads the
// program's error output, such as cron's mail, learns of it too; a question answered Yes
// lets the run go on as asked and is none. A name in the text may hold any byte: no control
// of it reaches the reader's terminal.
void LogUnasked(const std::string& text, const char* answer, bool problem) {
    std::string oneLine = text;
    for (char& c : oneLine)
        if (c == '\r' || c == '\n') c = ' ';
    std::string line = "NO DISPLAY: \"" + oneLine + "\"";
    if (answer) line += std::string(" ANSWERED ") + answer;
    MainWindow().AddLogLine(line);
    if (FileExists(TempLogName)) AppendLogLine(line, TempLogName);
    if (problem) std::fprintf(stderr, "Stowlark: %s\n", EscapeControls(line).c_str());
}
}  // namespace

void SetAnswerUnasked(bool unasked) {
    answerUnasked = unasked;
}

bool AnswerUnasked() {
    return answerUnasked;
}

void QtMessageBoxService::showInfo(const std::string& text) {
    if (answerUnasked) return LogUnasked(text, nullptr, true);
    QMessageBox box(QMessageBox::Information, kCaption, QString::fromStdString(text),
                    QMessageBox::Ok, owner_.data());
    Run(box);
}

void QtMessageBoxService::showPlain(const std::string& text) {
    if (answerUnasked) return LogUnasked(text, nullptr, true);
    QMessageBox box(QMessageBox::NoIcon, kCaption, QString::fromStdString(text), QMessageBox::Ok,
                    owner_.data());
    Run(box);
}

bool QtMessageBoxService::askYesNo(const std::string& text) {
    if (answerUnasked) {
        LogUnasked(text, "YES", false);
        return true;
    }
    QMessageBox box(QMessageBox::Question, kCaption, QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, owner_.data());
    box.setDefaultButton(QMessageBox::Yes);
    return Run(box) == QMessageBox::Yes;
}

bool QtMessageBoxService::askOkCancel(const std::string& text) {
    if (answerUnasked) {
        LogUnasked(text, "CANCEL", true);
        return false;
    }
    QMessageBox box(QMessageBox::Information, kCaption, QString::fromStdString(text),
                    QMessageBox::Ok | QMessageBox::Cancel, owner_.data());
    return Run(box) == QMessageBox::Ok;
}

}  // namespace stowlark
