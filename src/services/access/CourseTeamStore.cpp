/*
 * Reads team links, inactive teachers and year spans with SQL and turns the rows into the values
 * the course-team rules take. Nothing is kept between calls, so each database answer reflects the
 * transaction of the Database passed in.
 */
#include "services/access/CourseTeamStore.h"

#include <QVariantList>

#include "db/Record.h"
#include "platform/DateTexts.h"

namespace CourseTeamStore {

namespace {

// The team links of `course_teachers` selected by the SQL suffix.
QList<TeamLink> fetch(Database& db, const QString& sql, const QVariantList& arguments)
{
    return Records::fetchAll<TeamLink>(db,
        QStringLiteral("SELECT course_id, teacher_id, year_id, role, start_date, end_date FROM course_teachers ") + sql,
        arguments);
}

std::optional<QString> dayColumn(const Row& row, const char* name)
{
    const QString column = QString::fromLatin1(name);
    return CourseTeam::storedDay(RecordCodec::decode<std::optional<QString>>(row, row.indexOf(column), column));
}

} // namespace

QList<TeamLink> links(Database& db, const QString& yearId)
{
    return fetch(db, QStringLiteral("WHERE year_id = ?"), { yearId });
}

QSet<QString> inactiveTeacherIds(Database& db)
{
    return db.fetchStringSet(
        QStringLiteral("SELECT id FROM teachers WHERE inactive_since IS NOT NULL AND inactive_since <> ''"));
}

QList<YearSpan> yearSpans(Database& db)
{
    // The LEFT JOIN keeps a year that has no periods: its MIN and MAX are NULL and it still yields
    // a span. Periods 2024-09-02 to 2024-12-20 and 2025-01-06 to 2025-07-04 give the span
    // 2024-09-02 to 2025-07-04.
    const QList<Row> rows
        = db.fetchAll(QStringLiteral("SELECT y.id, MIN(p.start_date) AS start, MAX(p.end_date) AS end\n"
                                     "FROM academic_years y LEFT JOIN academic_periods p ON p.year_id = y.id\n"
                                     "GROUP BY y.id"));
    QList<YearSpan> spans;
    spans.reserve(rows.size());
    for (const Row& row : rows) {
        try {
            const QString id = QStringLiteral("id");
            spans.append(YearSpan {
                RecordCodec::decode<QString>(row, row.indexOf(id), id),
                dayColumn(row, "start"),
                dayColumn(row, "end"),
            });
        } catch (const DatabaseError& e) {
            // Names the table in the message, since the decoding error comes from a single column;
            // one bad row abandons the whole list.
            throw DatabaseError(QStringLiteral("academic_years : %1").arg(e.message()));
        }
    }
    return spans;
}

QString today()
{
    return DateTexts::today();
}

} // namespace CourseTeamStore
