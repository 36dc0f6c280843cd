/*
 * A settings dialog: a black status line names the active module, a table lists the modules, and
 * check boxes choose internal ZIP compression, the global log and the tray icon.
 * LoadGlobalSettings fills the controls from the INI file's Parameters section. Activation and
 * options go to the chosen module, and activation reloads everything afterwards. Ok writes the
 * check boxes back and closes only when the file took them. ShowAppConfForm builds the dialog
 * inside a scope for the caller's window, keeps a guarded pointer so that a second call only
 * raises it, and frees it when the modal run ends.
 */
#include "settings/RegFormUnit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "engine/AppOptions.h"
#include "engine/MsgBoxes.h"
#include "settings/LibraryCall.h"
#include "settings/RegExtLibUnit.h"
#include "widgets/HelpService.h"

namespace stowlark::settings {

namespace {

constexpr const char* kSection = "Parameters";
constexpr const char* kCompressDll = "CompressDll";

// The form of the current call; a second call while it is open brings it to the front.
QPointer<TRegForm> RegForm;

QString InternalEngineStatus() {
    return "Active module: internal compression (ZIP)";
}

}  // namespace

TRegForm::TRegForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      iniFileName_(DefaultIniFileName()) {
    setObjectName("RegForm");
    // Fixed size: the layout below fits the controls into it.
    setFixedSize(544, 300);

    Status = new QLabel(this);
    Status->setObjectName("Status");
    Status->setTextFormat(Qt::PlainText);
    Status->setAutoFillBackground(true);
    Status->setMargin(4);
    QPalette black = Status->palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    Status->setPalette(black);
    QFont bold = Status->font();
    bold.setBold(true);
    Status->setFont(bold);

    DllList = new QTableWidget(0, 2, this);
    DllList->setObjectName("DllList");
    DllList->setShowGrid(true);
    DllList->setSelectionBehavior(QAbstractItemView::SelectRows);
    DllList->setSelectionMode(QAbstractItemView::SingleSelection);
    DllList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DllList->setWordWrap(false);
    DllList->verticalHeader()->hide();
    DllList->verticalHeader()->setDefaultSectionSize(DllList->fontMetrics().height() + 6);
    DllList->horizontalHeader()->setHighlightSections(false);
    DllList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    DllList->setColumnWidth(0, 100);
    DllList->setColumnWidth(1, 700);
    // The chosen module stays marked while another control has the focus.
    QPalette selection = DllList->palette();
    // Inactive highlight colours take the active ones.
    selection.setColor(QPalette::Inactive, QPalette::Highlight,
                       selection.color(QPalette::Active, QPalette::Highlight));
    selection.setColor(QPalette::Inactive, QPalette::HighlightedText,
                       selection.color(QPalette::Active, QPalette::HighlightedText));
    DllList->setPalette(selection);

    btnActivization = new QPushButton(this);
    btnActivization->setObjectName("btnActivization");
    btnOptions = new QPushButton(this);
    btnOptions->setObjectName("btnOptions");
    chkDefCompress = new QCheckBox(this);
    chkDefCompress->setObjectName("chkDefCompress");
    chkGlobalLog = new QCheckBox(this);
    chkGlobalLog->setObjectName("chkGlobalLog");
    chkTrayIcon = new QCheckBox(this);
    chkTrayIcon->setObjectName("chkTrayIcon");
    btnOk = new QPushButton(this);
    btnOk->setObjectName("btnOk");
    // No button takes Enter for itself, so Enter always presses Ok.
    for (QPushButton* b : {btnActivization, btnOptions, btnOk}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(110);
    }
    btnOk->setDefault(true);

    auto* moduleRow = new QHBoxLayout;
    moduleRow->addWidget(chkDefCompress);
    moduleRow->addStretch();
    moduleRow->addWidget(btnActivization);
    moduleRow->addWidget(btnOptions);
    auto* checks = new QVBoxLayout;
    checks->addWidget(chkGlobalLog);
    checks->addWidget(chkTrayIcon);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addLayout(checks);
    bottomRow->addStretch();
    bottomRow->addWidget(btnOk, 0, Qt::AlignBottom);
    auto* framed = new QVBoxLayout;
    framed->setContentsMargins(8, 6, 8, 8);
    framed->addWidget(DllList, 1);
    framed->addLayout(moduleRow);
    framed->addSpacing(4);
    framed->addLayout(bottomRow);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Status);
    layout->addLayout(framed, 1);

    connect(chkDefCompress, &QCheckBox::clicked, this, &TRegForm::chkDefCompressClick);
    connect(btnActivization, &QPushButton::clicked, this, &TRegForm::btnActivizationClick);
    connect(btnOptions, &QPushButton::clicked, this, &TRegForm::btnOptionsClick);
    // The double-clicked cell's coordinates are dropped. A double click works like the options
    // button on the selected row.
    connect(DllList, &QTableWidget::cellDoubleClicked, this, &TRegForm::btnOptionsClick);
    connect(btnOk, &QPushButton::clicked, this, &TRegForm::btnOkClick);
}

void TRegForm::setHelpFile(const std::string& helpFile) {
    InstallHelpKey(this, helpFile, HelpContext);
}

void TRegForm::LoadGlobalSettings() {
    // The list is filled first, so that the active module's row can be selected at the end.
    FillModuleList(DllList);

    auto ini = OpenIni(iniFileName_);
    chkGlobalLog->setChecked(ini->readBool(kSection, "GlobalLog", false));
    chkTrayIcon->setChecked(ini->readBool(kSection, "ShowTrayIcon", true));
    const std::string module = ini->readString(kSection, kCompressDll, "");
    if (module.empty()) {
        // An empty CompressDll means the internal engine. Its archive extension is written even
        // while loading. CloseIni's result is not checked here.
        ini->writeString(kSection, "ArcExtension", "zip");
        Status->setText(InternalEngineStatus());
        chkDefCompress->setChecked(true);
    } else {
        Status->setText(QString::fromStdString("Active module: " + module));
        chkDefCompress->setChecked(false);
    }
    CloseIni(ini);

    // Runs after the check box is set, so the module controls match the stored choice.
    updateModuleControls();

    // The active module's row: the exact name, else the first one that differs only in case.
    DllList->clearSelection();
    const QString active = QString::fromStdString(module);
    int row = -1;
    for (int r = 0; r < DllList->rowCount() && !active.isEmpty(); ++r) {
        const QString caption = DllList->item(r, 0)->text();
        if (caption == active) {
            row = r;
            break;
        }
        // A case-insensitive match is only a fallback: with the active "Pack.so" and the rows
        // "pack.so" and "Pack.so", the exact row 1 is chosen.
        if (row < 0 && caption.compare(active, Qt::CaseInsensitive) == 0) row = r;
    }
    if (row >= 0) DllList->selectRow(row);
}

void TRegForm::chkDefCompressClick() {
    updateModuleControls();
}

void TRegForm::updateModuleControls() {
    // The module list and its two buttons work only while internal compression is off.
    const bool modules = !chkDefCompress->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(DllList), static_cast<QWidget*>(btnActivization),
                       static_cast<QWidget*>(btnOptions)})
        w->setEnabled(modules);
}

std::string TRegForm::selectedModule() const {
    const QList<QTableWidgetItem*> selected = DllList->selectedItems();
    std::string caption;
    // Exactly one selected row is needed. The name is then read from column 0, whichever cell was
    // clicked.
    if (DllList->selectionModel()->selectedRows().size() == 1) {
        const QTableWidgetItem* item = DllList->item(selected.front()->row(), 0);
        if (item) caption = item->text().toStdString();
    }
    // An empty result has already been reported to the user, so callers only return.
    if (caption.empty()) ShowInfo("Please, select module from list");
    return caption;
}

void TRegForm::btnActivizationClick() {
    const std::string module = selectedModule();
    if (module.empty()) return;
    ActivateModule(module);
    // The module records itself in the INI file, so reloading shows it as active and selects its
    // row.
    LoadGlobalSettings();
}

void TRegForm::btnOptionsClick() {
    const std::string module = selectedModule();
    if (!module.empty()) ShowModuleOptions(module);
}

bool TRegForm::SelectInternalCompression() {
    auto ini = OpenIni(iniFileName_);
    // Removing the key is what makes LoadGlobalSettings see the internal engine.
    ini->deleteKey(kSection, kCompressDll);
    ini->writeString(kSection, "ArcExtension", "zip");
    Status->setText(InternalEngineStatus());
    return CloseIni(ini);
}

void TRegForm::btnOkClick() {
    // With internal compression off, the module entry is left as activation wrote it.
    bool written = !chkDefCompress->isChecked() || SelectInternalCompression();
    auto ini = OpenIni(iniFileName_);
    ini->writeBool(kSection, "GlobalLog", chkGlobalLog->isChecked());
    ini->writeBool(kSection, "ShowTrayIcon", chkTrayIcon->isChecked());
    // CloseIni comes first so that the file is closed even when the earlier write failed.
    written = CloseIni(ini) && written;
    // Settings that did not reach the file must not look stored: the dialog stays open.
    if (!written) return ShowInfo("The settings could not be written to \"" + iniFileName_ + "\"");
    accept();
}

void ShowAppConfForm(QWidget* appWindow) {
    // A second call while the form is open only raises it.
    if (RaiseIfOpen(RegForm)) return;
    // Declared before the form, so it is destroyed after it: the form is freed while the caller's
    // window is still current.
    AppWindowScope scope(appWindow);
    CallForm<TRegForm> form(new TRegForm(appWindow));
    RegForm = form.get();
    form->setHelpFile(ProgramHelpFile());
    form->LoadGlobalSettings();
    // Settings are loaded and translated before the form is placed and shown modally.
    form->TranslateRegForm();
    CenterOnCallerScreen(form.get(), appWindow);
    form->exec();
}

}  // namespace stowlark::settings
