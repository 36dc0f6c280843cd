#include "widgets/MessageBoxes.h"

#include <QMessageBox>

namespace stowlark {

namespace {
constexpr const char* kCaption = "Stowlark";
}

void QtMessageBoxService::showInfo(const std::string& text) {
    QMessageBox box(QMessageBox::Information, kCaption, QString::fromStdString(text), QMessageBox::Ok,
                    owner_.data());
    box.exec();
}

bool QtMessageBoxService::askYesNo(const std::string& text) {
    QMessageBox box(QMessageBox::Question, kCaption, QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, owner_.data());
    return box.exec() == QMessageBox::Yes;
}

}  // namespace stowlark
