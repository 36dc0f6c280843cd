// The files selection dialog: the user picks files, folders and masks from the file system
// into the list `lstSelected`, which the editor fills before and reads after the dialog.
#pragma once

#include <QDialog>
#include <QString>

class QListWidget;

namespace stowlark {

class TfrmFilesDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFilesDlg(QWidget* parent = nullptr);

    // Three-state lines, kept sorted without case; equal lines keep their insertion order.
    QListWidget* lstSelected = nullptr;
    // Adds a line at its sorted place with the given check state.
    void AddSelected(const QString& text, Qt::CheckState state);
};

// The dialog while the editor library's entry point runs; null otherwise.
extern TfrmFilesDlg* frmFilesDlg;

}  // namespace stowlark
