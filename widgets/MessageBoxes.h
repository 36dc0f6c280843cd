// The program's message boxes on Qt: modal, owned by the application window, titled
// "Stowlark".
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
    bool askYesNo(const std::string& text) override;

private:
    QPointer<QWidget> owner_;
};

}  // namespace stowlark
