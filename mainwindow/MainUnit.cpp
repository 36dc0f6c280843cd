/*
 * Builds the main window and carries it from start-up to close. The constructor builds the menus,
 * toolbars, three-pane working area and status bar, then restores placement, splitter widths, list
 * font, toolbar positions, last selection and button mode from the ini file, loads the plug-ins
 * and starts a single-shot timer. That timer's handler tells plug-ins the program has started,
 * enables the controls and runs whatever the command line named, closing the window after an
 * unattended (SwitchS) run. The destructor writes the selection, button mode and toolbar positions
 * back and releases plug-ins and handlers. State shared across these steps includes the instance
 * pointer, closing_, Working and the two splitter widths.
 */
#include "mainwindow/MainUnit.h"

#include <numeric>

#include <QAction>
#include <QActionEvent>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QSessionManager>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "engine/CmdLineUnit.h"
#include "engine/ConfigFiles.h"
#include "engine/ConfigRecords.h"
#include "engine/RunLevels.h"
#include "mainwindow/AppExceptions.h"
#include "mainwindow/DLLTools.h"
#include "mainwindow/Images.h"
#include "mainwindow/LibraryBindings.h"
#include "mainwindow/ListViews.h"
#include "mainwindow/TrayIcon.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "widgets/FormPlacement.h"
#include "widgets/HelpService.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ToolbarPositions.h"

namespace stowlark {

namespace {

// The one window Instance() returns. The constructor sets it only after buildWindow and the
// destructor resets it to null last, so it is null before the widgets exist and after they are
// torn down.
TMainForm* instance = nullptr;

// The ini section for placement, splitter widths, list font, toolbar positions, the last group and
// configuration, and the button mode.
constexpr const char* MainWindowSection = "MainWindow";
// The smallest client area the user can make the window, with the menu bar (Qt counts it
// in). The window first opens this wide, and tall enough for the main toolbar (fitFirstSize).
constexpr int DefaultWidth = 623;
constexpr int MinimumHeight = 347;
// Buttons the main toolbar makes room for at the first size besides those it shows: the
// Plugins button and one of a plug-in's, neither of which may push Exit into its overflow menu.
constexpr int ToolbarButtonsToCome = 2;

// A header above a list: a caption, an optional button at its left edge (the caption leaves
// room for it) and one whose left edge stays 21 pixels from the right edge. The caption never
// runs under the right button: the header keeps room for it, also in its smallest width.
class THeaderPanel : public QLabel {
public:
    // The fixed height of 24 fits a 19-pixel header button placed at y 2.
    THeaderPanel(const char* name, QWidget* parent) : QLabel(parent) {
        setObjectName(name);
        setTextFormat(Qt::PlainText);  // group and file names are shown as they are
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setFixedHeight(24);
        setAutoFillBackground(true);
    }
    // Reparents the button to the header, which then owns it, and places it once at 2,2. Unlike
    // the right button, it is not moved again on resize.
    void setLeftButton(QToolButton* button) {
        button->setParent(this);
        button->move(2, 2);
    }
    // Reserves RightButtonRoom at the right through the contents margin, so text stops short of
    // the button. For example, a header 200 wide puts the button at x 179, covering 179 to 197,
    // and the caption ends at 176.
    void setRightButton(QToolButton* button) {
        button->setParent(this);
        right_ = button;
        setContentsMargins(0, 0, RightButtonRoom, 0);
        placeRight();
    }

protected:
    // The label is laid out first, then the right button is moved so it keeps its distance from
    // the new right edge.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        placeRight();
    }

private:
    static constexpr int RightButtonRoom = 23;  // the button and a gap before it
    // Does nothing for a header without a right button, such as the groups' header.
    void placeRight() {
        if (right_) right_->move(width() - 21, 2);
    }
    QToolButton* right_ = nullptr;
};

// Created without a parent. setLeftButton or setRightButton then reparents it into a header, which
// owns it from then on.
QToolButton* HeaderButton(const char* name, int image) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setIcon(MainImage(image));
    b->setAutoRaise(true);
    b->setFixedSize(19, 19);
    b->setIconSize(QSize(16, 16));
    b->setFocusPolicy(Qt::NoFocus);  // the keyboard moves between the panes
    return b;
}

// A toolbar whose buttons, also those added later, are styled by the window; with hover
// set, a button's caption turns blue while the mouse is over it.
class TToolbar : public QToolBar {
public:
    // Every toolbar gets the same title. styleButton_ is run on each tool button as its action is
    // added, so buttons added after construction, such as a plug-in's, get the window's current
    // style and size.
    TToolbar(std::function<void(QToolButton*)> styleButton, bool hover, QWidget* parent)
        : QToolBar("Stowlark", parent), styleButton_(std::move(styleButton)), hover_(hover) {}

protected:
    // The base class runs first so the action's widget exists. Separators and plain widgets such
    // as the status label are not tool buttons and are skipped.
    void actionEvent(QActionEvent* event) override {
        QToolBar::actionEvent(event);
        if (event->type() != QEvent::ActionAdded) return;
        if (auto* button = qobject_cast<QToolButton*>(widgetForAction(event->action()))) {
            styleButton_(button);
            if (hover_) button->installEventFilter(this);
        }
    }
    // On Leave, an empty palette brings back the inherited colours. The event is then passed on,
    // so the button still gets its hover effects.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            auto* button = static_cast<QWidget*>(watched);
            QPalette palette;  // nothing of its own: the toolbar's colours
            if (event->type() == QEvent::Enter) {
                // A copy of the button's own palette, so only the caption colour changes.
                palette = button->palette();
                palette.setColor(QPalette::ButtonText, Qt::blue);
            }
            button->setPalette(palette);
        }
        return QToolBar::eventFilter(watched, event);
    }

private:
    std::function<void(QToolButton*)> styleButton_;
    bool hover_;
};

// A menu's style that draws one item in blue on yellow, as a link to a web page stands out
// (the item's font makes it bold and underlined). While the item is highlighted or disabled
// it looks like the others.
class TLinkItemStyle : public QProxyStyle {
public:
    // A proxy style takes ownership of its base, so it gets a fresh instance of the application's
    // style by name rather than the shared one. The owner, the menu, deletes this style with
    // itself.
    TLinkItemStyle(const QAction* link, QObject* owner)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), link_(link) {
        setParent(owner);
    }
    // A style option does not carry its action, so the link is recognised by asking the menu which
    // action lies at the centre of the item's rectangle. The yellow fill is painted first, then
    // the base style draws the item from a copy whose text colours are blue. Selected or disabled
    // items, and every other element, go straight to the base style.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        const auto* menu = qobject_cast<const QMenu*>(widget);
        if (element == CE_MenuItem && item && menu && (item->state & State_Enabled) &&
            !(item->state & State_Selected) && menu->actionAt(item->rect.center()) == link_) {
            QStyleOptionMenuItem linkItem(*item);
            painter->fillRect(linkItem.rect, Qt::yellow);
            for (QPalette::ColorRole role :
                 {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
                linkItem.palette.setColor(role, Qt::blue);
            QProxyStyle::drawControl(element, &linkItem, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    // Only compared against, never owned or used otherwise.
    const QAction* link_;
};

// The header keeps its own height and the body gets stretch 1, so it takes all the remaining
// height.
QWidget* Column(const char* name, QWidget* header, QWidget* body) {
    auto* panel = new QWidget;
    panel->setObjectName(name);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(body, 1);
    return panel;
}

}  // namespace

// Override cursors stack, so the loop pops every one. At most one is set afterwards, and none when
// shape is empty.
void TMainForm::SetScreenCursor(std::optional<Qt::CursorShape> shape) {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    if (shape) QApplication::setOverrideCursor(*shape);
}

TMainForm* TMainForm::Instance() {
    return instance;
}

// The order of steps matters. buildWindow must come before anything that touches a widget.
// setupPlacement registers the properties that MainWindowIni->restore then fills. The splitter
// sizes can only be applied once restore has read the two widths.
TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    buildWindow();
    // Set only once the widgets exist, so anything reached through Instance() or the registered
    // services finds them built.
    instance = this;
    SetMainWindowServices(this);
    SetAppOptionsView(this);
    // Nothing can be used until the start-up timer fires.
    DisableAllControls();
    SetDateFmt();
    // The program's folders and files.
    const std::string folder = ProgramFolder();
    PluginsDir = folder + "Plugins";
    IniFileName = DefaultIniFileName();
    GroupsFolder = GroupsFolderPath();
    HelpFile = ProgramHelpFile();
    ParseCommandLine();
    // Placement, splitter positions and the lists' font, as the last close left them.
    setupPlacement();
    // Fills splitterMain_, splitter2_ and listFont_ through the properties added in
    // setupPlacement. It also sets the window's placement, whose width the next line uses.
    MainWindowIni->restore();
    // The log pane gets the rest of the width. For example, a window 800 wide with widths of 150
    // and 200 gives the log pane 450.
    SplitCtrl->setSizes({splitterMain_, splitter2_, width() - splitterMain_ - splitter2_});
    ProcessedFileCount = 0;
    const IniFile ini(IniFileName);
    // Can only run after setupPlacement has registered all four toolbars. The saved docks may move
    // them away from the areas buildToolbars chose.
    toolbarPositions_->load(ini);
    SetStatusPanel(4, "Computer: [" + stowlark::ComputerName() + "]   User: [" +
                          stowlark::UserName() + "]   Processor type: [" + ProcessorType() + "]");
    // Shown only once a plug-in puts a button on it, whatever the file says.
    Toolbar2->hide();
    // listFont_ is read from the ini file by restore above, so the font is applied only after it.
    for (QWidget* w : {static_cast<QWidget*>(LogList), static_cast<QWidget*>(HiddenConfigsList),
                       static_cast<QWidget*>(HiddenInfoList), static_cast<QWidget*>(GrpList),
                       static_cast<QWidget*>(CfgList)})
        w->setFont(listFont_);
    // The last selection, loaded and shown as a click would, and the button mode.
    RefreshListsSelect(false, ini.readString(MainWindowSection, "LastGroup", ""),
                       ini.readString(MainWindowSection, "LastConfig", ""));
    // Triggers the saved mode's menu item, whose handler restyles every toolbar button.
    SelectButtonsMode(ini.readInteger(MainWindowSection, "ButtonsState", 0));
    // A plug-in that cannot be loaded is named in the log, and to an unattended run's caller,
    // who never sees the log.
    plg = std::make_unique<TPluginHost>(
        PluginsDir, [this](TPluginCall& call) { FillPluginHandles(call); },
        [this](const std::string& line) {
            AddLogLine(line);
            TellUnattendedCaller(line);
        });
    // Loaded before BuildAdditionalMenu and before PlugButton's visibility is decided, so the
    // items the plug-ins add are counted.
    plg->LoadPlugins();
    // Every start begins a new exception log.
    const std::string exceptionLog = ExceptionLogFileName();
    if (FileExists(exceptionLog)) DeleteFile(exceptionLog);
    // Only an application of this type gets the exception log file and handler. With any other
    // application object, neither is set.
    if (auto* app = qobject_cast<TStowlarkApplication*>(QCoreApplication::instance())) {
        app->setExceptionLogFile(exceptionLog);
        app->setExceptionHandler([this] { AppExcpException(); });
    }
    BuildAdditionalMenu();
    // The Plugins button appears only if some plug-in has put an item on its menu by this point.
    PlugButton->setVisible(!PlugMenu->actions().isEmpty());
    connectRunDisplay();
    // Fires once from the message loop, unless a termination signal closed the window
    // meanwhile (a plug-in's window was open at start-up).
    if (!closing_) StartCmdLine->start();
}

// The ini file is written in its own block, so the file object is gone before the library bindings
// and plug-ins are released. The exception handler, which captures this window, is removed before
// the window is destroyed. instance is reset last.
TMainForm::~TMainForm() {
    ShutDown();
    {
        IniFile ini(IniFileName);
        toolbarPositions_->save(ini);
        // The selection and the button mode, for the next start.
        ini.writeString(MainWindowSection, "LastGroup", selectedGroupName());
        ini.writeString(MainWindowSection, "LastConfig", selectedConfigName());
        ini.writeInteger(MainWindowSection, "ButtonsState", ButtonsMode());
        ini.flush();
    }
    FreeLibraryBindings();
    plg->UnloadPlugins();
    plg->Clear();
    // Prevents an exception raised later from calling into a window that is being destroyed.
    if (auto* app = qobject_cast<TStowlarkApplication*>(QCoreApplication::instance()))
        app->setExceptionHandler(nullptr);
    // Removes any busy cursor a run left behind.
    SetScreenCursor(std::nullopt);
    SetAppOptionsView(nullptr);
    SetMainWindowServices(nullptr);
    instance = nullptr;
}

// Every action is owned by the window. A negative image, as the main menu's items use, leaves the
// action without an icon; those items get their images from applyMenuImages.
QAction* TMainForm::newAction(const char* name, int image) {
    auto* a = new QAction(this);
    a->setObjectName(name);
    if (image >= 0) a->setIcon(MainImage(image));
    return a;
}

// Returns null if the action is on none of the four toolbars, or if its widget there is not a tool
// button.
QToolButton* TMainForm::toolButton(QAction* action) const {
    for (QToolBar* bar : {Toolbar1, Toolbar2, Toolbar3, Toolbar4})
        if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(action))) return b;
    return nullptr;
}

void TMainForm::buildWindow() {
    setObjectName("MainForm");
    setWindowTitle("Stowlark");
    setWindowIcon(ProgramIcon());
    // The toolbars are shown and moved as the program says; the desktop's menu of them
    // would list four toolbars of one name.
    setContextMenuPolicy(Qt::NoContextMenu);
    // Together with fitFirstSize, this is the smallest client area the window can have.
    setMinimumSize(DefaultWidth, MinimumHeight);
    // The TypeWriter hint picks a fixed-pitch font where Courier New is missing, so the lists'
    // columns of text stay aligned.
    listFont_ = QFont("Courier New", 8);
    listFont_.setStyleHint(QFont::TypeWriter);
    // The order of these calls matters. The toolbars use PlugMenu, the working area pops up
    // GroupMenu, ConfMenu and ResMenu, and fitFirstSize measures Toolbar1, so each must come after
    // what it needs.
    buildMenus();
    buildToolbars();
    buildWorkingArea();
    buildStatusBar();
    fitFirstSize();

    // Uses TrayMenu, which buildMenus has already created.
    TrayIcon = new TTrayIcon(this);
    TrayIcon->setObjectName("TrayIcon");
    TrayIcon->setMenu(TrayMenu);
    TrayIcon->setHint("Stowlark");
    connect(TrayIcon, &TTrayIcon::clicked, this, &TMainForm::TrayIconClick);

    // Single-shot. It is started at the end of the constructor, so it fires from the message loop
    // after construction has finished.
    StartCmdLine = new QTimer(this);
    StartCmdLine->setObjectName("StartCmdLine");
    StartCmdLine->setSingleShot(true);
    StartCmdLine->setInterval(StartUpDelay);
    connect(StartCmdLine, &QTimer::timeout, this, &TMainForm::StartCmdLineTimer);

    // While a run is working, QueryEndSession refuses and the session manager is told to cancel
    // ending the session.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (!QueryEndSession()) manager.cancel();
    });
    // Installed on the application, so key presses reach eventFilter before the focused child
    // widget handles them.
    qApp->installEventFilter(this);
}

void TMainForm::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu");
    // The menu's own action gets the menu's name plus "Item". Only submenus are added to a parent
    // here; the top-level ones are put on the menu bar just below.
    auto menu = [&](const char* name, QMenu* parent = nullptr) {
        auto* m = new QMenu(this);
        m->setObjectName(name);
        m->menuAction()->setObjectName(QString(name) + "Item");
        if (parent) parent->addMenu(m);
        return m;
    };
    OperationsMenu1 = menu("OperationsMenu1");
    ViewMenu = menu("ViewMenu");
    AuxMenu = menu("AuxMenu");
    HelpMenu1 = menu("HelpMenu1");
    for (QMenu* m : {OperationsMenu1, ViewMenu, AuxMenu, HelpMenu1}) bar->addMenu(m);

    // The main menu's images come from MainMenuGetImageIndex.
    MainMenuStart = newAction("MainMenuStart");
    MainMenuStart->setShortcut(Qt::Key_F4);
    MainMenuConfigProp = newAction("MainMenuConfigProp");
    MainMenuConfigProp->setShortcut(Qt::Key_F6);
    MainMenuProgramProp = newAction("MainMenuProgramProp");
    MainMenuProgramProp->setShortcut(Qt::Key_F9);
    MenuShowLog = newAction("MenuShowLog");
    MenuShowLog->setShortcut(Qt::Key_F5);
    MenuExit1 = newAction("MenuExit1");
    MenuExit1->setShortcut(Qt::Key_F10);
    OperationsMenu1->addActions({MainMenuStart});
    OperationsMenu1->addSeparator();
    OperationsMenu1->addActions({MainMenuConfigProp, MainMenuProgramProp, MenuShowLog});
    OperationsMenu1->addSeparator();
    OperationsMenu1->addAction(MenuExit1);
    connect(MainMenuStart, &QAction::triggered, this, &TMainForm::MainMenuStartClick);
    connect(MainMenuConfigProp, &QAction::triggered, this, &TMainForm::MainMenuConfigPropClick);
    connect(MainMenuProgramProp, &QAction::triggered, this, &TMainForm::MainMenuProgramPropClick);
    connect(MenuShowLog, &QAction::triggered, this, &TMainForm::MenuShowLogClick);
    // Goes through closeEvent, like every close, so placement is saved and a refused close stays
    // refused.
    connect(MenuExit1, &QAction::triggered, this, &QWidget::close);

    MainMenuButtons = menu("MainMenuButtons", ViewMenu);
    // An exclusive group, so exactly one mode is checked. ButtonsMode and SelectButtonsMode both
    // rely on these being added to MainButtons in the order Both, Text, Glyph, that is 0, 1, 2.
    buttonModes_ = new QActionGroup(this);
    MainMenuButtonsBoth = newAction("MainMenuButtonsBoth");
    MainMenuButtonsText = newAction("MainMenuButtonsText");
    MainMenuButtonsGlyph = newAction("MainMenuButtonsGlyph");
    for (QAction* a : {MainMenuButtonsBoth, MainMenuButtonsText, MainMenuButtonsGlyph}) {
        a->setCheckable(true);
        buttonModes_->addAction(a);
        MainMenuButtons->addAction(a);
    }
    // The default until the constructor triggers the saved mode.
    MainMenuButtonsBoth->setChecked(true);
    connect(MainMenuButtonsBoth, &QAction::triggered, this, &TMainForm::SetButtonsBoth);
    connect(MainMenuButtonsText, &QAction::triggered, this, &TMainForm::SetButtonsTextOnly);
    connect(MainMenuButtonsGlyph, &QAction::triggered, this, &TMainForm::SetButtonsGlyphOnly);
    MainMenuFont = newAction("MainMenuFont");
    MainMenuFont->setShortcut(QKeySequence("Ctrl+Z"));
    MainMenuShowDescriptions = newAction("MainMenuShowDescriptions");
    MainMenuShowDescriptions->setShortcut(QKeySequence("Ctrl+D"));
    MainMenuShowDescriptions->setCheckable(true);
    MainMenuShowPanels = newAction("MainMenuShowPanels");
    MainMenuShowPanels->setShortcut(QKeySequence("Ctrl+P"));
    MainMenuHideProgram = newAction("MainMenuHideProgram");
    MainMenuHideProgram->setShortcut(Qt::Key_F8);
    ViewMenu->addActions(
        {MainMenuFont, MainMenuShowDescriptions, MainMenuShowPanels, MainMenuHideProgram});
    connect(MainMenuFont, &QAction::triggered, this, &TMainForm::MainMenuFontClick);
    connect(MainMenuShowDescriptions, &QAction::triggered, this,
            &TMainForm::MainMenuShowDescriptionsClick);
    connect(MainMenuShowPanels, &QAction::triggered, this, &TMainForm::MainMenuShowPanelsClick);
    connect(MainMenuHideProgram, &QAction::triggered, this, &TMainForm::TrayHideItemClick);

    MenuHelp1 = newAction("MenuHelp1");
    MenuHelp1->setShortcut(QKeySequence("Ctrl+F2"));
    MenuAbout1 = newAction("MenuAbout1");
    MenuAbout1->setShortcut(Qt::Key_F2);
    MenuWWW = newAction("MenuWWW");
    MenuWWW->setText("Stowlark homepage");
    // The font makes the link item bold and underlined; its colours come from TLinkItemStyle.
    QFont link = MenuWWW->font();
    link.setBold(true);
    link.setUnderline(true);
    MenuWWW->setFont(link);
    // Parented to the menu, so the style is deleted with it.
    HelpMenu1->setStyle(new TLinkItemStyle(MenuWWW, HelpMenu1));
    HelpMenu1->setToolTipsVisible(true);  // the home page's address, or why there is none
    HelpMenu1->addActions({MenuHelp1, MenuAbout1, MenuWWW});
    connect(MenuHelp1, &QAction::triggered, this, &TMainForm::MenuHelp1Click);
    connect(MenuAbout1, &QAction::triggered, this, &TMainForm::MenuAbout1Click);
    connect(MenuWWW, &QAction::triggered, this, &TMainForm::MenuWWWClick);
    // Help for the window as a whole.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, &TMainForm::AppEventsHelp);

    // The desktop draws the title bar, which has no room for a button of the program's: the
    // home page's button sits in the menu bar's corner.
    HomepageBtn = new QPushButton("Homepage");
    HomepageBtn->setObjectName("HomepageBtn");
    HomepageBtn->setFixedWidth(80);
    HomepageBtn->setFocusPolicy(Qt::NoFocus);
    HomepageBtn->setStyleSheet(
        "QPushButton { color: yellow; font-weight: bold; background-color: #1c4f9c;"
        " border: 1px solid #123a75; border-radius: 3px; padding: 1px 4px; }"
        " QPushButton:hover { background-color: #2a64bc; }"
        " QPushButton:pressed { background-color: #123a75; }"
        " QPushButton:disabled { color: #c8ccd4; background-color: #8a95a8;"
        " border-color: #7a8496; }");
    // Clicking it does the same as the Help menu's home page item.
    bar->setCornerWidget(HomepageBtn, Qt::TopRightCorner);
    connect(HomepageBtn, &QPushButton::clicked, this, &TMainForm::MenuWWWClick);

    // This menu and the ones after it are not on the menu bar. They pop up over the lists
    // (buildWorkingArea), the tray icon and the Plugins button.
    GroupMenu = menu("GroupMenu");
    GroupMenuStart = newAction("GroupMenuStart", ImgStart);
    GroupMenuOpt = newAction("GroupMenuOpt", ImgOptions);
    GroupMenuUpdate = newAction("GroupMenuUpdate", ImgRefresh);
    GroupMenuRunRes = newAction("GroupMenuRunRes", ImgSwitch);
    GroupMenu->addActions({GroupMenuStart, GroupMenuOpt, GroupMenuUpdate, GroupMenuRunRes});
    ConfMenu = menu("ConfMenu");
    ConfMenuStart = newAction("ConfMenuStart", ImgStart);
    ConfMenuOpt = newAction("ConfMenuOpt", ImgOptions);
    ConfMenuUpdate = newAction("ConfMenuUpdate", ImgRefresh);
    ConfMenuRunRes = newAction("ConfMenuRunRes", ImgSwitch);
    ConfMenuDate = newAction("ConfMenuDate", ImgMenuItem);
    ConfMenu->addActions(
        {ConfMenuStart, ConfMenuOpt, ConfMenuUpdate, ConfMenuRunRes, ConfMenuDate});
    ResMenu = menu("ResMenu");
    MenuSwithToConf = newAction("MenuSwithToConf", ImgSwitch);
    ResMenu->addAction(MenuSwithToConf);
    // The pop-up items share the handlers of the main menu and the header buttons.
    for (QAction* a : {GroupMenuStart, ConfMenuStart})
        connect(a, &QAction::triggered, this, &TMainForm::MainMenuStartClick);
    for (QAction* a : {GroupMenuOpt, ConfMenuOpt})
        connect(a, &QAction::triggered, this, &TMainForm::MainMenuConfigPropClick);
    for (QAction* a : {GroupMenuUpdate, ConfMenuUpdate})
        connect(a, &QAction::triggered, this, &TMainForm::RefreshLists);
    for (QAction* a : {GroupMenuRunRes, ConfMenuRunRes})
        connect(a, &QAction::triggered, this, &TMainForm::ShowRunResults);
    connect(ConfMenuDate, &QAction::triggered, this, &TMainForm::ConfMenuDateClick);
    connect(MenuSwithToConf, &QAction::triggered, this, &TMainForm::HideRunResults);

    TrayMenu = menu("TrayMenu");
    TrayShowItem = newAction("TrayShowItem");
    TrayHideItem = newAction("TrayHideItem");
    TrayMinItem = newAction("TrayMinItem");
    TrayMenu->addActions({TrayShowItem, TrayHideItem, TrayMinItem});
    connect(TrayShowItem, &QAction::triggered, this, &TMainForm::TrayShowItemClick);
    connect(TrayHideItem, &QAction::triggered, this, &TMainForm::TrayHideItemClick);
    connect(TrayMinItem, &QAction::triggered, this, &TMainForm::TrayMinItemClick);

    // Left empty here and filled by plug-ins and BuildAdditionalMenu. The constructor shows
    // PlugButton only if it has items.
    PlugMenu = menu("PlugMenu");

    // Items added later (plug-ins, the Additional menu) get their images when shown.
    for (QMenu* m : {OperationsMenu1, ViewMenu, MainMenuButtons, AuxMenu, HelpMenu1}) {
        applyMenuImages(m);
        // Each connection captures its own menu, so showing one menu refreshes only that menu's
        // images.
        connect(m, &QMenu::aboutToShow, this, [this, m] { applyMenuImages(m); });
    }
}

// Toolbar1 and Toolbar4 turn their captions blue on hover; the other two don't. Each toolbar gets
// the styleButton callback, so buttons added later match the current mode.
void TMainForm::buildToolbars() {
    auto toolbar = [&](const char* name, Qt::ToolBarArea area, bool hover) {
        auto* t = new TToolbar([this](QToolButton* b) { styleButton(b); }, hover, this);
        t->setObjectName(name);
        addToolBar(area, t);
        return t;
    };
    Toolbar1 = toolbar("Toolbar1", Qt::RightToolBarArea, true);
    Toolbar2 = toolbar("Toolbar2", Qt::TopToolBarArea, false);
    Toolbar2->setFloatable(false);
    Toolbar2->hide();  // until a plug-in puts a button on it
    Toolbar3 = toolbar("Toolbar3", Qt::BottomToolBarArea, false);
    // Toolbar3 holds the expanding status line, so it may only dock at the top or bottom.
    Toolbar3->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    Toolbar4 = toolbar("Toolbar4", Qt::LeftToolBarArea, true);
    Toolbar4->hide();

    // Each action added to a toolbar is styled at once through TToolbar's actionEvent, using the
    // button style and size set at that time.
    StartBtn = newAction("StartBtn", ImgStart);
    ConfPropBtn = newAction("ConfPropBtn", ImgOptions);
    ProgramPropBtn = newAction("ProgramPropBtn", ImgProgram);
    GlobalLogBtn = newAction("GlobalLogBtn", ImgGlobalLog);
    PlugButton = newAction("PlugButton");
    PlugButton->setIcon(PluginGlyph());
    PlugButton->setMenu(PlugMenu);
    PlugButton->setVisible(false);  // until the plug-ins have put items on its menu
    ExitBtn = newAction("ExitBtn", ImgExit);
    Toolbar1->addActions({StartBtn, ConfPropBtn, ProgramPropBtn, GlobalLogBtn, PlugButton});
    Toolbar1->addSeparator();
    Toolbar1->addAction(ExitBtn);
    connect(StartBtn, &QAction::triggered, this, &TMainForm::MainMenuStartClick);
    connect(ConfPropBtn, &QAction::triggered, this, &TMainForm::MainMenuConfigPropClick);
    connect(ProgramPropBtn, &QAction::triggered, this, &TMainForm::MainMenuProgramPropClick);
    connect(GlobalLogBtn, &QAction::triggered, this, &TMainForm::MenuShowLogClick);
    connect(ExitBtn, &QAction::triggered, this, &QWidget::close);

    // Stretches to fill Toolbar3's width.
    Status = new QLabel;
    Status->setObjectName("Status");
    Status->setTextFormat(Qt::PlainText);  // paths and messages, never markup
    Status->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    Toolbar3->addWidget(Status);

    AllPanelsBtn = newAction("AllPanelsBtn", ImgPanels);
    FontBtn = newAction("FontBtn", ImgFont);
    HelpBtn = newAction("HelpBtn", ImgHelp);
    AboutBtn = newAction("AboutBtn", ImgAbout);
    HideBtn = newAction("HideBtn", ImgHide);
    Toolbar4->addActions({AllPanelsBtn, FontBtn, HelpBtn, AboutBtn});
    Toolbar4->addSeparator();
    Toolbar4->addAction(HideBtn);
    connect(AllPanelsBtn, &QAction::triggered, this, &TMainForm::MainMenuShowPanelsClick);
    connect(FontBtn, &QAction::triggered, this, &TMainForm::MainMenuFontClick);
    connect(HelpBtn, &QAction::triggered, this, &TMainForm::MenuHelp1Click);
    connect(AboutBtn, &QAction::triggered, this, &TMainForm::MenuAbout1Click);
    connect(HideBtn, &QAction::triggered, this, &TMainForm::TrayHideItemClick);

    // A click opens the plug-ins' menu at once, instead of only through the button's arrow.
    // Nothing changes if PlugButton has no tool button.
    if (QToolButton* b = toolButton(PlugButton)) b->setPopupMode(QToolButton::InstantPopup);
}

void TMainForm::buildWorkingArea() {
    // Three panes side by side. The first two are stacks that switch between two views each; the
    // third is the log.
    SplitCtrl = new QSplitter(Qt::Horizontal);
    SplitCtrl->setObjectName("SplitCtrl");
    // A pane can never be dragged to zero width, so both views stay reachable.
    SplitCtrl->setChildrenCollapsible(false);
    setCentralWidget(SplitCtrl);

    // Created without a parent. Column's layout reparents the header into its panel.
    auto header = [&](const char* name) { return new THeaderPanel(name, nullptr); };
    auto* grpHeader = header("PanelGrpHeader");
    UpdateGroupBtn = HeaderButton("UpdateGroupBtn", ImgRefresh);
    grpHeader->setLeftButton(UpdateGroupBtn);
    GrpList = new TListView("GrpList", 1500);
    PanelGrpHeader = grpHeader;
    PanelGroups = Column("PanelGroups", grpHeader, GrpList);

    auto* resultsHeader = header("PanelHiddenConfigsHeader");
    PanelHiddenConfigsHeader = resultsHeader;
    HiddenConfigsList = new TListView("HiddenConfigsList", 1500);
    PanelHiddenConfigs = Column("PanelHiddenConfigs", resultsHeader, HiddenConfigsList);

    auto* confHeader = header("PanelConfHeader");
    UpdateConfBtn = HeaderButton("UpdateConfBtn", ImgRefresh);
    ShowRunResultsBtn = HeaderButton("ShowRunResultsBtn", ImgSwitch);
    confHeader->setLeftButton(UpdateConfBtn);
    confHeader->setRightButton(ShowRunResultsBtn);
    PanelConfHeader = confHeader;
    CfgList = new TListView("CfgList", 1000);
    PanelConfigs = Column("PanelConfigs", confHeader, CfgList);

    auto* infoHeader = header("PanelHiddenInfoHeader");
    HideRunResultsBtn = HeaderButton("HideRunResultsBtn", ImgSwitch);
    infoHeader->setRightButton(HideRunResultsBtn);
    PanelHiddenInfoHeader = infoHeader;
    // Read-only, with no wrapping and scroll bars always shown. Tab moves focus on along the tab
    // order below, instead of staying inside the text.
    HiddenInfoList = new QPlainTextEdit;
    HiddenInfoList->setObjectName("HiddenInfoList");
    HiddenInfoList->setReadOnly(true);
    HiddenInfoList->setLineWrapMode(QPlainTextEdit::NoWrap);
    HiddenInfoList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    HiddenInfoList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    HiddenInfoList->setTabChangesFocus(true);
    PanelHiddenInfo = Column("PanelHiddenInfo", infoHeader, HiddenInfoList);

    Panel9 = header("Panel9");
    LogList = new QListWidget;
    LogList->setObjectName("LogList");
    FitLinesToWidest(LogList);
    auto* pane3 = Column("LogPane", Panel9, LogList);

    // A stacked widget shows the first widget added, so the groups and configurations are what
    // appear at first.
    pane1_ = new QStackedWidget;
    pane1_->addWidget(PanelGroups);
    pane1_->addWidget(PanelHiddenConfigs);
    pane2_ = new QStackedWidget;
    pane2_->addWidget(PanelConfigs);
    pane2_->addWidget(PanelHiddenInfo);
    SplitCtrl->addWidget(pane1_);
    SplitCtrl->addWidget(pane2_);
    SplitCtrl->addWidget(pane3);
    // Tab and Shift+Tab go from pane to pane (whichever of a pane's two views is shown) and
    // to the log; the arrow keys move within a list.
    setTabOrder(GrpList, CfgList);
    setTabOrder(CfgList, HiddenConfigsList);
    setTabOrder(HiddenConfigsList, HiddenInfoList);
    setTabOrder(HiddenInfoList, LogList);
    // Only the log pane takes width gained or lost when the window is resized; the first two panes
    // keep theirs.
    SplitCtrl->setStretchFactor(2, 1);
    // Measured against DefaultWidth because the restored window size is not known yet. The
    // constructor sets the sizes again once restore has run.
    SplitCtrl->setSizes({splitterMain_, splitter2_, DefaultWidth - splitterMain_ - splitter2_});
    // Keeps the two widths current, so the placement's getters save them even while the splitter
    // is hidden.
    connect(SplitCtrl, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = SplitCtrl->sizes();
        splitterMain_ = sizes[0];
        splitter2_ = sizes[1];
    });

    // The lists' handlers.
    connect(GrpList, &QTableWidget::itemSelectionChanged, this, &TMainForm::grpListChange);
    // A single click on a group loads it, just as a change of selection does.
    connect(GrpList, &QTableWidget::clicked, this, &TMainForm::GrpListOnClick);
    connect(CfgList, &QTableWidget::itemSelectionChanged, this, &TMainForm::cfgListChange);
    connect(CfgList, &QTableWidget::doubleClicked, this, &TMainForm::CfgListDblClick);
    connect(HiddenConfigsList, &QTableWidget::itemSelectionChanged, this,
            &TMainForm::hiddenConfigsListChange);
    // A click on a log line clears any selection instead of making one.
    connect(LogList, &QListWidget::clicked, LogList, &QListWidget::clearSelection);
    connect(LogList, &QListWidget::doubleClicked, this, &TMainForm::LogListDblClick);
    // A double-click on a group opens its properties, like the Options button.
    connect(GrpList, &QTableWidget::doubleClicked, this, &TMainForm::MainMenuConfigPropClick);
    connect(UpdateGroupBtn, &QToolButton::clicked, this, &TMainForm::RefreshLists);
    connect(UpdateConfBtn, &QToolButton::clicked, this, &TMainForm::RefreshLists);
    connect(ShowRunResultsBtn, &QToolButton::clicked, this, &TMainForm::ShowRunResults);
    connect(HideRunResultsBtn, &QToolButton::clicked, this, &TMainForm::HideRunResults);

    // The pop-up menus.
    auto popup = [this](QWidget* w, QMenu* menu) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [w, menu](const QPoint& at) { menu->popup(w->mapToGlobal(at)); });
    };
    popup(GrpList, GroupMenu);
    popup(CfgList, ConfMenu);
    popup(HiddenConfigsList, ResMenu);
    popup(HiddenInfoList, ResMenu);
}

// The panels are stored under their panel numbers 2 to 4, so SetStatusPanel and StatusPanelText
// use the number directly as the index. Slots 0 and 1 are the two progress bars and are not
// labels.
void TMainForm::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar");
    bar->setSizeGripEnabled(true);
    auto progress = [](const char* name) {
        auto* p = new QProgressBar;
        p->setObjectName(name);
        p->setRange(0, 100);
        p->setValue(0);
        // No text on the bar itself; the total percentage is shown in panel 2.
        p->setFormat("");
        p->setStyleSheet(
            "QProgressBar { color: yellow; border: 1px solid gray; } "
            "QProgressBar::chunk { background-color: black; width: 3px; margin: 0.5px; }");
        return p;
    };
    FileProgress = progress("FileProgress");
    TotalProgress = progress("TotalProgress");
    bar->addWidget(FileProgress);
    bar->addWidget(TotalProgress);
    for (int i = 2; i < 5; ++i) {
        statusPanels_[i] = new QLabel;
        statusPanels_[i]->setObjectName(QString("StatusPanel%1").arg(i));
        statusPanels_[i]->setTextFormat(Qt::PlainText);
        statusPanels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Panel 4, with the computer, user and processor, takes all the width left over.
        bar->addWidget(statusPanels_[i], i == 4 ? 1 : 0);
    }
    statusPanels_[2]->setText("0 %");
    statusPanels_[3]->setFixedWidth(120);
    // Both bars are at 0, so they and panel 2 start as 2-pixel slivers.
    recomputePanelSizes();
}

// Finds how much height Toolbar1 has beyond its buttons and grows the window just enough for two
// more buttons. For example, with buttons 45 high, spacing 6 and 40 pixels to spare, wanted is 2 ×
// 51 = 102, and the height becomes 347 + (102 + 4 − 40) = 413. Room to spare beyond that keeps the
// height at 347.
void TMainForm::fitFirstSize() {
    // Measured as laid out with the fonts of this desktop: the buttons keep their size, the
    // menu and status bars follow the fonts. Shown, the bars may take a few pixels more than
    // they do laid out while hidden.
    constexpr int ShownBarsSlack = 4;
    resize(DefaultWidth, MinimumHeight);
    // Polishing and activating the layout gives the real heights for this desktop's fonts without
    // showing the window.
    ensurePolished();
    layout()->activate();
    // The toolbar's height beyond what its current buttons need.
    const int room = Toolbar1->height() - Toolbar1->sizeHint().height();
    const int wanted =
        ToolbarButtonsToCome * (buttonSize_.height() + Toolbar1->layout()->spacing());
    resize(DefaultWidth, MinimumHeight + std::max(0, wanted + ShownBarsSlack - room));
}

// Each property pairs an ini key with a getter for saving and a setter for restoring. The setters
// only fill fields, which the constructor then applies.
void TMainForm::setupPlacement() {
    MainWindowIni = std::make_unique<FormPlacement>(this, MainWindowSection);
    MainWindowIni->setIniFileName(IniFileName);
    // The widths of the first two panes; the log pane takes the rest.
    const std::pair<const char*, int*> splitters[] = {{"SplitCtrl.SplitterMain", &splitterMain_},
                                                      {"SplitCtrl.Splitter2", &splitter2_}};
    for (int pane = 0; pane < 2; ++pane) {
        const auto [key, width] = splitters[pane];
        MainWindowIni->addProperty(
            key,
            [this, pane, width] {
                // A hidden splitter's sizes cannot be trusted, so the last known width is saved
                // instead.
                if (SplitCtrl->isVisible()) *width = SplitCtrl->sizes()[pane];
                return std::to_string(*width);
            },
            [width](const std::string& v) {
                // Only a positive integer is taken; anything else keeps the default width.
                if (auto n = ParseIniInteger(v); n && *n > 0) *width = *n;
            });
    }
    MainWindowIni->addProperty(
        "FontDlg.Font", [this] { return listFont_.toString().toStdString(); },
        [this](const std::string& v) {
            QFont font;
            // An empty or unreadable value keeps the Courier New default.
            if (!v.empty() && font.fromString(QString::fromStdString(v))) listFont_ = font;
        });

    // Toolbar1 defaults to the right dock, Toolbar2 to the top, Toolbar3 to the bottom and
    // Toolbar4 to the left. These match the areas buildToolbars gives them.
    toolbarPositions_ = std::make_unique<ToolbarPositions>(
        this, MainWindowSection,
        std::vector<ToolbarPositions::Dock>{{"Dock1", Qt::TopToolBarArea},
                                            {"Dock2", Qt::LeftToolBarArea},
                                            {"Dock3", Qt::RightToolBarArea},
                                            {"Dock4", Qt::BottomToolBarArea}});
    toolbarPositions_->add(Toolbar1, "Dock3");
    toolbarPositions_->add(Toolbar2, "Dock1");
    toolbarPositions_->add(Toolbar3, "Dock4");
    toolbarPositions_->add(Toolbar4, "Dock2");
}

// When a close is accepted, closing_ stops the constructor from starting the timer and
// StartCmdLineTimer from running anything. The closed signal ends a pending Wait.
void TMainForm::closeEvent(QCloseEvent* event) {
    // The placement is kept whenever a close is asked for, also when it is refused.
    MainWindowIni->save();
    if (closeRefused_) {
        event->ignore();
        return;
    }
    event->accept();
    closing_ = true;
    // Closed before the start-up timer fired (a termination signal): nothing is run.
    StartCmdLine->stop();
    emit closed();
}

// Because the filter is on the application, it sees every key press. It acts only on widgets
// inside this window, so dialogs keep their own Escape and Enter. Escape closes the window from
// any pane.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != this)
        return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    // Enter presses the window's default button, Start.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && StartBtn->isEnabled()) {
        StartBtn->trigger();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// While a run is working, the window is brought forward and ending the session is refused.
// Otherwise the window is closed and the session may end, even if closeEvent refuses the close.
bool TMainForm::QueryEndSession() {
    if (Working) {
        show();
        raise();
        activateWindow();
        return false;
    }
    close();
    return true;
}

// Plug-ins are told of the start first; they can see the target as CMD_LINE= followed by the path,
// and whether the run is unattended. Working stays true throughout the named run, so a session end
// meanwhile is refused.
void TMainForm::StartCmdLineTimer() {
    PluginEventData startData;
    startData.Text = "CMD_LINE=" + CmdLine.Param.Target;
    startData.Flag = CmdLine.Param.SwitchS;
    DispatchPluginEvent(cmdAppStart, startData);
    // A termination signal while a plug-in's window was open: nothing starts now.
    if (closing_) return;
    EnableAllControls();
    if (CmdLine.RunRequested) {
        Working = true;
        const std::string& target = CmdLine.Param.Target;
        StringList lines;
        if (CmdLine.IsGroup) {
            RefreshListsSelect(true, target, "");
            // The group's details go into the log, and the caption names its folder.
            GroupInfoLines(LoadGroup(target), lines);
            setLogLines(lines);
            SetCaption("Stowlark GROUP: " + CurrentGroup.FolderName);
        } else if (CmdLine.IsConfig) {
            // Cleared so that a configuration run named on its own is not tied to a group chosen
            // before.
            CurrentGroup.FolderName.clear();
            CurrentGroup.FolderPath.clear();
            // The configuration's folder is passed as its group. For example, a target of
            // D:\Groups\Daily\docs.cfg selects the group D:\Groups\Daily and then the
            // configuration itself.
            RefreshListsSelect(true, ExtractFileDir(target), target);
            ConfInfoLines(LoadConf(target), lines);
            setLogLines(lines);
            SetCaption("Stowlark CONFIGURATION: " + CurrentConf.GrpFolderName + " -> " +
                       CurrentConf.CfgFileName);
        }
        if (CmdLine.Param.SwitchS) {
            ClearLog();
            namedRunSettled_ = true;
            // A click on a disabled item does nothing.
            if (MainMenuStart->isEnabled()) MainMenuStart->trigger();
            // Waits up to a second after the run. It returns early if the window closes, and at
            // once if the program is terminating.
            Wait(1000);
        }
        Working = false;
    }
    // An unattended run ends the program, also when it named nothing that could run.
    if (CmdLine.Param.SwitchS) close();
}

// Both the option and a system tray that can show the icon are needed.
bool TMainForm::HasTrayIcon() const {
    return AppOpt.ShowTrayIcon && TrayIcon->available();
}

// Toggles: a window on screen and not minimized is hidden; a hidden or minimized one is shown.
void TMainForm::TrayIconClick() {
    if (isVisible() && !isMinimized())
        TrayHideItemClick();
    else
        TrayShowItemClick();
}

// A minimized window is restored to its normal size. The events are processed so it appears at
// once.
void TMainForm::TrayShowItemClick() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
    QCoreApplication::processEvents();
}

void TMainForm::TrayHideItemClick() {
    hide();
    QCoreApplication::processEvents();
}

void TMainForm::TrayMinItemClick() {
    show();
    showMinimized();
}

// Registered in the constructor as the application's exception handler. It returns the window to
// idle and clears Working, so a later end of session is not refused.
void TMainForm::AppExcpException() {
    SetIdleState();
    Working = false;
}

// Triggering the item checks it and runs its handler. For example, 2 selects icons only at 30 ×
// 30, while 7 or −1 falls back to item 0, text under icon.
void TMainForm::SelectButtonsMode(int index) {
    // An unknown mode keeps text and icon.
    const QList<QAction*> items = MainMenuButtons->actions();
    // Indexes into the menu's items, so index 0 is text under icon, 1 text only and 2 icon only.
    items[index >= 0 && index < items.size() ? index : 0]->trigger();
}

int TMainForm::ButtonsMode() const {
    // Gives −1 if no mode is checked. Otherwise it gives the index that SelectButtonsMode takes
    // back at the next start.
    return static_cast<int>(MainMenuButtons->actions().indexOf(buttonModes_->checkedAction()));
}

void TMainForm::SetButtonsBoth() {
    setButtonsDisplay(Qt::ToolButtonTextUnderIcon, QSize(85, 45));
}

void TMainForm::SetButtonsTextOnly() {
    setButtonsDisplay(Qt::ToolButtonTextOnly, QSize(85, 30));
}

void TMainForm::SetButtonsGlyphOnly() {
    setButtonsDisplay(Qt::ToolButtonIconOnly, QSize(30, 30));
}

// Stores the style and size for buttons added later, then restyles every tool button already on
// the four toolbars. Updates are turned off so each toolbar repaints once, not once per button.
void TMainForm::setButtonsDisplay(Qt::ToolButtonStyle style, QSize size) {
    buttonStyle_ = style;
    buttonSize_ = size;
    for (QToolBar* bar : {Toolbar1, Toolbar2, Toolbar3, Toolbar4}) {
        bar->setUpdatesEnabled(false);
        for (QAction* a : bar->actions())
            if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a))) styleButton(b);
        bar->setUpdatesEnabled(true);
    }
}

// The button takes its action's object name. Every tool button gets the same fixed size whatever
// its caption.
void TMainForm::styleButton(QToolButton* button) const {
    if (const QAction* action = button->defaultAction())
        button->setObjectName(action->objectName());
    button->setToolButtonStyle(buttonStyle_);
    button->setFixedSize(buttonSize_);
}

// The header above the log shows the text as it is, never as markup.
void TMainForm::setPanel9(const std::string& text) {
    Panel9->setText(QString::fromStdString(text));
}

}  // namespace stowlark
