/*
 * Checks that nested BusyCursor guards on one QtCursor show Qt's wait cursor while any guard
 * lives, and that both the override and IsBusy are cleared once an exception unwinds the outer
 * guard.
 */
#include "platform/qt/QtCursor.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace lumora::platform;

TEST(QtCursor, NestedBusyGuardsShowTheHourglassOnceAndRestoreOnEveryPath) {
    QtCursor cursor;
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    try {
        BusyCursor outer(cursor);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        { BusyCursor inner(cursor); }
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(cursor.IsBusy());
}
