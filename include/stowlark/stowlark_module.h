/* The interface of an external compression module: a shared library in the program's folder
 * (named by CompressDLL in section Parameters of the application INI file) that packs a run's
 * archive in place of the program's own ZIP engine.
 *
 * A module exports _GetLibInfo, _ShowOptions, _RegisterPlugin and a compress function whose
 * name it reports through the information callback. The program loads the module by its path
 * in the program's folder for the length of one call and calls it on its GUI thread; the
 * callbacks are called from within that call. Texts are zero-terminated UTF-8, owned by their
 * sender: a receiver copies what it keeps before it returns. BOOL is 32 bits, -1 true and
 * 0 false; any non-zero value reads as true. Every result is read as 32 bits. A window handle
 * is pointer-wide and identifies the program's main window (0: none). No exception may leave
 * an entry point or a callback. */
#ifndef STOWLARK_STOWLARK_MODULE_H
#define STOWLARK_STOWLARK_MODULE_H

#include <stddef.h>
#include <stdint.h>

#include "stowlark/stowlark_base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef intptr_t TModuleWindow;

/* What a module tells about itself, called by _GetLibInfo before it returns: a first text
 * kept by the program, the module's description, the name of its compress function and a
 * fourth text kept by the program. A null text counts as empty; the two values are ignored. */
typedef void (*TModuleInfoCallback)(const char* info1, const char* description,
                                    const char* compressFunction, const char* info4,
                                    int32_t unused5, int32_t unused6);

/* Progress of the current file or of the whole run in percent; only the low 8 bits are read. */
typedef void (*TModulePercentCallback)(int32_t percent);
/* The archive's size so far in bytes. */
typedef void (*TModuleSizeCallback)(int64_t bytes);
/* A line for the program's log window, or a problem for the run's problem list. */
typedef void (*TModuleTextCallback)(const char* text);

/* Counts the compress function fills in. The program presets 0, 0, -1. */
typedef struct TModuleCounts {
    int32_t Total;     /* files in the archive */
    int32_t Processed; /* files processed in this run */
    int32_t Result;    /* 0: the module failed; any other value: success */
} TModuleCounts;

/* The compress function, exported under the name the module reports. It writes the archive
 * at tempArchive (the final path for a target on removable media); when the configuration
 * updates its archive, that file is a copy of the previous archive. cfgFullPath is the
 * configuration file; tempLog is the run's log, which the module may append to. notHidden is
 * TRUE unless the program was started hidden (-B) with a valid target; unattended is TRUE
 * for a run started with -S; newCycle is TRUE when this run begins a new archive cycle. The
 * two trailing values are 0. The result is not used: the run judges the module by
 * counts->Result. */
typedef SLW_BOOL (*TModuleCompress)(TModulePercentCallback fileProgress,
                                    TModulePercentCallback totalProgress,
                                    TModuleSizeCallback archiveSize, TModuleTextCallback logLine,
                                    TModuleTextCallback problem, const char* cfgFullPath,
                                    const char* tempArchive, const char* tempLog,
                                    SLW_BOOL notHidden, SLW_BOOL unattended, SLW_BOOL newCycle,
                                    TModuleCounts* counts, int32_t zero13, int32_t zero14);

/* TRUE when the library is a module of this program; calls info before it returns. The two
 * trailing values are 0. */
#define SLW_GET_LIB_INFO "_GetLibInfo"
SLW_API SLW_BOOL _GetLibInfo(TModuleWindow appWindow, TModuleInfoCallback info, int32_t unused3,
                             int32_t unused4) SLW_NOEXCEPT;
typedef SLW_BOOL (*TGetLibInfo)(TModuleWindow appWindow, TModuleInfoCallback info, int32_t unused3,
                                int32_t unused4);

/* Shows the module's own options and stores them. */
#define SLW_SHOW_OPTIONS "_ShowOptions"
SLW_API void _ShowOptions(TModuleWindow appWindow, int32_t unused2, int32_t unused3) SLW_NOEXCEPT;
typedef void (*TShowOptions)(TModuleWindow appWindow, int32_t unused2, int32_t unused3);

/* Makes the module the active compression module: it writes its file name under key
 * CompressDll of section Parameters in the application INI file (Stowlark.ini beside it). */
#define SLW_REGISTER_PLUGIN "_RegisterPlugin"
SLW_API void _RegisterPlugin(TModuleWindow appWindow, int32_t unused2,
                             int32_t unused3) SLW_NOEXCEPT;
typedef void (*TRegisterPlugin)(TModuleWindow appWindow, int32_t unused2, int32_t unused3);

#ifdef __cplusplus
}
#endif

SLW_STATIC_ASSERT(sizeof(TModuleWindow) == sizeof(void*), "a window handle is pointer-wide");
SLW_STATIC_ASSERT(sizeof(SLW_BOOL) == 4, "BOOL is 32 bits");
SLW_STATIC_ASSERT(offsetof(TModuleCounts, Total) == 0, "TModuleCounts layout");
SLW_STATIC_ASSERT(offsetof(TModuleCounts, Processed) == 4, "TModuleCounts layout");
SLW_STATIC_ASSERT(offsetof(TModuleCounts, Result) == 8, "TModuleCounts layout");
SLW_STATIC_ASSERT(sizeof(TModuleCounts) == 12, "TModuleCounts size");

#endif
