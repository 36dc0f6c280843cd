/* Functions the Stowlark program exports to its plug-ins, with the records they fill.
 *
 * Every function is looked up by name in the running program. Records keep their field
 * order; integers are little-endian, BOOL is 32 bits (-1 true, 0 false; any non-zero value
 * reads as true), texts are zero-terminated 8-bit strings owned by the program. */
#ifndef STOWLARK_STOWLARK_API_H
#define STOWLARK_STOWLARK_API_H

#include <stddef.h>
#include <stdint.h>

#include "stowlark/stowlark_base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The command line as the program parsed it at start-up. */
typedef struct TCmdLineData {
    SLW_BOOL SwitchS;      /* -S: unattended run */
    SLW_BOOL SwitchB;      /* -B: start hidden */
    SLW_BOOL SwitchH;      /* -H together with -S: no tray icon */
    uint8_t Reserved[16];  /* not written */
    SLW_BOOL RunRequested; /* a valid target was named */
    SLW_BOOL IsGroup;
    SLW_BOOL IsConfig;
    const char* Target; /* full path of the group folder or configuration; never null */
    uint8_t ParamCount; /* low 8 bits of the number of parameters */
    uint8_t Unused[3];  /* not written */
    int32_t Zero;       /* written as 0 */
} TCmdLineData;

/* The application options. Texts handed out stay valid until the next call of
 * GetApplicationOptions. */
typedef struct TAppOptData {
    SLW_BOOL GlobalLog;
    SLW_BOOL ShowDescriptions;
    SLW_BOOL ShowTrayIcon;
    uint8_t Reserved1[24]; /* neither written nor read */
    uint8_t Align1[4];     /* neither written nor read */
    const char* ConfigDLL;
    const char* AppConfigDLL;
    const char* CompressDLL;
    const char* IniFile;      /* output only */
    const char* ExeFile;      /* output only */
    const char* MenuDir;      /* output only: <program folder>/Menu */
    const char* PluginsDir;   /* output only: <program folder>/Plugins */
    const char* AliasesDir;   /* output only: <program folder>/Aliases */
    const char* LanguageName; /* output only: "ENGLISH" */
    uint8_t Reserved2[24];    /* zeros on output, ignored on input */
} TAppOptData;

SLW_API void GetCommandLineData(TCmdLineData* data) SLW_NOEXCEPT;
SLW_API void GetApplicationOptions(TAppOptData* data) SLW_NOEXCEPT;
SLW_API void SetApplicationOptions(TAppOptData data) SLW_NOEXCEPT;
SLW_API void SetDateFmt(void) SLW_NOEXCEPT;
/* The numbered values <prefix>0, <prefix>1, ... of a section of an INI file, each followed by
 * CR LF; null when there are none. The text stays valid until the next call. */
SLW_API const char* GetStringsFromConf(const char* file, const char* section,
                                       const char* prefix) SLW_NOEXCEPT;
/* Replaces the section with the lines of the text (split at CR, LF or CR LF) as numbered
 * values; an empty text removes the section. A null argument counts as empty. */
SLW_API void SetStringsToConf(const char* file, const char* section, const char* prefix,
                              const char* text) SLW_NOEXCEPT;
/* Runs each configuration file named by the text (one full path a line, lines ended by CR LF,
 * CR or LF) in turn; afterwards no group or configuration is current. Nothing happens while a
 * run is in progress. */
SLW_API void RunConfList(const char* text) SLW_NOEXCEPT;
/* Afterwards no group is current: later runs send their own network notices. */
SLW_API void ResetCurrentGroup(void) SLW_NOEXCEPT;

/* The main window. */
/* The full paths of the selected configurations, each followed by CR LF, else those of the
 * selected groups; null when nothing is selected. The text stays valid until the next call. */
SLW_API const char* GetSelectedItems(void) SLW_NOEXCEPT;
/* The run results take the place of the group and configuration lists, which are locked. */
SLW_API void ShowRunResults(void) SLW_NOEXCEPT;
/* The group and configuration lists come back, unlocked. */
SLW_API void HideRunResults(void) SLW_NOEXCEPT;
SLW_API void ClearRunResults(void) SLW_NOEXCEPT;
/* Every list, button and menu of the main window off (busy cursor), or on again. */
SLW_API void DisableAllControls(void) SLW_NOEXCEPT;
SLW_API void EnableAllControls(void) SLW_NOEXCEPT;
/* Shows or hides the commands that hide the window; only the low byte of show is read. */
SLW_API void ShowTrayControls(SLW_BOOL show) SLW_NOEXCEPT;

#ifdef __cplusplus
}
#endif

SLW_STATIC_ASSERT(sizeof(void*) == 8, "the plug-in interface is laid out for 64-bit programs");
SLW_STATIC_ASSERT(offsetof(TCmdLineData, Reserved) == 12, "TCmdLineData layout");
SLW_STATIC_ASSERT(offsetof(TCmdLineData, RunRequested) == 28, "TCmdLineData layout");
SLW_STATIC_ASSERT(offsetof(TCmdLineData, Target) == 40, "TCmdLineData layout");
SLW_STATIC_ASSERT(offsetof(TCmdLineData, ParamCount) == 48, "TCmdLineData layout");
SLW_STATIC_ASSERT(offsetof(TCmdLineData, Zero) == 52, "TCmdLineData layout");
SLW_STATIC_ASSERT(sizeof(TCmdLineData) == 56, "TCmdLineData size");
SLW_STATIC_ASSERT(offsetof(TAppOptData, Reserved1) == 12, "TAppOptData layout");
SLW_STATIC_ASSERT(offsetof(TAppOptData, ConfigDLL) == 40, "TAppOptData layout");
SLW_STATIC_ASSERT(offsetof(TAppOptData, IniFile) == 64, "TAppOptData layout");
SLW_STATIC_ASSERT(offsetof(TAppOptData, LanguageName) == 104, "TAppOptData layout");
SLW_STATIC_ASSERT(offsetof(TAppOptData, Reserved2) == 112, "TAppOptData layout");
SLW_STATIC_ASSERT(sizeof(TAppOptData) == 136, "TAppOptData size");

#endif
