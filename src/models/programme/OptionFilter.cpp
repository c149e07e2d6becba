/*
 * Expresses a set of active option numbers as in-memory tests and as SQL conditions to splice into
 * a WHERE clause. The teacher condition is built on the course condition, and an empty set turns
 * each condition into the constant 1. The clauses carry no placeholders, so callers' bound
 * arguments keep their positions.
 */
#include "models/programme/OptionFilter.h"

#include <algorithm>

#include <QHashFunctions>
#include <QStringList>

#include "db/Record.h"

bool OptionFilter::shows(int number) const
{
    return m_active.isEmpty() || m_active.contains(number);
}

bool OptionFilter::isVisible(std::optional<int> studentBranch) const
{
    // A student without an option stays visible under any filter, as in studentClause.
    return m_active.isEmpty() || !studentBranch || m_active.contains(*studentBranch);
}

QString OptionFilter::inList() const
{
    QList<int> numbers(m_active.begin(), m_active.end());
    // QSet order can vary, so sorting gives equal filters the same SQL text.
    std::sort(numbers.begin(), numbers.end());
    QStringList parts;
    for (int n : numbers) {
        parts.append(QString::number(n));
    }
    return parts.join(QStringLiteral(", "));
}

QString OptionFilter::studentClause(const QString& alias) const
{
    if (m_active.isEmpty()) {
        return QStringLiteral("1");
    }
    return QStringLiteral("(") + alias + QStringLiteral(".branch IS NULL OR ") + alias + QStringLiteral(".branch IN (")
        + inList() + QStringLiteral("))");
}

// Links in course_branches decide first. A course without links is hidden only if its teaching
// unit has an option outside the list: with options 1 and 2 active, a unit of option 3 hides it,
// and a unit with no option doesn't. The inner aliases ocb, oc and ou must not appear in
// `courseId`, or it would refer to the subquery's own tables.
QString OptionFilter::courseClause(const QString& courseId) const
{
    if (m_active.isEmpty()) {
        return QStringLiteral("1");
    }
    const QString list = inList();
    return QStringLiteral("(EXISTS (SELECT 1 FROM course_branches ocb WHERE ocb.course_id = ") + courseId
        + QStringLiteral(" AND ocb.branch_id IN (") + list
        + QStringLiteral(")) OR (NOT EXISTS (SELECT 1 FROM course_branches ocb WHERE ocb.course_id = ") + courseId
        + QStringLiteral(") AND NOT EXISTS (SELECT 1 FROM courses oc JOIN teaching_units ou ON ou.id = "
                         "oc.teaching_unit_id WHERE oc.id = ")
        + courseId + QStringLiteral(" AND ou.branch IS NOT NULL AND ou.branch NOT IN (") + list
        + QStringLiteral("))))");
}

// A teacher with no course in the year passes; otherwise one visible course is enough.
QString OptionFilter::teacherClause(const QString& teacherId, const std::optional<QString>& yearId) const
{
    if (m_active.isEmpty()) {
        return QStringLiteral("1");
    }
    // Comparing with NULL is never true in SQL, so without a year no course is found and every
    // teacher passes.
    const QString year = yearId ? quoteLiteral(*yearId) : QStringLiteral("NULL");
    return QStringLiteral("(NOT EXISTS (SELECT 1 FROM course_teachers oct WHERE oct.teacher_id = ") + teacherId
        + QStringLiteral(" AND oct.year_id = ") + year
        + QStringLiteral(") OR EXISTS (SELECT 1 FROM course_teachers oct WHERE oct.teacher_id = ") + teacherId
        + QStringLiteral(" AND oct.year_id = ") + year + QStringLiteral(" AND ")
        + courseClause(QStringLiteral("oct.course_id")) + QStringLiteral("))");
}

size_t qHash(const OptionFilter& filter, size_t seed) noexcept
{
    return qHash(filter.active(), seed);
}
