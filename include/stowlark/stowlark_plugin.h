/* The plug-in interface of the Stowlark program: everything a plug-in library needs.
 *
 * A plug-in is a shared library (*.so) in the folder Plugins beside the program or in any of
 * its subfolders. It exports SLW_PLUGIN_MAIN_FUNC, which the program calls with a command
 * code and a TPluginCall record passed by value; the record carries the event's data, the
 * handles of the main window's controls and menus, and the functions a plug-in may call back.
 * While it handles command 0 (cmdInit) the plug-in reports itself through the record's
 * ReportPluginInfo. The functions below are also exported by name from the program. Call
 * them on the thread that calls the plug-in: calls from other threads are ignored.
 *
 * Layout: records keep their field order; integers are little-endian; BOOL is 32 bits (-1
 * true, 0 false; any non-zero value reads as true); texts are zero-terminated 8-bit strings
 * in UTF-8. Pointers, handles and the word TPluginData.Value are pointer-wide; everything else
 * has the width given, with the platform's natural alignment. Reserved blocks are neither
 * read nor written by the program unless a comment says otherwise.
 *
 * Window and menu handles (SLW_HWND, SLW_HMENU) are opaque non-zero identifiers that the
 * program hands out; they are not pointers and mean nothing outside the program. Library
 * handles (SLW_HMODULE) are those of dlopen(). */
#ifndef STOWLARK_STOWLARK_PLUGIN_H
#define STOWLARK_STOWLARK_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#include "stowlark/stowlark_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uintptr_t SLW_HWND;  /* a window of the program, 0 for none */
typedef uintptr_t SLW_HMENU; /* a menu or a menu item of the program, 0 for none */
typedef void* SLW_HMODULE;   /* a loaded library */

/* The name of the one entry point every plug-in exports. */
#define SLW_PLUGIN_MAIN_NAME "SLW_PLUGIN_MAIN_FUNC"

/* Further exports the program looks for by name (it never calls them). A library without
 * SLW_PLUGIN_MAIN_FUNC but with one of them is listed as "EXPORT ONLY". */
#define SLW_PLUGIN_OPTIONAL_EXPORT_COUNT 23
#define SLW_PLUGIN_OPTIONAL_EXPORTS                                                            \
    "OnStartClick", "OnConfOptClick", "OnAppOptClick", "OnGlobalLogClick", "OnAppExitClick",   \
        "OnBtnsBothClick", "OnBtnsTextClick", "OnBtnsGlyphClick", "OnAppFontClick",            \
        "OnShowDescriptionsClick", "OnShowAllPanelsClick", "OnHideAppClick", "OnTrayMinClick", \
        "OnUpdateListClick", "OnSwithToRunResClick", "OnResetLastDateClick",                   \
        "OnSwithToConfSelClick", "OnGrpListClick", "OnCfgListClick", "OnRunResultsClick",      \
        "OnInsertToGrpList", "OnInsertToCfgList", "OnInsertToRunResList"

/* Command codes: TPluginCall.Command. Codes 4 and 15 are never sent. */
enum {
    SLW_CMD_INIT = 0,          /* probe at start-up: report through ReportPluginInfo */
    SLW_CMD_AUTOEXEC = 1,      /* start-up; "CMD_LINE=<target>" without line end; Flag: -S */
    SLW_CMD_BUTTON_CLICK = 2,  /* Value: the toolbar holding the button */
    SLW_CMD_MENU_CLICK = 3,    /* Value: the clicked item */
    SLW_CMD_BEFORE_BACKUP = 5, /* Flag: a new archive cycle begins */
    SLW_CMD_BEFORE_COMMAND1 = 6,
    SLW_CMD_AFTER_COMMAND1 = 7,
    SLW_CMD_BEFORE_FILE_ADD = 8,
    SLW_CMD_AFTER_FILE_ADD = 9, /* Value: the archive's size so far, in bytes */
    SLW_CMD_BEFORE_COMMAND2 = 10,
    SLW_CMD_AFTER_COMMAND2 = 11,
    SLW_CMD_BEFORE_COPY = 12,
    SLW_CMD_AFTER_BACKUP = 13, /* Value: run level, 0 none, 1 warning, 2 error */
    SLW_CMD_APP_EXIT = 14
};

/* The data of one call. Text holds NAME=value lines, each ended by CR LF unless the command
 * says otherwise; it belongs to the program and is valid until the call returns. */
typedef struct TPluginData {
    const char* Text; /* null when there is none */
    intptr_t Value;   /* a number or a handle, as the command says */
    SLW_BOOL Flag;    /* -1 or 0, as the command says */
    uint8_t Reserved[384];
} TPluginData;

/* What a plug-in reports about itself while it handles command 0. The three texts must stay
 * valid until ReportPluginInfo returns; the program copies them. */
typedef struct TPluginInfo {
    SLW_HMODULE Handle;      /* ignored on report */
    SLW_BOOL Autoexec;       /* non-zero: wants command 1 */
    SLW_BOOL BeforeBackup;   /* command 5 */
    SLW_BOOL BeforeCommand1; /* command 6 */
    SLW_BOOL AfterCommand1;  /* command 7 */
    SLW_BOOL BeforeFileAdd;  /* command 8 */
    SLW_BOOL AfterFileAdd;   /* command 9 */
    SLW_BOOL BeforeCommand2; /* command 10 */
    SLW_BOOL AfterCommand2;  /* command 11 */
    SLW_BOOL BeforeCopy;     /* command 12 */
    SLW_BOOL AfterBackup;    /* command 13 */
    uint8_t Reserved1[80];
    const char* Version; /* at most 20 characters are kept */
    const char* Descript;
    const char* Copyright;
    uint8_t Reserved2[20];
} TPluginInfo;

/* One row of the program's plug-in table, handed to the EnumPlugins callback. The texts are
 * valid until the callback returns. */
typedef struct TPluginEntry {
    SLW_HMODULE Hdl; /* the library as the table holds it; null when not held */
    int32_t RecNo;   /* the row's number, from 1 */
    const char* Path;
    const char* Descript;
    uint8_t Type; /* always 1 */
    uint8_t Padding[3];
    const char* Version;
    const char* Copyright;
    int32_t Reserved[5]; /* 0 */
} TPluginEntry;

/* Place codes of TButtonInfo.Place and TButtonState.Place. */
enum {
    SLW_PLACE_DEFAULT =
        0, /* SetBtnState: home toolbar (Toolbar2 for new buttons); EnumButtons: stays */
    SLW_PLACE_LEFT = 1,  /* Toolbar4 */
    SLW_PLACE_RIGHT = 2, /* Toolbar1 */
    SLW_PLACE_TOP = 3    /* Toolbar2 */
};

/* TButtonInfo.DisplayMode. (The application option ButtonsState numbers them otherwise.) */
enum { SLW_DISPLAY_TEXT_AND_ICON = 0, SLW_DISPLAY_ICON_ONLY = 1, SLW_DISPLAY_TEXT_ONLY = 2 };

/* A toolbar button's state as EnumButtons offers it and applies it. */
typedef struct TButtonInfo {
    const char* Caption;
    SLW_BOOL Enabled;
    SLW_BOOL Visible;
    uint8_t Place;
    uint8_t Padding1[3];
    int32_t Spacing; /* pixels between icon and caption */
    SLW_BOOL Flat;
    int32_t Width;
    int32_t Height;
    uint8_t DisplayMode;
    uint8_t Padding2[3];
    int32_t Reserved[10];
} TButtonInfo;

/* Fixed buttons of TButtonState.ButtonId; 0 creates a new button. */
enum {
    SLW_BTN_NEW = 0,
    SLW_BTN_START = 2,
    SLW_BTN_CONF_PROP = 3,
    SLW_BTN_PROGRAM_PROP = 4,
    SLW_BTN_GLOBAL_LOG = 5,
    SLW_BTN_PLUGINS = 6,
    SLW_BTN_EXIT = 7,
    SLW_BTN_ALL_PANELS = 8,
    SLW_BTN_FONT = 9,
    SLW_BTN_HELP = 10,
    SLW_BTN_ABOUT = 11,
    SLW_BTN_HIDE = 12
};

/* The argument of SetBtnState. */
typedef struct TButtonState {
    uint8_t Place;
    uint8_t ButtonId;
    uint8_t Padding[2];
    uint8_t Reserved1[4];
    /* An image file in the folder of the library BitmapInstance, by name. */
    const char* BitmapName;
    SLW_HMODULE BitmapInstance; /* null leaves the icon as it is */
    SLW_BOOL Enabled;
    SLW_BOOL Visible;
    SLW_BOOL OwnAction; /* fixed buttons: true gives the button its own command back */
    /* NAME=value lines, kept as the button's hint: BUTTON_CAPTION, DLL_NAME (the library
     * that receives the clicks). */
    const char* Text;
    int32_t Reserved2[10];
} TButtonState;

/* The argument of InsertMenuItem and ChangeMenuItem. */
typedef struct TMenuItemData {
    uint16_t Index; /* position among the parent's items, from 0 */
    uint8_t Padding[2];
    /* NAME=value lines, kept as the item's hint: MENU_CAPTION, DLL_NAME (the library that
     * receives the clicks). */
    const char* Text;
    SLW_BOOL Enabled;
    SLW_BOOL Visible;
    SLW_BOOL Checked; /* ChangeMenuItem only */
    /* InsertMenuItem: the parent menu or item; ChangeMenuItem: the item to change. */
    SLW_HMENU Handle;
    int32_t Reserved[10];
} TMenuItemData;

/* The argument of SetProgressState. */
typedef struct TProgressState {
    uint8_t FilePercent;  /* 0 to 100; more counts as 100 */
    uint8_t TotalPercent; /* 0 to 100; more counts as 100 */
    uint8_t Padding[2];
    int32_t Bytes; /* shown in kilobytes */
    int32_t Files;
    const char* StatusText;
    int32_t Reserved[5];
} TProgressState;

/* The argument of SetTrayState. */
typedef struct TTrayState {
    SLW_BOOL Show;
    SLW_BOOL Enabled;
    const char* Hint; /* null leaves the tooltip unchanged */
    int32_t Reserved[5];
} TTrayState;

/* Callbacks. EnumPlugins stops when its callback returns non-zero. The EnumButtons callback
 * receives the button's state and must fill all of *out, which the program then applies. */
typedef int32_t (*TEnumPluginsProc)(TPluginEntry entry);
typedef void (*TEnumButtonsProc)(TButtonInfo* out, TButtonInfo in);

/* The functions of the call record. */
typedef void (*TReportPluginInfoFunc)(TPluginInfo info);
typedef void (*TSetTrayStateFunc)(TTrayState state);
typedef void (*TSetProgressStateFunc)(TProgressState state);
typedef void (*TAddStringToLogWinFunc)(const char* text);
typedef SLW_HMENU (*TInsertMenuItemFunc)(TMenuItemData data);
typedef SLW_BOOL (*TChangeMenuItemFunc)(TMenuItemData data);
typedef void (*TSetBtnStateFunc)(TButtonState state);
typedef void (*TRunConfListFunc)(const char* text);
typedef void (*TApplyAppOptionsFunc)(void);
typedef void (*TUpdateGroupsFunc)(void);
typedef void (*TUpdateSelectConfigsFunc)(SLW_BOOL fullPaths, const char* group, const char* config);
typedef SLW_BOOL (*TSendMessageToParloxFunc)(const char* server, const char* auxText,
                                             const char* mainText);
typedef const char* (*TGetConfRunResultsFunc)(void);
typedef void (*TEnumButtonsFunc)(TEnumButtonsProc proc);
typedef int32_t (*TGetConfRunErrorsStateFunc)(void);
typedef void (*TEnumPluginsFunc)(TEnumPluginsProc proc);

/* The one argument of SLW_PLUGIN_MAIN_FUNC, passed by value. */
typedef struct TPluginCall {
    int32_t Size; /* sizeof(TPluginCall) */
    uint8_t Command;
    uint8_t Unused[3];
    TPluginData InData;
    /* During an event a second copy of InData; all zero at command 0; meaningless at 2, 3. */
    TPluginData CurData;
    SLW_HWND Application;
    SLW_HWND MainForm;
    SLW_HWND GrpList;
    SLW_HWND CfgList;
    SLW_HWND LogList;
    SLW_HWND Toolbar1; /* right */
    SLW_HWND Toolbar4; /* left */
    SLW_HWND Toolbar3;
    SLW_HWND StatusBar;
    SLW_HMENU MainMenu; /* the menu bar */
    SLW_HMENU OperationsMenu1;
    SLW_HMENU MainMenuStart;
    SLW_HMENU MenuShowLog;
    SLW_HMENU MainMenuConfigProp;
    SLW_HMENU MainMenuProgramProp;
    SLW_HMENU ViewMenu;
    SLW_HMENU MainMenuButtons;
    SLW_HMENU MainMenuFont;
    SLW_HMENU MainMenuShowDescriptions;
    SLW_HMENU MainMenuShowPanels;
    SLW_HMENU MainMenuHideProgram;
    SLW_HMENU MenuExit1;
    SLW_HMENU AuxMenu;
    SLW_HMENU HelpMenu1;
    SLW_HMENU MenuHelp1;
    SLW_HMENU MenuAbout1;
    SLW_HMENU PlugMenu;
    SLW_HWND TrayIcon; /* the tray icon */
    SLW_HMENU TrayHideItem;
    SLW_HMENU TrayMinItem;
    SLW_HMENU TrayShowItem;
    SLW_HMENU ConfMenu;
    SLW_HMENU ConfMenuStart;
    SLW_HMENU ConfMenuOpt;
    SLW_HMENU ConfMenuUpdate;
    SLW_HMENU ConfMenuRunRes;
    SLW_HMENU ConfMenuDate;
    SLW_HMENU GroupMenu;
    SLW_HMENU GroupMenuStart;
    SLW_HMENU GroupMenuOpt;
    SLW_HMENU GroupMenuRunRes;
    uint8_t Reserved1[80];
    TReportPluginInfoFunc ReportPluginInfo; /* use only during command 0 */
    TSetTrayStateFunc SetTrayState;
    TSetProgressStateFunc SetProgressState;
    TAddStringToLogWinFunc AddStringToLogWin;
    TInsertMenuItemFunc InsertMenuItem;
    TChangeMenuItemFunc ChangeMenuItem;
    TSetBtnStateFunc SetBtnState;
    TRunConfListFunc RunConfList; /* null at commands 5 to 13 */
    TApplyAppOptionsFunc ApplyAppOptions;
    TUpdateGroupsFunc UpdateGroups;               /* null at commands 5 to 13 */
    TUpdateSelectConfigsFunc UpdateSelectConfigs; /* null at commands 5 to 13 */
    TSendMessageToParloxFunc SendMessageToParlox;
    TGetConfRunResultsFunc GetConfRunResults;
    TEnumButtonsFunc EnumButtons;
    TGetConfRunErrorsStateFunc GetConfRunErrorsState;
    uint8_t Reserved2[80];
} TPluginCall;

/* The entry point of a plug-in. At command 0 a non-zero result keeps the library loaded; at
 * every other command a non-zero result lets the program release the reference it took for
 * the call. */
typedef int32_t (*TPluginMainFunc)(TPluginCall call);
SLW_API int32_t SLW_PLUGIN_MAIN_FUNC(TPluginCall call);

/* The plug-in API, exported by the program (RunConfList is in stowlark_api.h). */
SLW_API void EnumPlugins(TEnumPluginsProc proc) SLW_NOEXCEPT;
/* The level of the configuration run in progress: 0 none, 1 warning, 2 error. */
SLW_API int32_t GetConfRunErrorsState(void) SLW_NOEXCEPT;
SLW_API void EnumButtons(TEnumButtonsProc proc) SLW_NOEXCEPT;
/* The last run's result block, CR LF after each line; valid until the next call. */
SLW_API const char* GetConfRunResults(void) SLW_NOEXCEPT;
SLW_API SLW_BOOL SendMessageToParlox(const char* server, const char* auxText,
                                     const char* mainText) SLW_NOEXCEPT;
SLW_API void UpdateSelectConfigs(SLW_BOOL fullPaths, const char* group,
                                 const char* config) SLW_NOEXCEPT;
SLW_API void ApplyAppOptions(void) SLW_NOEXCEPT;
SLW_API void UpdateGroups(void) SLW_NOEXCEPT;
SLW_API void SetBtnState(TButtonState state) SLW_NOEXCEPT;
SLW_API SLW_HMENU InsertMenuItem(TMenuItemData data) SLW_NOEXCEPT;
SLW_API SLW_BOOL ChangeMenuItem(TMenuItemData data) SLW_NOEXCEPT;
SLW_API void AddStringToLogWin(const char* text) SLW_NOEXCEPT;
SLW_API void SetProgressState(TProgressState state) SLW_NOEXCEPT;
SLW_API void SetTrayState(TTrayState state) SLW_NOEXCEPT;

/* The main window's commands, as if the user chose them; a disabled command does nothing. */
SLW_API void MainMenuStartStopClick(void) SLW_NOEXCEPT;
SLW_API void MainMenuConfigPropClick(void) SLW_NOEXCEPT;
SLW_API void MainMenuProgramPropClick(void) SLW_NOEXCEPT;
SLW_API void MainMenuShowLogClick(void) SLW_NOEXCEPT;
SLW_API void MainMenuExitClick(void) SLW_NOEXCEPT;
SLW_API void MainMenuButtonsBothClick(void) SLW_NOEXCEPT;
SLW_API void MainMenuButtonsTextClick(void) SLW_NOEXCEPT;
SLW_API void MainMenuButtonsGlyphClick(void) SLW_NOEXCEPT;
SLW_API void MainMenuFontClick(void) SLW_NOEXCEPT;
SLW_API void MainMenuShowDescriptionsClick(void) SLW_NOEXCEPT;
SLW_API void MainMenuShowAllPanelsClick(void) SLW_NOEXCEPT;
SLW_API void MainMenuHideProgramClick(void) SLW_NOEXCEPT;
SLW_API void MainMenuHelpContentsClick(void) SLW_NOEXCEPT;
SLW_API void MainMenuAboutClick(void) SLW_NOEXCEPT;
SLW_API void MainMenuHomepageClick(void) SLW_NOEXCEPT;
SLW_API void TrayMenuShowProgramClick(void) SLW_NOEXCEPT;
SLW_API void TrayMenuHideProgramClick(void) SLW_NOEXCEPT;
SLW_API void TrayMenuMinimizeProgramClick(void) SLW_NOEXCEPT;
SLW_API void ConfMenuRunClick(void) SLW_NOEXCEPT;
SLW_API void ConfMenuOptClick(void) SLW_NOEXCEPT;
SLW_API void ConfMenuUpdateClick(void) SLW_NOEXCEPT;
SLW_API void ConfMenuSwitchToRunResultsClick(void) SLW_NOEXCEPT;
SLW_API void ConfMenuResetLastDateClick(void) SLW_NOEXCEPT;
SLW_API void GroupMenuRunClick(void) SLW_NOEXCEPT;
SLW_API void GroupMenuOptClick(void) SLW_NOEXCEPT;
SLW_API void GroupMenuUpdateClick(void) SLW_NOEXCEPT;
SLW_API void GroupMenuSwitchToRunResultsClick(void) SLW_NOEXCEPT;
SLW_API void ResMenuSwitchToConfSelectClick(void) SLW_NOEXCEPT;

#ifdef __cplusplus
}
#endif

SLW_STATIC_ASSERT(offsetof(TPluginData, Value) == 8, "TPluginData layout");
SLW_STATIC_ASSERT(offsetof(TPluginData, Flag) == 16, "TPluginData layout");
SLW_STATIC_ASSERT(offsetof(TPluginData, Reserved) == 20, "TPluginData layout");
SLW_STATIC_ASSERT(sizeof(TPluginData) == 408, "TPluginData size");

SLW_STATIC_ASSERT(offsetof(TPluginInfo, Autoexec) == 8, "TPluginInfo layout");
SLW_STATIC_ASSERT(offsetof(TPluginInfo, AfterBackup) == 44, "TPluginInfo layout");
SLW_STATIC_ASSERT(offsetof(TPluginInfo, Reserved1) == 48, "TPluginInfo layout");
SLW_STATIC_ASSERT(offsetof(TPluginInfo, Version) == 128, "TPluginInfo layout");
SLW_STATIC_ASSERT(offsetof(TPluginInfo, Descript) == 136, "TPluginInfo layout");
SLW_STATIC_ASSERT(offsetof(TPluginInfo, Copyright) == 144, "TPluginInfo layout");
SLW_STATIC_ASSERT(offsetof(TPluginInfo, Reserved2) == 152, "TPluginInfo layout");
SLW_STATIC_ASSERT(sizeof(TPluginInfo) == 176, "TPluginInfo size");

SLW_STATIC_ASSERT(offsetof(TPluginCall, Command) == 4, "TPluginCall layout");
SLW_STATIC_ASSERT(offsetof(TPluginCall, InData) == 8, "TPluginCall layout");
SLW_STATIC_ASSERT(offsetof(TPluginCall, CurData) == 416, "TPluginCall layout");
SLW_STATIC_ASSERT(offsetof(TPluginCall, Application) == 824, "TPluginCall layout");
SLW_STATIC_ASSERT(offsetof(TPluginCall, StatusBar) == 888, "TPluginCall layout");
SLW_STATIC_ASSERT(offsetof(TPluginCall, MainMenu) == 896, "TPluginCall layout");
SLW_STATIC_ASSERT(offsetof(TPluginCall, OperationsMenu1) == 904, "TPluginCall layout");
SLW_STATIC_ASSERT(offsetof(TPluginCall, MenuAbout1) == 1024, "TPluginCall layout");
SLW_STATIC_ASSERT(offsetof(TPluginCall, PlugMenu) == 1032, "TPluginCall layout");
SLW_STATIC_ASSERT(offsetof(TPluginCall, TrayIcon) == 1040, "TPluginCall layout");
SLW_STATIC_ASSERT(offsetof(TPluginCall, TrayShowItem) == 1064, "TPluginCall layout");
SLW_STATIC_ASSERT(offsetof(TPluginCall, ConfMenu) == 1072, "TPluginCall layout");
SLW_STATIC_ASSERT(offsetof(TPluginCall, ConfMenuDate) == 1112, "TPluginCall layout");
SLW_STATIC_ASSERT(offsetof(TPluginCall, GroupMenu) == 1120, "TPluginCall layout");
SLW_STATIC_ASSERT(offsetof(TPluginCall, GroupMenuRunRes) == 1144, "TPluginCall layout");
SLW_STATIC_ASSERT(offsetof(TPluginCall, Reserved1) == 1152, "TPluginCall layout");
SLW_STATIC_ASSERT(offsetof(TPluginCall, ReportPluginInfo) == 1232, "TPluginCall layout");
SLW_STATIC_ASSERT(offsetof(TPluginCall, RunConfList) == 1288, "TPluginCall layout");
SLW_STATIC_ASSERT(offsetof(TPluginCall, UpdateGroups) == 1304, "TPluginCall layout");
SLW_STATIC_ASSERT(offsetof(TPluginCall, UpdateSelectConfigs) == 1312, "TPluginCall layout");
SLW_STATIC_ASSERT(offsetof(TPluginCall, GetConfRunErrorsState) == 1344, "TPluginCall layout");
SLW_STATIC_ASSERT(offsetof(TPluginCall, Reserved2) == 1352, "TPluginCall layout");
SLW_STATIC_ASSERT(sizeof(TPluginCall) == 1432, "TPluginCall size");

SLW_STATIC_ASSERT(offsetof(TPluginEntry, RecNo) == 8, "TPluginEntry layout");
SLW_STATIC_ASSERT(offsetof(TPluginEntry, Path) == 16, "TPluginEntry layout");
SLW_STATIC_ASSERT(offsetof(TPluginEntry, Descript) == 24, "TPluginEntry layout");
SLW_STATIC_ASSERT(offsetof(TPluginEntry, Type) == 32, "TPluginEntry layout");
SLW_STATIC_ASSERT(offsetof(TPluginEntry, Version) == 40, "TPluginEntry layout");
SLW_STATIC_ASSERT(offsetof(TPluginEntry, Copyright) == 48, "TPluginEntry layout");
SLW_STATIC_ASSERT(offsetof(TPluginEntry, Reserved) == 56, "TPluginEntry layout");
SLW_STATIC_ASSERT(sizeof(TPluginEntry) == 80, "TPluginEntry size");

SLW_STATIC_ASSERT(offsetof(TButtonInfo, Enabled) == 8, "TButtonInfo layout");
SLW_STATIC_ASSERT(offsetof(TButtonInfo, Place) == 16, "TButtonInfo layout");
SLW_STATIC_ASSERT(offsetof(TButtonInfo, Spacing) == 20, "TButtonInfo layout");
SLW_STATIC_ASSERT(offsetof(TButtonInfo, Height) == 32, "TButtonInfo layout");
SLW_STATIC_ASSERT(offsetof(TButtonInfo, DisplayMode) == 36, "TButtonInfo layout");
SLW_STATIC_ASSERT(offsetof(TButtonInfo, Reserved) == 40, "TButtonInfo layout");
SLW_STATIC_ASSERT(sizeof(TButtonInfo) == 80, "TButtonInfo size");

SLW_STATIC_ASSERT(offsetof(TButtonState, ButtonId) == 1, "TButtonState layout");
SLW_STATIC_ASSERT(offsetof(TButtonState, BitmapName) == 8, "TButtonState layout");
SLW_STATIC_ASSERT(offsetof(TButtonState, BitmapInstance) == 16, "TButtonState layout");
SLW_STATIC_ASSERT(offsetof(TButtonState, Enabled) == 24, "TButtonState layout");
SLW_STATIC_ASSERT(offsetof(TButtonState, OwnAction) == 32, "TButtonState layout");
SLW_STATIC_ASSERT(offsetof(TButtonState, Text) == 40, "TButtonState layout");
SLW_STATIC_ASSERT(offsetof(TButtonState, Reserved2) == 48, "TButtonState layout");
SLW_STATIC_ASSERT(sizeof(TButtonState) == 88, "TButtonState size");

SLW_STATIC_ASSERT(offsetof(TMenuItemData, Text) == 8, "TMenuItemData layout");
SLW_STATIC_ASSERT(offsetof(TMenuItemData, Enabled) == 16, "TMenuItemData layout");
SLW_STATIC_ASSERT(offsetof(TMenuItemData, Checked) == 24, "TMenuItemData layout");
SLW_STATIC_ASSERT(offsetof(TMenuItemData, Handle) == 32, "TMenuItemData layout");
SLW_STATIC_ASSERT(offsetof(TMenuItemData, Reserved) == 40, "TMenuItemData layout");
SLW_STATIC_ASSERT(sizeof(TMenuItemData) == 80, "TMenuItemData size");

SLW_STATIC_ASSERT(offsetof(TProgressState, TotalPercent) == 1, "TProgressState layout");
SLW_STATIC_ASSERT(offsetof(TProgressState, Bytes) == 4, "TProgressState layout");
SLW_STATIC_ASSERT(offsetof(TProgressState, Files) == 8, "TProgressState layout");
SLW_STATIC_ASSERT(offsetof(TProgressState, StatusText) == 16, "TProgressState layout");
SLW_STATIC_ASSERT(offsetof(TProgressState, Reserved) == 24, "TProgressState layout");
SLW_STATIC_ASSERT(sizeof(TProgressState) == 48, "TProgressState size");

SLW_STATIC_ASSERT(offsetof(TTrayState, Enabled) == 4, "TTrayState layout");
SLW_STATIC_ASSERT(offsetof(TTrayState, Hint) == 8, "TTrayState layout");
SLW_STATIC_ASSERT(offsetof(TTrayState, Reserved) == 16, "TTrayState layout");
SLW_STATIC_ASSERT(sizeof(TTrayState) == 40, "TTrayState size");

#endif
