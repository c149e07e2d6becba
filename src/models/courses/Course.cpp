/*
 * Gives courses their database mapping and the two texts of a course type. The EnumTexts table
 * pairs each type with a short unaccented text, while label gives the French wording for display;
 * the two are independent, so rewording a label leaves the table as it is.
 */
#include "models/courses/Course.h"

const QList<std::pair<CourseType, QString>>& EnumTexts<CourseType>::all()
{
    static const QList<std::pair<CourseType, QString>> texts {
        { CourseType::Atelier, QStringLiteral("atelier") },
        { CourseType::Technique, QStringLiteral("technique") },
        { CourseType::Theorique, QStringLiteral("theorique") },
    };
    return texts;
}

QString label(CourseType type)
{
    switch (type) {
    case CourseType::Atelier:
        return QStringLiteral("Atelier artistique");
    case CourseType::Technique:
        return QStringLiteral("Cours technique");
    case CourseType::Theorique:
        return QStringLiteral("Cours théorique");
    }
    // Reached only by a value outside the enumerators, which gives a null text. Having no default
    // case lets the compiler warn when a new type is not handled.
    return {};
}

const RecordSchema<Course>& Course::schema()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    static const RecordSchema<Course> s { QStringLiteral("courses"),
        {
            column("id", &Course::id),
            column("created_in_year_id", &Course::createdInYearId),
            column("period_id", &Course::periodId),
            column("name", &Course::name),
            column("code", &Course::code),
            column("color", &Course::color),
            column("description", &Course::description),
            column("type", &Course::type),
            column("ects", &Course::ects),
            column("teaching_unit_id", &Course::teachingUnitId),
            column("total_hours", &Course::totalHours),
            column("language", &Course::language),
            column("prerequisites", &Course::prerequisites),
            column("sheet_url", &Course::sheetUrl),
            column("room_id", &Course::roomId),
        } };
    return s;
}
