/*
 * Tests the notice functions against Receiver, a real listener process on the slots "qfen" and
 * "auxqfen" whose lines read "<slot> <length> <text>", while FakeMainWindow records waits, status
 * texts and log lines and moves its clock on each wait. XDG_RUNTIME_DIR is pointed into the
 * temporary folder for the test's duration, and tests with receivers create dir/run first.
 */
#include <gtest/gtest.h>

#include "engine/AppOptions.h"
#include "engine/NetSendUnit.h"
#include "platform/Files.h"
#include "platform/StringList.h"
#include "tests/engine/NoticeListener.h"
#include "tests/support/FakeMainWindow.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/TempDir.h"

namespace stowlark {
namespace {

using testing::OfSlot;
using testing::Receiver;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WaitUntil;

class Notices : public ::testing::Test {
protected:
    void SetUp() override { IniFileName.clear(); }  // no broadcast address
    TempDir dir;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", dir / "run"};
    testing::FakeMainWindow window;
};

TEST_F(Notices, TheCountdownTakesOneStepMoreThanTheDelay) {
    ASSERT_TRUE(ForceDirectories(dir / "run"));
    // Delay 3 gives four countdown texts, 3 down to 0, four 1000 ms waits and four seconds on the
    // clock, while delay 0 gives one of each.
    for (const uint16_t delay : {0, 3}) {
        SCOPED_TRACE(delay);
        Receiver receiver(dir / ("out" + std::to_string(delay)), {"qfen", "auxqfen"});
        window.waits.clear();
        window.log.clear();
        const TDateTime before = Now();
        TAlias group;
        group.MessageBefore = "Backup starts";
        group.MessageDelay = delay;
        NoticeBeforeRun(group);

        const StringList lines = receiver.Drain();
        EXPECT_EQ(OfSlot(lines, "qfen"), StringList{"qfen 13 Backup starts"});
        StringList aux, status;
        for (int n = delay; n >= 0; --n) {
            const std::string text = std::to_string(n) + " seconds before archiving...";
            // The length is the text's byte count: "3 seconds before archiving..." is 29.
            aux.push_back("auxqfen " + std::to_string(text.size()) + " " + text);
            status.push_back("status:" + text);
        }
        // After the countdown the auxiliary slot gets a last 25-byte text.
        aux.push_back("auxqfen 25 Archiving, please wait...");
        EXPECT_EQ(OfSlot(lines, "auxqfen"), aux);
        // Other window calls are dropped so that only status texts are compared.
        std::erase_if(window.calls, [](const std::string& c) { return !c.starts_with("status:"); });
        EXPECT_EQ(window.calls, status);
        window.calls.clear();
        EXPECT_EQ(window.waits, std::vector<int>(delay + 1, 1000));
        EXPECT_NEAR((Now() - before) * 86400, delay + 1, 1e-3);
        // One log line covers the whole notice, however many messages went.
        EXPECT_EQ(window.log, StringList{"Message sent to Parlox"});
    }
}

TEST_F(Notices, NoTextsSendNothingAndWaitNothing) {
    ASSERT_TRUE(ForceDirectories(dir / "run"));
    Receiver receiver(dir / "out", {"qfen", "auxqfen"});
    TAlias group;
    group.MessageDelay = 60;
    // Without MessageBefore or MessageAfter, even a 60-second delay sends nothing and waits for
    // nothing.
    NoticeBeforeRun(group);
    NoticeAfterRun(group);
    EXPECT_EQ(receiver.Drain(), StringList{});
    EXPECT_TRUE(window.waits.empty());
    EXPECT_TRUE(window.log.empty());
    EXPECT_TRUE(window.calls.empty());
}

TEST_F(Notices, AfterTheRunTheAuxiliaryLineIsClearedAndTheTextSent) {
    ASSERT_TRUE(ForceDirectories(dir / "run"));
    Receiver receiver(dir / "out", {"qfen", "auxqfen"});
    TAlias group;
    group.MessageAfter = "Backup is over";
    NoticeAfterRun(group);
    const StringList lines = receiver.Drain();
    // The auxiliary slot is cleared with a one-byte text, a single space.
    EXPECT_EQ(OfSlot(lines, "auxqfen"), StringList{"auxqfen 1  "});
    EXPECT_EQ(OfSlot(lines, "qfen"), StringList{"qfen 14 Backup is over"});
}

TEST_F(Notices, ATextIsOneMessageOfExactlyItsBytes) {
    ASSERT_TRUE(ForceDirectories(dir / "run"));
    Receiver receiver(dir / "out", {"qfen"});
    EXPECT_TRUE(WriteMailslotText(".", "qfen", "0123456789"));
    const char bytes[] = {'a', '\0', '\n', 'b'};
    // Both "." and "*" reach this computer's receiver, and the NUL and newline travel inside one
    // 4-byte message, which the receiver prints escaped.
    EXPECT_TRUE(WriteMailslot("*", "qfen", bytes, sizeof bytes));
    EXPECT_EQ(receiver.Drain(), (StringList{"qfen 10 0123456789", "qfen 4 a\\x00\\x0Ab"}));
}

TEST_F(Notices, SendNoticeAnswersForTheMainSlotOnly) {
    ASSERT_TRUE(ForceDirectories(dir / "run"));
    EXPECT_FALSE(SendNotice(".", "aux", "main"));
    {
        Receiver receiver(dir / "aux-only", {"auxqfen"});
        // With only the auxiliary slot listening, the aux text arrives, yet the answer is false.
        EXPECT_FALSE(SendNotice(".", "Archiving", "Main text"));
        EXPECT_EQ(receiver.Drain(), StringList{"auxqfen 9 Archiving"});
    }
    Receiver receiver(dir / "both", {"qfen", "auxqfen"});
    EXPECT_TRUE(SendNotice(".", "Archiving", "Main text"));
    // A server name holding a slash fails.
    EXPECT_FALSE(SendNotice("bad/server", "Archiving", "Main text"));
    const StringList lines = receiver.Drain();
    EXPECT_EQ(OfSlot(lines, "qfen"), StringList{"qfen 9 Main text"});
    EXPECT_EQ(OfSlot(lines, "auxqfen"), StringList{"auxqfen 9 Archiving"});
}

TEST_F(Notices, WithoutReceiversTheCountdownStillRuns) {
    // With no listener, a delay of 1 still gives two waits and the same log line.
    TAlias group;
    group.MessageBefore = "Backup starts";
    group.MessageDelay = 1;
    NoticeBeforeRun(group);
    EXPECT_EQ(window.waits, (std::vector<int>{1000, 1000}));
    EXPECT_EQ(window.log, StringList{"Message sent to Parlox"});
}

}  // namespace
}  // namespace stowlark
