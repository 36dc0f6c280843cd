// The main window's commands besides Start: the companion libraries, the font, the
// descriptions, the panels, the archiving date, help, About, the home page and the
// Additional menu; the menu images and the button display modes' menu.
#include <QAction>
#include <QApplication>
#include <QFontDialog>
#include <QFontInfo>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QUrl>

#include "engine/AppOptions.h"
#include "engine/ConfigFiles.h"
#include "engine/ConfigRecords.h"
#include "engine/MsgBoxes.h"
#include "mainwindow/Images.h"
#include "mainwindow/LibraryBindings.h"
#include "mainwindow/ListViews.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/TrayIcon.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "widgets/HelpService.h"

namespace stowlark {

namespace {

// The hint of the home-page item and button while no address is set.
constexpr const char* NoHomePageHint = "No home page is set (key HomePage in Stowlark.ini)";

// The address as the desktop's opener gets it when it is a web address, http or https with a
// host. Anything else (a file, "javascript:", a command) could make the opener run or show
// what nobody meant to.
std::optional<std::string> WebAddress(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    const QString scheme = url.scheme();
    const bool web = scheme.compare("http", Qt::CaseInsensitive) == 0 ||
                     scheme.compare("https", Qt::CaseInsensitive) == 0;
    if (!url.isValid() || !web || url.host().isEmpty()) return std::nullopt;
    return url.toString(QUrl::FullyEncoded).toStdString();
}

// A text as a box or a hint quotes it, in lines that fit any screen: an address has no blanks
// at which its line could break. Of a text longer than anybody reads, the start and the end.
QString InLines(const std::string& text) {
    constexpr qsizetype LineLength = 64, MostShown = 16 * LineLength;
    QString whole = QString::fromStdString(text);
    // Cuts that never split a character made of two UTF-16 units.
    const auto cut = [&whole](qsizetype at) {
        return at > 0 && at < whole.size() && whole[at].isLowSurrogate() ? at - 1 : at;
    };
    if (whole.size() > MostShown) {
        const qsizetype head = cut(MostShown / 2), tail = cut(whole.size() - MostShown / 2 + 1);
        whole = whole.left(head) + QChar(0x2026) + whole.mid(tail);
    }
    QStringList lines;
    for (qsizetype at = 0; at < whole.size();) {
        const qsizetype next = cut(std::min(at + LineLength, whole.size()));
        lines << whole.mid(at, next - at);
        at = next;
    }
    return lines.join('\n');
}

// A hint that looks like markup would be shown as such: this one shows the text as written,
// its lines unbroken.
QString LiteralHint(const std::string& text) {
    return "<p style='white-space:pre'>" + InLines(text).toHtmlEscaped() + "</p>";
}

// The items of the main menu that have an image of their own.
constexpr std::pair<const char*, int> OwnImages[] = {
    {"MainMenuStart", ImgStart},
    {"MainMenuConfigProp", ImgOptions},
    {"MainMenuProgramProp", ImgProgram},
    {"MenuShowLog", ImgGlobalLog},
    {"MenuExit1", ImgExit},
    {"MainMenuButtons", ImgButtons},
    {"MainMenuFont", ImgFont},
    {"MainMenuShowDescriptions", ImgDescriptions},
    {"MainMenuShowPanels", ImgPanels},
    {"MainMenuHideProgram", ImgHide},
    {"MenuHelp1", ImgHelp},
    {"MenuAbout1", ImgAbout},
    {"MenuWWW", ImgHomepage},
};

// The font as the desktop shows it: a family that is not installed ("Courier New" on most
// desktops) is drawn in the substitute the desktop picks, and a font dialog has to open on
// that one; on a family it does not list it would offer its first, proportional one.
QFont ShownFont(const QFont& font) {
    const QFontInfo info(font);
    QFont shown(info.family());
    shown.setStyleName(info.styleName());
    shown.setPointSizeF(info.pointSizeF());
    shown.setWeight(static_cast<QFont::Weight>(info.weight()));
    shown.setItalic(info.italic());
    shown.setUnderline(font.underline());
    shown.setStrikeOut(font.strikeOut());
    return shown;
}

bool SameLook(const QFont& a, const QFont& b) {
    const QFontInfo x(a), y(b);
    return x.family() == y.family() && x.styleName() == y.styleName() &&
           x.pointSizeF() == y.pointSizeF() && x.weight() == y.weight() &&
           x.italic() == y.italic() && a.underline() == b.underline() &&
           a.strikeOut() == b.strikeOut();
}

// A file's name as an Additional item shows it: without its extension (a name that starts
// with its only dot, a hidden file, keeps it), an ampersand shown as itself.
QString MenuCaption(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    const std::string name =
        dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
    return QString::fromStdString(name).replace('&', "&&");
}

}  // namespace

void TMainForm::callLibrary(const std::function<void()>& show) {
    // The library's window is modal: a click on the tray icon must not hide the window that
    // owns it.
    TrayIcon->setEnabled(false);
    struct Enable {
        TTrayIcon* icon;
        ~Enable() { icon->setEnabled(true); }
    } enable{TrayIcon};
    show();
}

void TMainForm::MainMenuConfigPropClick() {
    callLibrary([this] { ShowConfigEditor(this, selectedGroupName(), selectedConfigName()); });
    RefreshLists();
}

void TMainForm::MainMenuProgramPropClick() {
    callLibrary([this] { ShowProgramSettings(this); });
    LoadAppOptions();
}

void TMainForm::MenuShowLogClick() {
    callLibrary([this] { ShowGlobalLogViewer(this); });
}

void TMainForm::LogListDblClick() {
    ShowGlobalLogViewer(this);
}

void TMainForm::MainMenuFontClick() {
    const QFont shown = ShownFont(listFont_);
    QFontDialog dialog(shown, this);
    dialog.setObjectName("FontDlg");
    if (dialog.exec() != QDialog::Accepted) return;
    const QFont selected = dialog.selectedFont();
    if (SameLook(selected, shown)) return;  // OK without a change changes nothing
    listFont_ = selected;
    for (QWidget* w : {static_cast<QWidget*>(LogList), static_cast<QWidget*>(HiddenConfigsList),
                       static_cast<QWidget*>(HiddenInfoList), static_cast<QWidget*>(GrpList),
                       static_cast<QWidget*>(CfgList)})
        w->setFont(listFont_);
}

void TMainForm::MainMenuShowDescriptionsClick() {
    // The item has just turned its check mark over.
    IniFile ini(IniFileName);
    ini.writeBool(ParametersSection, "ShowDescriptions", MainMenuShowDescriptions->isChecked());
    // The options are read back from the file: a choice that did not reach it is undone, and
    // the user is told why.
    if (!ini.flush()) ShowInfo("The settings could not be written to \"" + IniFileName + "\"");
    LoadAppOptions();
    RefreshLists();
}

void TMainForm::MainMenuShowPanelsClick() {
    for (QToolBar* bar : {Toolbar1, Toolbar3, Toolbar4}) bar->show();
    if (!Toolbar2->actions().isEmpty()) Toolbar2->show();
}

void TMainForm::ConfMenuDateClick() {
    const int row = CfgList->selectedRow();
    if (row < 0) return;
    ResetLastDate(CfgList->path(row));
    RefreshLists();
}

void TMainForm::MenuHelp1Click() {
    Help().showContext(HelpFile, HelpContents);
}

void TMainForm::AppEventsHelp() {
    Help().showContext(HelpFile, HelpMainWindow);
}

void TMainForm::MenuAbout1Click() {
    QMessageBox about(QMessageBox::NoIcon, "Stowlark - version 1.6", "Stowlark", QMessageBox::Ok,
                      this);
    about.setObjectName("AboutBox");
    about.setTextFormat(Qt::PlainText);
    about.setIconPixmap(ProgramIcon().pixmap(48, 48));
    // The box is as wide as its text, "Stowlark": too narrow for its own title, which the
    // desktop would cut. Room for the title and the title bar's buttons.
    const int titleWidth = about.fontMetrics().horizontalAdvance(about.windowTitle());
    about.setStyleSheet(
        QString("QLabel#qt_msgbox_label { min-width: %1px; }").arg(titleWidth + 96));
    about.exec();
}

void TMainForm::SetHomePage(const std::string& address) {
    // Blanks alone (a quoted value) are no address either.
    homePage_ = QString::fromStdString(address).trimmed().toStdString();
    const bool set = !homePage_.empty();
    const QString hint = set ? LiteralHint(homePage_) : QString(NoHomePageHint);
    MenuWWW->setEnabled(set);
    MenuWWW->setToolTip(hint);
    HomepageBtn->setEnabled(set);
    HomepageBtn->setToolTip(hint);
}

void TMainForm::MenuWWWClick() {
    // The key as it stands now: an address removed or changed since the options were loaded
    // is not opened.
    SetHomePage(HomePageAddress());
    if (homePage_.empty()) return;
    if (const auto address = WebAddress(homePage_))
        Opener().open(*address);
    else
        ShowInfo("The home page \"" + InLines(homePage_).toStdString() +
                 "\" was not opened: only valid http and https addresses with a host name are "
                 "opened (key HomePage in Stowlark.ini).");
}

void TMainForm::BuildAdditionalMenu() {
    const std::string folder = ProgramFolder() + "Menu";
    if (!DirectoryExists(folder)) return;
    int index = 0;
    for (const DirEntry& entry : ListDirectory(folder)) {
        if (entry.name.empty() || entry.isDirectory) continue;
        const std::string path = IncludeTrailingPathDelimiter(folder) + entry.name;
        auto* item = new QAction(QString("&%1 ").arg(index++) + MenuCaption(entry.name), AuxMenu);
        // The path byte for byte: a name that is not UTF-8 must still name its file.
        item->setData(QByteArray::fromStdString(path));
        item->setToolTip(QString::fromStdString(path));
        connect(item, &QAction::triggered, this, [this, item] { AuxItemsClick(item); });
        AuxMenu->addAction(item);
    }
    applyMenuImages(AuxMenu);
}

void TMainForm::AuxItemsClick(const QAction* item) {
    const std::string path = item->data().toByteArray().toStdString();
    if (FileExists(path)) Opener().open(path);
}

int TMainForm::MainMenuGetImageIndex(const QAction* item) const {
    if (menuBar()->actions().contains(item)) return -1;
    const QString name = item->menu() ? item->menu()->objectName() : item->objectName();
    for (const auto& [own, image] : OwnImages)
        if (name == own) return image;
    return ImgMenuItem;
}

void TMainForm::applyMenuImages(QMenu* menu) {
    for (QAction* item : menu->actions())
        if (!item->isSeparator()) item->setIcon(MainImage(MainMenuGetImageIndex(item)));
}

}  // namespace stowlark
