// The engine functions Stowlark exports to its plug-ins: the numbered lists of configuration
// files, run lists, and the reset of the current group.
#include <cstdio>
#include <exception>
#include <string>

#include "engine/ConfigRecords.h"
#include "engine/ConfigRun.h"
#include "engine/GroupRun.h"
#include "engine/MainWindowServices.h"
#include "stowlark/stowlark_api.h"

using namespace stowlark;

namespace {

std::string Text(const char* p) {
    return p ? std::string(p) : std::string();
}

void Report(const char* function, const char* what) {
    std::fprintf(stderr, "Stowlark: %s: %s\n", function, what);
}

}  // namespace

extern "C" SLW_API const char* GetStringsFromConf(const char* file, const char* section,
                                                  const char* prefix) noexcept {
    // The text handed out stays valid until the next call.
    static std::string result;
    try {
        const std::string path = Text(file), name = Text(section);
        if (path.empty() || name.empty()) return nullptr;
        StringList list;
        ReadNumberedStrings(path, name, Text(prefix), list);
        if (list.empty()) return nullptr;
        result = JoinLines(list, "\r\n");
        return result.c_str();
    } catch (const std::exception& e) {
        Report("GetStringsFromConf", e.what());
    } catch (...) {
        Report("GetStringsFromConf", "unknown error");
    }
    return nullptr;
}

extern "C" SLW_API void SetStringsToConf(const char* file, const char* section, const char* prefix,
                                         const char* text) noexcept {
    try {
        // Without a file or a section there is nothing to write to.
        const std::string path = Text(file), name = Text(section);
        if (path.empty() || name.empty()) return;
        if (!WriteNumberedStrings(path, name, Text(prefix), SplitLines(Text(text))))
            Report("SetStringsToConf",
                   ("the list could not be written to \"" + path + "\"").c_str());
    } catch (const std::exception& e) {
        Report("SetStringsToConf", e.what());
    } catch (...) {
        Report("SetStringsToConf", "unknown error");
    }
}

extern "C" SLW_API void RunConfList(const char* text) noexcept {
    try {
        // A library may ask from its clean-up at the program's end, when nothing a run
        // needs is left.
        if (!MainWindowInstalled()) {
            Report("RunConfList", "the program has no main window; the list was not run");
            return;
        }
        // A plug-in may ask during a run's events; a run inside a run is refused.
        if (RunActive()) {
            Report("RunConfList", "a run is in progress; the list was not run");
            return;
        }
        {
            RunScope scope;
            for (const std::string& path : SplitLines(Text(text))) RunConfInScope(path);
        }
        MainWindow().ClearListSelection();
        stowlark::ResetCurrentGroup();
        ClearCurrentConf();
    } catch (const std::exception& e) {
        Report("RunConfList", e.what());
    } catch (...) {
        Report("RunConfList", "unknown error");
    }
}

extern "C" SLW_API void ResetCurrentGroup(void) noexcept {
    stowlark::ResetCurrentGroup();
}
