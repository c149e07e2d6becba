/*
 * Reads the links between teachers and courses and applies the team rules: order, current year,
 * who may write, labels and carry-over to another year. Days are normalised once, when a row is
 * decoded, and the functions then compare them as texts. writers depends on currentYearId to pick
 * the year before it looks at any link. The functions keep no state, and today is passed in by the
 * caller.
 */
#include "models/courses/CourseTeam.h"

#include <algorithm>
#include <tuple>

#include <QHashFunctions>
#include <QStringList>

namespace {

// A text column whose reading goes through CourseTeam::storedDay, so an empty day becomes none and
// later tests need only check for presence. Writing encodes the member as it is, without cutting
// it.
ColumnDef<TeamLink> dayColumn(const char* name, std::optional<QString> TeamLink::*member)
{
    const QString columnName = QString::fromLatin1(name);
    return ColumnDef<TeamLink> {
        columnName,
        [member](const TeamLink& link) { return RecordCodec::encode(link.*member); },
        [member, columnName](TeamLink& link, const RowValues& row, int index) {
            link.*member = CourseTeam::storedDay(RecordCodec::decode<std::optional<QString>>(row, index, columnName));
        },
    };
}

// "2024-09-15" split at "-" without empty pieces.
QStringList dayPieces(const QString& day)
{
    // Skipping empty pieces means stray hyphens do not count: "2024-09-15-" still has three
    // pieces, while "2024-09" has two and is shown unchanged by the callers.
    return day.split(QLatin1Char('-'), Qt::SkipEmptyParts);
}

// "15/09" of "2024-09-15"; any text that is not three pieces unchanged.
QString dayMonth(const QString& day)
{
    const QStringList p = dayPieces(day);
    if (p.size() != 3) {
        return day;
    }
    return p.at(2) + QLatin1Char('/') + p.at(1);
}

// "15/09/2024" of "2024-09-15"; any text that is not three pieces unchanged.
QString fullDate(const QString& day)
{
    const QStringList p = dayPieces(day);
    if (p.size() != 3) {
        return day;
    }
    return p.at(2) + QLatin1Char('/') + p.at(1) + QLatin1Char('/') + p.at(0);
}

// Whether a comes before b in team order.
bool teamBefore(const TeamLink& a, const TeamLink& b)
{
    if (a.role != b.role) {
        return a.role == TeacherRole::Titulaire;
    }
    // Start days count between substitutes only; titulaires go straight to the teacher id,
    // whatever their dates.
    if (a.role == TeacherRole::Suppleant && a.startDate != b.startDate) {
        if (!a.startDate || !b.startDate) {
            // The two days differ, so exactly one is absent here, and a comes first when it is the
            // one without a day.
            return !a.startDate;
        }
        return *a.startDate < *b.startDate;
    }
    return a.teacherId < b.teacherId;
}

} // namespace

const RecordSchema<TeamLink>& TeamLink::schema()
{
    static const RecordSchema<TeamLink> s {
        QStringLiteral("course_teachers"),
        {
            column("course_id", &TeamLink::courseId),
            column("teacher_id", &TeamLink::teacherId),
            column("year_id", &TeamLink::yearId),
            tolerantEnumColumn("role", &TeamLink::role, TeacherRole::Titulaire),
            dayColumn("start_date", &TeamLink::startDate),
            dayColumn("end_date", &TeamLink::endDate),
        },
        { QStringLiteral("course_id"), QStringLiteral("teacher_id"), QStringLiteral("year_id") },
    };
    return s;
}

size_t qHash(const TeamLink& link, size_t seed) noexcept
{
    // Whether each day is present is hashed beside its text, because an absent day and an empty
    // one compare as different. carryOver looks links up in a QSet by this hash.
    return qHashMulti(seed,
        link.courseId,
        link.teacherId,
        link.yearId,
        int(link.role),
        link.startDate.has_value(),
        link.startDate.value_or(QString()),
        link.endDate.has_value(),
        link.endDate.value_or(QString()));
}

namespace CourseTeam {

std::optional<QString> storedDay(const std::optional<QString>& text)
{
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    // Cuts off a time part: "2024-09-15T08:00" becomes "2024-09-15". Left uncut, it would compare
    // greater than the same plain day and shift the inclusive bounds.
    return text->left(10);
}

QList<TeamLink> ordered(QList<TeamLink> links)
{
    std::stable_sort(links.begin(), links.end(), teamBefore);
    return links;
}

std::optional<QString> currentYearId(const QString& today, const QList<YearSpan>& years)
{
    // Both point into years, which is not modified during the search.
    const YearSpan* containing = nullptr;
    const YearSpan* ended = nullptr;
    for (const YearSpan& y : years) {
        if (!y.start || !y.end) {
            continue;
        }
        // Both bounds are inclusive. A year that starts after today matches neither branch and is
        // never chosen.
        if (*y.start <= today && today <= *y.end) {
            if (!containing || std::tie(*y.start, y.id) > std::tie(*containing->start, containing->id)) {
                containing = &y;
            }
        } else if (*y.end < today) {
            // The end is compared first, then the start and the id, so the result does not depend
            // on input order. Between two school years, say on "2024-08-01", a year ended on
            // "2024-06-30" beats one ended on "2023-06-30".
            if (!ended || std::tie(*y.end, *y.start, y.id) > std::tie(*ended->end, *ended->start, ended->id)) {
                ended = &y;
            }
        }
    }
    if (containing) {
        return containing->id;
    }
    if (ended) {
        return ended->id;
    }
    return std::nullopt;
}

QSet<QString> writers(const QString& courseId,
    const QList<TeamLink>& links,
    const QString& today,
    const QList<YearSpan>& years,
    const QSet<QString>& inactive)
{
    const std::optional<QString> year = currentYearId(today, years);
    // Without a current year nobody is a writer, even if links exist.
    if (!year) {
        return {};
    }
    QSet<QString> ids;
    for (const TeamLink& link : links) {
        if (link.courseId != courseId || link.yearId != *year) {
            continue;
        }
        // A missing day leaves that side open, and the first and last days themselves count. A
        // link ending "2024-12-15" still allows writing on that day and stops on the next.
        if ((link.startDate && *link.startDate > today) || (link.endDate && *link.endDate < today)) {
            continue;
        }
        if (inactive.contains(link.teacherId)) {
            continue;
        }
        ids.insert(link.teacherId);
    }
    return ids;
}

bool fitsYear(const TeamLink& link, const std::optional<YearSpan>& year)
{
    if (!year) {
        return true;
    }
    // Each present day is checked against both bounds, but the order of the two days is not
    // checked. A bound the year lacks restricts nothing.
    for (const auto& day : { link.startDate, link.endDate }) {
        if (!day) {
            continue;
        }
        if ((year->start && *day < *year->start) || (year->end && *day > *year->end)) {
            return false;
        }
    }
    return true;
}

std::optional<QString> datesLabel(const TeamLink& link)
{
    if (link.startDate && link.endDate) {
        return QStringLiteral("du ") + dayMonth(*link.startDate) + QStringLiteral(" au ") + dayMonth(*link.endDate);
    }
    if (link.startDate) {
        return QStringLiteral("du ") + dayMonth(*link.startDate);
    }
    if (link.endDate) {
        return QStringLiteral("au ") + dayMonth(*link.endDate);
    }
    return std::nullopt;
}

QString memberLabel(const QString& name, const TeamLink& link, const std::optional<QString>& inactiveSince)
{
    // An empty text counts as still active, like an absent one.
    const bool inactive = inactiveSince && !inactiveSince->isEmpty();
    QStringList parts { name };
    // An active titulaire is the default case and shows no role. An inactive one does: "Name ·
    // role · inactif depuis le 15/09/2024", with the days before the last part if there are any.
    if (link.role == TeacherRole::Suppleant || inactive) {
        parts.append(label(link.role));
    }
    if (const auto days = datesLabel(link)) {
        parts.append(*days);
    }
    if (inactive) {
        parts.append(QStringLiteral("inactif depuis le ") + fullDate(inactiveSince->left(10)));
    }
    return parts.join(QStringLiteral(" · "));
}

QList<TeamLink> carryOver(
    const QList<TeamLink>& links, const QString& toYear, const QSet<QString>& inactive, const QSet<TeamLink>& keep)
{
    QList<TeamLink> carried;
    for (const TeamLink& link : links) {
        // Inactivity stops only substitutes; an inactive titulaire is still carried. The lookup in
        // keep compares every field, so a link whose dates or year differ from the kept one is not
        // found.
        const bool carry
            = link.role == TeacherRole::Titulaire || (keep.contains(link) && !inactive.contains(link.teacherId));
        if (carry) {
            // The source year is replaced without being compared, so two links that differ only in
            // year and days come out equal; the links passed in should belong to one year.
            carried.append(TeamLink { link.courseId, link.teacherId, toYear, link.role, std::nullopt, std::nullopt });
        }
    }
    return carried;
}

} // namespace CourseTeam
