/*
 * Tests the Qt message box service in two settings. With a display, each kind of box must show the
 * right title, text, icon, buttons, parent and plain-text format. Without one, SetAnswerUnasked
 * makes every box answer with its default instead of opening. Each such box writes a line to the
 * main window's log, and every box except a question answered Yes also writes one to standard
 * error.
 */
#include "tests/support/FakeMainWindow.h"
#include "tests/support/ModalDialogs.h"
#include "widgets/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace stowlark;
using stowlark::testing::AnswerNextBox;
using stowlark::testing::SeenBox;

TEST(QtMessageBoxes, InformationAndQuestionBoxes) {
    QWidget owner;
    // The widget given here becomes the parent of every box the service shows.
    QtMessageBoxService service(&owner);
    SetMessageBoxService(&service);

    SeenBox seen;
    // The next box is recorded into seen and closed with Ok, so ShowInfo returns without a user.
    AnswerNextBox(seen, QMessageBox::Ok);
    ShowInfo("Archive written");
    EXPECT_EQ(seen.title, "Stowlark");
    EXPECT_EQ(seen.text, "Archive written");
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    EXPECT_EQ(seen.parent, &owner);

    // The same without an icon.
    AnswerNextBox(seen, QMessageBox::Ok);
    // showPlain is reached on the service itself, not through a free function.
    service.showPlain("Library \"x.so\" is damaged");
    EXPECT_EQ(seen.title, "Stowlark");
    EXPECT_EQ(seen.text, "Library \"x.so\" is damaged");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    EXPECT_EQ(seen.parent, &owner);

    AnswerNextBox(seen, QMessageBox::Yes);
    EXPECT_TRUE(AskYesNo("Run the group?"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);

    // Names in angle brackets are text, not markup.
    AnswerNextBox(seen, QMessageBox::No);
    // The No answer makes AskYesNo return false; the box must show "<b>" literally rather than as
    // bold markup.
    EXPECT_FALSE(AskYesNo("Run the group <b>?"));
    EXPECT_EQ(seen.text, "Run the group <b>?");
    EXPECT_EQ(seen.format, Qt::PlainText);
    SetMessageBoxService(nullptr);
}

TEST(QtMessageBoxes, WithoutDisplayBoxesTakeTheirDefaultsAndSaySo) {
    stowlark::testing::FakeMainWindow window;
    // Without an owner, the log lines go to the FakeMainWindow.
    QtMessageBoxService service;
    SetMessageBoxService(&service);
    // Unasked, a yes/no question answers Yes and an Ok/Cancel question answers Cancel, as the
    // expected log shows.
    SetAnswerUnasked(true);
    // No box may open: one would wait for ever for an answer nobody can give.
    QTimer::singleShot(0, [] { EXPECT_EQ(QApplication::activeModalWidget(), nullptr); });
    ::testing::internal::CaptureStderr();
    ShowInfo("Please insert the disk #2 and press \"OK\"");
    EXPECT_TRUE(AskYesNo("Execute configuration \"DOCS.CFG\"?"));
    EXPECT_FALSE(service.askOkCancel("Insert disk 3"));
    service.showPlain("Error loading library \"Tessil.so\"");
    // A name in the text may hold any byte: no control of it reaches the caller's terminal.
    ShowInfo("Cannot write \"/opt/\x1b]0;t\x07/x.ini\"\nagain");
    // The log turns the newline into a space, and standard error also writes the control bytes as
    // \x escapes. For example, the escape byte becomes "\x1b".
    const std::string told = ::testing::internal::GetCapturedStderr();
    SetAnswerUnasked(false);
    SetMessageBoxService(nullptr);
    // The question answered Yes appears in the log but not on standard error.
    EXPECT_EQ(window.log, (StringList{
                              "NO DISPLAY: \"Please insert the disk #2 and press \"OK\"\"",
                              "NO DISPLAY: \"Execute configuration \"DOCS.CFG\"?\" ANSWERED YES",
                              "NO DISPLAY: \"Insert disk 3\" ANSWERED CANCEL",
                              "NO DISPLAY: \"Error loading library \"Tessil.so\"\"",
                              "NO DISPLAY: \"Cannot write \"/opt/\x1b]0;t\x07/x.ini\" again\"",
                          }));
    // A question answered Yes is no problem.
    EXPECT_EQ(told,
              "Stowlark: NO DISPLAY: \"Please insert the disk #2 and press \"OK\"\"\n"
              "Stowlark: NO DISPLAY: \"Insert disk 3\" ANSWERED CANCEL\n"
              "Stowlark: NO DISPLAY: \"Error loading library \"Tessil.so\"\"\n"
              "Stowlark: NO DISPLAY: \"Cannot write \"/opt/\\x1b]0;t\\x07/x.ini\" again\"\n");
}
