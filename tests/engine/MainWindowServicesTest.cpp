/*
 * Checks MainWindow() without a window, where it gives the system's names and a Wait that returns
 * well within its 60 seconds, and with a FakeMainWindow in scope, which takes the log and user
 * name and whose Wait moves Now's clock.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/MainWindowServices.h"
#include "platform/SystemInfo.h"
#include "tests/support/FakeMainWindow.h"

namespace stowlark {
namespace {

TEST(MainWindowServices, WithoutWindowTheSystemNamesAreShownAndWaitsReturn) {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(MainWindow().ComputerName(), host);
    EXPECT_FALSE(MainWindow().UserName().empty());
    const TDateTime before = Now();
    MainWindow().Wait(60000);
    // TDateTime counts days, so this is 30 seconds.
    EXPECT_LT(Now() - before, 30.0 / 86400);
}

TEST(MainWindowServices, FakeWindowTakesOverAndItsWaitsMoveItsClock) {
    {
        testing::FakeMainWindow window;
        const TDateTime before = Now();
        MainWindow().Wait(1500);
        MainWindow().AddLogLine("line");
        EXPECT_NEAR((Now() - before) * 86400, 1.5, 1e-6);
        EXPECT_EQ(window.log, StringList{"line"});
        EXPECT_EQ(MainWindow().UserName(), "tester");
    }
    // Leaving the fake's scope brings the system user name back.
    EXPECT_NE(MainWindow().UserName(), "tester");
}

}  // namespace
}  // namespace stowlark
