#include "settings/ViewLogUnit.h"

#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

#include "engine/AppOptions.h"
#include "engine/LogsUnit.h"
#include "engine/MsgBoxes.h"
#include "platform/Files.h"
#include "settings/LibraryCall.h"
#include "settings/TextFileView.h"
#include "widgets/FormPlacement.h"
#include "widgets/HelpService.h"

namespace stowlark::settings {

namespace {
// The form of the current call; a second call while it is open brings it to the front.
QPointer<TViewLogForm> ViewLogForm;
}  // namespace

TViewLogForm::TViewLogForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName("ViewLogForm");
    resize(565, 393);
    setMinimumSize(565, 393);

    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName("MainMenu");
    MenuOper = MainMenu->addMenu(QString());
    MenuOper->setObjectName("MenuOper");
    MenuDeleteFile = MenuOper->addAction(QString());
    MenuDeleteFile->setObjectName("MenuDeleteFile");
    MenuDeleteFile->setShortcut(Qt::Key_Delete);
    MenuExit = MenuOper->addAction(QString());
    MenuExit->setObjectName("MenuExit");
    // The shortcut works wherever the focus is in the window.
    addAction(MenuDeleteFile);

    LogView = new TTextFileView(this);
    LogView->setObjectName("LogView");
    StatusPanel = new QLabel(this);
    StatusPanel->setObjectName("StatusPanel");
    StatusPanel->setTextFormat(Qt::PlainText);
    StatusPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StatusPanel->setFrameShape(QFrame::Panel);
    StatusPanel->setFrameShadow(QFrame::Sunken);
    StatusPanel->setMinimumHeight(StatusPanel->fontMetrics().height() + 6);
    // A long text (a file's name in a reason) is cut at the window's edge, not widening it.
    StatusPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu);
    layout->addWidget(LogView, 1);
    layout->addWidget(StatusPanel);

    LogWindowIni = std::make_unique<FormPlacement>(this, "LogWindow");
    LogWindowIni->setIniFileName(DefaultIniFileName());

    // A file cut short or rewritten while shown is shown afresh, with its new size.
    connect(LogView, &TTextFileView::fileChanged, this, &TViewLogForm::FormShow);
    connect(MenuDeleteFile, &QAction::triggered, this, &TViewLogForm::MenuDeleteFileClick);
    connect(MenuExit, &QAction::triggered, this, &TViewLogForm::MenuExitClick);
}

TViewLogForm::~TViewLogForm() = default;

void TViewLogForm::setHelpFile(const std::string& helpFile) {
    InstallHelpKey(this, helpFile, HelpContext);
}

void TViewLogForm::setFileName(const std::string& fileName) {
    LogView->setFileName(fileName);
}

void TViewLogForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TViewLogForm::FormShow() {
    const std::string& file = LogView->fileName();
    const std::optional<int64_t> size = FileSize(file);
    if (!size) {
        StatusPanel->setText(" Log file not found...");
        LogView->close();
        return;
    }
    QString status = QString(" File size: %1").arg(*size);
    // A file that cannot be read must not pass for an empty log.
    if (!LogView->open()) status += " - " + LogView->openError();
    StatusPanel->setText(status);
    LogView->scrollToEnd();
}

void TViewLogForm::closeView() {
    LogView->close();
    StatusPanel->clear();
}

void TViewLogForm::MenuDeleteFileClick() {
    const std::string& file = LogView->fileName();
    if (!FileExists(file) || !AskYesNo("Are you sure?")) return;
    closeView();
    DeleteFile(file);
}

void TViewLogForm::MenuExitClick() {
    closeView();
    close();
}

void TViewLogForm::done(int result) {
    // Every way out (Esc, the close box, the menu) closes the view and keeps the placement.
    LogWindowIni->save();
    closeView();
    QDialog::done(result);
}

namespace {

void ShowViewer(QWidget* appWindow, const std::string& fileName) {
    if (RaiseIfOpen(ViewLogForm)) return;
    AppWindowScope scope(appWindow);
    CallForm<TViewLogForm> form(new TViewLogForm(appWindow));
    ViewLogForm = form.get();
    form->setHelpFile(ProgramHelpFile());
    form->setFileName(fileName);
    form->TranslateViewLogForm();
    CenterOnCallerScreen(form.get(), appWindow);
    form->LogWindowIni->restore();
    form->exec();
}

}  // namespace

void ViewLog(QWidget* appWindow) {
    ShowViewer(appWindow, GlobalLogFileName());
}

void CustomView(QWidget* appWindow, const std::string& fileName) {
    ShowViewer(appWindow, fileName);
}

}  // namespace stowlark::settings
