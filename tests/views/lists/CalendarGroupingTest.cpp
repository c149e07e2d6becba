/*
 * Checks how calendar records are grouped by day, which months are open or listed, how days are
 * marked and worded, and how a selection state reacts to resets and choices. Days and months are
 * text keys such as "2025-03-04" and "2025-03", and a record without a day is undated. The
 * grouping results feed one another: records by day go into the visible months, the marks and the
 * day help. The state tests fix today, load records, call one function and read the changed fields
 * back.
 */
#include <gtest/gtest.h>

#include "views/lists/CalendarGrouping.h"
#include "views/lists/CalendarLabels.h"

namespace {

// The sort key comes before the dot key here, unlike in the record itself, because the tests set
// it more often.
CalendarRecord rec(const QString& id,
    std::optional<QString> day,
    const QString& sortKey = {},
    const QString& dotKey = QStringLiteral("k"),
    QColor colour = Qt::red)
{
    return CalendarRecord { id, std::move(day), dotKey, colour, sortKey };
}

QStringList ids(const QList<CalendarRecord>& records)
{
    QStringList result;
    for (const CalendarRecord& r : records) {
        result.append(r.id);
    }
    return result;
}

QString seances(int n)
{
    // French uses the singular for 0 as well as 1, so the plural starts at 2.
    return QString::number(n) + (n < 2 ? QStringLiteral(" séance") : QStringLiteral(" séances"));
}

} // namespace

TEST(CalendarGrouping, GroupsByTheFirstTenCharactersAndSortsStably)
{
    const QList<CalendarRecord> records {
        rec("a", QStringLiteral("2025-03-04T09:00:00Z"), "2"),
        rec("b", QStringLiteral("2025-03-04"), "1"),
        rec("c", QStringLiteral("2025-03-04"), "2"),
        rec("u2", std::nullopt, "b"),
        rec("u1", std::nullopt, "a"),
    };
    const auto byDay = CalendarGrouping::recordsByDay(records);
    ASSERT_EQ(byDay.size(), 1);
    // The key of "a" is cut to its date, which puts it on the same day as the others. "b" has the
    // lowest sort key; "a" and "c" tie on "2" and keep their input order.
    EXPECT_EQ(ids(byDay.value("2025-03-04")), (QStringList { "b", "a", "c" }));
    EXPECT_EQ(ids(CalendarGrouping::undated(records)), (QStringList { "u1", "u2" }));
}

// The keys are titles: French order, numbers by value, accents only on ties.
TEST(CalendarGrouping, OrdersTheRecordsOfADayByTitleInTheFrenchOrder)
{
    const QList<CalendarRecord> records {
        rec("zoo", std::nullopt, QStringLiteral("Zoologie|Test")),
        rec("a11", std::nullopt, QStringLiteral("Anglais 11|Projet")),
        rec("eth", std::nullopt, QStringLiteral("Éthique|Examen")),
        rec("a2", std::nullopt, QStringLiteral("Anglais 2|Projet")),
    };
    // 2 comes before 11 by value and É sorts with E. Plain character order would give a11, a2,
    // zoo, eth.
    EXPECT_EQ(ids(CalendarGrouping::undated(records)), (QStringList { "a2", "a11", "eth", "zoo" }));
}

struct OpenMonthCase
{
    // Becomes part of the test's name through the generator below, so it must be unique and made
    // of letters, digits or underscores.
    const char* name;
    QList<CalendarRecord> all;
    FutureMonths future;
    QString expectedOpen;
    QStringList expectedVisible;
};

class OpenAndVisibleMonths : public ::testing::TestWithParam<OpenMonthCase>
{
};

TEST_P(OpenAndVisibleMonths, FollowTheLatestRecordButNeverPassTheCurrentMonth)
{
    const OpenMonthCase& c = GetParam();
    // The second argument is the current month and acts as a ceiling: a latest record in May still
    // opens 2025-03, while a latest record in January opens 2025-01.
    const QString open = CalendarGrouping::openMonth(c.all, QStringLiteral("2025-03"));
    EXPECT_EQ(open, c.expectedOpen);
    EXPECT_EQ(
        CalendarGrouping::visibleMonths(CalendarGrouping::recordsByDay(c.all), open, c.future), c.expectedVisible);
}

// Months are listed newest first, and those without records are left out, except the open one:
// 2025-03 is listed in the two future cases though it has no record. These two share their records
// and differ only in whether 2025-05 is listed. Undated records count for neither result.
INSTANTIATE_TEST_SUITE_P(Cases,
    OpenAndVisibleMonths,
    ::testing::Values(OpenMonthCase { "NoRecord", {}, FutureMonths::Hidden, "2025-03", { "2025-03" } },
        OpenMonthCase { "OnlyUndated", { rec("u", std::nullopt) }, FutureMonths::Collapsed, "2025-03", { "2025-03" } },
        OpenMonthCase { "FutureHidden",
            { rec("f", QStringLiteral("2025-05-02")), rec("p", QStringLiteral("2025-01-10")) },
            FutureMonths::Hidden,
            "2025-03",
            { "2025-03", "2025-01" } },
        OpenMonthCase { "FutureCollapsed",
            { rec("f", QStringLiteral("2025-05-02")), rec("p", QStringLiteral("2025-01-10")) },
            FutureMonths::Collapsed,
            "2025-03",
            { "2025-05", "2025-03", "2025-01" } },
        OpenMonthCase { "LatestInThePast",
            { rec("a", QStringLiteral("2024-11-30")), rec("b", QStringLiteral("2025-01-31")) },
            FutureMonths::Hidden,
            "2025-01",
            { "2025-01", "2024-11" } },
        OpenMonthCase { "AcrossTheYearEnd",
            { rec("a", QStringLiteral("2024-12-31")), rec("b", QStringLiteral("2024-02-29")) },
            FutureMonths::Hidden,
            "2024-12",
            { "2024-12", "2024-02" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CalendarGrouping, MarksKeepTheFirstColourOfEachKeyInSortOrder)
{
    const QList<CalendarRecord> records {
        rec("a", QStringLiteral("2025-03-04"), "2", "math", Qt::blue),
        rec("b", QStringLiteral("2025-03-04"), "1", "math", Qt::green),
        rec("c", QStringLiteral("2025-03-04"), "3", "bio", Qt::red),
        rec("d", QStringLiteral("2025-04-01"), "1", "bio", Qt::red),
    };
    const auto marks = CalendarGrouping::marks(CalendarGrouping::recordsByDay(records), "2025-03");
    ASSERT_EQ(marks.size(), 1);
    // "b" sorts before "a", so the key "math" keeps green and the blue is dropped; "bio" follows
    // with red. The April record belongs to another month and adds no day.
    EXPECT_EQ(marks.value("2025-03-04"), (QList<QColor> { Qt::green, Qt::red }));
}

TEST(CalendarGrouping, DayHelpWordsTheCountOrSaysNothing)
{
    const auto byDay = CalendarGrouping::recordsByDay({ rec("a", QStringLiteral("2025-03-04")) });
    // The callback words the count; a day without records gets a fixed phrase instead of a zero
    // count.
    EXPECT_EQ(CalendarGrouping::dayHelp(byDay, "2025-03-04", seances), QStringLiteral("4 mars — 1 séance"));
    EXPECT_EQ(CalendarGrouping::dayHelp(byDay, "2025-03-05", seances), QStringLiteral("5 mars — rien ce jour-là"));
}

TEST(CalendarLabels, FrenchLabelsAndUnparsableKeysUnchanged)
{
    EXPECT_EQ(CalendarLabels::monthLabel("2025-03"), QStringLiteral("Mars 2025"));
    EXPECT_EQ(CalendarLabels::dayLabel("2025-03-04"), QStringLiteral("Mardi 4 mars"));
    EXPECT_EQ(CalendarLabels::dayShort("2024-02-29"), QStringLiteral("29 février"));
    // A key that names no real date comes back as it is: there is no month 13, and 2023, unlike
    // 2024, has no 29 February.
    EXPECT_EQ(CalendarLabels::monthLabel("2025-13"), QStringLiteral("2025-13"));
    EXPECT_EQ(CalendarLabels::dayLabel("bientôt"), QStringLiteral("bientôt"));
    EXPECT_EQ(CalendarLabels::dayShort("2023-02-29"), QStringLiteral("2023-02-29"));
}

class CalendarState : public ::testing::Test
{
protected:
    CalendarGrouping::State state;

    void SetUp() override
    {
        state.today = QStringLiteral("2025-03-10");
        state.futureMonths = FutureMonths::Collapsed;
    }
    // Fills both lists alike, as when no filter is active. A test of filtering must set them
    // separately.
    void setRecords(const QList<CalendarRecord>& records)
    {
        state.records = records;
        state.allRecords = records;
    }
};

TEST_F(CalendarState, ResetWithNothingSelectedChoosesTodayAndItsOnlyRecord)
{
    setRecords({ rec("t", QStringLiteral("2025-03-10")), rec("o", QStringLiteral("2025-02-01")) });
    state.expandedMonths = { "2025-02" };
    CalendarGrouping::reset(state);
    // The month opened earlier is closed: a reset starts again from the open month and does not
    // add to the old set.
    EXPECT_EQ(state.expandedMonths, QSet<QString> { "2025-03" });
    EXPECT_EQ(state.selectedDay, QString("2025-03-10"));
    EXPECT_EQ(state.selectedId, QString("t"));
}

TEST_F(CalendarState, ResetClearsAVanishedSelectionAndOpensTheSelectedRecordsMonth)
{
    setRecords({ rec("old", QStringLiteral("2025-01-15")), rec("new", QStringLiteral("2025-03-02")) });
    state.selectedId = QStringLiteral("gone");
    CalendarGrouping::reset(state);
    // The id matches no record, so it is dropped, and nothing takes its place because no record
    // falls on today, 10 March.
    EXPECT_FALSE(state.selectedId);
    EXPECT_FALSE(state.selectedDay);

    state.selectedId = QStringLiteral("old");
    CalendarGrouping::reset(state);
    // March is open as the month of the latest record, and January is added because it holds the
    // selection.
    EXPECT_EQ(state.expandedMonths, (QSet<QString> { "2025-03", "2025-01" }));
    EXPECT_EQ(state.selectedDay, QString("2025-01-15"));
}

TEST_F(CalendarState, UndatedSelectionClearsTheDayOnResetButNotOnReveal)
{
    setRecords({ rec("u", std::nullopt), rec("d", QStringLiteral("2025-03-02")) });
    state.selectedDay = QStringLiteral("2025-03-02");
    state.selectedId = QStringLiteral("u");
    // Revealing an undated record has no day to go to, so the chosen day stays; the reset that
    // follows clears it but keeps the id.
    CalendarGrouping::revealSelection(state);
    EXPECT_EQ(state.selectedDay, QString("2025-03-02"));
    CalendarGrouping::reset(state);
    EXPECT_FALSE(state.selectedDay);
    EXPECT_EQ(state.selectedId, QString("u"));
}

TEST_F(CalendarState, RevealOpensTheMonthOfAFilteredOutRecord)
{
    state.allRecords = { rec("hidden", QStringLiteral("2024-12-24")), rec("shown", QStringLiteral("2025-03-01")) };
    // Only "shown" passes the filter, so the selected record can be found in allRecords alone.
    state.records = { state.allRecords.at(1) };
    state.selectedId = QStringLiteral("hidden");
    CalendarGrouping::revealSelection(state);
    EXPECT_EQ(state.selectedDay, QString("2024-12-24"));
    EXPECT_TRUE(state.expandedMonths.contains("2024-12"));
}

TEST_F(CalendarState, ChoosingADaySelectsOnlyAnUnambiguousRecord)
{
    setRecords({ rec("one", QStringLiteral("2025-03-03")),
        rec("a", QStringLiteral("2025-03-04"), "1"),
        rec("b", QStringLiteral("2025-03-04"), "2") });
    CalendarGrouping::selectDay(state, "2025-03-03");
    EXPECT_EQ(state.selectedId, QString("one"));

    CalendarGrouping::selectDay(state, "2025-03-04");
    // Two records share this day, so neither is picked and the previous selection, "one", is
    // dropped.
    EXPECT_FALSE(state.selectedId);

    // A selection that already belongs to the chosen day survives, even though the day has two
    // records.
    state.selectedId = QStringLiteral("b");
    CalendarGrouping::selectDay(state, "2025-03-04");
    EXPECT_EQ(state.selectedId, QString("b"));
    EXPECT_EQ(state.selectedDay, QString("2025-03-04"));
}

TEST_F(CalendarState, TogglingAMonthOpensAndCloses)
{
    CalendarGrouping::toggleMonth(state, "2025-01");
    EXPECT_TRUE(state.expandedMonths.contains("2025-01"));
    CalendarGrouping::toggleMonth(state, "2025-01");
    EXPECT_FALSE(state.expandedMonths.contains("2025-01"));
}
