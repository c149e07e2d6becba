/*
 * Holds the fixed list of tables that are exchanged with the server, with the columns that stay
 * local and those a pull may not lower. The list is built once, and lookups by name and the push
 * ordering both read it, so adding a table here changes all of them.
 */
#include "services/sync/SyncTables.h"

QStringList SyncTable::pushedColumns(const QStringList& of) const
{
    QStringList out;
    for (const QString& column : of) {
        if (!localOnly.contains(column)) {
            out.append(column);
        }
    }
    return out;
}

namespace SyncTables {

namespace {

// Both column sets default to empty, meaning that every column is pushed and may be lowered by a
// pull.
SyncTable rowTable(const char* name, QSet<QString> localOnly = {}, QSet<QString> neverLowered = {})
{
    return SyncTable { QString::fromLatin1(name), SyncImport::row(), std::move(localOnly), std::move(neverLowered) };
}

SyncTable pivotTable(const char* name, const char* parent)
{
    return SyncTable { QString::fromLatin1(name), SyncImport::pivot(QString::fromLatin1(parent)), {}, {} };
}

// Position matters, because pushOrder uses it as the rank. With courses at 9 and course_teachers
// at 10, changes get the keys 9 and 10, so the course goes first; deletions get -9 and -10, so the
// link rows go first. A table placed before one it references would break both orders.
QList<SyncTable> build()
{
    return {
        rowTable("branches"),
        rowTable("academic_years"),
        rowTable("academic_periods"),
        rowTable("year_level_groups"),
        rowTable("teaching_units"),
        rowTable("teachers", { QStringLiteral("photo"), QStringLiteral("photo_local_hash") }),
        rowTable("buildings"),
        rowTable("rooms"),
        rowTable("equipment"),
        rowTable("courses"),
        pivotTable("course_teachers", "course_id"),
        pivotTable("course_branches", "course_id"),
        rowTable("course_prerequisites"),
        rowTable("teaching_schedule_slots"),
        rowTable("teaching_schedule_exceptions"),
        rowTable("groups"),
        rowTable("students",
            { QStringLiteral("photo_path"), QStringLiteral("is_erasmus"), QStringLiteral("photo_local_hash") }),
        rowTable("student_enrollments"),
        rowTable("student_path_courses"),
        pivotTable("student_group", "group_id"),
        rowTable("student_notes"),
        rowTable("alert_events"),
        rowTable("attendance_sessions", {}, { QStringLiteral("is_confirmed") }),
        rowTable("attendance_records"),
        rowTable("jury_sessions"),
        rowTable("evaluations", { QStringLiteral("mode") }),
        rowTable("grades", { QStringLiteral("graded_by"), QStringLiteral("private_comment") }),
        rowTable("jury_grades"),
        rowTable("evaluation_groups", { QStringLiteral("private_comment") }),
        pivotTable("evaluation_group_members", "group_id"),
    };
}

} // namespace

const QList<SyncTable>& all()
{
    // A function-local static: built on first use, safely when several threads ask.
    static const QList<SyncTable> tables = build();
    return tables;
}

// Compares names exactly, including case. The pointer refers into the static list, so callers can
// keep it and must not delete it.
const SyncTable* find(const QString& name)
{
    for (const SyncTable& table : all()) {
        if (table.name == name) {
            return &table;
        }
    }
    return nullptr;
}

bool contains(const QString& name)
{
    return find(name) != nullptr;
}

} // namespace SyncTables
