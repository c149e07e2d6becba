/*
 * Checks the cells that MonthGrid::cells builds from a "yyyy-MM" key. The grid consists of whole
 * weeks starting on Monday, filled at both ends with days of the neighbouring months, and a
 * malformed key gives an empty list. The table covers leap years, a change of year and months that
 * need four, five or six rows.
 */
#include <gtest/gtest.h>

#include "views/lists/MonthGrid.h"

namespace {

struct GridCase
{
    const char* name;
    QString month;
    int rows;
    QString firstId;
    QString lastId;
    // Cells of the previous month that come before day 1.
    int leading;
    int days;
};

class MonthGridCases : public ::testing::TestWithParam<GridCase>
{
};

} // namespace

TEST_P(MonthGridCases, FillsWholeWeeksMondayFirst)
{
    const GridCase& c = GetParam();
    const QList<MonthGrid::Cell> cells = MonthGrid::cells(c.month);
    ASSERT_EQ(cells.size(), c.rows * 7);
    EXPECT_EQ(cells.first().id, c.firstId);
    EXPECT_EQ(cells.last().id, c.lastId);
    int leading = 0;
    // Stops at the first cell of the month itself; the size check above has already ruled out an
    // empty list.
    while (!cells.at(leading).inMonth) {
        ++leading;
    }
    EXPECT_EQ(leading, c.leading);
    EXPECT_EQ(std::count_if(cells.cbegin(), cells.cend(), [](const auto& cell) { return cell.inMonth; }), c.days);
    for (int i = 0; i < cells.size(); ++i) {
        // With Monday at column 0, columns 5 and 6 are Saturday and Sunday, in neighbouring months
        // too.
        EXPECT_EQ(cells.at(i).isWeekend, i % 7 >= 5) << i;
    }
}

// February 2024 starts on a Thursday, so 3 leading cells and 29 days make 32, rounded up to 5 rows
// of 7, and the last 3 cells reach 3 March. 1900 is no leap year because a century must be
// divisible by 400, unlike 2000.
INSTANTIATE_TEST_SUITE_P(Cases,
    MonthGridCases,
    ::testing::Values(GridCase { "Feb2021StartsMonday", "2021-02", 4, "2021-02-01", "2021-02-28", 0, 28 },
        GridCase { "Leap2024Feb", "2024-02", 5, "2024-01-29", "2024-03-03", 3, 29 },
        GridCase { "Leap2000Feb", "2000-02", 5, "2000-01-31", "2000-03-05", 1, 29 },
        GridCase { "NonLeap1900Feb", "1900-02", 5, "1900-01-29", "1900-03-04", 3, 28 },
        GridCase { "Mar2025StartsSaturday31", "2025-03", 6, "2025-02-24", "2025-04-06", 5, 31 },
        GridCase { "Jun2025StartsSunday30", "2025-06", 6, "2025-05-26", "2025-07-06", 6, 30 },
        GridCase { "Dec2024IntoNextYear", "2024-12", 6, "2024-11-25", "2025-01-05", 6, 31 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MonthGrid, NeighbouringDaysKeepTheirOwnNumbers)
{
    const QList<MonthGrid::Cell> cells = MonthGrid::cells("2025-03");
    EXPECT_EQ(cells.first(), (MonthGrid::Cell { "2025-02-24", 24, false, false }));
    // 1 March 2025 is a Saturday, hence index 5, and it is both in the month and on a weekend.
    EXPECT_EQ(cells.at(5), (MonthGrid::Cell { "2025-03-01", 1, true, true }));
    EXPECT_EQ(cells.last(), (MonthGrid::Cell { "2025-04-06", 6, false, true }));
}

TEST(MonthGrid, MalformedMonthKeysGiveNoCell)
{
    // The number must be a real month, written with two digits and with nothing after it: "2025-3"
    // and a full date are both refused.
    for (const char* key : { "", "2025", "2025-13", "2025-00", "2025-3", "mars 2025", "2025-03-01" }) {
        EXPECT_TRUE(MonthGrid::cells(QString::fromUtf8(key)).isEmpty()) << key;
    }
}
