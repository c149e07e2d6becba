/*
 * Checks the exact text given for a number, using two tables that pair a value with its expected
 * string: whole numbers with their thousands grouped, and decimals with a comma and rounding.
 */
#include <gtest/gtest.h>

#include "models/common/NumberTexts.h"

namespace {

// U+202F is the narrow no-break space; it looks like a plain space in an editor, so the expected
// texts are built from this constant.
const QString n = QString(QChar(0x202F));

struct IntegerCase
{
    qint64 value;
    QString text;
};

TEST(NumberTexts, IntegersAreGroupedFromFourDigitsOn)
{
    const IntegerCase cases[] = { { 0, "0" },
        { 7, "7" },
        { 999, "999" },
        { 1000, "1" + n + "000" },
        { 77788, "77" + n + "788" },
        { 10000000, "10" + n + "000" + n + "000" },
        { -2325, "-2" + n + "325" },
        { -999, "-999" } };
    for (const IntegerCase& c : cases) {
        EXPECT_EQ(NumberTexts::integer(c.value), c.text) << c.value;
    }
}

struct DecimalCase
{
    double value;
    QString text;
};

TEST(NumberTexts, DecimalsTakeACommaAndAtMostThreeDigits)
{
    // The sum 0.1 + 0.2 is not exactly 0.3 in binary and must round to it; -0.0001 rounds to zero
    // and must then lose its minus sign.
    const DecimalCase cases[] = { { 20, "20" },
        { 12.5, "12,5" },
        { 0.1 + 0.2, "0,3" },
        { 2.0 / 3.0, "0,667" },
        { 1e7, "10" + n + "000" + n + "000" },
        { 1234.25, "1" + n + "234,25" },
        { -0.0001, "0" },
        { -1500.5, "-1" + n + "500,5" } };
    for (const DecimalCase& c : cases) {
        EXPECT_EQ(NumberTexts::decimal(c.value), c.text) << c.value;
    }
    EXPECT_EQ(NumberTexts::withoutGrouping(NumberTexts::decimal(1e7)), QStringLiteral("10000000"));
}

} // namespace
