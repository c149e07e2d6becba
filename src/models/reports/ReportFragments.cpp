/*
 * Translates report conditions into pieces of SQL with positional placeholders, each carrying its
 * bound values and flags for whether it reads the record, the student side or both. A condition
 * without a usable value gives no piece and so restricts nothing. The pieces name the aliases s,
 * se, and e or sess, which the calling query must define. whereSQL joins the texts and
 * makeArguments the values, so both must receive the same list in the same order. When the caller
 * passes an enrolment year, it is bound as a value in place of se.year_id, which frees year and
 * period conditions from the student side.
 */
#include "models/reports/ReportFragments.h"

#include <QStringList>

namespace {

using Tag = CriterionValue::Tag;

// A fragment put together from its pieces: fixed text, bound values, and the columns it
// reads, each marking the side of the query it needs.
class Composer
{
public:
    explicit Composer(BoundYear enrolmentYear = std::nullopt)
        : m_year(std::move(enrolmentYear))
    {
    }

    Composer& text(const QString& sql)
    {
        m_out.sql += sql;
        return *this;
    }
    Composer& value(const QVariant& value)
    {
        // The placeholder and its argument are added together, so their order cannot drift apart.
        // A value needed twice in the SQL must be bound twice.
        m_out.sql += QLatin1Char('?');
        m_out.arguments.append(value);
        return *this;
    }
    Composer& record(const QString& column)
    {
        // The flag tells ReportPerStudent::splitByLevel which side a condition belongs to. A
        // column added through text() alone would leave the flag unset.
        m_out.readsRecord = true;
        return text(column);
    }
    Composer& student(const QString& column)
    {
        m_out.readsStudent = true;
        return text(column);
    }
    // The day of the record `alias`, as a date.
    Composer& day(const QString& alias)
    {
        // date() drops any time of day, so a record made during the last day of a range still
        // falls inside it.
        text(QStringLiteral("date("));
        record(alias + QStringLiteral(".date"));
        return text(QStringLiteral(")"));
    }
    // With a bound year the piece reads no enrolment column, so it is not marked as needing the
    // student.
    Composer& enrolmentYear() { return m_year ? value(*m_year) : student(QStringLiteral("se.year_id")); }
    // Moves the fragment out, so it must be the last call on a composer.
    ReportFragment take() { return std::move(m_out); }

private:
    BoundYear m_year;
    ReportFragment m_out;
};

enum class Side { Record, Student };

// "column op ?" with the value bound.
ReportFragment comparison(const QString& column, Side side, CriterionOperator op, const QVariant& value)
{
    Composer f;
    (side == Side::Record ? f.record(column) : f.student(column));
    // The column goes into the SQL as plain text, so callers must pass fixed column names;
    // whatever comes from a condition goes through value().
    return f.text(QStringLiteral(" ") + CriterionOperators::sql(op) + QStringLiteral(" ")).value(value).take();
}

// The column compared with the criterion's text of kind `tag`; none when the value is
// of another kind or its text is empty.
std::optional<ReportFragment> textComparison(const QString& column, Side side, const ReportCriterion& c, Tag tag)
{
    const std::optional<QString> text = c.value.textOf(tag);
    // An unfinished condition is dropped instead of being compared with an empty text, which would
    // change the result.
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    return comparison(column, side, c.op, *text);
}

std::optional<ReportFragment> branchComparison(const ReportCriterion& c)
{
    if (!c.value.is(Tag::BranchId)) {
        return std::nullopt;
    }
    return comparison(QStringLiteral("s.branch"), Side::Student, c.op, QVariant(c.value.branch()));
}

// The course of `courseColumn` is (or is not) taught by the teacher in the report's year.
std::optional<ReportFragment> teacherFragment(
    const ReportCriterion& c, const QString& courseColumn, const QString& reportYearId)
{
    const std::optional<QString> teacher = c.value.textOf(Tag::TeacherId);
    if (!teacher || teacher->isEmpty()) {
        return std::nullopt;
    }
    // Every operator other than Is is treated as "is not".
    const QString in = c.op == CriterionOperator::Is ? QStringLiteral(" IN") : QStringLiteral(" NOT IN");
    // The piece counts as reading the record, since the teacher is matched through the record's
    // course. The year here is the one stored with the report, not the enrolment year used by the
    // year and period conditions.
    return Composer()
        .record(courseColumn)
        .text(in + QStringLiteral(" (SELECT course_id FROM course_teachers WHERE teacher_id = "))
        .value(*teacher)
        .text(QStringLiteral(" AND year_id = "))
        .value(reportYearId)
        .text(QStringLiteral(")"))
        .take();
}

// The fragment of one condition of the grade metrics (alias "e") or of the attendance
// rate (alias "sess", no evaluation type).
std::optional<ReportFragment> metricFragment(const ReportCriterion& c,
    const QString& alias,
    const QString& reportYearId,
    bool grades,
    const BoundYear& enrolmentYear)
{
    const QString courseColumn = alias + QStringLiteral(".course_id");
    switch (c.attribute) {
    case CriterionAttribute::Year:
        return ReportFragments::yearFragment(c, alias, enrolmentYear);
    case CriterionAttribute::Period:
        return ReportFragments::periodFragment(c, alias, enrolmentYear);
    case CriterionAttribute::Course:
        return textComparison(courseColumn, Side::Record, c, Tag::CourseId);
    case CriterionAttribute::Teacher:
        return teacherFragment(c, courseColumn, reportYearId);
    case CriterionAttribute::Branch:
        return branchComparison(c);
    case CriterionAttribute::ClassGroup:
        return textComparison(QStringLiteral("se.class_group"), Side::Student, c, Tag::GroupName);
    case CriterionAttribute::EvalType:
        // The attendance query joins no evaluations, so the alias e does not exist there and the
        // condition has to be left out.
        if (!grades) {
            return std::nullopt;
        }
        return textComparison(QStringLiteral("e.eval_type"), Side::Record, c, Tag::EvalType);
    // The metric's value exists only after the rows are aggregated;
    // MetricRegistry::applyValueFilters applies these conditions then.
    case CriterionAttribute::MetricValue:
        break;
    }
    return std::nullopt;
}

} // namespace

namespace ReportFragments {

// The first "year is" condition decides: with "year is not A", "year is B", "year is C" the result
// is B. The engine takes an empty result to mean that all enrolments of a student are joined.
QString enrollmentYearId(const QList<ReportCriterion>& criteria)
{
    for (const ReportCriterion& c : criteria) {
        if (c.attribute == CriterionAttribute::Year && c.op == CriterionOperator::Is) {
            return c.value.textOf(Tag::YearId).value_or(QString());
        }
    }
    return {};
}

std::optional<ReportFragment> yearFragment(
    const ReportCriterion& criterion, const QString& alias, const BoundYear& enrolmentYear)
{
    const std::optional<QString> year = criterion.value.textOf(Tag::YearId);
    if (!year || year->isEmpty()) {
        return std::nullopt;
    }
    // Both the enrolment and the record's day must fit the year. The day is tested against the
    // span from the year's earliest start to its latest end, so a holiday between two periods
    // belongs to the year. The year is bound three times, after the enrolment year when that one
    // is bound too.
    Composer f(enrolmentYear);
    const bool is = criterion.op == CriterionOperator::Is;
    f.text(QStringLiteral("(")).enrolmentYear().text(is ? QStringLiteral(" = ") : QStringLiteral(" <> ")).value(*year);
    // For "is not", the enrolment must be of another year and the day must also lie outside the
    // span of the excluded year.
    f.text(is ? QStringLiteral(" AND (") : QStringLiteral(" AND NOT ("));
    f.day(alias)
        .text(QStringLiteral(" BETWEEN (SELECT MIN(date(start_date)) FROM academic_periods WHERE year_id = "))
        .value(*year)
        .text(QStringLiteral(") AND (SELECT MAX(date(end_date)) FROM academic_periods WHERE year_id = "))
        .value(*year)
        .text(QStringLiteral(")"));
    // A day that falls in no period of any year, such as one in the summer break, is still kept
    // for the enrolment's year. Without this alternative such records would vanish from every
    // report on a year.
    if (is) {
        f.text(QStringLiteral(" OR NOT EXISTS (SELECT 1 FROM academic_periods ap WHERE "))
            .day(alias)
            .text(QStringLiteral(" BETWEEN date(ap.start_date) AND date(ap.end_date))"));
    }
    return f.text(QStringLiteral("))")).take();
}

std::optional<ReportFragment> periodFragment(
    const ReportCriterion& criterion, const QString& alias, const BoundYear& enrolmentYear)
{
    // The day must lie in the period, both ends included, and the enrolment must be of the
    // period's year. If the period no longer exists, the subqueries give NULL and no record
    // matches; ReportDraft::periodProblems is what tells the user. The id is bound three times,
    // with a bound enrolment year between the second and the third.
    if (const std::optional<QString> period = criterion.value.textOf(Tag::PeriodId)) {
        if (period->isEmpty()) {
            return std::nullopt;
        }
        Composer f(enrolmentYear);
        return f.text(QStringLiteral("("))
            .day(alias)
            .text(QStringLiteral(" BETWEEN (SELECT date(start_date) FROM academic_periods WHERE id = "))
            .value(*period)
            .text(QStringLiteral(") AND (SELECT date(end_date) FROM academic_periods WHERE id = "))
            .value(*period)
            .text(QStringLiteral(") AND "))
            .enrolmentYear()
            .text(QStringLiteral(" = (SELECT year_id FROM academic_periods WHERE id = "))
            .value(*period)
            .text(QStringLiteral("))"))
            .take();
    }
    if (criterion.value.is(Tag::DateRange)) {
        if (criterion.value.from().isEmpty() || criterion.value.to().isEmpty()) {
            return std::nullopt;
        }
        // This piece is built without Composer, so its flags and arguments are set by hand and
        // must follow the text of rangeClause. The student side is needed only when the clause
        // reads se.year_id.
        ReportFragment f { ReportPeriodSQL::rangeClause(
                               alias, enrolmentYear ? QStringLiteral("?") : QStringLiteral("se.year_id")),
            { criterion.value.from(), criterion.value.to() },
            true,
            !enrolmentYear };
        if (enrolmentYear) {
            // The year comes after both dates because its placeholder follows theirs in
            // rangeClause.
            f.arguments.append(*enrolmentYear);
        }
        return f;
    }
    return std::nullopt;
}

std::optional<ReportFragment> gradeFragment(
    const ReportCriterion& criterion, const QString& reportYearId, const BoundYear& enrolmentYear)
{
    return metricFragment(criterion, QStringLiteral("e"), reportYearId, true, enrolmentYear);
}

QList<ReportFragment> gradeFragments(
    const QList<ReportCriterion>& criteria, const QString& reportYearId, const BoundYear& enrolmentYear)
{
    QList<ReportFragment> out;
    for (const ReportCriterion& c : criteria) {
        if (auto f = gradeFragment(c, reportYearId, enrolmentYear)) {
            out.append(std::move(*f));
        }
    }
    return out;
}

QList<ReportFragment> attendanceFragments(
    const QList<ReportCriterion>& criteria, const QString& reportYearId, const BoundYear& enrolmentYear)
{
    // Uses the alias of the attendance sessions, whose date and course columns play the part that
    // those of the evaluations play for grades.
    QList<ReportFragment> out;
    for (const ReportCriterion& c : criteria) {
        if (auto f = metricFragment(c, QStringLiteral("sess"), reportYearId, false, enrolmentYear)) {
            out.append(std::move(*f));
        }
    }
    return out;
}

QList<ReportFragment> studentListFragments(const QList<ReportCriterion>& criteria)
{
    QList<ReportFragment> out;
    for (const ReportCriterion& c : criteria) {
        std::optional<ReportFragment> f;
        // A list of students reads no grades or sessions, so conditions on courses, teachers,
        // periods or evaluation types have nothing to act on and fall to the default.
        switch (c.attribute) {
        case CriterionAttribute::Branch:
            f = branchComparison(c);
            break;
        case CriterionAttribute::ClassGroup:
            f = textComparison(QStringLiteral("se.class_group"), Side::Student, c, Tag::GroupName);
            break;
        case CriterionAttribute::Year:
            // "Year is" is left to the enrolment join, which binds the year found by
            // enrollmentYearId. "Is not" compares the enrolment's year directly, since
            // yearFragment would need the day of a record.
            if (c.op == CriterionOperator::IsNot) {
                f = textComparison(QStringLiteral("se.year_id"), Side::Student, c, Tag::YearId);
            }
            break;
        default:
            break;
        }
        if (f) {
            out.append(std::move(*f));
        }
    }
    return out;
}

QString evalTypeClause(EvalTypeFilter filter)
{
    // The result starts with AND, so it must follow an existing condition; gradeQuery opens its
    // clause with "WHERE 1=1" for that reason. The types are fixed literals and add no argument.
    switch (filter) {
    case EvalTypeFilter::All:
        return {};
    case EvalTypeFilter::Formal:
        return QStringLiteral(" AND e.eval_type = 'formal'");
    case EvalTypeFilter::Informal:
        break;
    }
    return QStringLiteral(" AND e.eval_type = 'informal'");
}

QString whereSQL(const QList<ReportFragment>& fragments)
{
    // With no conditions the text must be empty, because a lone AND would break the statement.
    // Each piece has to hold together by itself when joined with AND, which is why those with an
    // inner OR carry their own parentheses.
    if (fragments.isEmpty()) {
        return {};
    }
    QStringList parts;
    parts.reserve(fragments.size());
    for (const ReportFragment& f : fragments) {
        parts.append(f.sql);
    }
    return QStringLiteral(" AND ") + parts.join(QStringLiteral(" AND "));
}

QVariantList makeArguments(const QVariantList& base, const QList<ReportFragment>& fragments, const QVariantList& extra)
{
    // The order follows the placeholders in the finished SQL: base for the join in the FROM
    // clause, then the conditions, then extra for what comes after them. Base [Y], fragments [A]
    // and [B, C] and extra [D] give Y, A, B, C, D.
    QVariantList out = base;
    for (const ReportFragment& f : fragments) {
        out.append(f.arguments);
    }
    out.append(extra);
    return out;
}

} // namespace ReportFragments

namespace ReportPeriodSQL {

QString rangeClause(const QString& alias, const QString& enrolmentYear)
{
    // Besides the range, the enrolment must be of the school year the day belongs to: the year
    // with the latest first day not after it, or the earliest year if the day precedes them all.
    // With years starting on 1 September 2023 and 2024, 15 July 2024 belongs to the first, and so
    // does 1 August 2023. Without this, a student with several enrolments would be matched through
    // each of them.
    const QString day = QStringLiteral("date(") + alias + QStringLiteral(".date)");
    // enrolmentYear is inserted as SQL, either a column or a placeholder. As a placeholder it is
    // the third one, after the two bounds.
    return QStringLiteral("(") + day + QStringLiteral(" BETWEEN date(?) AND date(?) AND ") + enrolmentYear
        + QStringLiteral(" = COALESCE("
                         "(SELECT year_id FROM academic_periods GROUP BY year_id HAVING MIN(date(start_date)) <= ")
        + day
        + QStringLiteral(" ORDER BY MIN(date(start_date)) DESC LIMIT 1),"
                         " (SELECT year_id FROM academic_periods GROUP BY year_id ORDER BY MIN(date(start_date)) ASC "
                         "LIMIT 1)))");
}

} // namespace ReportPeriodSQL
