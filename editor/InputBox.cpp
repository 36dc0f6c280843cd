#include "editor/InputBox.h"

#include <QInputDialog>

namespace stowlark {

bool InputQuery(QWidget* parent, const std::string& title, const std::string& prompt,
                std::string& value) {
    QInputDialog box(parent);
    box.setObjectName("InputQuery");
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(QString::fromStdString(title));
    box.setLabelText(QString::fromStdString(prompt));
    box.setTextValue(QString::fromStdString(value));
    if (box.exec() != QDialog::Accepted) return false;
    value = box.textValue().toStdString();
    return true;
}

}  // namespace stowlark
