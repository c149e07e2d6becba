/*
 * Turns the local database and the server's snapshot into the same kind of keyed records, so that
 * the two sides can be compared, and works out which server courses the caller may write. Both
 * records functions collect the key tables as text and leave the making of keys to keyed().
 * myCourseIds reads the snapshot in stages: the caller's teacher row, the span of each academic
 * year, then each course's team, which CourseTeam::writers judges against those spans.
 */
#include <QJsonArray>

#include "db/Row.h"
#include "models/courses/CourseTeam.h"
#include "services/join/JoinService.h"
#include "services/sync/SyncExchange.h"

namespace JoinService {

// Reads whole rows, so any column a key needs is at hand. Null values stay in the row as empty
// optionals, and an empty `me` counts as no teacher at all.
QList<JoinRecord> records(Database& db, const std::optional<QString>& me)
{
    KeyRows rows;
    for (const QString& table : keyTables()) {
        QList<TextRow>& out = rows[table];
        for (const Row& row : db.fetchAll(QStringLiteral("SELECT * FROM ") + SyncExchange::quoted(table))) {
            TextRow values;
            const QStringList& names = row.names();
            for (int i = 0; i < names.size(); ++i) {
                values.insert(names.at(i), text(row.at(i)));
            }
            out.append(values);
        }
    }
    const std::optional<QString> own = (me && !me->isEmpty()) ? me : std::nullopt;
    return keyed(rows, own);
}

// The position in keyColumns ties each value to its name. A key that comes to use another column
// needs it added to this list too, otherwise the server's records lack a value that the local ones
// have.
QList<JoinRecord> records(const JoinSnapshot& snapshot)
{
    // Of the server's rows, only the columns that natural keys are made of are read.
    static const QStringList keyColumns { QStringLiteral("id"),
        QStringLiteral("internal_code"),
        QStringLiteral("number"),
        QStringLiteral("label"),
        QStringLiteral("year_id"),
        QStringLiteral("type"),
        QStringLiteral("branch"),
        QStringLiteral("level"),
        QStringLiteral("period_id"),
        QStringLiteral("date"),
        QStringLiteral("name"),
        QStringLiteral("email"),
        QStringLiteral("code") };
    KeyRows rows;
    for (const QString& table : keyTables()) {
        QList<TextRow>& out = rows[table];
        snapshot.forEachRow(table, keyColumns, [&out](const QList<QJsonValue>& row) {
            TextRow values;
            for (qsizetype i = 0; i < keyColumns.size(); ++i) {
                values.insert(keyColumns.at(i), text(row.at(i)));
            }
            out.append(values);
        });
    }
    return keyed(rows, snapshot.callerTeacherId);
}

namespace {

// Cuts a timestamp down to its day, as "2024-09-01T08:00:00" to "2024-09-01". Null and empty both
// mean no date; the text is not checked to be a date.
std::optional<QString> day(const QJsonValue& value)
{
    const auto t = text(value);
    if (!t || t->isEmpty()) {
        return std::nullopt;
    }
    return t->left(10);
}

} // namespace

QSet<QString> myCourseIds(const JoinSnapshot& snapshot, const QString& today)
{
    const QString idColumn = QStringLiteral("id");
    QSet<QString> out;
    if (snapshot.isAdmin) {
        snapshot.forEachRow(QStringLiteral("courses"), { idColumn }, [&out](const QList<QJsonValue>& row) {
            if (const auto id = text(row.at(0))) {
                out.insert(*id);
            }
        });
        return out;
    }
    // A caller who is neither administrator nor linked to a teacher can write no course, so the
    // set is empty.
    if (!snapshot.callerTeacherId) {
        return out;
    }
    const QString& me = *snapshot.callerTeacherId;
    // The caller's first teacher row.
    bool found = false;
    bool inactive = false;
    snapshot.forEachRow(QStringLiteral("teachers"),
        { idColumn, QStringLiteral("inactive_since") },
        [&found, &inactive, &me](const QList<QJsonValue>& row) {
            if (!found && text(row.at(0)) == me) {
                found = true;
                const auto since = text(row.at(1));
                // Any non-empty inactive_since ends the caller's rights; the value is not compared
                // with `today`.
                inactive = since && !since->isEmpty();
            }
        });
    if (inactive) {
        return out;
    }
    QList<YearSpan> spans;
    QHash<QString, int> spanOf;
    // Finds or creates the span of a year. spanOf stores positions rather than pointers because
    // appending may move the list's elements; for the same reason, a returned reference must not
    // be kept across another call.
    const auto spanFor = [&spans, &spanOf](const QString& id) -> YearSpan& {
        const auto found = spanOf.constFind(id);
        if (found != spanOf.constEnd()) {
            return spans[found.value()];
        }
        spanOf.insert(id, int(spans.size()));
        spans.append(YearSpan { id, std::nullopt, std::nullopt });
        return spans.last();
    };
    // Years are entered first, so one without periods still has a span, with both ends open.
    snapshot.forEachRow(QStringLiteral("academic_years"), { idColumn }, [&spanFor](const QList<QJsonValue>& row) {
        if (const auto id = text(row.at(0))) {
            spanFor(*id);
        }
    });
    snapshot.forEachRow(QStringLiteral("academic_periods"),
        { QStringLiteral("year_id"), QStringLiteral("start_date"), QStringLiteral("end_date") },
        [&spanFor](const QList<QJsonValue>& row) {
            const auto year = text(row.at(0));
            if (!year) {
                return;
            }
            YearSpan& span = spanFor(*year);
            const QString start = text(row.at(1)).value_or(QString()).left(10);
            const QString end = text(row.at(2)).value_or(QString()).left(10);
            // The year runs from its earliest start to its latest end. Periods 2024-09-01 to
            // 2024-12-20 and 2025-01-06 to 2025-06-30 give 2024-09-01 to 2025-06-30. Comparing
            // text works because yyyy-MM-dd sorts in date order.
            if (!start.isEmpty() && (!span.start || start < *span.start)) {
                span.start = start;
            }
            if (!end.isEmpty() && (!span.end || end > *span.end)) {
                span.end = end;
            }
        });
    snapshot.forEachLinkSet(
        QStringLiteral("course_teachers"), [&](const QString& course, const QList<QJsonObject>& rows) {
            QList<TeamLink> links;
            for (const QJsonObject& row : rows) {
                const auto teacher = text(row.value(QLatin1String("teacher_id")));
                const auto year = text(row.value(QLatin1String("year_id")));
                // A link without a teacher or a year cannot be placed in the team and is left out.
                if (!teacher || !year) {
                    continue;
                }
                TeamLink link;
                link.courseId = course;
                link.teacherId = *teacher;
                link.yearId = *year;
                // Only the exact text "suppleant" gives that role; a null or unknown value counts
                // as Titulaire.
                link.role = text(row.value(QLatin1String("role"))) == QStringLiteral("suppleant")
                    ? TeacherRole::Suppleant
                    : TeacherRole::Titulaire;
                link.startDate = day(row.value(QLatin1String("start_date")));
                link.endDate = day(row.value(QLatin1String("end_date")));
                links.append(link);
            }
            // The whole team is passed in, not just the caller's own links, and the course is kept
            // if the caller is among the writers returned for `today`.
            if (CourseTeam::writers(course, links, today, spans, {}).contains(me)) {
                out.insert(course);
            }
        });
    return out;
}

} // namespace JoinService
