/* The entry points of the program's companion libraries, the configuration editor
 * (Marrowby.so) and the settings and log viewer library (Tessil.so). The program loads a
 * library by the file name its options give, looks an entry point up by name and calls it;
 * the call shows the library's window modally, owned by the program's main window, and
 * returns when the user has closed it. No exception leaves an entry point. */
#ifndef STOWLARK_STOWLARK_LIBRARIES_H
#define STOWLARK_STOWLARK_LIBRARIES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The editor, on the given group (its folder name) and configuration (its file name with
 * extension); either may be empty or null. The two integers are not used (0). */
#define SLW_SHOW_CONF_FORM "ShowConfForm"
typedef void (*TShowConfForm)(void* AppWindow, const char* GroupName, const char* ConfigName,
                              int32_t Unused1, int32_t Unused2);

/* The global settings dialog and the viewer of the global log. The integers are not used. */
#define SLW_SHOW_APP_CONF_FORM "ShowAppConfForm"
#define SLW_VIEW_LOG "_ViewLog"
typedef void (*TShowAppConfForm)(void* AppWindow, int32_t Unused1, int32_t Unused2);
typedef void (*TViewLog)(void* AppWindow, int32_t Unused1, int32_t Unused2);

#ifdef __cplusplus
}
#endif

#endif
