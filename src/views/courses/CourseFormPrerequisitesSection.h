#pragma once

#include <optional>

#include <QGroupBox>
#include <QList>

#include "models/courses/CourseDraft.h"
#include "models/courses/CoursePrerequisite.h"
#include "models/programme/StudyLevel.h"

class CoursesViewModel;
class QVBoxLayout;

// The "Prérequis" group of the course form: the chosen prerequisites, each with its
// remove button, and a menu offering the units and courses of the level below.
class CourseFormPrerequisitesSection : public QGroupBox
{
    Q_OBJECT

public:
    // `courseId` is the edited course (none while creating), never offered to itself.
    CourseFormPrerequisitesSection(
        CoursesViewModel& store, const CourseDraft& draft, std::optional<QString> courseId, QWidget* parent = nullptr);

    const QList<PrerequisiteTarget>& targets() const { return m_prerequisites; }
    // The prerequisites as stored; shown at the next rebuild.
    void setTargets(const QList<PrerequisiteTarget>& targets);
    void add(const PrerequisiteTarget& target);
    void remove(const PrerequisiteTarget& target);
    void rebuild();

private:
    std::optional<StudyLevel> courseLevel() const;

    CoursesViewModel& m_store;
    const CourseDraft& m_draft;
    std::optional<QString> m_courseId;
    QList<PrerequisiteTarget> m_prerequisites;
    QVBoxLayout* m_prerequisiteRows;
};
