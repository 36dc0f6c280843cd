/*
 * Builds and runs the files selection dialog, in which a folder tree sits beside a file list and
 * both sit over the three-state list lstSelected, with buttons and a context menu that edit that
 * list. Picking a folder in the tree lists its files and puts the folder's all-files mask into the
 * mask edit. The mask edit and the add button then feed lines into lstSelected: a single line goes
 * in by binary search and a batch by one sorted merge, so the list stays sorted without regard to
 * case. The window's placement and both splitter positions are read from the application INI file
 * on each show that the program requests, and are written back in done.
 */
#include "editor/filesdialog.h"

#include <algorithm>
#include <vector>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "editor/EditorFiles.h"
#include "editor/FolderModels.h"
#include "engine/MsgBoxes.h"
#include "platform/IniFile.h"
#include "widgets/FormPlacement.h"
#include "widgets/HelpService.h"

namespace stowlark {

TfrmFilesDlg* frmFilesDlg = nullptr;

namespace {

constexpr const char* PlacementSection = "FDialogWindow";
constexpr const char* TreeWidthKey = "SplitV";
constexpr const char* PanesHeightKey = "SplitH";
// Used when the INI file lacks the key; each value is the size of the first pane of its splitter,
// and SetSplitterPosition clamps it to the splitter's total.
constexpr int DefaultTreeWidth = 251;
constexpr int DefaultPanesHeight = 262;
constexpr int HelpContext = 52;
// The show state of a maximised window in the stored placement.
constexpr int ShowMaximized = 3;

// The one order of lstSelected, shared by SortedRow and AddLines; SameLine below is its equality,
// and DeleteAdjacentDuplicates relies on the two agreeing, since it only compares neighbours.
bool LineLess(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

bool SameLine(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// The mask that stands for everything in a folder.
QString AllFilesIn(const QString& folder) {
    return PathIn(folder, "*.*");
}

// The first row whose line sorts after the text: equal lines stay before a new one.
int SortedRow(const QListWidget& list, const QString& text) {
    // An upper-bound binary search. For the list [a, b, b, c] and the text "B": middle 2 holds
    // "b", which is not greater, so low becomes 3; middle 3 holds "c", which is greater, so high
    // becomes 3; the result is 3, after both b lines.
    int low = 0, high = list.count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (LineLess(text, list.item(middle)->text()))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// A pane of two widgets, one over the other; the growing one takes the pane's extra height.
QWidget* Column(QWidget* upper, QWidget* lower, QWidget* growing, int spacing) {
    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    // Stretch 1 for the growing widget and 0 for the other, so the other keeps its size hint when
    // the pane is resized.
    column->addWidget(upper, upper == growing ? 1 : 0);
    column->addWidget(lower, lower == growing ? 1 : 0);
    return pane;
}

void SetSplitterPosition(QSplitter& splitter, int position) {
    const QList<int> sizes = splitter.sizes();
    // Only two-pane splitters are handled, and nothing is done before the splitter has a size.
    // With sizes 300 and 400 and a position of 251, the sizes become 251 and 449; a position of
    // 900 is clamped to 700.
    if (sizes.size() != 2) return;
    const int total = sizes[0] + sizes[1];
    if (total <= 0) return;
    position = std::clamp(position, 0, total);
    splitter.setSizes({position, total - position});
}

}  // namespace

TfrmFilesDlg::TfrmFilesDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("frmFilesDlg");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(667, 445);
    resize(667, 445);

    // The folder tree and the file list of the folder selected in it. Folders are read in the
    // background and the list lays out in batches, so that a folder of any size never holds
    // the window up. Each column of the list is as wide as its longest name.
    treeModel_ = new FolderTreeModel(this);
    ShellTree = new QTreeView;
    ShellTree->setObjectName("ShellTree");
    ShellTree->setModel(treeModel_);
    ShellTree->setHeaderHidden(true);
    ShellTree->setIconSize(QSize(16, 16));
    ShellTree->setUniformRowHeights(true);
    ShellTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ShellTree->setSelectionMode(QAbstractItemView::SingleSelection);
    // The column grows to its longest name instead of being cut off, so the tree can scroll
    // sideways; RevealCurrentFolder moves that scroll back to the start.
    ShellTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    ShellTree->header()->setStretchLastSection(false);

    listModel_ = new FolderListModel(this);
    ShellList = new QListView;
    ShellList->setObjectName("ShellList");
    ShellList->setModel(listModel_);
    ShellList->setViewMode(QListView::ListMode);
    ShellList->setFlow(QListView::TopToBottom);
    ShellList->setIconSize(QSize(16, 16));
    ShellList->setWrapping(true);
    ShellList->setResizeMode(QListView::Adjust);
    ShellList->setLayoutMode(QListView::Batched);
    ShellList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ShellList->setSelectionMode(QAbstractItemView::ExtendedSelection);

    edtAddMask = new QLineEdit;
    edtAddMask->setObjectName("edtAddMask");
    // Sends the edit's key presses to eventFilter first, so Enter can be taken there.
    edtAddMask->installEventFilter(this);
    btnAddMask = new QToolButton;
    btnAddMask->setObjectName("btnAddMask");
    btnAddMask->setText("+");
    btnAddMask->setAutoRaise(false);
    // Takes focus from Tab only, so a click on it leaves the focus in the mask edit.
    btnAddMask->setFocusPolicy(Qt::TabFocus);
    pnlAddMask = new QWidget;
    pnlAddMask->setObjectName("pnlAddMask");
    auto* maskRow = new QHBoxLayout(pnlAddMask);
    maskRow->setContentsMargins(0, 0, 0, 0);
    maskRow->setSpacing(0);
    maskRow->addWidget(edtAddMask, 1);
    maskRow->addWidget(btnAddMask);

    btnAddFiles = new QPushButton;
    btnAddFiles->setObjectName("btnAddFiles");
    // Enter must not press this button; btnOk is the dialog's only default button.
    btnAddFiles->setAutoDefault(false);
    pnlAddFiles = new QWidget;
    pnlAddFiles->setObjectName("pnlAddFiles");
    auto* filesRow = new QHBoxLayout(pnlAddFiles);
    filesRow->setContentsMargins(0, 0, 0, 0);
    filesRow->addWidget(btnAddFiles, 1);

    QWidget* treePane = Column(ShellTree, pnlAddMask, ShellTree, 4);
    treePane->setMinimumWidth(197);
    QWidget* listPane = Column(ShellList, pnlAddFiles, ShellList, 4);
    listPane->setMinimumWidth(150);

    Splitter2 = new QSplitter(Qt::Horizontal);
    Splitter2->setObjectName("Splitter2");
    Splitter2->addWidget(treePane);
    Splitter2->addWidget(listPane);
    // Extra width from resizing the window goes to the file list, so the tree keeps its stored
    // width.
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);
    // Neither pane can be dragged to nothing, and each keeps its minimum width.
    Splitter2->setChildrenCollapsible(false);
    Splitter2->setMinimumHeight(250);

    pnlHeaderSelected = new QLabel;
    pnlHeaderSelected->setObjectName("pnlHeaderSelected");
    pnlHeaderSelected->setAlignment(Qt::AlignCenter);
    pnlHeaderSelected->setFrameShape(QFrame::StyledPanel);
    pnlHeaderSelected->setFrameShadow(QFrame::Raised);
    pnlHeaderSelected->setMargin(2);
    lstSelected = new QListWidget;
    lstSelected->setObjectName("lstSelected");
    lstSelected->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstSelected->setUniformItemSizes(true);
    QWidget* selectedPane = Column(pnlHeaderSelected, lstSelected, lstSelected, 0);
    selectedPane->setMinimumHeight(60);

    SplitterMain = new QSplitter(Qt::Vertical);
    SplitterMain->setObjectName("SplitterMain");
    SplitterMain->addWidget(Splitter2);
    SplitterMain->addWidget(selectedPane);
    // Extra height goes to the selected list, so the upper panes keep their stored height.
    SplitterMain->setStretchFactor(0, 0);
    SplitterMain->setStretchFactor(1, 1);
    SplitterMain->setChildrenCollapsible(false);

    // Every button made here has auto-default off, so that Enter reaches only btnOk, the default.
    const auto button = [](const char* name) {
        auto* b = new QPushButton;
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    btnDeleteItem = button("btnDeleteItem");
    btnDeleteAll = button("btnDeleteAll");
    btnDeleteDup = button("btnDeleteDup");
    btnCancel = button("btnCancel");
    btnOk = button("btnOk");
    btnOk->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnDeleteItem);
    buttons->addWidget(btnDeleteAll);
    buttons->addWidget(btnDeleteDup);
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnOk);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(SplitterMain, 1);
    layout->addLayout(buttons);

    menuSelFiles = new QMenu(this);
    menuSelFiles->setObjectName("menuSelFiles");
    // The actions start without text; TranslateFilesDialog gives them their text on each show.
    menuDeleteItem = menuSelFiles->addAction(QString());
    menuDeleteItem->setObjectName("menuDeleteItem");
    menuDeleteAll = menuSelFiles->addAction(QString());
    menuDeleteAll->setObjectName("menuDeleteAll");
    menuDeleteDup = menuSelFiles->addAction(QString());
    menuDeleteDup->setObjectName("menuDeleteDup");
    lstSelected->setContextMenuPolicy(Qt::CustomContextMenu);
    // The click point is in the list's coordinates and popup needs screen ones.
    connect(lstSelected, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menuSelFiles->popup(lstSelected->mapToGlobal(at)); });

    setTabOrder(ShellTree, edtAddMask);
    setTabOrder(edtAddMask, btnAddMask);
    setTabOrder(btnAddMask, ShellList);
    setTabOrder(ShellList, btnAddFiles);
    setTabOrder(btnAddFiles, lstSelected);
    setTabOrder(lstSelected, btnDeleteItem);
    setTabOrder(btnDeleteItem, btnDeleteAll);
    setTabOrder(btnDeleteAll, btnDeleteDup);
    setTabOrder(btnDeleteDup, btnCancel);
    setTabOrder(btnCancel, btnOk);

    // Each change of the tree's current folder, whether by the user or by locate, runs
    // ShellTreeChange, which lists that folder.
    connect(ShellTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfrmFilesDlg::ShellTreeChange);
    // The index that treeModel_ reports through located becomes current, which lists the folder
    // through currentChanged, and is then scrolled into view.
    connect(treeModel_, &FolderTreeModel::located, this, [this](const QModelIndex& folder) {
        ShellTree->setCurrentIndex(folder);
        RevealCurrentFolder();
    });
    connect(btnAddMask, &QToolButton::clicked, this, &TfrmFilesDlg::edtAddMaskButtonClick);
    connect(btnAddFiles, &QPushButton::clicked, this, &TfrmFilesDlg::btnAddFilesClick);
    connect(lstSelected, &QListWidget::itemDoubleClicked, this, &TfrmFilesDlg::lstSelectedDblClick);
    connect(btnDeleteItem, &QPushButton::clicked, this, &TfrmFilesDlg::btnDeleteItemClick);
    connect(menuDeleteItem, &QAction::triggered, this, &TfrmFilesDlg::btnDeleteItemClick);
    connect(btnDeleteAll, &QPushButton::clicked, this, &TfrmFilesDlg::btnDeleteAllClick);
    connect(menuDeleteAll, &QAction::triggered, this, &TfrmFilesDlg::btnDeleteAllClick);
    connect(btnDeleteDup, &QPushButton::clicked, this, &TfrmFilesDlg::btnDeleteDupClick);
    connect(menuDeleteDup, &QAction::triggered, this, &TfrmFilesDlg::btnDeleteDupClick);
    // accept and reject both end in done, so either button stores the placement.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    InstallHelpKey(this, ProgramHelpFile(), HelpContext);

    FDialogStorage = std::make_unique<FormPlacement>(this, PlacementSection);
    FDialogStorage->setIniFileName(editor::AppIniFileName());

    // The home folder is shown first; the editor can move to another folder with SelectFolder.
    SelectFolder(QDir::homePath());
}

TfrmFilesDlg::~TfrmFilesDlg() = default;

void TfrmFilesDlg::showEvent(QShowEvent* event) {
    // Runs on every show, spontaneous or not, so the texts are set before the window appears.
    TranslateFilesDialog(*this);
    // Spontaneous shows come from the window system, such as a restore from minimised; restoring
    // the placement only on requested shows keeps the moves the user made during the session.
    if (!event->spontaneous()) {
        // Centred on the screen unless a stored placement says otherwise.
        CenterOnScreen(this, screen());
        // Runs after centring, so a stored placement overrides the centred one.
        FDialogStorage->restore();
        // Lays the panes out now, so the splitters have their real sizes; without it their sizes
        // could sum to zero and SetSplitterPosition would do nothing.
        layout()->activate();
        const IniFile ini(editor::AppIniFileName());
        SetSplitterPosition(*Splitter2,
                            ini.readInteger(PlacementSection, TreeWidthKey, DefaultTreeWidth));
        SetSplitterPosition(*SplitterMain,
                            ini.readInteger(PlacementSection, PanesHeightKey, DefaultPanesHeight));
        if (ini.readInteger(PlacementSection, "ShowCmd", 0) == ShowMaximized)
            setWindowState(windowState() | Qt::WindowMaximized);
    }
    QDialog::showEvent(event);
}

void TfrmFilesDlg::done(int result) {
    // The sizes are read while the window is still shown, before QDialog::done hides it; value(0)
    // yields 0 for a splitter with no panes.
    if (isVisible() && PlacementStored()) {
        IniFile ini(editor::AppIniFileName());
        ini.writeInteger(PlacementSection, TreeWidthKey, Splitter2->sizes().value(0));
        ini.writeInteger(PlacementSection, PanesHeightKey, SplitterMain->sizes().value(0));
        // The splitter keys reach the disk before FDialogStorage saves to the same file and
        // section.
        ini.flush();
        FDialogStorage->save();
    }
    QDialog::done(result);
}

bool TfrmFilesDlg::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the mask edit adds the mask instead of closing the dialog with what it typed.
    if (watched == edtAddMask && event->type() == QEvent::KeyPress) {
        // The cast holds because the event type was checked as KeyPress.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            edtAddMaskButtonClick();
            // Consuming the key keeps it from the dialog, where it would press the default OK
            // button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmFilesDlg::AddSelected(const QString& text, Qt::CheckState state) {
    // Equal lines already in the list stay before the new one, as SortedRow returns the row after
    // them.
    lstSelected->insertItem(SortedRow(*lstSelected, text), NewCheckLine(text, state));
}

void TfrmFilesDlg::AddLines(const QStringList& lines, Qt::CheckState state) {
    // Zero or one line needs no merge; an empty list of lines changes nothing.
    if (lines.size() <= 1) {
        for (const QString& line : lines) AddSelected(line, state);
        return;
    }
    // Merging the sorted new lines into the list costs one pass, where inserting them one by
    // one would move the list's rows once per line.
    struct Line {
        QString text;
        Qt::CheckState state;
    };
    const auto less = [](const Line& a, const Line& b) { return LineLess(a.text, b.text); };
    std::vector<Line> present, added, merged;
    present.reserve(lstSelected->count());
    for (int row = 0; row < lstSelected->count(); ++row)
        present.push_back({lstSelected->item(row)->text(), lstSelected->item(row)->checkState()});
    for (const QString& line : lines) added.push_back({line, state});
    // Stable, so new lines that are equal without case keep their given order. Ties in std::merge
    // come from the first range, so existing lines precede equal new ones. For example, the
    // present lines [a, B] and the new lines [b, A] merge to [a, A, B, b].
    std::stable_sort(added.begin(), added.end(), less);
    merged.reserve(present.size() + added.size());
    std::merge(present.begin(), present.end(), added.begin(), added.end(),
               std::back_inserter(merged), less);
    // The list is cleared and refilled without repaints in between; clearing also drops its
    // selection and current row.
    lstSelected->setUpdatesEnabled(false);
    lstSelected->clear();
    for (const Line& line : merged) lstSelected->addItem(NewCheckLine(line.text, line.state));
    lstSelected->setUpdatesEnabled(true);
}

void TfrmFilesDlg::SelectFolder(const QString& path) {
    treeModel_->locate(path);
}

void TfrmFilesDlg::RevealCurrentFolder() {
    // Laid out first: the folders above it may have been read just now.
    ShellTree->scrollTo(ShellTree->currentIndex());
    // Bound to ShellTree as context, so the call is dropped if the tree is destroyed first.
    QTimer::singleShot(0, ShellTree, [tree = ShellTree] {
        tree->scrollTo(tree->currentIndex(), QAbstractItemView::PositionAtCenter);
        // Long names beside it must not push the tree's branches out of view.
        tree->horizontalScrollBar()->setValue(0);
    });
}

QString TfrmFilesDlg::ListedFolder() const {
    return listModel_->folder();
}

void TfrmFilesDlg::ShellTreeChange() {
    const QModelIndex current = ShellTree->currentIndex();
    // With no current index the path stays empty, and the else branch below is taken.
    const QString path = current.isValid() ? treeModel_->filePath(current) : QString();
    // Only an existing folder is listed; otherwise the mask edit is emptied and the file list
    // keeps the folder it had.
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        // Overwrites whatever the user had typed with the folder's all-files mask.
        edtAddMask->setText(AllFilesIn(path));
        listModel_->setFolder(path);
    } else {
        edtAddMask->clear();
    }
}

void TfrmFilesDlg::edtAddMaskButtonClick() {
    const QString mask = edtAddMask->text();
    // An empty edit adds nothing.
    if (mask.isEmpty()) return;
    // A line of blanks names nothing: it is dropped.
    if (!mask.trimmed().isEmpty()) AddSelected(mask, Qt::PartiallyChecked);
    // Emptied even when a line of blanks was dropped.
    edtAddMask->clear();
}

void TfrmFilesDlg::btnAddFilesClick() {
    btnAddFiles->setEnabled(false);
    QModelIndexList chosen = ShellList->selectionModel()->selectedIndexes();
    // selectedIndexes has no set order; sorting by row makes the lines follow the list's order,
    // which AddLines' stable sort keeps among names that are equal without case.
    std::sort(chosen.begin(), chosen.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& entry : chosen) {
        const QString path = listModel_->filePath(entry);
        // Entries without a path are skipped.
        if (path.isEmpty()) continue;
        // A folder goes in as its all-files mask and a file as its full path.
        lines << (listModel_->isFolder(entry) ? AllFilesIn(path) : path);
    }
    AddLines(lines, Qt::PartiallyChecked);
    ShellList->clearSelection();
    btnAddFiles->setEnabled(true);
    ShellList->setFocus();
}

void TfrmFilesDlg::lstSelectedDblClick() {
    QListWidgetItem* line = lstSelected->currentItem();
    // The line must be both current and selected.
    if (!line || !line->isSelected()) return;
    const Qt::CheckState state = line->checkState();
    // The dialog returns an empty string on Cancel, so Cancel and an edit emptied to nothing both
    // leave the line as it was.
    const QString text = QInputDialog::getText(
        this, "Editing", "Editing of the chosen line:", QLineEdit::Normal, line->text());
    // The line may have gone while the box was open.
    if (text.isEmpty() || lstSelected->row(line) < 0) return;
    // The line is taken out and put back at the sorted place for its new text, keeping its check
    // state.
    delete lstSelected->takeItem(lstSelected->row(line));
    // A line edited to blanks names nothing: it goes.
    if (text.trimmed().isEmpty()) return;
    const int row = SortedRow(*lstSelected, text);
    lstSelected->insertItem(row, NewCheckLine(text, state));
    // The current row follows the moved line.
    lstSelected->setCurrentRow(row);
}

void TfrmFilesDlg::btnDeleteItemClick() {
    // Deletes from the end, so the rows still to be checked do not shift.
    for (int row = lstSelected->count() - 1; row >= 0; --row)
        if (lstSelected->item(row)->isSelected()) delete lstSelected->takeItem(row);
}

void TfrmFilesDlg::btnDeleteAllClick() {
    // No question is asked when the list is already empty.
    if (lstSelected->count() == 0) return;
    if (AskYesNo("You really want to clear the list?")) lstSelected->clear();
}

void TfrmFilesDlg::btnDeleteDupClick() {
    DeleteAdjacentDuplicates(*lstSelected);
}

QListWidgetItem* NewCheckLine(const QString& text, Qt::CheckState state) {
    auto* item = new QListWidgetItem(text);
    // No ItemIsEditable: a line's text changes only through the double-click dialog.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                   Qt::ItemIsUserTristate);
    item->setCheckState(state);
    return item;
}

void DeleteAdjacentDuplicates(QListWidget& list) {
    // Deleting the upper line of each equal pair leaves the last of a run. For [a, A, a]: at j=2
    // row 1 goes, leaving [a, a]; at j=1 row 0 goes, leaving the last a with its check state.
    for (int j = list.count() - 1; j >= 1; --j)
        if (SameLine(list.item(j - 1)->text(), list.item(j)->text())) delete list.takeItem(j - 1);
}

void TranslateFilesDialog(TfrmFilesDlg& form) {
    form.setWindowTitle("Files selection");
    form.btnAddFiles->setText("Add selected files");
    form.pnlHeaderSelected->setText("Double click - string redactor");
    form.btnDeleteItem->setText("Delete");
    form.menuDeleteItem->setText("Delete");
    form.btnDeleteAll->setText("Delete all...");
    form.menuDeleteAll->setText("Delete all...");
    form.btnDeleteDup->setText("Delete duplicates");
    form.menuDeleteDup->setText("Delete duplicates");
    form.btnCancel->setText("Cancel");
    form.btnOk->setText("OK");
}

}  // namespace stowlark
