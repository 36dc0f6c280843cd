// The group options dialog: a group's description, question, exit and notices, kept in the
// group's "group.ini".
#pragma once

#include <string>

#include <QDialog>

#include "engine/ConfigFiles.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace stowlark {

class TAliasOptForm : public QDialog {
    Q_OBJECT
public:
    explicit TAliasOptForm(QWidget* parent = nullptr);

    // The controls from the group's settings and back.
    void LoadControls(const TGroupFile& group);
    TGroupFile ControlValues() const;
    // Fills the controls from the "group.ini" of the group folder; OK then saves them there.
    void LoadGroup(const std::string& groupPath);

    QGroupBox* GroupsBox = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* CommentEdit = nullptr;
    QCheckBox* QueryChk = nullptr;
    QCheckBox* ExitChk = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* SendDelayEdit = nullptr;
    QLabel* Label5 = nullptr;
    QSpinBox* DelayEdit = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* SendAfterEdit = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* OkBtn = nullptr;

public slots:
    // OK: writes what was changed since LoadGroup into the file as it is now. A write that
    // fails, or that another program keeps waiting longer than a read would, is told and
    // keeps the dialog open with what was typed, to try again or cancel.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string groupPath_;
    TGroupFile loaded_;  // what the controls showed when the group was loaded
};

// The dialog's English texts; applied before each showing.
void TranslateGroupOptions(TAliasOptForm& form);

// The editor's way in: shows the options of the group whose folder is given on the form of the
// library's entry point (on one made for the call when there is none) and writes the changes
// to the group's "group.ini" on OK only. An empty path shows nothing.
void ShowGroupOptions(const std::string& groupPath);

// The library's entry point for the group options alone: the same, with the dialog owned by
// the caller's window, made and freed for the call. Nothing escapes it: an error is shown in
// the information box. A call made while the dialog shows brings it to the front and returns.
void ShowGroupOptionsForCaller(QWidget* appWindow, const char* groupPath) noexcept;

// The dialog while one of the library's entry points runs; null otherwise.
extern TAliasOptForm* AliasOptForm;

}  // namespace stowlark
