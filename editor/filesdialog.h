// The files selection dialog: the user picks files, folders and masks from the file system
// into the list `lstSelected`, which the editor fills before and reads after the dialog.
#pragma once

#include <memory>

#include <QDialog>
#include <QString>

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QSplitter;
class QToolButton;
class QTreeView;

namespace stowlark {

class FolderListModel;
class FolderTreeModel;
class FormPlacement;

class TfrmFilesDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFilesDlg(QWidget* parent = nullptr);
    ~TfrmFilesDlg() override;

    // Three-state lines, kept sorted without case; equal lines keep their insertion order.
    QListWidget* lstSelected = nullptr;
    // Adds a line at its sorted place with the given check state.
    void AddSelected(const QString& text, Qt::CheckState state);

    // Shows a folder: selects it in the tree, which lists it in the file list.
    void SelectFolder(const QString& path);
    // The folder the file list shows (empty when none).
    QString ListedFolder() const;

    // The handlers of the dialog's controls.
    void ShellTreeChange();
    void edtAddMaskButtonClick();
    void btnAddFilesClick();
    void lstSelectedDblClick();
    void btnDeleteItemClick();
    void btnDeleteAllClick();
    void btnDeleteDupClick();

    // Closing stores the window's placement and the splitter positions.
    void done(int result) override;

    QSplitter* SplitterMain = nullptr;  // the upper panes over the list
    QSplitter* Splitter2 = nullptr;     // the folder tree beside the file list
    QTreeView* ShellTree = nullptr;
    QListView* ShellList = nullptr;
    QWidget* pnlAddMask = nullptr;
    QLineEdit* edtAddMask = nullptr;
    QToolButton* btnAddMask = nullptr;
    QWidget* pnlAddFiles = nullptr;
    QPushButton* btnAddFiles = nullptr;
    QLabel* pnlHeaderSelected = nullptr;
    QPushButton* btnDeleteItem = nullptr;
    QPushButton* btnDeleteAll = nullptr;
    QPushButton* btnDeleteDup = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnOk = nullptr;
    QMenu* menuSelFiles = nullptr;
    QAction* menuDeleteItem = nullptr;
    QAction* menuDeleteAll = nullptr;
    QAction* menuDeleteDup = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Adds many lines at once, each at its sorted place after the equal lines already there.
    void AddLines(const QStringList& lines, Qt::CheckState state);

    // Shows the tree's current folder in the middle of the tree.
    void RevealCurrentFolder();

    FolderTreeModel* treeModel_ = nullptr;
    FolderListModel* listModel_ = nullptr;
    std::unique_ptr<FormPlacement> FDialogStorage;
};

// A line of a three-state list, as `lstSelected` and the include list it fills hold them:
// checked, unchecked or partly checked, and the user's clicks go round the three.
QListWidgetItem* NewCheckLine(const QString& text, Qt::CheckState state);

// Deletes every line that equals the next one without regard to case, so that each run of
// such lines in the sorted list shrinks to its last line, which keeps its check state.
void DeleteAdjacentDuplicates(QListWidget& list);

// The dialog's English texts; applied each time it is shown.
void TranslateFilesDialog(TfrmFilesDlg& form);

// The dialog while the editor library's entry point runs; null otherwise.
extern TfrmFilesDlg* frmFilesDlg;

}  // namespace stowlark
