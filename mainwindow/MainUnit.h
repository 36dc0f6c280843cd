// The main window: the group and configuration lists, the log window, the run results, the
// toolbars, menus, status bar and tray icon, the start-up timer that acts on the command line,
// and what is kept in the application INI file between two starts. It is the engine's main
// window (MainWindowServices) and the view the application options update (AppOptionsView).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QElapsedTimer>
#include <QFont>
#include <QMainWindow>
#include <QPersistentModelIndex>

#include "engine/AppOptions.h"
#include "engine/MainWindowServices.h"
#include "platform/StringList.h"

class QAction;
class QActionGroup;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolBar;
class QToolButton;
struct TPluginCall;

namespace stowlark {

class FormPlacement;
class TListView;
class TObject;
class TPluginHost;
class TTrayIcon;
class TZipHeaderInfo;
class ToolbarPositions;
struct TFileOpInfo;
enum TIncompleteZipMode : uint8_t;
enum TSkipReason : uint8_t;

// The status line's form of a path: whole leading folders give way to ".../" until the path
// has at most maxLength characters, then the root; ".../" and the file name always stay.
std::string ShortenPath(std::string_view path, size_t maxLength);

class TMainForm : public QMainWindow, public MainWindowServices, public AppOptionsView {
    Q_OBJECT
public:
    // The most lines the log window holds before it is emptied.
    static constexpr int LogLimit = 5000;
    static constexpr int StartUpDelay = 500;  // milliseconds until the command line is acted on

    // Builds the window, restores what the last run kept and arms the start-up timer.
    explicit TMainForm(QWidget* parent = nullptr);
    // Tells the plug-ins, writes the toolbar positions and the last selection.
    ~TMainForm() override;

    // The window the exports act on; null before it is built and after it is gone.
    static TMainForm* Instance();

    // Start-up and shut-down.
    void TranslateMainForm();
    void StartCmdLineTimer();
    // The desktop session wants to end: false (refused) while a run is busy, and the window is
    // brought forward; otherwise true, and the window closes.
    bool QueryEndSession();
    void TrayIconClick();
    void TrayShowItemClick();
    void TrayHideItemClick();
    void TrayMinItemClick();
    // The desktop has a notification area and the options show the program's icon in it:
    // only then can a hidden window be brought back.
    bool HasTrayIcon() const;
    // Tells the plug-ins that the program ends (event 14), once, while every window is still
    // there; the destruction does it when nobody did before.
    void ShutDown();
    // After an exception that no handler caught: back to idle.
    void AppExcpException();
    // Closing is refused (a run is busy).
    bool CloseRefused() const { return closeRefused_; }
    // The window has been closed: the program ends.
    bool Closed() const { return closing_; }

    // The lists.
    void FillGroupList(const std::string& rootFolder, TListView* list);
    void FillConfList(const std::string& groupFolder, TListView* list);
    void RefreshLists();
    // Names are folder and file names; with fromPaths they are taken from the two paths.
    void RefreshListsSelect(bool fromPaths, const std::string& group, const std::string& config);
    void GrpListOnClick();
    void CfgListOnClick();
    void CfgListDblClick();

    // Run results and window states.
    void AddRunResult(const std::string& caption, int image, const StringList& lines) override;

    // The plug-ins: their table, their events, and the clicks of the buttons and menu items
    // they made (the item's hint names the library that receives the click).
    TPluginHost& Plugins() { return *plg; }
    void DispatchPluginEvent(TPluginCommand code, const PluginEventData& data) override;
    void PlugBtnClick(QAction* button);
    void PlugMenuClick(QAction* item);
    void ShowRunResults() override;
    void HideRunResults();
    void ClearRunResults() override;
    void SetBusyState() override;
    void SetIdleState() override;
    void DisableAllControls();
    void EnableAllControls();
    // The full paths of the selected configurations, each followed by CR LF, else those of the
    // selected groups; nothing when neither list has a selection.
    std::optional<std::string> GetSelectedItems() const;
    void ShowTrayControls(bool show) override;
    void SetTrayIconActive(bool active) override;
    void SetShowDescriptionsChecked(bool checked) override;
    // The home-page item and button open the address, or are disabled with a hint when none
    // is set.
    void SetHomePage(const std::string& address) override;
    void ClearListSelection() override;

    // The Start command: runs the selected configuration or group; while a run packs, it
    // cancels the run; at any other time during a run it does nothing.
    void MainMenuStartClick();
    void StartStopZip();
    // A run through the external compression module named in the options.
    void StartModuleRun();
    // SIGTERM, SIGINT or SIGHUP: when idle the window closes as Exit closes it; during a run
    // the run is cancelled as soon as it packs, a group runs no further configuration, and
    // the window closes once the run has ended. Every window that waits for an answer
    // (a library's, a question) closes, now and when one opens later. A run named on the
    // command line that has not begun never begins.
    void TerminationRequested();

    // The ZIP engine's events during packing (each run sets OnStartZipInfo itself) and the
    // archive copy's events.
    void ZipperStartZip(TObject* Sender, const std::string& FName, TZipHeaderInfo& ZipHeader,
                        bool& Skip);
    void ZipperEndZip(TObject* Sender, const std::string& FName, int64_t UncompressedSize,
                      int64_t CompressedSize, int64_t CurrentZipSize);
    void ZipperZipComplete(TObject* Sender, int32_t FileCount);
    void ZipperFilePercentDone(TObject* Sender, int32_t Percent);
    void ZipperTotalPercentDone(TObject* Sender, int32_t Percent);
    void ZipperNoSuchFile(TObject* Sender, const std::string& FName);
    void ZipperSkippingFile(TObject* Sender, TSkipReason Reason, const std::string& FName,
                            int32_t FileIndex, bool& Retry);
    void ZipperInCompleteZip(TObject* Sender, TIncompleteZipMode& IncompleteMode);
    void ZipperGetNextDisk(TObject* Sender, int32_t NextDisk, std::string& FName);
    void ZipperBadPassword(TObject* Sender, int32_t FileIndex, std::string& NewPassword);
    void ZipperDisposeFile(TObject* Sender, const std::string& FName, bool& Skip);
    void FileOpStart(const TFileOpInfo& Info);
    void FileOpProgress(const TFileOpInfo& Info);
    void FileOpEnd(const TFileOpInfo& Info);
    void FileOpError(const TFileOpInfo& Info, int ErrorCode);

    // Toolbar buttons: 0 text and icon, 1 text only, 2 icon only.
    void SelectButtonsMode(int index);
    int ButtonsMode() const;
    void SetButtonsBoth();
    void SetButtonsTextOnly();
    void SetButtonsGlyphOnly();

    // The commands of the menus and toolbars besides Start, and help.
    static constexpr int HelpContents = 10;    // the help topic of the Contents command
    static constexpr int HelpMainWindow = 35;  // the topic F1 opens in the window
    void MainMenuConfigPropClick();
    void MainMenuProgramPropClick();
    void MenuShowLogClick();
    void LogListDblClick();
    void MainMenuFontClick();
    void MainMenuShowDescriptionsClick();
    void MainMenuShowPanelsClick();
    void ConfMenuDateClick();
    void MenuHelp1Click();
    void AppEventsHelp();
    void MenuAbout1Click();
    void MenuWWWClick();
    // The Additional menu: one item per file of the Menu folder beside the program.
    void BuildAdditionalMenu();
    void AuxItemsClick(const QAction* item);
    // The image a menu item shows; -1 for the menu bar's titles.
    int MainMenuGetImageIndex(const QAction* item) const;

    // The log window, status line, status bar and progress bars.
    void AddLogLine(const std::string& line) override;
    void ClearLog() override;
    int LogLineCount() const override;
    void ScrollLogToEnd(bool select) override;
    // More than LogLimit lines: the log window is emptied and says so.
    void ApplyLogLimit();
    void SetStatus(const std::string& text) override;
    void SetStatusPanel(int panel, const std::string& text) override;
    std::string StatusPanelText(int panel) const;
    int StatusPanelWidth(int panel) const;
    void SetFileProgress(int percent) override;
    void SetTotalProgress(int percent) override;
    void SetStartEnabled(bool enabled) override;
    void SetCaption(const std::string& text) override;
    void SetApplicationTitle(const std::string& text) override;
    const std::string& ApplicationTitle() const { return applicationTitle_; }
    void SetBusyCursor(bool busy) override;
    void ProcessMessages() override;
    void Wait(int milliseconds) override;
    void HandlePendingInput() override;
    // Also once a termination signal came: the waits of a run end early.
    bool Terminating() const override { return closing_ || terminationRequested_; }
    bool AskOkCancel(const std::string& text) override;
    intptr_t WindowHandle() const override;

signals:
    // The window was closed (not refused): the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Sees every key of the window first: Esc closes it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The screen cursor: a shape over the whole program, or the default.
    static void SetScreenCursor(std::optional<Qt::CursorShape> shape);
    void buildWindow();
    void buildMenus();
    void buildToolbars();
    void buildWorkingArea();
    void buildStatusBar();
    // The size the window first opens at, until a placement is stored.
    void fitFirstSize();
    void setupPlacement();
    QAction* newAction(const char* name, int image = -1);
    QToolButton* toolButton(QAction* action) const;
    void setButtonsDisplay(Qt::ToolButtonStyle style, QSize size);
    // A toolbar's new button: named after its action, in the current display mode.
    void styleButton(QToolButton* button) const;
    void applyMenuImages(QMenu* menu);
    // The editor, the settings and the log viewer: the tray icon ignores clicks meanwhile.
    void callLibrary(const std::function<void()>& show);
    void setAllControlsEnabled(bool enabled);
    // The status bar's panel widths from the bars' values; the bars' setters call it.
    void recomputePanelSizes();
    void setLogLines(const StringList& lines);
    void scrollLogNow();
    void setPanel9(const std::string& text);
    // The folder name of the selected group and the file name of the selected configuration;
    // empty without a selection.
    std::string selectedGroupName() const;
    std::string selectedConfigName() const;
    // Connects the handlers of the ZIP engine's and the archive copy's events.
    void connectRunDisplay();
    void logCopyLine(const std::string& line);
    void startRun();
    void cancelRun();
    // After a run that Start began: Start stays off for a double click's time.
    void holdStartAfterRun();
    // After a termination signal: closes the window once no run is left.
    void closeAfterRun();
    // Closes the window that waits for an answer, and from now on each one that opens, as
    // its close button would: a question answers No, a library's window keeps no changes.
    void closeWaitingWindows();
    // The writer has begun packing and the run has not been cancelled.
    bool packing();
    // The caption with the progress of packing or copying in front.
    void showTitle();
    // The text of plug-in events 8 and 9: the run's files and the file being added.
    std::string fileEventText(const char* fileKey, const std::string& file);
    // GrpListChange, GrpListClick and CfgListChange: only while attached.
    void grpListChange();
    void cfgListChange();
    void hiddenConfigsListChange();
    // The window and menu handles a plug-in call carries.
    void FillPluginHandles(TPluginCall& call);
    // Command 2 or 3 to the library the item's hint names, with the lists' selection.
    void plugItemClick(QAction* item, uint8_t command, const char* captionKey, uintptr_t value);

    // Components, named as the window's parts are named.
    QMenu* OperationsMenu1 = nullptr;
    QMenu* ViewMenu = nullptr;
    QMenu* AuxMenu = nullptr;
    QMenu* HelpMenu1 = nullptr;
    QMenu* MainMenuButtons = nullptr;
    QMenu* GroupMenu = nullptr;
    QMenu* ConfMenu = nullptr;
    QMenu* ResMenu = nullptr;
    QMenu* TrayMenu = nullptr;
    QMenu* PlugMenu = nullptr;
    QAction *MainMenuStart, *MainMenuConfigProp, *MainMenuProgramProp, *MenuShowLog, *MenuExit1;
    QAction *MainMenuButtonsBoth, *MainMenuButtonsText, *MainMenuButtonsGlyph;
    QAction *MainMenuFont, *MainMenuShowDescriptions, *MainMenuShowPanels, *MainMenuHideProgram;
    QAction *MenuHelp1, *MenuAbout1, *MenuWWW;
    QAction *GroupMenuStart, *GroupMenuOpt, *GroupMenuUpdate, *GroupMenuRunRes;
    QAction *ConfMenuStart, *ConfMenuOpt, *ConfMenuUpdate, *ConfMenuRunRes, *ConfMenuDate;
    QAction* MenuSwithToConf;
    QAction *TrayShowItem, *TrayHideItem, *TrayMinItem;
    QActionGroup* buttonModes_ = nullptr;

    QToolBar *Toolbar1, *Toolbar2, *Toolbar3, *Toolbar4;
    QAction *StartBtn, *ConfPropBtn, *ProgramPropBtn, *GlobalLogBtn, *PlugButton, *ExitBtn;
    QAction *AllPanelsBtn, *FontBtn, *HelpBtn, *AboutBtn, *HideBtn;
    QLabel* Status = nullptr;
    QPushButton* HomepageBtn = nullptr;
    Qt::ToolButtonStyle buttonStyle_ = Qt::ToolButtonTextUnderIcon;
    QSize buttonSize_{85, 45};

    QSplitter* SplitCtrl = nullptr;
    QStackedWidget *pane1_ = nullptr, *pane2_ = nullptr;
    QWidget *PanelGroups, *PanelHiddenConfigs, *PanelConfigs, *PanelHiddenInfo;
    QLabel *PanelGrpHeader, *PanelHiddenConfigsHeader, *PanelConfHeader, *PanelHiddenInfoHeader;
    QLabel* Panel9 = nullptr;
    QToolButton *UpdateGroupBtn, *UpdateConfBtn, *ShowRunResultsBtn, *HideRunResultsBtn;
    TListView *GrpList, *CfgList, *HiddenConfigsList;
    QPlainTextEdit* HiddenInfoList = nullptr;
    QListWidget* LogList = nullptr;

    QProgressBar *FileProgress, *TotalProgress;
    QLabel* statusPanels_[5] = {};

    TTrayIcon* TrayIcon = nullptr;
    QTimer* StartCmdLine = nullptr;
    QFont listFont_;        // the font dialog's font, given to every list
    std::string homePage_;  // the home page's address, as the options last gave it
    int splitterMain_ = 152, splitter2_ = 160;
    std::unique_ptr<FormPlacement> MainWindowIni;
    std::unique_ptr<ToolbarPositions> toolbarPositions_;
    std::unique_ptr<TPluginHost> plg;
    bool shutDown_ = false;  // the plug-ins were told that the program ends

    // Program-wide values the construction sets.
    std::string PluginsDir, GroupsFolder, HelpFile;

    bool closeRefused_ = false;  // FormNotClose is the close handler
    bool grpChangeAttached_ = true, cfgChangeAttached_ = true;
    bool closing_ = false;
    // A scroll of the log to its end waits for the next round of events; the line to select.
    bool logScrollPending_ = false;
    QPersistentModelIndex logLineToSelect_;
    std::string applicationTitle_ = "Stowlark";
    std::string caption_ = "Stowlark";
    StringList EntryCommentLines;  // the comment of the entry being added
    // The user and computer each entry's comment names, looked up once a run: each lookup is
    // a system call, and a run of small files makes one entry after another.
    std::string entryUserLine_, entryComputerLine_;
    bool packing_ = false;               // the writer announced packing; Start cancels
    bool terminationRequested_ = false;  // a termination signal came: close after the run
    bool namedRunSettled_ = false;       // the command line's run has begun, or was cancelled first
    QTimer* windowCloser_ = nullptr;     // closes waiting windows once the program is stopped
    QElapsedTimer lastPump_;
};

}  // namespace stowlark
