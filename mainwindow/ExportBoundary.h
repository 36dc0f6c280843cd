// The edge between the program and a plug-in that calls one of its exported functions: the
// function acts on the main window when there is one and does nothing otherwise, and an
// exception is reported on standard error instead of being thrown back into the caller.
// The window may only be touched from its own thread: a call from any other thread (a
// plug-in's worker) is refused with a line on standard error.
#pragma once

#include <cstdio>
#include <exception>

#include <QThread>

#include "mainwindow/MainUnit.h"

namespace stowlark {

template <typename F>
void OnWindow(const char* name, F&& action) noexcept {
    try {
        TMainForm* form = TMainForm::Instance();
        if (!form) return;
        if (QThread::currentThread() != form->thread()) {
            std::fprintf(stderr,
                         "Stowlark: %s: called outside the program's main thread; ignored\n", name);
            return;
        }
        action(*form);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Stowlark: %s: %s\n", name, e.what());
    } catch (...) {
        std::fprintf(stderr, "Stowlark: %s failed\n", name);
    }
}

}  // namespace stowlark
