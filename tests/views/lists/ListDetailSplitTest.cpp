/*
 * Drags the handle of a real ListDetailSplit and compares the width on screen with the one kept in
 * Settings. The two may differ: a resize limits only what is shown, whereas the end of a drag
 * stores the limited width. Each test gets its own Settings from the fixture, and splits made
 * within one test share it, which is how one can follow another.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "platform/Settings.h"
#include "views/lists/ListDetailSplit.h"

namespace {

const QString key = QStringLiteral("list.columnWidth");

class Split : public ::testing::Test
{
protected:
    Settings settings;

    std::unique_ptr<ListDetailSplit> make(int width)
    {
        // The default list width is 380. The bounds keep the list between 260 and 640 and leave at
        // least 240 to the detail.
        auto split = std::make_unique<ListDetailSplit>(
            key, 380, ListDetailWidth::Bounds { 260, 640, 240 }, new QWidget, new QWidget, settings);
        split->resize(width, 300);
        split->show();
        return split;
    }

    // Drags the handle of `split` by `dx` pixels in one move.
    static void drag(ListDetailSplit& split, int dx)
    {
        // The list covers x from 0 to its width - 1, so the first x after it belongs to the
        // handle.
        QWidget* handle = split.childAt(split.shownListWidth(), 10);
        ASSERT_NE(handle, nullptr);
        ASSERT_NE(handle, split.listWidget());
        // Mouse positions are relative to the handle, not to the split.
        const QPoint start(3, 10);
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QTest::mouseMove(handle, start + QPoint(dx, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(dx, 0));
    }
};

} // namespace

TEST_F(Split, StartsAtTheDefaultAndLimitsAStoredWidthWithoutRewritingIt)
{
    auto split = make(621);
    EXPECT_EQ(split->shownListWidth(), 380);
    EXPECT_EQ(split->listWidget()->width(), 380);

    // The stored 900 does not fit in 800, so the split shows 800 - 240 - 1 = 559 and leaves the
    // setting as it was.
    settings.setDouble(key, 900);
    split->resize(800, 300);
    EXPECT_EQ(split->shownListWidth(), 559);
    EXPECT_EQ(split->listWidget()->width(), 559);
    EXPECT_EQ(settings.doubleValue(key), 900.0);

    split->resize(450, 300);
    EXPECT_EQ(split->listWidget()->width(), 260);
    // The list stops at its minimum of 260, so the detail gets 450 - 260 - 1 = 189, less than its
    // own 240.
    EXPECT_EQ(split->detailWidget()->width(), 189);
    EXPECT_EQ(settings.doubleValue(key), 900.0);
}

TEST_F(Split, DraggingClampsAndSavesOnceAtTheEnd)
{
    auto split = make(1200);
    int writes = 0;
    // The comparison adds 1 only when the changed key is the width's, so other settings do not
    // count.
    QObject::connect(&settings, &Settings::changed, [&](const QString& changed) { writes += changed == key; });

    // 380 - 500 would be negative, so the drag ends at the minimum of 260.
    drag(*split, -500);
    EXPECT_EQ(split->shownListWidth(), 260);
    EXPECT_EQ(settings.doubleValue(key), 260.0);
    EXPECT_EQ(writes, 1);

    drag(*split, 1000);
    EXPECT_EQ(split->shownListWidth(), 640);
    EXPECT_EQ(settings.doubleValue(key), 640.0);

    split->resize(700, 300);
    drag(*split, 1000);
    EXPECT_EQ(settings.doubleValue(key), 459.0); // 700 - 240 - 1

    drag(*split, 25);
    EXPECT_EQ(settings.doubleValue(key), 459.0); // at the upper bound already
    // The drag starts from the 459 shown, and 459 - 59 = 400 lies within the bounds.
    drag(*split, -59);
    EXPECT_EQ(settings.doubleValue(key), 400.0);
    EXPECT_FALSE(split->isDragging());
}

TEST_F(Split, AClickWithoutMovingSavesNothing)
{
    auto split = make(1000);
    // Press, move and release all happen at one point, so the key must stay absent and the default
    // remain in force.
    drag(*split, 0);
    EXPECT_FALSE(settings.contains(key));
    EXPECT_EQ(split->shownListWidth(), 380);
}

TEST_F(Split, TwoSplitsWithOneKeyShareTheWidth)
{
    auto first = make(1000);
    auto second = make(1000);
    drag(*first, 70);
    // 380 + 70 = 450, taken over by the second split without a resize or a drag of its own.
    EXPECT_EQ(second->shownListWidth(), 450);
    EXPECT_EQ(second->listWidget()->width(), 450);
}
