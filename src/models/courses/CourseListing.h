#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "models/courses/Course.h"
#include "models/courses/CourseBranch.h"
#include "models/courses/TeachingUnit.h"
#include "models/programme/StudyLevel.h"

// The course list's filter, search, sort and level groups, in memory.
namespace CourseListing {

enum class SortKey {
    Name,
    Unit,
    Type,
    Teacher,
};

// "name", "unit", "type", "teacher".
QString rawText(SortKey key);
std::optional<SortKey> sortKeyFromRaw(const QString& text);
// "Nom", "UE", "Type", "Enseignant·e".
QString label(SortKey key);
const QList<SortKey>& allSortKeys();

// The choices of the list, as its settings hold them.
struct Choices
{
    QString periodId; // empty: every period
    std::optional<CourseType> type;
    qint64 branch = 0; // below 1: every option
    bool myOnly = false;
    SortKey sortKey = SortKey::Name;
    bool ascending = true;
};

// What the list is computed from. The pointers are borrowed for the call.
struct Inputs
{
    const QList<Course>* courses = nullptr; // in name order
    const QHash<QString, QList<CourseBranch>>* branchesByCourseId = nullptr;
    const QHash<QString, QString>* teacherNamesByCourseId = nullptr;
    const QHash<QString, TeachingUnit>* unitsById = nullptr;
    QSet<int> shownOptions; // empty: every option is shown
    QSet<QString> personalCourseIds;
    QSet<QString> endedCourseIds;
};

// The courses the list shows for the choices and the search text (used as typed).
QList<Course> visible(const Inputs& inputs, const Choices& choices, const QString& searchText);

// The level of a course: its teaching unit's level; none without a known unit.
std::optional<StudyLevel> levelOf(const Course& course, const QHash<QString, TeachingUnit>& unitsById);

// The sections BAC 1, BAC 2, BAC 3 and "Autres", empty ones left out.
QList<StudyLevels::Section<Course>> groupedByLevel(
    const QList<Course>& courses, const QHash<QString, TeachingUnit>& unitsById);

// Moves the courses of `ended` after the others, each part in its order.
QList<Course> endedLast(const QList<Course>& courses, const QSet<QString>& ended);

// What a course picker shows for each course it offers (by course id): the name, or,
// when another offered course has the same name (case and surrounding spaces aside),
// the name, " · " and the code ("Anglais I · ANGL04").
QHash<QString, QString> pickerLabels(const QList<Course>& offered);

} // namespace CourseListing
