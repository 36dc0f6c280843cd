// Answering the text input boxes a window asks, in tests that drive it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QInputDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace stowlark::testing {

// Answers the text input boxes the window asks, in order: a text is typed and confirmed,
// AsShown confirms the text the box starts with, nothing cancels. Any other dialog, or a box
// beyond the answers, fails the test and is closed, so that a test never hangs on a box nobody
// answers.
class InputAnswers {
public:
    struct Seen {
        std::string title, prompt, start;
    };
    static inline const std::string AsShown = "\x01as shown";

    explicit InputAnswers(std::vector<std::optional<std::string>> answers)
        : answers_(std::move(answers)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] { step(); });
        poll_.start(5);
    }
    ~InputAnswers() {
        poll_.stop();
        EXPECT_EQ(next_, answers_.size()) << "fewer input boxes than answers";
    }

    std::vector<Seen> seen;

private:
    void step() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() == "frmMain") return;
        auto* box = qobject_cast<QInputDialog*>(modal);
        if (!box || next_ >= answers_.size()) {
            ADD_FAILURE() << "unexpected dialog " << modal->metaObject()->className();
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            return;
        }
        seen.push_back({box->windowTitle().toStdString(), box->labelText().toStdString(),
                        box->textValue().toStdString()});
        const std::optional<std::string>& answer = answers_[next_++];
        if (answer) {
            if (*answer != AsShown) box->setTextValue(QString::fromStdString(*answer));
            box->accept();
        } else {
            box->reject();
        }
    }

    std::vector<std::optional<std::string>> answers_;
    size_t next_ = 0;
    QTimer poll_;
};

}  // namespace stowlark::testing
