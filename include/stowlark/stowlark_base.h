/* What every interface of the Stowlark program shares: how a library or the program exports a
 * function, the 32-bit BOOL (-1 true, 0 false; any non-zero value reads as true) and the
 * compile-time checks of a record's layout, in C and in C++. */
#ifndef STOWLARK_STOWLARK_BASE_H
#define STOWLARK_STOWLARK_BASE_H

#include <stdint.h>

#define SLW_API __attribute__((visibility("default")))

typedef int32_t SLW_BOOL;
#define SLW_TRUE (-1)
#define SLW_FALSE 0

#ifdef __cplusplus
#define SLW_NOEXCEPT noexcept
#define SLW_STATIC_ASSERT static_assert
#else
#define SLW_NOEXCEPT
#if defined(__GNUC__)
/* Marked as an extension, so that plug-ins built as C99 with -Wpedantic stay quiet. */
#define SLW_STATIC_ASSERT __extension__ _Static_assert
#else
#define SLW_STATIC_ASSERT _Static_assert
#endif
#endif

#endif
