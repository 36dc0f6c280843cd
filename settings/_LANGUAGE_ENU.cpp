// The library's English texts.
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include "settings/RegFormUnit.h"
#include "settings/ViewLogUnit.h"

namespace stowlark::settings {

// Sets the English captions of the global-settings form; the two header labels name the module
// list's first two columns, in that order.
void TRegForm::TranslateRegForm() {
    setWindowTitle("Stowlark - Global settings");
    DllList->setHorizontalHeaderLabels({"Module", "Description"});
    btnActivization->setText("Activate module");
    btnOptions->setText("More...");
    chkDefCompress->setText("Use internal compression algorithm (ZIP)");
    chkGlobalLog->setText("Keep global log file");
    chkTrayIcon->setText("Show tray icon");
    btnOk->setText("OK");
}

// Sets the English captions of the log viewer; the ampersand in the menu title makes F its
// keyboard accelerator in Qt.
void TViewLogForm::TranslateViewLogForm() {
    setWindowTitle("View");
    MenuOper->setTitle("&File");
    MenuDeleteFile->setText("Delete log file");
    MenuExit->setText("Close  <ESC>");
}

}  // namespace stowlark::settings
