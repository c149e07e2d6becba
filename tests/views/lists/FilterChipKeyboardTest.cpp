#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "support/TestSupport.h"
#include "views/lists/FilterChip.h"

namespace {

// A chip reached with Tab shows where the keyboard is, and Space presses it, chosen or not.
TEST(FilterChipKeyboardTest, AChipShowsTheFocusAndSpacePressesIt)
{
    for (const bool selected : { false, true }) {
        FilterChip chip(selected, QStringLiteral("BAC1C-H"), QColor(Qt::darkGreen), QStringLiteral("chip"));
        EXPECT_GT(TestSupport::focusRingPixels(chip), 0) << selected;
        ASSERT_TRUE(chip.hasFocus());
        QSignalSpy clicked(&chip, &QAbstractButton::clicked);
        QTest::keyClick(&chip, Qt::Key_Space);
        EXPECT_EQ(clicked.count(), 1) << selected;
    }
}

} // namespace
