#include "models/reports/ReportFragments.h"

#include <QStringList>

namespace {

using Tag = CriterionValue::Tag;

// "column op ?" with the value bound.
ReportFragment comparison(const QString& column, CriterionOperator op, const QVariant& value)
{
    return ReportFragment { column + CriterionOperators::sql(op) + QStringLiteral(" ?"), { value } };
}

// The column compared with the criterion's text of kind `tag`; none when the value is
// of another kind or its text is empty.
std::optional<ReportFragment> textComparison(const QString& column, const ReportCriterion& c, Tag tag)
{
    const std::optional<QString> text = c.value.textOf(tag);
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    return comparison(column, c.op, *text);
}

std::optional<ReportFragment> branchComparison(const ReportCriterion& c)
{
    if (!c.value.is(Tag::BranchId)) {
        return std::nullopt;
    }
    return comparison(QStringLiteral("s.branch "), c.op, QVariant(c.value.branch()));
}

// The course of `courseColumn` is (or is not) taught by the teacher in the report's year.
std::optional<ReportFragment> teacherFragment(
    const ReportCriterion& c, const QString& courseColumn, const QString& reportYearId)
{
    const std::optional<QString> teacher = c.value.textOf(Tag::TeacherId);
    if (!teacher || teacher->isEmpty()) {
        return std::nullopt;
    }
    const QString in = c.op == CriterionOperator::Is ? QStringLiteral("IN") : QStringLiteral("NOT IN");
    return ReportFragment {
        courseColumn + in
            + QStringLiteral(" (SELECT course_id FROM course_teachers WHERE teacher_id = ? AND year_id = ?)"),
        { *teacher, reportYearId },
    };
}

// The fragment of one condition of the grade metrics (alias "e") or of the attendance
// rate (alias "sess", no evaluation type).
std::optional<ReportFragment> metricFragment(
    const ReportCriterion& c, const QString& alias, const QString& reportYearId, bool grades)
{
    const QString courseColumn = alias + QStringLiteral(".course_id ");
    switch (c.attribute) {
    case CriterionAttribute::Year:
        return ReportFragments::yearFragment(c, alias);
    case CriterionAttribute::Period:
        return ReportFragments::periodFragment(c, alias);
    case CriterionAttribute::Course:
        return textComparison(courseColumn, c, Tag::CourseId);
    case CriterionAttribute::Teacher:
        return teacherFragment(c, courseColumn, reportYearId);
    case CriterionAttribute::Branch:
        return branchComparison(c);
    case CriterionAttribute::ClassGroup:
        return textComparison(QStringLiteral("se.class_group "), c, Tag::GroupName);
    case CriterionAttribute::EvalType:
        if (!grades) {
            return std::nullopt;
        }
        return textComparison(QStringLiteral("e.eval_type "), c, Tag::EvalType);
    case CriterionAttribute::MetricValue:
        break;
    }
    return std::nullopt;
}

} // namespace

namespace ReportFragments {

QString enrollmentYearId(const QList<ReportCriterion>& criteria)
{
    for (const ReportCriterion& c : criteria) {
        if (c.attribute == CriterionAttribute::Year && c.op == CriterionOperator::Is) {
            return c.value.textOf(Tag::YearId).value_or(QString());
        }
    }
    return {};
}

std::optional<ReportFragment> yearFragment(const ReportCriterion& criterion, const QString& alias)
{
    const std::optional<QString> year = criterion.value.textOf(Tag::YearId);
    if (!year || year->isEmpty()) {
        return std::nullopt;
    }
    const QString day = QStringLiteral("date(") + alias + QStringLiteral(".date)");
    const QString span = day
        + QStringLiteral(" BETWEEN (SELECT MIN(date(start_date)) FROM academic_periods WHERE year_id = ?)"
                         " AND (SELECT MAX(date(end_date)) FROM academic_periods WHERE year_id = ?)");
    if (criterion.op == CriterionOperator::Is) {
        return ReportFragment {
            QStringLiteral("(se.year_id = ? AND (") + span
                + QStringLiteral(" OR NOT EXISTS (SELECT 1 FROM academic_periods ap WHERE ") + day
                + QStringLiteral(" BETWEEN date(ap.start_date) AND date(ap.end_date))))"),
            { *year, *year, *year },
        };
    }
    return ReportFragment {
        QStringLiteral("(se.year_id <> ? AND NOT (") + span + QStringLiteral("))"),
        { *year, *year, *year },
    };
}

std::optional<ReportFragment> periodFragment(const ReportCriterion& criterion, const QString& alias)
{
    if (const std::optional<QString> period = criterion.value.textOf(Tag::PeriodId)) {
        if (period->isEmpty()) {
            return std::nullopt;
        }
        return ReportFragment {
            QStringLiteral("(date(") + alias
                + QStringLiteral(".date) BETWEEN (SELECT date(start_date) FROM academic_periods WHERE id = ?)"
                                 " AND (SELECT date(end_date) FROM academic_periods WHERE id = ?)"
                                 " AND se.year_id = (SELECT year_id FROM academic_periods WHERE id = ?))"),
            { *period, *period, *period },
        };
    }
    if (criterion.value.is(Tag::DateRange)) {
        if (criterion.value.from().isEmpty() || criterion.value.to().isEmpty()) {
            return std::nullopt;
        }
        return ReportFragment { ReportPeriodSQL::rangeClause(alias), { criterion.value.from(), criterion.value.to() } };
    }
    return std::nullopt;
}

std::optional<ReportFragment> gradeFragment(const ReportCriterion& criterion, const QString& reportYearId)
{
    return metricFragment(criterion, QStringLiteral("e"), reportYearId, true);
}

QList<ReportFragment> gradeFragments(const QList<ReportCriterion>& criteria, const QString& reportYearId)
{
    QList<ReportFragment> out;
    for (const ReportCriterion& c : criteria) {
        if (auto f = gradeFragment(c, reportYearId)) {
            out.append(std::move(*f));
        }
    }
    return out;
}

QList<ReportFragment> attendanceFragments(const QList<ReportCriterion>& criteria, const QString& reportYearId)
{
    QList<ReportFragment> out;
    for (const ReportCriterion& c : criteria) {
        if (auto f = metricFragment(c, QStringLiteral("sess"), reportYearId, false)) {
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
        switch (c.attribute) {
        case CriterionAttribute::Branch:
            f = branchComparison(c);
            break;
        case CriterionAttribute::ClassGroup:
            f = textComparison(QStringLiteral("se.class_group "), c, Tag::GroupName);
            break;
        case CriterionAttribute::Year:
            if (c.op == CriterionOperator::IsNot) {
                f = textComparison(QStringLiteral("se.year_id "), c, Tag::YearId);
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
    QVariantList out = base;
    for (const ReportFragment& f : fragments) {
        out.append(f.arguments);
    }
    out.append(extra);
    return out;
}

} // namespace ReportFragments

namespace ReportPeriodSQL {

QString rangeClause(const QString& alias)
{
    const QString day = QStringLiteral("date(") + alias + QStringLiteral(".date)");
    return QStringLiteral("(") + day
        + QStringLiteral(" BETWEEN date(?) AND date(?) AND se.year_id = COALESCE("
                         "(SELECT year_id FROM academic_periods GROUP BY year_id HAVING MIN(date(start_date)) <= ")
        + day
        + QStringLiteral(" ORDER BY MIN(date(start_date)) DESC LIMIT 1),"
                         " (SELECT year_id FROM academic_periods GROUP BY year_id ORDER BY MIN(date(start_date)) ASC "
                         "LIMIT 1)))");
}

} // namespace ReportPeriodSQL
