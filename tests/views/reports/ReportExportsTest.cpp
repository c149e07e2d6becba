/*
 * Pins down how CSV text is built, first cell by cell from a table of inputs and expected outputs,
 * then for a whole table whose cells follow the same rules.
 */
#include <gtest/gtest.h>

#include "views/reports/ReportExports.h"

namespace {

struct CellCase
{
    const char* cell;
    const char* written;
};

class CsvCellTest : public ::testing::TestWithParam<CellCase>
{
};

TEST_P(CsvCellTest, WritesTheCellAsASpreadsheetReadsIt)
{
    EXPECT_EQ(ReportExports::csvCell(QString::fromUtf8(GetParam().cell)), QString::fromUtf8(GetParam().written));
}

// A plain number swaps its point for a comma, while "1.2.3" stays as it is. The apostrophe goes in
// before the quoting: "=A1;B1" first becomes '=A1;B1, and its semicolon then puts the whole in
// quotes.
INSTANTIATE_TEST_SUITE_P(Cells,
    CsvCellTest,
    ::testing::Values(CellCase { "13.67", "13,67" },
        CellCase { "87.5", "87,5" },
        CellCase { "-0.50", "-0,50" },
        CellCase { "14", "14" },
        CellCase { "-3", "-3" },
        CellCase { "Q1", "Q1" },
        CellCase { "1.2.3", "1.2.3" },
        CellCase { "Dupont; Marie", "\"Dupont; Marie\"" },
        CellCase { "Le \"Grand\"", "\"Le \"\"Grand\"\"\"" },
        CellCase { "deux\nlignes", "\"deux\nlignes\"" },
        // A text that a spreadsheet would run as a formula is kept as text.
        CellCase { "=SOMME(A1:A9)", "'=SOMME(A1:A9)" },
        CellCase { "+33 6", "+33 6" },
        CellCase { "+A1", "'+A1" },
        CellCase { "@cmd", "'@cmd" },
        CellCase { "-x", "'-x" },
        CellCase { "=A1;B1", "\"'=A1;B1\"" },
        CellCase { "", "" }));

TEST(ReportExportsTest, CsvJoinsCellsWithSemicolonsAndLinesWithoutATrailingFeed)
{
    // None of the headers needs quoting, but the semicolon in "Lé;a" would otherwise split that
    // cell in two.
    const ReportTable table { { "#", "Nom", "Note moyenne (pts)" },
        { { "1", "Dupont", "13.67" }, { "2", "Lé;a", "14" } } };
    EXPECT_EQ(ReportExports::csvText(table), QStringLiteral("#;Nom;Note moyenne (pts)\n1;Dupont;13,67\n2;\"Lé;a\";14"));
}

} // namespace
