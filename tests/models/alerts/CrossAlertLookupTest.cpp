/*
 * Checks the French texts that CrossAlertLookup builds for an alert: its main line, the detail
 * under it, its reason, the title for resolving it and the line of a past resolution. The alerts
 * are made by hand and do not come from an evaluation, so a count and its list of ids need not
 * agree. A small lookup supplies names by id, and the tests add genders and evaluations when a
 * text needs them. Ids left out of the lookup show what is written when a name cannot be found.
 */
#include <gtest/gtest.h>

#include "models/alerts/CrossAlertLookup.h"

namespace {

// The id is the same whatever the rule, so a test that relied on it would have to set its own.
// Courses, days and averages are left for the caller to fill in.
CrossAlert alert(AlertRule rule, int count)
{
    CrossAlert a;
    a.id = QStringLiteral("s1|x|");
    a.studentId = QStringLiteral("s1");
    a.rule = rule;
    a.count = count;
    return a;
}

// Holds no gender and no evaluation, so a test starts from the neutral wording and from empty
// grade details.
CrossAlertLookup lookup()
{
    CrossAlertLookup l;
    l.students.insert(QStringLiteral("s1"), QStringLiteral("Léa Dubois"));
    l.courses.insert(QStringLiteral("c1"), QStringLiteral("Dessin"));
    l.courses.insert(QStringLiteral("c2"), QStringLiteral("Histoire"));
    l.teachers.insert(QStringLiteral("t1"), QStringLiteral("Anne Prof"));
    return l;
}

} // namespace

TEST(CrossAlertLookup, MainLinesCountAndAgree)
{
    CrossAlertLookup l = lookup();
    CrossAlert series = alert(AlertRule::AbsenceSeries, 1);
    series.courseId = QStringLiteral("c1");
    EXPECT_EQ(l.mainLine(series), QStringLiteral("1 absence de suite en Dessin"));
    series.count = 2;
    EXPECT_EQ(l.mainLine(series), QStringLiteral("2 absences de suite en Dessin"));
    // An unknown course gives "?" in place of the name and leaves the rest of the sentence intact.
    series.courseId = QStringLiteral("gone");
    EXPECT_EQ(l.mainLine(series), QStringLiteral("2 absences de suite en ?"));

    CrossAlert repeated = alert(AlertRule::AbsencesRepeated, 4);
    repeated.courseId = QStringLiteral("c2");
    EXPECT_EQ(l.mainLine(repeated), QStringLiteral("4 absences en Histoire sur un même quadrimestre"));
    EXPECT_EQ(l.detailLine(repeated), std::nullopt);
    EXPECT_EQ(l.reason(repeated), QStringLiteral("absences répétées en Histoire"));

    EXPECT_EQ(l.mainLine(alert(AlertRule::Notes, 1)), QStringLiteral("1 observation préoccupante"));
    EXPECT_EQ(l.mainLine(alert(AlertRule::Notes, 2)), QStringLiteral("2 observations préoccupantes"));

    CrossAlert grades = alert(AlertRule::Grades, 3);
    // The percentage is derived from the average out of 20: 8.5 / 20 is 42.5 %, shown rounded up
    // as 43.
    grades.average20 = 8.5;
    EXPECT_EQ(l.mainLine(grades), QStringLiteral("moyenne des 3 dernières évaluations : 8,5/20 (43\u202F%)"));
    grades.average20 = 10;
    EXPECT_EQ(l.mainLine(grades), QStringLiteral("moyenne des 3 dernières évaluations : 10,0/20 (50\u202F%)"));
    // Without an average the line still reads as a full sentence, with 0,0 and 0 %.
    grades.average20.reset();
    EXPECT_EQ(l.mainLine(grades), QStringLiteral("moyenne des 3 dernières évaluations : 0,0/20 (0\u202F%)"));

    CrossAlert week = alert(AlertRule::AbsencesWeek, 2);
    week.firstDate = QStringLiteral("2025-03-04");
    week.lastDate = QStringLiteral("2025-03-04");
    // "zz" is not in the lookup: the number of courses in the main line is unaffected, but the
    // detail line shows "?" for it.
    week.courseIds = { QStringLiteral("c1"), QStringLiteral("zz") };
    EXPECT_EQ(l.mainLine(week), QStringLiteral("absent·e dans 2 cours le 04/03"));
    l.genders.insert(QStringLiteral("s1"), Gender::Female);
    EXPECT_EQ(l.mainLine(week), QStringLiteral("absente dans 2 cours le 04/03"));
    l.genders.insert(QStringLiteral("s1"), Gender::Male);
    // First and last day now differ, which turns "le 04/03" into a range "du … au …".
    week.lastDate = QStringLiteral("2025-03-06");
    EXPECT_EQ(l.mainLine(week), QStringLiteral("absent dans 2 cours du 04/03 au 06/03"));
    EXPECT_EQ(l.detailLine(week), QStringLiteral("Dessin, ?"));
    week.firstDate.reset();
    EXPECT_EQ(l.mainLine(week), QStringLiteral("absent dans 2 cours du ? au 06/03"));
    EXPECT_EQ(l.resolveTitle(week), QStringLiteral("Résoudre l'alerte — Léa Dubois, absences dans plusieurs cours"));
}

TEST(CrossAlertLookup, DetailLines)
{
    CrossAlertLookup l = lookup();
    CrossAlert notes = alert(AlertRule::Notes, 4);
    EXPECT_EQ(l.detailLine(notes), std::nullopt);
    notes.colleagueNotes = 1;
    EXPECT_EQ(l.detailLine(notes), QStringLiteral("dont 1 de collègues"));

    CrossAlert series = alert(AlertRule::AbsenceSeries, 3);
    EXPECT_EQ(l.detailLine(series), std::nullopt);
    series.lastDate = QStringLiteral("2025-03-07");
    EXPECT_EQ(l.detailLine(series), QStringLiteral("dernière le 07/03"));

    CrossAlert grades = alert(AlertRule::Grades, 2);
    grades.evaluationIds = { QStringLiteral("e1"), QStringLiteral("missing"), QStringLiteral("e2") };
    EXPECT_EQ(l.detailLine(grades), std::nullopt);
    // Evaluations are keyed by evaluation and student together, "e1|s1". The id "missing" gets no
    // entry and is skipped, not shown as "?".
    l.evaluations.insert(QStringLiteral("e1|s1"), { QStringLiteral("Examen"), QStringLiteral("c1"), 8.5, 20 });
    l.evaluations.insert(QStringLiteral("e2|s1"), { QStringLiteral("Croquis"), QStringLiteral("c2"), 12.25, 12.999 });
    // Two names for c1 give "par A et B"; the empty list for c2 drops the "par" part altogether.
    const CrossAlertLookup::Colleagues colleagues = [](const QString& course) {
        return course == QLatin1String("c1") ? QStringList { QStringLiteral("A"), QStringLiteral("B") } : QStringList();
    };
    EXPECT_EQ(l.detailLine(grades, colleagues),
        QStringLiteral("Examen (Dessin, par A et B) 8,5/20 · Croquis (Histoire) 12,25/13"));
}

TEST(CrossAlertLookup, ResolutionLinesAndNumbers)
{
    CrossAlertLookup l = lookup();
    // "nobody" is not a known teacher and the comment is empty, so both parts disappear from the
    // line instead of leaving a "?" or empty quotes.
    AlertEvent event { QStringLiteral("s1"),
        AlertRule::Notes,
        std::nullopt,
        QStringLiteral("resolved"),
        QStringLiteral("nobody"),
        QStringLiteral("2025-03-07"),
        QString() };
    EXPECT_EQ(l.resolvedLine(event), QStringLiteral("Résolue le 07/03"));
    event.teacherId = QStringLiteral("t1");
    event.comment = QStringLiteral("vu");
    EXPECT_EQ(l.resolvedLine(event), QStringLiteral("Résolue par Anne Prof le 07/03 · « vu »"));
    event.at = QStringLiteral("2025-03-07T12:00:00.500Z");
    // Compares the beginning alone, as the comment set above still belongs to the event.
    EXPECT_TRUE(l.resolvedLine(event).startsWith(QStringLiteral("Résolue par Anne Prof le 07/03")));
    EXPECT_EQ(CrossAlertLookup::dayMonth(QStringLiteral("junk")), QStringLiteral("junk"));
    EXPECT_EQ(CrossAlertLookup::score(12), QStringLiteral("12"));
    EXPECT_EQ(CrossAlertLookup::score(12.5), QStringLiteral("12,5"));
    EXPECT_EQ(CrossAlertLookup::score(12.25), QStringLiteral("12,25"));
    // Scores carry at most two decimals and lose trailing zeros: 12.999 rounds to 13.00 and is
    // written 13.
    EXPECT_EQ(CrossAlertLookup::score(12.999), QStringLiteral("13"));
    EXPECT_EQ(l.studentName(QStringLiteral("who")), QStringLiteral("?"));
}
