/*
 * Checks how a course code is suggested from an existing one: the digits around its letters are
 * removed, then two new numbers are added behind the letters, or in front for workshops.
 */
#include <gtest/gtest.h>

#include "models/programme/BranchCodeSuggestion.h"

namespace {

TEST(BranchCodeSuggestion, BaseLetters)
{
    const struct
    {
        const char* code;
        const char* letters;
    } cases[] = {
        { "12ATL", "ATL" },
        { "123", "" },
        { "ATL01", "ATL" },
        { "A1B2", "A1B" },
        { "ATL", "ATL" },
        { "", "" },
        { "ATL٣", "ATL" }, // an Arabic-Indic digit is numeric too
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BranchCodeSuggestion::baseLetters(QString::fromUtf8(c.code)), QString::fromUtf8(c.letters)) << c.code;
    }
}

TEST(BranchCodeSuggestion, DigitsFollowLettersExceptForWorkshops)
{
    EXPECT_EQ(BranchCodeSuggestion::suggest(QStringLiteral("ATL01"), 2, 1, false), QStringLiteral("ATL21"));
    EXPECT_EQ(BranchCodeSuggestion::suggest(QStringLiteral("ATL01"), 2, 1, true), QStringLiteral("21ATL"));
    EXPECT_EQ(BranchCodeSuggestion::suggest(QStringLiteral("ATL01"), 3, 2, false), QStringLiteral("ATL32"));
    // A code without letters leaves just the numbers, and 10 with 3 gives "103", unpadded.
    EXPECT_EQ(BranchCodeSuggestion::suggest(QStringLiteral("12"), 10, 3, false), QStringLiteral("103"));
}

} // namespace
