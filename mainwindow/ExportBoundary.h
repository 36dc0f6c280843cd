// The edge between the program and a plug-in that calls one of its exported functions: the
// function acts on the main window when there is one and does nothing otherwise, and an
// exception is reported on standard error instead of being thrown back into the caller.
#pragma once

#include <cstdio>
#include <exception>

#include "mainwindow/MainUnit.h"

namespace stowlark {

template <typename F>
void OnWindow(const char* name, F&& action) noexcept {
    try {
        if (TMainForm* form = TMainForm::Instance()) action(*form);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Stowlark: %s: %s\n", name, e.what());
    } catch (...) {
        std::fprintf(stderr, "Stowlark: %s failed\n", name);
    }
}

}  // namespace stowlark
