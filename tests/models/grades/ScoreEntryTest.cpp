/*
 * Checks how typed score text is sorted into blank, number, above-maximum and unreadable, together
 * with the value each reading carries. A table of cases feeds one parameterised body, and a
 * separate test covers the bare comparison against a maximum.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QString>

#include "models/grades/ScoreEntry.h"

namespace {

using ScoreEntry::Kind;

struct EntryCase
{
    const char* typed;
    // Without a maximum there is no upper limit, so "25" is a plain Number.
    std::optional<double> maximum;
    Kind kind;
    // Compared exactly: blank and unreadable text must give 0.0, while a score above the maximum
    // keeps what was read, so "5,01" against 5 gives 5.01.
    double value;
};

class ScoreEntryRead : public ::testing::TestWithParam<EntryCase>
{
};

TEST_P(ScoreEntryRead, SavesBlanksAndNumbersWithinTheMaximumOnly)
{
    const EntryCase& c = GetParam();
    const ScoreEntry::Reading reading = ScoreEntry::read(QString::fromUtf8(c.typed), c.maximum);
    EXPECT_EQ(reading.kind, c.kind) << c.typed;
    EXPECT_EQ(reading.value, c.value) << c.typed;
}

INSTANTIATE_TEST_SUITE_P(Cases,
    ScoreEntryRead,
    ::testing::Values(EntryCase { "", std::nullopt, Kind::Blank, 0.0 },
        EntryCase { " \t ", 5.0, Kind::Blank, 0.0 },
        EntryCase { " 12,5\t", std::nullopt, Kind::Number, 12.5 },
        EntryCase { "25", std::nullopt, Kind::Number, 25.0 },
        EntryCase { "-1", 5.0, Kind::Number, -1.0 },
        EntryCase { "5", 5.0, Kind::Number, 5.0 },
        EntryCase { "5,01", 5.0, Kind::AboveMaximum, 5.01 },
        EntryCase { "nan", std::nullopt, Kind::Unreadable, 0.0 },
        EntryCase { "1e3", 5.0, Kind::AboveMaximum, 1000.0 },
        EntryCase { "5e-1", 5.0, Kind::Number, 0.5 },
        EntryCase { "14abc", std::nullopt, Kind::Unreadable, 0.0 },
        EntryCase { "1 2", std::nullopt, Kind::Unreadable, 0.0 }));

// There is no lower bound here: -3.0 against 0.0 is not above.
TEST(ScoreEntryMaximum, EqualIsWithinAndAboveIsNot)
{
    EXPECT_FALSE(ScoreEntry::isAboveMaximum(4.0, 4.0));
    EXPECT_TRUE(ScoreEntry::isAboveMaximum(10.01, 10.0));
    EXPECT_FALSE(ScoreEntry::isAboveMaximum(-3.0, 0.0));
}

} // namespace
