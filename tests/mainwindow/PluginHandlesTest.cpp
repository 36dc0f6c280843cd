/*
 * Checks that PluginHandleOf gives each live object one lasting non-zero handle, which
 * PluginObjectOf and PluginObjectAs map back to the object, and that a handle left by a deleted
 * object names nothing and is not handed out again.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "mainwindow/PluginHandles.h"

namespace stowlark {
namespace {

TEST(PluginHandlesTest, AnObjectKeepsOneNonZeroHandleAndIsFoundByIt) {
    QMenu menu;
    QAction action;
    const uintptr_t menuHandle = PluginHandleOf(&menu);
    const uintptr_t actionHandle = PluginHandleOf(&action);
    EXPECT_NE(menuHandle, 0u);
    EXPECT_NE(actionHandle, 0u);
    EXPECT_NE(menuHandle, actionHandle);
    EXPECT_EQ(PluginHandleOf(&menu), menuHandle);
    EXPECT_EQ(PluginObjectOf(menuHandle), &menu);
    EXPECT_EQ(PluginObjectAs<QMenu>(menuHandle), &menu);
    // The type check fails for a QAction's handle, so the result is null rather than a wrong cast.
    EXPECT_EQ(PluginObjectAs<QMenu>(actionHandle), nullptr);
    EXPECT_EQ(PluginHandleOf(nullptr), 0u);
    EXPECT_EQ(PluginObjectOf(0), nullptr);
    // A sum past both handles is a value no object in this test was given.
    EXPECT_EQ(PluginObjectOf(menuHandle + actionHandle + 1000), nullptr);
}

TEST(PluginHandlesTest, AHandleOfAGoneObjectNamesNothingAndIsNeverGivenAgain) {
    auto* first = new QAction;
    const uintptr_t old = PluginHandleOf(first);
    delete first;
    EXPECT_EQ(PluginObjectOf(old), nullptr);
    // Likely at the same address as the first: still a new handle.
    QAction second;
    const uintptr_t fresh = PluginHandleOf(&second);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(PluginObjectOf(old), nullptr);
    EXPECT_EQ(PluginObjectOf(fresh), &second);
}

}  // namespace
}  // namespace stowlark
