/*
 * Holds the activity tables a teacher may write and words the French lock strip shown over a
 * course. `bit` answers from that one table, and `stripText` picks a sentence by the strip's kind,
 * joining teachers through `names`. The table is built once and only read afterwards.
 */
#include "services/access/EditRights.h"

namespace EditRights {

const QHash<QString, WritableTable>& teacherWritable()
{
    // Each parent table named here needs its own entry, or the chain to the course breaks:
    // `evaluation_group_members` goes by `group_id` to `evaluation_groups`, by `evaluation_id` to
    // `evaluations`, then ends at the course.
    static const QHash<QString, WritableTable> tables {
        { QStringLiteral("attendance_sessions"), { CourseReach::course(), 2 } },
        { QStringLiteral("attendance_records"),
            { CourseReach::parent(QStringLiteral("session_id"), QStringLiteral("attendance_sessions")), 2 } },
        { QStringLiteral("evaluations"), { CourseReach::course(), 4 } },
        { QStringLiteral("grades"),
            { CourseReach::parent(QStringLiteral("evaluation_id"), QStringLiteral("evaluations")), 4 } },
        { QStringLiteral("evaluation_groups"),
            { CourseReach::parent(QStringLiteral("evaluation_id"), QStringLiteral("evaluations")), 4 } },
        { QStringLiteral("evaluation_group_members"),
            { CourseReach::parent(QStringLiteral("group_id"), QStringLiteral("evaluation_groups")), 4 } },
        { QStringLiteral("teaching_schedule_slots"), { CourseReach::course(), 0 } },
        { QStringLiteral("teaching_schedule_exceptions"),
            { CourseReach::parent(QStringLiteral("slot_id"), QStringLiteral("teaching_schedule_slots")), 0 } },
    };
    return tables;
}

std::optional<int> bit(const QString& table)
{
    const auto& tables = teacherWritable();
    const auto it = tables.constFind(table);
    // No value differs from 0: `teaching_schedule_slots` gives 0, an activity table that needs no
    // bit.
    if (it == tables.constEnd()) {
        return std::nullopt;
    }
    return it->bit;
}

QString names(const QStringList& displayNames)
{
    if (displayNames.isEmpty()) {
        return {};
    }
    if (displayNames.size() == 1) {
        return displayNames.first();
    }
    // At least two names remain here: for A, B, C the join gives "A, B", then " et C" follows.
    return displayNames.mid(0, displayNames.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" et ")
        + displayNames.last();
}

QString stripText(const Strip& strip)
{
    const QString withoutTeacher = QStringLiteral("Cours sans enseignant — consultation seulement");
    switch (strip.kind) {
    case Strip::Kind::ReadOnlyCourse:
        if (strip.names.isEmpty()) {
            return withoutTeacher;
        }
        return QStringLiteral("Cours de ") + names(strip.names) + QStringLiteral(" — consultation seulement");
    case Strip::Kind::MissingPermission:
        // Only 2 selects the attendance wording; any other bit reads as evaluations.
        return QStringLiteral("Votre compte n'a pas le droit de modifier les ")
            + (strip.bit == 2 ? QStringLiteral("présences") : QStringLiteral("évaluations"));
    case Strip::Kind::AdminOverride:
        return QStringLiteral("Cours de ") + names(strip.names)
            + QStringLiteral(" — vous pouvez le modifier en tant qu'administrateur");
    case Strip::Kind::CourseWithoutTeacher:
        return withoutTeacher;
    }
    // Reached only by a value outside the enumerators, since each listed kind returns above.
    return withoutTeacher;
}

} // namespace EditRights
