/*
 * Checks two pure size rules without building any widget. ListDetailWidth::shown turns a wanted
 * list width and a container width into the width displayed, and FlowLayout::lines breaks item
 * sizes into lines that FlowLayout::contentSize then measures.
 */
#include <gtest/gtest.h>

#include "views/lists/ListDetailWidth.h"
#include "views/widgets/FlowLayout.h"

namespace {

struct WidthCase
{
    double base;
    double total;
    double expected;
};

class ListDetailWidths : public ::testing::TestWithParam<WidthCase>
{
};

} // namespace

TEST_P(ListDetailWidths, ClampToTheContainerWithTheWindowsBounds)
{
    const WidthCase& c = GetParam();
    EXPECT_DOUBLE_EQ(ListDetailWidth::shown(c.base, c.total, ListDetailWidth::Bounds {}), c.expected);
}

// The detail side keeps 240 and the separator 1, so 620 leaves 620 - 240 - 1 = 379 for the list.
// At 450 only 209 would be left, and the lower bound of 260 wins. At 2000 the upper bound of 640
// applies.
INSTANTIATE_TEST_SUITE_P(Cases,
    ListDetailWidths,
    ::testing::Values(WidthCase { 380, 621, 380 },
        WidthCase { 380, 620, 379 },
        WidthCase { 900, 800, 559 },
        WidthCase { 380, 450, 260 },
        WidthCase { 100, 1200, 260 },
        WidthCase { 2000, 2000, 640 }));

TEST(FlowLines, BreaksOnlyWhenTheNextItemPassesTheWidth)
{
    const QList<QSize> three(3, QSize(40, 20));
    // Three items of 40 and two gaps of 8 make exactly 136, which still fits on one line.
    const auto exact = FlowLayout::lines(three, 8, 136);
    ASSERT_EQ(exact.size(), 1);
    EXPECT_EQ(exact.first(), (FlowLayout::Line { { 0, 1, 2 }, 136, 20 }));

    const auto broken = FlowLayout::lines(three, 8, 135);
    ASSERT_EQ(broken.size(), 2);
    EXPECT_EQ(broken.at(1), (FlowLayout::Line { { 2 }, 40, 20 }));
    // The first line is 40 + 8 + 40 = 88 wide, and two lines of 20 with a gap of 8 are 48 high.
    EXPECT_EQ(FlowLayout::contentSize(broken, 8), QSize(88, 48));
}

TEST(FlowLines, EdgeCases)
{
    EXPECT_EQ(FlowLayout::contentSize(FlowLayout::lines({}, 8, 100), 8), QSize(0, 0));
    EXPECT_EQ(FlowLayout::contentSize(FlowLayout::lines({ QSize(30, 12) }, 8, 5), 8), QSize(30, 12));

    const QList<QSize> mixed { QSize(10, 10), QSize(20, 30), QSize(5, 4) };
    // On a single line the widths add up to 10 + 8 + 20 + 8 + 5 = 51, and the tallest item sets
    // the height of 30.
    EXPECT_EQ(FlowLayout::contentSize(FlowLayout::lines(mixed, 8, FlowLayout::unlimited), 8), QSize(51, 30));

    // An item wider than the limit gets a line to itself, and the content is then wider than the
    // limit.
    const auto wide = FlowLayout::lines({ QSize(10, 10), QSize(200, 10), QSize(10, 10) }, 8, 100);
    ASSERT_EQ(wide.size(), 3);
    EXPECT_EQ(wide.at(1).indices, QList<int> { 1 });
    EXPECT_EQ(FlowLayout::contentSize(wide, 8).width(), 200);
}
