// The library's entry points.
#include "stowlark/stowlark_libraries.h"

void ShowConfForm(QWidget*, const char*, const char*, int32_t, int32_t) noexcept {}

void ShowGroupOpt(QWidget*, const char*, int32_t, int32_t) noexcept {}
