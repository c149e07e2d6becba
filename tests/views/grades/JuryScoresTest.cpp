/*
 * Checks how jury scores are read, written, coloured, counted and grouped, on plain values without
 * a page or a database. Reading is the base of the rest: a text that does not read as a number has
 * no colour tier and stays out of the statistics. The other tests cover the wording of the counts,
 * the split of students into sections by class group and the key made from a session and its
 * options.
 */
#include <gtest/gtest.h>

#include "views/grades/JuryScores.h"
#include "views/grades/SheetStatisticsBar.h"

using namespace JuryScores;

namespace {

Student student(const QString& id, const std::optional<QString>& group = std::nullopt)
{
    Student s;
    s.id = id;
    s.lastName = id;
    if (group) {
        s.classGroup = ClassGroup::parse(*group);
    }
    return s;
}

} // namespace

TEST(JuryScores, ReadsOnlyWholeFiniteDecimalTexts)
{
    struct Case
    {
        QString text;
        std::optional<double> value;
    };
    // Point and comma both serve as the decimal mark, but only one may appear. Spaces, units and
    // words are refused, and "1e999" is refused because it overflows to infinity.
    const Case cases[] = {
        { "12", 12 },
        { "12,5", 12.5 },
        { "-1", -1 },
        { "+3.", 3 },
        { ".5", 0.5 },
        { "1e1", 10 }, // the reading of grade entry
        { "", std::nullopt },
        { " 7", std::nullopt },
        { "7 ", std::nullopt },
        { "12pts", std::nullopt },
        { "1.2.3", std::nullopt },
        { "1,2,3", std::nullopt },
        { "nan", std::nullopt },
        { "inf", std::nullopt },
        { "1e999", std::nullopt },
        { "abc", std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readTyped(c.text), c.value) << c.text.toStdString();
    }
}

TEST(JuryScores, WritesStoredScoresShortest)
{
    EXPECT_EQ(text(12.0), "12");
    EXPECT_EQ(text(12.5), "12.5");
    EXPECT_EQ(text(-0.25), "-0.25");
    // The sum is not exactly 0.3 as a double, so the shortest text that reads back to the same
    // value needs all these digits.
    EXPECT_EQ(text(0.1 + 0.2), "0.30000000000000004");
    const QString beyond = text(1e20); // past the 64-bit range: still a number that reads back
    EXPECT_EQ(readTyped(beyond), 1e20) << beyond.toStdString();
}

// The lower bounds belong to their tier: 14 is already Good and 10 already Middle. Scores outside
// 0 to 20 still get a colour, while a text that does not read gets none.
TEST(JuryScores, ColoursByShareOfTwenty)
{
    EXPECT_EQ(tier("14"), Tier::Good);
    EXPECT_EQ(tier("25"), Tier::Good);
    EXPECT_EQ(tier("13,5"), Tier::Middle);
    EXPECT_EQ(tier("10"), Tier::Middle);
    EXPECT_EQ(tier("9.99"), Tier::Low);
    EXPECT_EQ(tier("-1"), Tier::Low);
    EXPECT_EQ(tier(""), Tier::None);
    EXPECT_EQ(tier(" 12"), Tier::None);
}

TEST(JuryScores, StatisticsCountOnlyListedReadableScores)
{
    QList<Student> listed;
    for (int i = 0; i < 30; ++i) {
        listed.append(student(QString::number(i)));
    }
    const QHash<QString, QString> scores {
        { "0", "12" },
        { "1", "13" },
        { "2", " 14" },
        { "3", "abc" },
        { "4", "" },
        { "gone", "20" },
    };
    // Only "12" and "13" count, which gives (12 + 13) / 2 = 12.50. The leading space spoils " 14",
    // and "gone" is not among the listed students.
    const Statistics stats = statistics(listed, scores);
    EXPECT_EQ(stats.graded, 2);
    ASSERT_TRUE(stats.average);
    EXPECT_EQ(averageText(*stats.average), QStringLiteral("Moy. globale : 12.50 / 20"));
    EXPECT_EQ(gradedText(stats.graded, int(listed.size())), QStringLiteral("2 / 30 noté(s)"));
    // Without a readable score there is no average at all, rather than an average of zero.
    EXPECT_FALSE(statistics(listed, {}).average);
}

// Counts of a large school read as a French reader writes them; scores keep their point.
TEST(JuryScores, GradedCountsAreGroupedFromFourDigits)
{
    // U+202F is the narrow no-break space, which sets off the thousands: 999 stays whole and 1254
    // is split.
    EXPECT_EQ(gradedText(999, 1254), QStringLiteral("999 / 1\u202F254 noté(s)"));
    const SheetStatisticsBar::Texts sheet = SheetStatisticsBar::texts(QList<double>(1254, 12.5), 10000, 20);
    EXPECT_EQ(sheet.graded, QStringLiteral("1\u202F254 / 10\u202F000 noté(s)"));
    EXPECT_EQ(sheet.average, QStringLiteral("Moy. : 12.5 / 20"));
}

TEST(JuryScores, SectionsPutStudentsWithoutGroupFirstAndKeepOrder)
{
    const QList<Student> students {
        student("b1", QStringLiteral("BAC1B")),
        student("n1"),
        student("a1", QStringLiteral("BAC1A")),
        student("b2", QStringLiteral("BAC1B")),
        student("n2"),
    };
    // BAC1A comes before BAC1B although a BAC1B student was given first, so the sections are
    // sorted by group while the students inside each keep the given order.
    const QList<Section> result = sections(students);
    ASSERT_EQ(result.size(), 3);
    EXPECT_FALSE(result[0].group);
    EXPECT_EQ(result[0].students.size(), 2);
    EXPECT_EQ(result[0].students[1].id, "n2");
    EXPECT_EQ(result[1].group->rawValue(), "BAC1A");
    EXPECT_EQ(result[2].students[0].id, "b1");
    EXPECT_EQ(result[2].students[1].id, "b2");
}

TEST(JuryScores, LoadKeyListsOptionsAscending)
{
    // The options are sorted so that one choice gives one key, whatever order the options come in.
    EXPECT_EQ(loadKey("s", { 3, 1 }), "s|[1, 3]");
    EXPECT_EQ(loadKey("s", {}), "s|[]");
}
