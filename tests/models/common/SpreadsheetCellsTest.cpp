#include <gtest/gtest.h>

#include "models/common/SpreadsheetCells.h"

namespace {

struct GuardCase
{
    const char* cell;
    const char* written;
};

class SpreadsheetGuardTest : public ::testing::TestWithParam<GuardCase>
{
};

TEST_P(SpreadsheetGuardTest, KeepsFormulasAsTextAndNumbersAsTheyAre)
{
    EXPECT_EQ(
        SpreadsheetCells::guardFormula(QString::fromUtf8(GetParam().cell)), QString::fromUtf8(GetParam().written));
}

INSTANTIATE_TEST_SUITE_P(Cells,
    SpreadsheetGuardTest,
    ::testing::Values(
        // Numbers and phone numbers, with or without a sign, are written as they are.
        GuardCase { "+32 488 63 51 10", "+32 488 63 51 10" },
        GuardCase { "+33 (0)6 12 34 56 78", "+33 (0)6 12 34 56 78" },
        GuardCase { "+1-202-555-0143", "+1-202-555-0143" },
        GuardCase { "+5", "+5" },
        GuardCase { "-3", "-3" },
        GuardCase { "-12,5", "-12,5" },
        GuardCase { "-0.25", "-0.25" },
        GuardCase { "0488/63.51.10", "0488/63.51.10" },
        GuardCase { "(02) 555 01 43", "(02) 555 01 43" },
        // Whatever else follows a sign may be a formula.
        GuardCase { "-1e5", "'-1e5" },
        GuardCase { "+A1", "'+A1" },
        GuardCase { "-2+3", "'-2+3" },
        GuardCase { "+", "'+" },
        GuardCase { "- ()", "'- ()" },
        GuardCase { "-x", "'-x" },
        GuardCase { "+33 6 ext. 12", "'+33 6 ext. 12" },
        // These starts always are.
        GuardCase { "=1+1", "'=1+1" },
        GuardCase { "=12", "'=12" },
        GuardCase { "@SUM(A1)", "'@SUM(A1)" },
        GuardCase { "\t1", "'\t1" },
        GuardCase { "\r1", "'\r1" },
        // Other texts are left alone.
        GuardCase { "", "" },
        GuardCase { "Léa", "Léa" },
        GuardCase { " =1", " =1" },
        GuardCase { "'=1", "'=1" }));

} // namespace
