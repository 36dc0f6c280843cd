#include "widgets/MessageBoxes.h"

#include <QMessageBox>

namespace stowlark {

namespace {
constexpr const char* kCaption = "Stowlark";

// Texts hold names and paths ("<name>"): never let Qt take them for markup.
int Run(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}
}  // namespace

void QtMessageBoxService::showInfo(const std::string& text) {
    QMessageBox box(QMessageBox::Information, kCaption, QString::fromStdString(text),
                    QMessageBox::Ok, owner_.data());
    Run(box);
}

bool QtMessageBoxService::askYesNo(const std::string& text) {
    QMessageBox box(QMessageBox::Question, kCaption, QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, owner_.data());
    return Run(box) == QMessageBox::Yes;
}

}  // namespace stowlark
