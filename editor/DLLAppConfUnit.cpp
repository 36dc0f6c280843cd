// The library's entry points.
#include <exception>

#include "editor/AliasesOptUnit.h"
#include "editor/configurator.h"
#include "engine/MsgBoxes.h"
#include "stowlark/stowlark_libraries.h"
#include "widgets/MessageBoxes.h"

namespace {

// For one call the library's message boxes belong to the caller's window; afterwards the
// library's boxes are what they were before.
class CallerMessageBoxes {
public:
    explicit CallerMessageBoxes(QWidget* appWindow)
        : previous_(stowlark::GetMessageBoxService()), boxes_(appWindow) {
        stowlark::SetMessageBoxService(&boxes_);
    }
    ~CallerMessageBoxes() { stowlark::SetMessageBoxService(previous_); }
    CallerMessageBoxes(const CallerMessageBoxes&) = delete;
    CallerMessageBoxes& operator=(const CallerMessageBoxes&) = delete;

private:
    stowlark::MessageBoxService* previous_;
    stowlark::QtMessageBoxService boxes_;
};

// Shows what escaped a call in the information box; nothing is unwound into the caller.
template <typename Call>
void Guarded(QWidget* appWindow, Call call) noexcept {
    try {
        CallerMessageBoxes boxes(appWindow);
        try {
            call();
        } catch (const std::exception& e) {
            stowlark::ShowInfo(e.what());
        } catch (...) {
            stowlark::ShowInfo("Unknown error");
        }
    } catch (...) {
    }
}

}  // namespace

void ShowConfForm(QWidget* appWindow, const char* groupName, const char* configName, int32_t,
                  int32_t) noexcept {
    Guarded(appWindow, [&] {
        stowlark::ShowEditor(appWindow, groupName ? groupName : "", configName ? configName : "");
    });
}

void ShowGroupOpt(QWidget* appWindow, const char* groupPath, int32_t, int32_t) noexcept {
    stowlark::ShowGroupOptionsForCaller(appWindow, groupPath);
}
