#include "editor/InputBox.h"

#include <QInputDialog>

#include "editor/TextBytes.h"

namespace stowlark {

bool InputQuery(QWidget* parent, const std::string& title, const std::string& prompt,
                std::string& value) {
    QInputDialog box(parent);
    box.setObjectName("InputQuery");
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(QString::fromStdString(title));
    box.setLabelText(QString::fromStdString(prompt));
    // A name that is no UTF-8 comes back with its bytes when it is confirmed.
    box.setTextValue(editor::BytesToText(value));
    if (box.exec() != QDialog::Accepted) return false;
    value = editor::TextToBytes(box.textValue());
    return true;
}

}  // namespace stowlark
