/*
 * Pins the conversions between score text and doubles in both directions: reading with and without
 * trimming, writing a shortest, a two-decimal and a French form, and reducing typed text to a form
 * for comparison. Two tables drive parameterised bodies, and a separate test ties the directions
 * together by reading back what the shortest form wrote.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include <QLocale>
#include <QString>

#include "models/grades/ScoreText.h"

namespace {

struct ParseCase
{
    const char* typed;
    std::optional<double> read; // untrimmed, as the colours and totals read it
    std::optional<double> saved; // trimmed, as a save reads it
};

class ScoreTextParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ScoreTextParse, ReadsOnlyFiniteDecimalsInCNotation)
{
    const ParseCase& c = GetParam();
    // Both readers get the same string, so a row whose two results differ shows the effect of
    // trimming alone: " 7 " is refused by parse and read as 7.0 by parseTrimmed.
    const QString typed = QString::fromUtf8(c.typed);
    EXPECT_EQ(ScoreText::parse(typed), c.read) << c.typed;
    EXPECT_EQ(ScoreText::parseTrimmed(typed), c.saved) << c.typed;
}

INSTANTIATE_TEST_SUITE_P(Typed,
    ScoreTextParse,
    ::testing::Values(ParseCase { "12,5", 12.5, 12.5 },
        ParseCase { "12.5", 12.5, 12.5 },
        ParseCase { " 7 ", std::nullopt, 7.0 },
        ParseCase { "\t14", std::nullopt, 14.0 },
        ParseCase { "", std::nullopt, std::nullopt },
        ParseCase { "   ", std::nullopt, std::nullopt },
        ParseCase { "nan", std::nullopt, std::nullopt },
        ParseCase { "inf", std::nullopt, std::nullopt },
        ParseCase { "-infinity", std::nullopt, std::nullopt },
        ParseCase { "1e3", 1000.0, 1000.0 },
        ParseCase { "1,5E-1", 0.15, 0.15 },
        ParseCase { "2e+1", 20.0, 20.0 },
        ParseCase { "1e", std::nullopt, std::nullopt },
        ParseCase { "e3", std::nullopt, std::nullopt },
        ParseCase { "1e3.5", std::nullopt, std::nullopt },
        ParseCase { "1e999", std::nullopt, std::nullopt },
        ParseCase { "0x10", std::nullopt, std::nullopt },
        ParseCase { "-1", -1.0, -1.0 },
        ParseCase { "25", 25.0, 25.0 }, // above a maximum of 20: still a number
        ParseCase { "+3", 3.0, 3.0 },
        ParseCase { ",5", 0.5, 0.5 },
        ParseCase { "5.", 5.0, 5.0 },
        ParseCase { "14abc", std::nullopt, std::nullopt },
        ParseCase { "1,2,3", std::nullopt, std::nullopt },
        ParseCase { "-", std::nullopt, std::nullopt },
        ParseCase { ".", std::nullopt, std::nullopt },
        ParseCase { "1 000", std::nullopt, std::nullopt }));

TEST(ScoreTextTest, DigitsBeyondTheDoubleRangeDoNotRead)
{
    // Four hundred nines are close to 1e400, past the largest double of about 1.8e308, so overflow
    // has to be caught without an exponent in the text too.
    EXPECT_EQ(ScoreText::parse(QString(400, QLatin1Char('9'))), std::nullopt);
}

struct FormCase
{
    double value;
    const char* shortest;
    const char* atMostTwoDecimals;
    const char* french;
};

class ScoreTextForms : public ::testing::TestWithParam<FormCase>
{
};

TEST_P(ScoreTextForms, WritesEachForm)
{
    // The sign of zero must not show: -0.0 is written "0" in each form, and -0.001 rounds to "0",
    // not "-0", at two decimals.
    const FormCase& c = GetParam();
    EXPECT_EQ(ScoreText::shortest(c.value), QString::fromUtf8(c.shortest));
    EXPECT_EQ(ScoreText::atMostTwoDecimals(c.value), QString::fromUtf8(c.atMostTwoDecimals));
    EXPECT_EQ(ScoreText::display(c.value, QLocale(QLocale::French, QLocale::France)), QString::fromUtf8(c.french));
}

// 40/3 separates the forms: shortest needs 17 significant digits, the second stops at 13.33 and
// the French one at three decimals, 13,333. French thousands are grouped with U+202F, a narrow
// no-break space, as 1e20 shows.
INSTANTIATE_TEST_SUITE_P(Values,
    ScoreTextForms,
    ::testing::Values(FormCase { 12.0, "12", "12", "12" },
        FormCase { 0.0, "0", "0", "0" },
        FormCase { -0.0, "0", "0", "0" },
        FormCase { -3.0, "-3", "-3", "-3" },
        FormCase { 12.5, "12.5", "12.5", "12,5" },
        FormCase { 13.75, "13.75", "13.75", "13,75" },
        FormCase { 40.0 / 3.0, "13.333333333333334", "13.33", "13,333" },
        FormCase { 12.999, "12.999", "13", "12,999" },
        FormCase { -0.001, "-0.001", "0", "-0,001" },
        FormCase { 0.1 + 0.2, "0.30000000000000004", "0.3", "0,3" },
        FormCase { 1e-7, "0.0000001", "0", "0" },
        FormCase { 1e20,
            "100000000000000000000",
            "100000000000000000000",
            "100\u202F000\u202F000\u202F000\u202F000\u202F000\u202F000" }));

TEST(ScoreTextTest, ShortestFormReadsBack)
{
    for (const double value : { 12.5, 40.0 / 3.0, 0.1 + 0.2, 1e-7, 123456.789 }) {
        // Equality is exact, so shortest may not drop a digit that matters: 0.1 + 0.2 written as
        // 0.3 would read back as a different double.
        EXPECT_EQ(ScoreText::parse(ScoreText::shortest(value)), value);
    }
}

TEST(ScoreTextTest, ComparisonFormIgnoresSpacesCommasAndTrailingZeros)
{
    // Text that reads as a number gets a leading #, other text is only trimmed, and blank text has
    // no form at all.
    EXPECT_EQ(ScoreText::comparisonForm(QStringLiteral(" 12,50 ")), QStringLiteral("#12.5"));
    EXPECT_EQ(ScoreText::comparisonForm(QStringLiteral("12.5")), QStringLiteral("#12.5"));
    EXPECT_EQ(ScoreText::comparisonForm(QStringLiteral("12\n")), QStringLiteral("#12"));
    EXPECT_EQ(ScoreText::comparisonForm(QStringLiteral(" abs ")), QStringLiteral("abs"));
    EXPECT_EQ(ScoreText::comparisonForm(QStringLiteral(" \n ")), std::nullopt);
}

} // namespace
