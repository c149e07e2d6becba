#pragma once

#include <optional>

#include <QString>

#include "db/Record.h"

enum class CourseType {
    Atelier,
    Technique,
    Theorique,
};

template <> struct EnumTexts<CourseType>
{
    static const QList<std::pair<CourseType, QString>>& all();
};

// "Atelier artistique", "Cours technique", "Cours théorique".
QString label(CourseType type);

// One row of "courses". A course is not bound to one year: `createdInYearId` only
// records the year in which it was created.
struct Course
{
    QString id;
    QString createdInYearId;
    std::optional<QString> periodId;
    QString name;
    QString code;
    QString color;
    std::optional<QString> description;
    CourseType type = CourseType::Theorique;
    std::optional<int> ects;
    std::optional<QString> teachingUnitId;
    std::optional<int> totalHours;
    std::optional<QString> language;
    std::optional<QString> prerequisites;
    std::optional<QString> sheetUrl;
    std::optional<QString> roomId;

    static const RecordSchema<Course>& schema();
};
