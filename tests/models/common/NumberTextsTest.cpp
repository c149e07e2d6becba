#include <gtest/gtest.h>

#include "models/common/NumberTexts.h"

namespace {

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

struct FixedCase
{
    double value;
    int decimals;
    QString text;
};

TEST(NumberTexts, FixedDecimalsKeepTheirZerosAndTakeAComma)
{
    const FixedCase cases[] = { { 14.76, 1, "14,8" },
        { 12.5, 2, "12,50" },
        { 20, 0, "20" },
        { 1234, 1, "1" + n + "234,0" },
        { -0.01, 1, "0,0" },
        { -3.26, 1, "-3,3" } };
    for (const FixedCase& c : cases) {
        EXPECT_EQ(NumberTexts::fixed(c.value, c.decimals), c.text) << c.value;
    }
}

} // namespace
