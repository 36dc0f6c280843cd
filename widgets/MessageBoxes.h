// The program's message boxes on Qt: modal, owned by the application window, titled
// "Stowlark". Where nobody can answer (no display: the program runs on the offscreen
// platform, from cron or a timer), a box is not shown: it takes its default answer and a log
// line says so.
#pragma once

#include <QPointer>
#include <QWidget>

#include "engine/MsgBoxes.h"

namespace stowlark {

class QtMessageBoxService : public MessageBoxService {
public:
    explicit QtMessageBoxService(QWidget* owner = nullptr) : owner_(owner) {}
    void setOwner(QWidget* owner) { owner_ = owner; }
    void showInfo(const std::string& text) override;
    // The same box with no icon.
    void showPlain(const std::string& text);
    // Yes is the default answer.
    bool askYesNo(const std::string& text) override;
    // OK or Cancel; Cancel is the answer when nobody can be asked, since nobody can then do
    // what the question asks for (insert a disk).
    bool askOkCancel(const std::string& text);

private:
    QPointer<QWidget> owner_;
};

// Boxes take their default answers without being shown; the program sets this when it runs
// on the offscreen platform.
void SetAnswerUnasked(bool unasked);
bool AnswerUnasked();

}  // namespace stowlark
