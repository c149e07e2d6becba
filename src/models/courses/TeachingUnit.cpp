/*
 * Ties the fields of a teaching unit to the columns of its table.
 */
#include "models/courses/TeachingUnit.h"

#include "models/common/ValueColumns.h"

const RecordSchema<TeachingUnit>& TeachingUnit::schema()
{
    // Built on the first call and shared by later ones. A field added to the struct needs its own
    // entry here to get a column.
    static const RecordSchema<TeachingUnit> s { QStringLiteral("teaching_units"),
        {
            column("id", &TeachingUnit::id),
            column("year_id", &TeachingUnit::yearId),
            column("code", &TeachingUnit::code),
            column("name", &TeachingUnit::name),
            column("study_level", &TeachingUnit::studyLevel),
            column("is_archived", &TeachingUnit::isArchived),
            ValueColumns::branch("branch", &TeachingUnit::branch),
        } };
    return s;
}
