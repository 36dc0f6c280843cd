/* The entry points of the program's companion libraries, the configuration editor
 * (Marrowby.so) and the settings and log viewer library (Tessil.so).
 *
 * The program loads a library from its own folder by the file name its options give, looks an
 * entry point up by name and calls it on its GUI thread. The call shows the library's window
 * modally, parented to the program's main window (null: no parent) and using the program's
 * QApplication, and returns when the user has closed it. Texts are zero-terminated UTF-8; a
 * null text counts as empty. The integers marked unused are passed as 0. No exception leaves
 * an entry point. */
#ifndef STOWLARK_STOWLARK_LIBRARIES_H
#define STOWLARK_STOWLARK_LIBRARIES_H

#include <stdint.h>

#include "stowlark/stowlark_base.h"

#ifdef __cplusplus
class QWidget;
extern "C" {
#else
typedef struct QWidget QWidget;
#endif

/* Marrowby: the editor, with the group (its folder name) and the configuration (its file name
 * with extension) selected; either may be empty. */
#define SLW_SHOW_CONF_FORM "ShowConfForm"
SLW_API void ShowConfForm(QWidget* appWindow, const char* groupName, const char* configName,
                          int32_t unused4, int32_t unused5) SLW_NOEXCEPT;
typedef void (*TShowConfForm)(QWidget* appWindow, const char* groupName, const char* configName,
                              int32_t unused4, int32_t unused5);

/* Marrowby: the options of the group whose folder path is given; an empty path shows nothing. */
#define SLW_SHOW_GROUP_OPT "ShowGroupOpt"
SLW_API void ShowGroupOpt(QWidget* appWindow, const char* groupPath, int32_t unused3,
                          int32_t unused4) SLW_NOEXCEPT;
typedef void (*TShowGroupOpt)(QWidget* appWindow, const char* groupPath, int32_t unused3,
                              int32_t unused4);

/* Tessil: the global settings dialog, the viewer of the global log, and the viewer of any
 * text file. */
#define SLW_SHOW_APP_CONF_FORM "ShowAppConfForm"
#define SLW_VIEW_LOG "_ViewLog"
#define SLW_CUSTOM_VIEW "_CustomView"
SLW_API void ShowAppConfForm(QWidget* appWindow, int32_t unused2, int32_t unused3) SLW_NOEXCEPT;
SLW_API void _ViewLog(QWidget* appWindow, int32_t unused2, int32_t unused3) SLW_NOEXCEPT;
SLW_API void _CustomView(QWidget* appWindow, const char* fileName, int32_t unused3,
                         int32_t unused4) SLW_NOEXCEPT;
typedef void (*TShowAppConfForm)(QWidget* appWindow, int32_t unused2, int32_t unused3);
typedef void (*TViewLog)(QWidget* appWindow, int32_t unused2, int32_t unused3);
typedef void (*TCustomView)(QWidget* appWindow, const char* fileName, int32_t unused3,
                            int32_t unused4);

#ifdef __cplusplus
}
#endif

#endif
