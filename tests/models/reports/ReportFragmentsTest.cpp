/*
 * Checks how report conditions turn into SQL and how result rows are then filtered, ranked and
 * written, by comparing returned values with no database involved. A condition becomes a fragment:
 * SQL text holding "?" plus the arguments to bind. The fragments and their arguments are joined in
 * one and the same order, so position alone ties a value to its placeholder. Conditions on the
 * metric's value give no SQL; MetricRegistry applies them to the rows afterwards. Small builders
 * at the top keep the tables of cases short.
 */
#include <gtest/gtest.h>

#include "models/reports/ReportEngine.h"
#include "models/reports/ReportFragments.h"

namespace {

using A = CriterionAttribute;
using O = CriterionOperator;

// The id is "C" each time, so two conditions differ here only by attribute, operator and value.
ReportCriterion condition(CriterionAttribute attribute, CriterionOperator op, CriterionValue value)
{
    return ReportCriterion { QStringLiteral("C"), attribute, op, std::move(value) };
}

// Counts each "?" in the text, even one inside a quoted literal, so the result matches the
// argument count only while fragments keep question marks for binding.
int placeholders(const QString& sql)
{
    return int(sql.count(QLatin1Char('?')));
}

// Sets only the id and the value; the other fields stay as ReportRow's default construction leaves
// them.
ReportRow row(QString id, double value)
{
    ReportRow r;
    r.id = std::move(id);
    r.value = value;
    return r;
}

// Reduces rows to their ids, so that one list comparison checks both which rows are left and their
// order, and tells rows with equal values apart.
QStringList ids(const QList<ReportRow>& rows)
{
    QStringList out;
    for (const ReportRow& r : rows) {
        out.append(r.id);
    }
    return out;
}

} // namespace

TEST(ReportFragments, ConditionValuesTravelOnlyAsArguments)
{
    // Holds neither "?" nor the digit 7, so it cannot disturb the placeholder count or the search
    // for the branch number below.
    const QString hostile = QStringLiteral("'; DROP TABLE students; --");
    // Mixes operators and kinds of value so that each way of building a fragment gets the same
    // text. The branch takes a number, so it has its own marker, 7, instead of the string.
    const QList<ReportCriterion> criteria {
        condition(A::Year, O::Is, CriterionValue::yearId(hostile)),
        condition(A::Year, O::IsNot, CriterionValue::yearId(hostile)),
        condition(A::Period, O::Is, CriterionValue::periodId(hostile)),
        condition(A::Period, O::Is, CriterionValue::dateRange(hostile, hostile)),
        condition(A::Course, O::LessThan, CriterionValue::courseId(hostile)),
        condition(A::Teacher, O::IsNot, CriterionValue::teacherId(hostile)),
        condition(A::Branch, O::GreaterThan, CriterionValue::branchId(7)),
        condition(A::ClassGroup, O::IsNot, CriterionValue::groupName(hostile)),
        condition(A::EvalType, O::Is, CriterionValue::evalType(hostile)),
    };
    // The order matters: the size checks at the end reach these lists by index.
    const QList<QList<ReportFragment>> lists {
        ReportFragments::gradeFragments(criteria, hostile),
        ReportFragments::attendanceFragments(criteria, hostile),
        ReportFragments::studentListFragments(criteria),
    };
    for (const QList<ReportFragment>& fragments : lists) {
        // An empty list would let the loop below pass without checking anything.
        ASSERT_FALSE(fragments.isEmpty());
        for (const ReportFragment& f : fragments) {
            EXPECT_FALSE(f.sql.contains(QStringLiteral("DROP"))) << f.sql.toStdString();
            // Finds a branch number written into the text instead of bound. It also means that no
            // fragment built here may hold the digit 7 for another reason.
            EXPECT_FALSE(f.sql.contains(QStringLiteral("7"))) << f.sql.toStdString();
            // Binding goes by position, so one value too many or too few would shift the arguments
            // of the fragments that follow.
            EXPECT_EQ(placeholders(f.sql), f.arguments.size()) << f.sql.toStdString();
        }
    }
    // One fragment for each of the nine conditions.
    EXPECT_EQ(lists.at(0).size(), 9);
    EXPECT_EQ(lists.at(1).size(), 8); // no evaluation type in attendance
    EXPECT_EQ(lists.at(2).size(), 3); // option, group, year "is not"
}

// A fragment appears only when the value's kind suits the attribute and the value is filled in. An
// empty course id, a teacher id given to a course condition, or a date range without its start
// gives none, so the condition does not narrow the query. Course, branch, group and evaluation
// type use the operator as a comparison; a teacher condition is a membership test, where LessThan
// gives NOT IN.
TEST(ReportFragments, EachConditionGivesItsComparison)
{
    const struct
    {
        ReportCriterion criterion;
        QString grade; // "" : no fragment
        // Listed in the order of the "?" in the text: for a teacher, first the teacher id, then
        // the year given to gradeFragment.
        QVariantList arguments;
    } cases[] = {
        { condition(A::Course, O::Is, CriterionValue::courseId("c")), "e.course_id = ?", { "c" } },
        { condition(A::Course, O::LessThan, CriterionValue::courseId("c")), "e.course_id < ?", { "c" } },
        { condition(A::Course, O::Is, CriterionValue::courseId("")), "", {} },
        { condition(A::Course, O::Is, CriterionValue::teacherId("t")), "", {} },
        { condition(A::Teacher, O::Is, CriterionValue::teacherId("t")),
            "e.course_id IN (SELECT course_id FROM course_teachers WHERE teacher_id = ? AND year_id = ?)",
            { "t", "Y" } },
        { condition(A::Teacher, O::LessThan, CriterionValue::teacherId("t")),
            "e.course_id NOT IN (SELECT course_id FROM course_teachers WHERE teacher_id = ? AND year_id = ?)",
            { "t", "Y" } },
        { condition(A::Branch, O::IsNot, CriterionValue::branchId(2)), "s.branch != ?", { qint64(2) } },
        { condition(A::ClassGroup, O::GreaterThanOrEqual, CriterionValue::groupName("BAC2")),
            "se.class_group >= ?",
            { "BAC2" } },
        { condition(A::EvalType, O::IsNot, CriterionValue::evalType("formal")), "e.eval_type != ?", { "formal" } },
        { condition(A::MetricValue, O::Is, CriterionValue::number(3)), "", {} },
        { condition(A::Year, O::Is, CriterionValue::yearId("")), "", {} },
        { condition(A::Period, O::Is, CriterionValue::dateRange("", "2025-01-01")), "", {} },
    };
    for (const auto& c : cases) {
        const auto f = ReportFragments::gradeFragment(c.criterion, QStringLiteral("Y"));
        if (c.grade.isEmpty()) {
            // The message after << is evaluated only when the check fails, so an empty result is
            // not dereferenced.
            EXPECT_FALSE(f) << f->sql.toStdString();
            continue;
        }
        ASSERT_TRUE(f) << c.grade.toStdString();
        EXPECT_EQ(f->sql, c.grade);
        EXPECT_EQ(f->arguments, c.arguments);
    }
    const auto sessions
        = ReportFragments::attendanceFragments({ condition(A::Course, O::Is, CriterionValue::courseId("c")),
                                                   condition(A::EvalType, O::Is, CriterionValue::evalType("formal")) },
            QStringLiteral("Y"));
    // Two conditions go in and one fragment comes out: the evaluation type is dropped, and the
    // course is read through the alias "sess" instead of "e".
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions.first().sql, QStringLiteral("sess.course_id = ?"));
}

// Fragments are later joined with AND, which binds tighter than OR in SQL. A fragment with an OR
// therefore needs its own parentheses, or the OR would split the whole WHERE clause and let in
// rows that fail the other conditions.
TEST(ReportFragments, YearAndPeriodConditionsBindTheirIdsAndKeepTheirOrsEnclosed)
{
    const auto is = ReportFragments::yearFragment(condition(A::Year, O::Is, CriterionValue::yearId("Y")), "sess");
    ASSERT_TRUE(is);
    // The alias passed as the second argument names the table whose date is compared; se.year_id
    // keeps its own alias.
    EXPECT_TRUE(is->sql.startsWith(QStringLiteral("(se.year_id = ? AND (date(sess.date) BETWEEN")));
    EXPECT_TRUE(is->sql.contains(QStringLiteral(" OR NOT EXISTS")));
    EXPECT_TRUE(is->sql.endsWith(QStringLiteral("))")));
    // The same year is bound once for each "?", here three times.
    EXPECT_EQ(is->arguments, (QVariantList { "Y", "Y", "Y" }));

    const auto isNot
        = ReportFragments::yearFragment(condition(A::Year, O::GreaterThan, CriterionValue::yearId("Y")), "e");
    ASSERT_TRUE(isNot);
    // GreaterThan has no meaning of its own for a year and gives the negated form, with "<>" and
    // NOT.
    EXPECT_TRUE(isNot->sql.startsWith(QStringLiteral("(se.year_id <> ? AND NOT (date(e.date) BETWEEN")));
    EXPECT_FALSE(isNot->sql.contains(QStringLiteral(" OR ")));

    // The operator of a period condition is not consulted.
    EXPECT_EQ(ReportFragments::periodFragment(condition(A::Period, O::IsNot, CriterionValue::periodId("P")), "e"),
        ReportFragments::periodFragment(condition(A::Period, O::Is, CriterionValue::periodId("P")), "e"));
    const auto range = ReportFragments::periodFragment(
        condition(A::Period, O::Is, CriterionValue::dateRange("2025-09-01", "2025-12-31")), "e");
    ASSERT_TRUE(range);
    // Compared with the shared clause rather than with a literal, so this check follows a change
    // to rangeClause while still requiring that periodFragment uses it.
    EXPECT_EQ(range->sql, ReportPeriodSQL::rangeClause("e"));
    EXPECT_EQ(range->arguments, (QVariantList { "2025-09-01", "2025-12-31" }));
}

// The first year condition with Is sets the enrolment year: "W" is skipped because of its
// operator, "X" is taken, and "Y" comes too late.
TEST(ReportFragments, TheEnrolmentYearAndTheStudentListFollowTheFirstYearIsCondition)
{
    const QList<ReportCriterion> criteria {
        condition(A::Year, O::IsNot, CriterionValue::yearId("W")),
        condition(A::Year, O::Is, CriterionValue::yearId("X")),
        condition(A::Year, O::Is, CriterionValue::yearId("Y")),
        condition(A::Year, O::LessThan, CriterionValue::yearId("Z")),
        condition(A::Period, O::Is, CriterionValue::periodId("P")),
    };
    EXPECT_EQ(ReportFragments::enrollmentYearId(criteria), QStringLiteral("X"));
    // A value of another kind is passed over even though its text is "X". QString compares null
    // and empty as equal, so these checks accept either.
    EXPECT_EQ(
        ReportFragments::enrollmentYearId({ condition(A::Year, O::Is, CriterionValue::courseId("X")) }), QString());
    EXPECT_EQ(ReportFragments::enrollmentYearId({}), QString());

    const auto list = ReportFragments::studentListFragments(criteria);
    // Only the IsNot on "W" leaves a fragment. The Is conditions, the LessThan on "Z" and the
    // period give none, whereas yearFragment does turn an ordering operator into a negation.
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first().sql, QStringLiteral("se.year_id != ?"));
    EXPECT_EQ(list.first().arguments, QVariantList { "W" });
}

// Each condition says which side of a query it reads; with the enrolment year bound,
// the year and period conditions read the record alone and carry that year as a value
// where the enrolment's column stood.
TEST(ReportFragments, EachConditionNamesTheSideItReadsAndABoundYearTakesTheEnrolmentsPlace)
{
    const struct
    {
        ReportCriterion criterion;
        bool record, student; // unbound
        bool boundStudent; // with the year bound (the record side is unchanged)
        // Shows where the bound year lands. For a year condition "B" comes first, because
        // se.year_id opens the fragment; for a period id it is third of four; for a date range it
        // follows both dates. A teacher condition keeps "R", the year passed as second argument,
        // and does not take "B".
        QVariantList boundArguments;
    } cases[] = {
        { condition(A::Year, O::Is, CriterionValue::yearId("Y")), true, true, false, { "B", "Y", "Y", "Y" } },
        { condition(A::Year, O::IsNot, CriterionValue::yearId("Y")), true, true, false, { "B", "Y", "Y", "Y" } },
        { condition(A::Period, O::Is, CriterionValue::periodId("P")), true, true, false, { "P", "P", "B", "P" } },
        { condition(A::Period, O::Is, CriterionValue::dateRange("2025-09-01", "2025-12-31")),
            true,
            true,
            false,
            { "2025-09-01", "2025-12-31", "B" } },
        { condition(A::Course, O::Is, CriterionValue::courseId("c")), true, false, false, { "c" } },
        { condition(A::Teacher, O::Is, CriterionValue::teacherId("t")), true, false, false, { "t", "R" } },
        { condition(A::EvalType, O::Is, CriterionValue::evalType("formal")), true, false, false, { "formal" } },
        { condition(A::Branch, O::Is, CriterionValue::branchId(2)), false, true, true, { qint64(2) } },
        { condition(A::ClassGroup, O::Is, CriterionValue::groupName("G")), false, true, true, { "G" } },
    };
    int index = 0;
    for (const auto& c : cases) {
        // The index names the failing case in the output.
        const std::string what = "case " + std::to_string(index++);
        const auto general = ReportFragments::gradeFragment(c.criterion, QStringLiteral("R"));
        const auto bound = ReportFragments::gradeFragment(c.criterion, QStringLiteral("R"), QStringLiteral("B"));
        // Both results are dereferenced below, so the test must stop here if either is empty.
        ASSERT_TRUE(general && bound) << what;
        EXPECT_EQ(general->readsRecord, c.record) << what;
        EXPECT_EQ(general->readsStudent, c.student) << what;
        EXPECT_EQ(bound->readsRecord, c.record) << what;
        // Once the year is bound, year and period conditions no longer touch the enrolment. Branch
        // and group still do, since they compare columns of the student and of the enrolment.
        EXPECT_EQ(bound->readsStudent, c.boundStudent) << what;
        EXPECT_EQ(bound->arguments, c.boundArguments) << what;
        EXPECT_EQ(placeholders(bound->sql), bound->arguments.size()) << what;
        // The bound form is the general one with the enrolment's year column as "?".
        QString expected = general->sql;
        // Replaces each occurrence, and leaves the text alone where the column is absent. The
        // "se." prefix keeps the plain year_id in the teacher subquery out of the replacement.
        expected.replace(QStringLiteral("se.year_id"), QStringLiteral("?"));
        EXPECT_EQ(bound->sql, expected) << what;
    }
    // The attendance rate's conditions read sessions the same way.
    const auto session = ReportFragments::attendanceFragments(
        { condition(A::Period, O::Is, CriterionValue::periodId("P")) }, QStringLiteral("R"), QStringLiteral("B"));
    ASSERT_EQ(session.size(), 1);
    EXPECT_TRUE(session.first().sql.contains(QStringLiteral("date(sess.date)")));
    EXPECT_FALSE(session.first().readsStudent);
}

// Each fragment brings its own leading " AND ", so the result must follow an existing condition,
// and an empty list adds nothing. Arguments come out as those before, those of the fragments in
// order, then those after: "Y", then 1, 2, 3, then 9. The fragment "1" has no placeholder and adds
// no argument.
TEST(ReportFragments, FragmentsJoinInOrderWithTheirArguments)
{
    const QList<ReportFragment> fragments { { "1", {} }, { "a = ?", { 1 } }, { "(b = ? OR c = ?)", { 2, 3 } } };
    EXPECT_EQ(ReportFragments::whereSQL({}), QString());
    EXPECT_EQ(ReportFragments::whereSQL(fragments), QStringLiteral(" AND 1 AND a = ? AND (b = ? OR c = ?)"));
    EXPECT_EQ(ReportFragments::makeArguments({ "Y" }, fragments, { 9 }), (QVariantList { "Y", 1, 2, 3, 9 }));
    EXPECT_EQ(ReportFragments::evalTypeClause(EvalTypeFilter::All), QString());
    // Written as a literal with no "?", so this clause needs no entry in the argument list.
    EXPECT_EQ(ReportFragments::evalTypeClause(EvalTypeFilter::Formal), QStringLiteral(" AND e.eval_type = 'formal'"));
    EXPECT_EQ(
        ReportFragments::evalTypeClause(EvalTypeFilter::Informal), QStringLiteral(" AND e.eval_type = 'informal'"));
}

// Rows must pass all conditions and keep their input order. Comparison uses the unrounded value:
// with a limit of 12, 11.99 fails GreaterThanOrEqual and passes LessThan. Above 10 and below 14
// together leave 12.0 and 11.99.
TEST(ReportRanking, ValueConditionsKeepTheRowsThatPassEveryOne)
{
    const QList<ReportRow> rows { row("a", 12.0), row("b", 11.99), row("c", 15), row("d", 8) };
    const struct
    {
        QList<ReportCriterion> criteria;
        QStringList kept;
    } cases[] = {
        { {}, { "a", "b", "c", "d" } },
        { { condition(A::MetricValue, O::GreaterThanOrEqual, CriterionValue::number(12)) }, { "a", "c" } },
        { { condition(A::MetricValue, O::GreaterThan, CriterionValue::number(12)) }, { "c" } },
        { { condition(A::MetricValue, O::LessThan, CriterionValue::number(12)) }, { "b", "d" } },
        { { condition(A::MetricValue, O::LessThanOrEqual, CriterionValue::number(12)) }, { "a", "b", "d" } },
        { { condition(A::MetricValue, O::Is, CriterionValue::number(15)) }, { "c" } },
        { { condition(A::MetricValue, O::IsNot, CriterionValue::number(15)) }, { "a", "b", "d" } },
        { { condition(A::MetricValue, O::GreaterThan, CriterionValue::number(10)),
              condition(A::MetricValue, O::LessThan, CriterionValue::number(14)) },
            { "a", "b" } },
        // A value of another kind is ignored.
        { { condition(A::MetricValue, O::Is, CriterionValue::courseId("x")) }, { "a", "b", "c", "d" } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(MetricRegistry::applyValueFilters(rows, c.criteria)), c.kept);
    }
}

// Best sorts downwards and Worst upwards, and rows with equal values keep their input order in
// both, so Worst is not simply Best reversed. The cut goes by count alone: a limit of 1 keeps
// "first15" and drops "second15", though both have 15.
TEST(ReportRanking, SortingIsStableAndTheLimitCutsWithoutKeepingTies)
{
    const QList<ReportRow> rows { row("first15", 15), row("twelve", 12), row("second15", 15), row("nine", 9) };
    const struct
    {
        // No value means no limit. A limit above the number of rows keeps them all, while zero or
        // a negative one keeps none.
        std::optional<int> topN;
        TopOrder order;
        QStringList expected;
    } cases[] = {
        { std::nullopt, TopOrder::Best, { "first15", "second15", "twelve", "nine" } },
        { 1, TopOrder::Best, { "first15" } },
        { 3, TopOrder::Worst, { "nine", "twelve", "first15" } },
        { 10, TopOrder::Worst, { "nine", "twelve", "first15", "second15" } },
        { 0, TopOrder::Best, {} },
        { -3, TopOrder::Best, {} },
    };
    for (const auto& c : cases) {
        // The -99 only stands for "no limit" in a failure message.
        EXPECT_EQ(ids(MetricRegistry::applyTopN(rows, c.topN, c.order)), c.expected) << c.topN.value_or(-99);
    }
}

// Scores and progressions drop the decimals when whole and otherwise show two, so -0.5 gives
// "-0.50". An attendance rate has one decimal even when whole: 100 gives "100.0", and 79.96 rounds
// up to "80.0".
TEST(ReportValues, ValuesAreWrittenByTheirMetricsRule)
{
    const struct
    {
        double value;
        ReportMetricType metric;
        const char* text;
    } cases[] = {
        { 14, ReportMetricType::AverageScore, "14" },
        { -3, ReportMetricType::Progression, "-3" },
        { 13.666, ReportMetricType::AverageScore, "13.67" },
        { -0.5, ReportMetricType::Progression, "-0.50" },
        { 87.5, ReportMetricType::AttendanceRate, "87.5" },
        { 100, ReportMetricType::AttendanceRate, "100.0" },
        { 79.96, ReportMetricType::AttendanceRate, "80.0" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReportValues::formattedValue(c.value, c.metric), QLatin1String(c.text));
    }
}
