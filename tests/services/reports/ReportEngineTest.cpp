/*
 * Checks the rows that reports give over the small school set up by ReportSchool, mostly against
 * results worked out by hand. A test builds a Report from conditions, runs it through rows() and
 * lets expectRows() compare names, values, data points and order. The same students and grades
 * serve the averages, the progressions and the lists, so one grade changed in ReportSchool moves
 * figures in several tests. The last test needs no figures by hand: it reads each definition
 * through two query paths and requires equal rows.
 */
#include <gtest/gtest.h>

#include "services/reports/ReportSchool.h"
#include "services/reports/ReportsViewModel.h"

namespace {

using A = CriterionAttribute;
using O = CriterionOperator;
using M = ReportMetricType;

// One expected row: last name, value (to 0.01) and data points.
struct Expected
{
    QString lastName;
    double value;
    int points;
};

class ReportEngineTest : public ReportSchool
{
protected:
    // Calls readRows directly on the queue's database and waits for the result, so no view model
    // object is needed. The default filter leaves students of every option in.
    QList<ReportRow> rows(const Report& report, const OptionFilter& options = {})
    {
        return m_queue->readBlocking(
            [report, options](Database& db) { return ReportsViewModel::readRows(db, report, options); });
    }

    // Compares by position, so the order of the rows is tested too. The text in `what` tells the
    // cases of one test apart in the failure messages.
    void expectRows(
        const Report& report, const QList<Expected>& expected, const char* what, const OptionFilter& options = {})
    {
        const QList<ReportRow> got = rows(report, options);
        QStringList names;
        for (const ReportRow& r : got) {
            names.append(QStringLiteral("%1 %2/%3").arg(r.lastName).arg(r.value).arg(r.dataPointCount));
        }
        // A wrong size must stop here, before at(i) could run past the end of the shorter list. It
        // ends this call only; the caller goes on with its next case.
        ASSERT_EQ(got.size(), expected.size()) << what << ": " << names.join(", ").toStdString();
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got.at(i).lastName, expected.at(i).lastName) << what << ": " << names.join(", ").toStdString();
            // Averages such as 38 / 3 have no exact decimal form, hence a tolerance instead of
            // equality.
            EXPECT_NEAR(got.at(i).value, expected.at(i).value, 0.005)
                << what << " " << got.at(i).lastName.toStdString();
            EXPECT_EQ(got.at(i).dataPointCount, expected.at(i).points)
                << what << " " << got.at(i).lastName.toStdString();
        }
    }
};

} // namespace

// Most figures come from a few grades. In year B Ana has 14, 16 and 8, plus a 5 on the evaluation
// out of 0: the average is 38 / 3 over 3 points, while maximum and minimum count 4. Her 10 in year
// A brings the average without conditions to 48 / 4 = 12. Ben has 10, 12 and an undated 6, which
// counts in B (28 / 3) but not when A is excluded or a period is asked for (22 / 2 = 11).
TEST_F(ReportEngineTest, EveryConditionOfTheGradeMetricsGivesTheHandWorkedRows)
{
    const ReportCriterion q1 = condition(A::Period, O::Is, CriterionValue::periodId(periodBQ1));
    // Several cases must give no row: two different years cannot both hold, a reversed range
    // contains no date, and a teacher condition finds nothing without a year. Chloé has no option,
    // so both Is and IsNot option 1 drop her. IsNot on a period does not negate it: the rows are
    // those of the period itself.
    const struct
    {
        const char* what;
        Report report;
        // In the expected order: highest value first, unless the report asks for TopOrder::Worst.
        QList<Expected> expected;
    } cases[] = {
        // Year B: the grades dated in B's span or in no period; the evaluation out of 0 is
        // left out of the average; Dan is archived but listed; Eve has no enrolment.
        { "average in B",
            makeReport(M::AverageScore, { inYear(yearB) }),
            { { "Dan", 18, 1 }, { "Ana", 38.0 / 3, 3 }, { "Ben", 28.0 / 3, 3 }, { "Chloé", 9, 1 } } },
        // Every year and enrolment, each grade once although Ana has three enrolments.
        { "average without conditions",
            makeReport(M::AverageScore, {}),
            { { "Dan", 18, 1 }, { "Ana", 12, 4 }, { "Ben", 28.0 / 3, 3 }, { "Chloé", 9, 1 } } },
        { "average outside A",
            makeReport(M::AverageScore, { condition(A::Year, O::IsNot, CriterionValue::yearId(yearA)) }),
            { { "Dan", 18, 1 }, { "Ana", 38.0 / 3, 3 }, { "Ben", 11, 2 }, { "Chloé", 9, 1 } } },
        { "average in A", makeReport(M::AverageScore, { inYear(yearA) }), { { "Ana", 10, 1 } } },
        { "average in B then A", makeReport(M::AverageScore, { inYear(yearB), inYear(yearA) }), {} },
        { "average in B, Q1",
            makeReport(M::AverageScore, { inYear(yearB), q1 }),
            { { "Dan", 18, 1 }, { "Ana", 15, 2 }, { "Ben", 11, 2 } } },
        { "period with another operator",
            makeReport(M::AverageScore, { condition(A::Period, O::IsNot, CriterionValue::periodId(periodBQ1)) }),
            { { "Dan", 18, 1 }, { "Ana", 15, 2 }, { "Ben", 11, 2 } } },
        { "October 2025 falls in B",
            makeReport(M::AverageScore,
                { condition(A::Period, O::Is, CriterionValue::dateRange("2025-10-01", "2025-10-31")) }),
            { { "Dan", 18, 1 }, { "Ana", 14, 1 }, { "Ben", 10, 1 } } },
        { "a range ending before it starts",
            makeReport(M::AverageScore,
                { condition(A::Period, O::Is, CriterionValue::dateRange("2025-10-31", "2025-10-01")) }),
            {} },
        { "course",
            makeReport(
                M::AverageScore, { inYear(yearB), condition(A::Course, O::Is, CriterionValue::courseId(injected)) }),
            { { "Ana", 16, 1 }, { "Ben", 12, 1 } } },
        { "teacher",
            makeReport(
                M::AverageScore, { inYear(yearB), condition(A::Teacher, O::Is, CriterionValue::teacherId(terry)) }),
            { { "Dan", 18, 1 }, { "Ana", 11, 2 }, { "Chloé", 9, 1 }, { "Ben", 8, 2 } } },
        { "not the teacher",
            makeReport(
                M::AverageScore, { inYear(yearB), condition(A::Teacher, O::IsNot, CriterionValue::teacherId(terry)) }),
            { { "Ana", 16, 1 }, { "Ben", 12, 1 } } },
        { "teacher of a report without year",
            makeReport(M::AverageScore, { condition(A::Teacher, O::Is, CriterionValue::teacherId(terry)) }),
            {} },
        { "option 1",
            makeReport(M::AverageScore, { inYear(yearB), condition(A::Branch, O::Is, CriterionValue::branchId(1)) }),
            { { "Dan", 18, 1 }, { "Ana", 38.0 / 3, 3 } } },
        { "not option 1 drops the students without option",
            makeReport(M::AverageScore, { inYear(yearB), condition(A::Branch, O::IsNot, CriterionValue::branchId(1)) }),
            { { "Ben", 28.0 / 3, 3 } } },
        { "group",
            makeReport(
                M::MaxScore, { inYear(yearB), condition(A::ClassGroup, O::Is, CriterionValue::groupName("BAC2A")) }),
            { { "Dan", 18, 1 }, { "Ana", 16, 4 } } },
        { "evaluation type",
            makeReport(M::AverageScore,
                { inYear(yearB), condition(A::EvalType, O::Is, CriterionValue::evalType("informal")) }),
            { { "Chloé", 9, 1 }, { "Ana", 8, 1 } } },
        { "final evaluations only",
            makeReport(M::AverageScore, { inYear(yearB) }, std::nullopt, TopOrder::Best, EvalTypeFilter::Formal),
            { { "Dan", 18, 1 }, { "Ana", 15, 2 }, { "Ben", 28.0 / 3, 3 } } },
        // The maximum and the minimum keep the evaluation out of 0.
        { "minimum, worst first",
            makeReport(M::MinScore, { inYear(yearB) }, std::nullopt, TopOrder::Worst),
            { { "Ana", 5, 4 }, { "Ben", 6, 3 }, { "Chloé", 9, 1 }, { "Dan", 18, 1 } } },
        { "value at least 12",
            makeReport(M::AverageScore,
                { inYear(yearB), condition(A::MetricValue, O::GreaterThanOrEqual, CriterionValue::number(12)) }),
            { { "Dan", 18, 1 }, { "Ana", 38.0 / 3, 3 } } },
        { "best two", makeReport(M::AverageScore, { inYear(yearB) }, 2), { { "Dan", 18, 1 }, { "Ana", 38.0 / 3, 3 } } },
        // Ana in date order: 14 (10-10), 5 (10-20), 16 (11-15), 8 (03-01); Ben: the grade
        // without date first, 6, then 10 and 12. Single grades give no row.
        { "progression", makeReport(M::Progression, { inYear(yearB) }), { { "Ben", 6, 3 }, { "Ana", -6, 4 } } },
        { "hostile values match nothing",
            makeReport(M::AverageScore,
                { condition(A::Course, O::Is, CriterionValue::courseId(hostile())),
                    condition(A::ClassGroup, O::Is, CriterionValue::groupName(hostile())) }),
            {} },
    };
    for (const auto& c : cases) {
        expectRows(c.report, c.expected, c.what);
    }
    // The school's six students are all still there after the cases above, including the one that
    // passes hostile() text as course and group.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), 6);
}

// Ana attended two of her three counted records, so 200 / 3 = 66.67; her one record in Q2 was
// attended, which gives 100 there. The rate runs from 0 to 100, so the limit of 50 keeps her and
// Ben and drops Dan, who is at 0.
TEST_F(ReportEngineTest, TheAttendanceRateCountsLateAsAttendedAndLeavesExcusedOut)
{
    // A condition on the evaluation type is ignored here and leaves the same three rows, whereas
    // period, group, option and teacher conditions do restrict the records.
    const struct
    {
        const char* what;
        Report report;
        QList<Expected> expected;
    } cases[] = {
        { "year B, worst first",
            makeReport(M::AttendanceRate, { inYear(yearB) }, std::nullopt, TopOrder::Worst),
            { { "Dan", 0, 1 }, { "Ana", 200.0 / 3, 3 }, { "Ben", 100, 1 } } },
        { "every year",
            makeReport(M::AttendanceRate, {}),
            { { "Ben", 100, 1 }, { "Ana", 200.0 / 3, 3 }, { "Dan", 0, 1 } } },
        { "Q2",
            makeReport(
                M::AttendanceRate, { inYear(yearB), condition(A::Period, O::Is, CriterionValue::periodId(periodBQ2)) }),
            { { "Ana", 100, 1 } } },
        { "at least 50",
            makeReport(M::AttendanceRate,
                { inYear(yearB), condition(A::MetricValue, O::GreaterThanOrEqual, CriterionValue::number(50)) }),
            { { "Ben", 100, 1 }, { "Ana", 200.0 / 3, 3 } } },
        { "the evaluation type is no condition here",
            makeReport(M::AttendanceRate,
                { inYear(yearB), condition(A::EvalType, O::Is, CriterionValue::evalType("informal")) }),
            { { "Ben", 100, 1 }, { "Ana", 200.0 / 3, 3 }, { "Dan", 0, 1 } } },
        { "group, worst first",
            makeReport(M::AttendanceRate,
                { inYear(yearB), condition(A::ClassGroup, O::Is, CriterionValue::groupName("BAC2A")) },
                std::nullopt,
                TopOrder::Worst),
            { { "Dan", 0, 1 }, { "Ana", 200.0 / 3, 3 } } },
        { "not option 1",
            makeReport(
                M::AttendanceRate, { inYear(yearB), condition(A::Branch, O::IsNot, CriterionValue::branchId(1)) }),
            { { "Ben", 100, 1 } } },
        { "teacher",
            makeReport(M::AttendanceRate,
                { inYear(yearB), condition(A::Teacher, O::IsNot, CriterionValue::teacherId(terry)) }),
            {} },
    };
    for (const auto& c : cases) {
        expectRows(c.report, c.expected, c.what);
    }
}

// A student without a group comes first, then the groups in text order. Dan is missing because he
// is archived, although the grade reports do list him, and Eve because she has no enrolment.
TEST_F(ReportEngineTest, TheStudentListOrdersByGroupThenNameAndLeavesArchivedStudentsOut)
{
    // A limit above 100 would empty the list if it applied. A student list has no metric value, so
    // the condition must be passed over.
    const QList<ReportRow> all = rows(makeReport(
        M::StudentList, { inYear(yearB), condition(A::MetricValue, O::GreaterThan, CriterionValue::number(100)) }));
    QStringList names;
    for (const ReportRow& r : all) {
        names.append(r.lastName + QLatin1Char(' ') + r.firstName + QLatin1Char(' ') + r.classGroup.value_or("-"));
    }
    EXPECT_EQ(names, (QStringList { "Gus Gustave -", "Chloé Clo BAC1", "Ana Anne BAC2A", "Ben Benoît BAC2B" }));
    // Positions follow the order just checked: 2 is Ana and 1 is Chloé.
    EXPECT_EQ(all.at(2).branch, Branch { 1 });
    EXPECT_FALSE(all.at(1).branch);
    EXPECT_EQ(all.at(1).internalCode, chloe.left(8));

    // Value and points are 0 in a list. The limit of two applies after sorting, so it keeps Gus
    // and Chloé. In the last case the course is ignored but IsNot BAC1 drops Gus as well as Chloé:
    // having no group does not count as being in another one.
    const struct
    {
        const char* what;
        Report report;
        QList<Expected> expected;
    } cases[] = {
        { "first two", makeReport(M::StudentList, { inYear(yearB) }, 2), { { "Gus", 0, 0 }, { "Chloé", 0, 0 } } },
        { "option 2",
            makeReport(M::StudentList, { inYear(yearB), condition(A::Branch, O::Is, CriterionValue::branchId(2)) }),
            { { "Gus", 0, 0 }, { "Ben", 0, 0 } } },
        { "not in B",
            makeReport(M::StudentList, { condition(A::Year, O::IsNot, CriterionValue::yearId(yearB)) }),
            { { "Ana", 0, 0 } } },
        { "course conditions do not apply",
            makeReport(M::StudentList,
                { inYear(yearB),
                    condition(A::Course, O::Is, CriterionValue::courseId(math)),
                    condition(A::ClassGroup, O::IsNot, CriterionValue::groupName("BAC1")) }),
            { { "Ana", 0, 0 }, { "Ben", 0, 0 } } },
    };
    for (const auto& c : cases) {
        expectRows(c.report, c.expected, c.what);
    }
}

// Without the course of option 2 Ana loses her 16, so her average goes from 38 / 3 to (14 + 8) / 2
// = 11. Chloé has no option and stays, so this filter is looser than the condition Branch Is 1,
// which drops her.
TEST_F(ReportEngineTest, TheOptionsShownRestrictStudentsAndCourses)
{
    const OptionFilter one(QSet<int> { 1 });
    // Ben has option 2; the hostile course is linked to option 2 only.
    expectRows(makeReport(M::AverageScore, { inYear(yearB) }),
        { { "Dan", 18, 1 }, { "Ana", 11, 2 }, { "Chloé", 9, 1 } },
        "option 1 shown",
        one);
    expectRows(makeReport(M::StudentList, { inYear(yearB) }), { { "Chloé", 0, 0 }, { "Ana", 0, 0 } }, "list", one);
}

// Looks at the connection as the run leaves it, since later work shares it: an open transaction or
// a query_only still set would carry over.
TEST_F(ReportEngineTest, ARunWritesNothingAndLeavesTheConnectionWritable)
{
    m_queue->readBlocking([this](Database& db) {
        ReportsViewModel::readRows(db, makeReport(M::AverageScore, { inYear(yearB) }), {});
        EXPECT_FALSE(db.isInTransaction());
        EXPECT_EQ(db.fetchValue(QStringLiteral("PRAGMA query_only")).toInt(), 0);
    });
    exec(QStringLiteral("UPDATE students SET last_name = 'Anna' WHERE id = ?"), { ana });
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students WHERE last_name = 'Anna'")), 1);
}

// A student's first and last grades are taken by date, an undated evaluation first, and
// on one date by the grade's id, whatever order the grades were entered in.
TEST_F(ReportEngineTest, TheProgressionBreaksTiesOfOneDateByTheGradesId)
{
    // The grades made here share one graded_at, so that time cannot decide the order; the
    // evaluation's date and the id chosen by the test are left to do it.
    const auto gradeWithId = [this](
                                 const QString& id, const QString& evaluation, const QString& student, double score) {
        exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, ?, ?, ?, "
                            "'2025-10-01T08:00:00Z')"),
            { id, evaluation, student, score });
    };
    const QString early1 = evaluation(math, "formal", "2025-12-01", 20);
    const QString early2 = evaluation(math, "formal", "2025-12-01", 20);
    // Entered with the larger id first. In order of entry Chloé would start from 9 instead of 4,
    // and the expected 9 - 4 = 5 would not come out.
    gradeWithId(QStringLiteral("g-b"), early1, chloe, 9);
    gradeWithId(QStringLiteral("g-a"), early2, chloe, 4); // first: same date, smaller id
    const QString late1 = evaluation(math, "formal", "2026-05-01", 20);
    const QString late2 = evaluation(math, "formal", "2026-05-01", 20);
    gradeWithId(QStringLiteral("h-b"), late1, gus, 1); // last: same date, larger id
    gradeWithId(QStringLiteral("h-a"), late2, gus, 7);
    // Gives Gus an earlier first grade. His last is h-b, so 1 - 10 = -9; taking h-a instead would
    // give 7 - 10 = -3.
    grade(evaluation(math, "formal", "2025-10-02", 20), gus, 10);
    expectRows(makeReport(M::Progression, { inYear(yearB) }),
        { { "Ben", 6, 3 }, { "Chloé", 5, 3 }, { "Ana", -6, 4 }, { "Gus", -9, 3 } },
        "ties");
}

// Over one enrolment year the grade and attendance metrics aggregate each student's
// records before reading the students; the general query joins every record to its
// student. Both must give the same rows, in the same order, for every condition.
TEST_F(ReportEngineTest, TheFastPathsGiveTheRowsOfTheGeneralQuery)
{
    // Some definitions cannot be met, such as yearB together with yearA or with IsNot yearB,
    // because the two paths must agree on empty results too. Failure messages give the index in
    // this list, counted from 0.
    const QList<QList<ReportCriterion>> definitions {
        { inYear(yearB) },
        { inYear(yearA) },
        { inYear(yearB), inYear(yearA) },
        { inYear(yearB), condition(A::Year, O::IsNot, CriterionValue::yearId(yearA)) },
        { inYear(yearB), condition(A::Year, O::IsNot, CriterionValue::yearId(yearB)) },
        { inYear(yearB), condition(A::Period, O::Is, CriterionValue::periodId(periodBQ1)) },
        { inYear(yearB), condition(A::Period, O::Is, CriterionValue::periodId(periodAQ1)) },
        { inYear(yearB), condition(A::Period, O::Is, CriterionValue::dateRange("2025-10-01", "2026-03-31")) },
        { inYear(yearA), condition(A::Period, O::Is, CriterionValue::dateRange("2024-01-01", "2026-12-31")) },
        { inYear(yearB), condition(A::Course, O::Is, CriterionValue::courseId(injected)) },
        { inYear(yearB), condition(A::Teacher, O::Is, CriterionValue::teacherId(terry)) },
        { inYear(yearB), condition(A::Teacher, O::IsNot, CriterionValue::teacherId(terry)) },
        { inYear(yearB), condition(A::Branch, O::IsNot, CriterionValue::branchId(1)) },
        { inYear(yearB), condition(A::ClassGroup, O::IsNot, CriterionValue::groupName("BAC2B")) },
        { inYear(yearB), condition(A::EvalType, O::Is, CriterionValue::evalType("formal")) },
        { inYear(yearB),
            condition(A::Period, O::Is, CriterionValue::periodId(periodBQ1)),
            condition(A::ClassGroup, O::Is, CriterionValue::groupName("BAC2A")),
            condition(A::Course, O::IsNot, CriterionValue::courseId(injected)) },
    };
    // With 16 definitions, 5 metrics, 2 option sets and 2 evaluation filters, the loops below make
    // 320 comparisons.
    const M metrics[] = { M::AverageScore, M::MaxScore, M::MinScore, M::Progression, M::AttendanceRate };
    const OptionFilter optionSets[] = { OptionFilter(), OptionFilter(QSet<int> { 1 }) };
    const EvalTypeFilter evalTypes[] = { EvalTypeFilter::All, EvalTypeFilter::Informal };
    const auto describe = [](const QList<ReportRow>& rows) {
        QStringList out;
        for (const ReportRow& r : rows) {
            out.append(QStringLiteral("%1 %2 %3/%4")
                           .arg(r.lastName, r.classGroup.value_or("-"))
                           .arg(r.value)
                           .arg(r.dataPointCount));
        }
        return out.join(QStringLiteral(", ")).toStdString();
    };
    int nonEmpty = 0;
    for (qsizetype d = 0; d < definitions.size(); ++d) {
        for (const M metric : metrics) {
            for (const OptionFilter& options : optionSets) {
                for (const EvalTypeFilter evalType : evalTypes) {
                    // Capturing by reference works because readBlocking hands back its result
                    // before the loop variables change. `path` is the one argument that differs
                    // between the two reads.
                    const auto read = [&](MetricRegistry::ReportPath path) {
                        return m_queue->readBlocking([&](Database& db) {
                            return MetricRegistry::computeRows(
                                definitions.at(d), ReportMetricParams { evalType }, metric, yearB, options, db, path);
                        });
                    };
                    const QList<ReportRow> fast = read(MetricRegistry::ReportPath::Fastest);
                    const QList<ReportRow> general = read(MetricRegistry::ReportPath::General);
                    // List equality covers length and order as well as content, so the same rows
                    // sorted differently fail.
                    EXPECT_EQ(fast, general)
                        << "definition " << d << ", metric " << int(metric) << ", options " << options.active().size()
                        << ", evaluations " << int(evalType) << "\n  fast:    " << describe(fast)
                        << "\n  general: " << describe(general);
                    // Counts the comparisons that had rows, since two paths that both returned
                    // nothing would agree without proving anything.
                    nonEmpty += fast.isEmpty() ? 0 : 1;
                }
            }
        }
    }
    // The table reaches rows for most definitions, not only empty answers.
    EXPECT_GT(nonEmpty, 100);
}
