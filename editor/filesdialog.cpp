#include "editor/filesdialog.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace stowlark {

TfrmFilesDlg* frmFilesDlg = nullptr;

TfrmFilesDlg::TfrmFilesDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("frmFilesDlg");
    lstSelected = new QListWidget(this);
    lstSelected->setObjectName("lstSelected");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lstSelected);
}

void TfrmFilesDlg::AddSelected(const QString& text, Qt::CheckState state) {
    int row = 0;
    while (row < lstSelected->count() &&
           QString::compare(lstSelected->item(row)->text(), text, Qt::CaseInsensitive) <= 0)
        ++row;
    auto* item = new QListWidgetItem(text);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate);
    item->setCheckState(state);
    lstSelected->insertItem(row, item);
}

}  // namespace stowlark
