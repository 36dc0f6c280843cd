// The edge of a library's entry call: the caller's message boxes for the length of the call,
// and what the call throws shown over the caller's window instead of reaching the caller.
#include <functional>
#include <stdexcept>

#include <QMessageBox>

#include <gtest/gtest.h>

#include "tests/support/ModalDialogs.h"
#include "widgets/LibraryCall.h"

using namespace stowlark;
using stowlark::testing::AnswerNextBox;
using stowlark::testing::SeenBox;

namespace {

struct SilentBoxes : MessageBoxService {
    void showInfo(const std::string&) override {}
    bool askYesNo(const std::string&) override { return false; }
};

TEST(LibraryCall, TheCallersBoxesShowWhatTheCallThrowsAndTheLibrarysComeBack) {
    SilentBoxes library;
    SetMessageBoxService(&library);
    QWidget caller;
    struct Case {
        std::function<void()> work;
        const char* unknownError;
        QString shown;
    };
    const Case cases[] = {
        {[] { throw std::runtime_error("Out of luck"); }, "Unknown error", "Out of luck"},
        {[] { throw 42; }, "Unknown error", "Unknown error"},
        {[] { throw 42; }, "The group options could not be shown.",
         "The group options could not be shown."},
    };
    for (const Case& c : cases) {
        SeenBox seen;
        AnswerNextBox(seen, QMessageBox::Ok);
        RunLibraryCall(
            &caller,
            [&] {
                EXPECT_NE(GetMessageBoxService(), &library);
                c.work();
            },
            c.unknownError);
        EXPECT_EQ(seen.text, c.shown);
        EXPECT_EQ(seen.parent, &caller);
        EXPECT_EQ(GetMessageBoxService(), &library);
    }
    SetMessageBoxService(nullptr);
}

}  // namespace
