// Answering the modal dialogs a test makes a window show: each helper acts on the next one
// as soon as it runs, from the dialog's own event loop, and records what it showed.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace stowlark::testing {

// Acts on the next modal dialog, which must be a Dialog, as soon as it is shown (waiting at
// most five seconds for it).
template <typename Dialog, typename Act>
void OnNextDialog(Act act) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act, tries = 500]() mutable {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog && --tries > 0) return;
        poll->stop();
        poll->deleteLater();
        ASSERT_NE(dialog, nullptr);
        act(dialog);
    });
    poll->start();
}

struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QWidget* parent = nullptr;
    Qt::TextFormat format = Qt::AutoText;
};

// Answers the next message box with the given button.
inline void AnswerNextBox(SeenBox& seen, QMessageBox::StandardButton answer) {
    OnNextDialog<QMessageBox>([&seen, answer](QMessageBox* box) {
        seen = {box->windowTitle(),     box->text(),         box->icon(),
                box->standardButtons(), box->parentWidget(), box->textFormat()};
        box->button(answer)->click();
    });
}

}  // namespace stowlark::testing
