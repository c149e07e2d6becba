#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include "models/courses/TeachingUnit.h"

class CoursesViewModel;

// The writes of the teaching units and the code suggested for a new one. Each write
// asks the edit rights before it starts and ends with a reload of the courses store.
class TeachingUnitWritesStore : public QObject
{
    Q_OBJECT

public:
    explicit TeachingUnitWritesStore(CoursesViewModel& courses);

    QCoro::Task<TeachingUnit> createTeachingUnit(
        QString code, QString name, std::optional<StudyLevel> level, std::optional<Branch> branch);
    QCoro::Task<> updateTeachingUnit(TeachingUnit unit,
        QString code,
        QString name,
        std::optional<StudyLevel> level,
        bool isArchived,
        std::optional<Branch> branch);
    QCoro::Task<TeachingUnit> duplicateTeachingUnit(TeachingUnit unit);
    QCoro::Task<> deleteTeachingUnit(TeachingUnit unit);
    QCoro::Task<std::optional<QString>> suggestUECode(Branch branch, StudyLevel level);

private:
    CoursesViewModel& m_courses;
};
