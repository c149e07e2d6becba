#pragma once

#include <optional>

#include <QGroupBox>
#include <QList>

#include "services/courses/CourseWritesStore.h"

class CourseTeamEditor;
class CoursesViewModel;

// The "Enseignants" group of the course form: the team of the working year in its
// editor, with the teacher picker behind its add button.
class CourseFormTeamSection : public QGroupBox
{
    Q_OBJECT

public:
    // `courseId` is the edited course (empty while creating); `yearId` the team's year.
    CourseFormTeamSection(
        CoursesViewModel& store, QString courseId, std::optional<QString> yearId, QWidget* parent = nullptr);

    QList<TeamMember> members() const;
    CourseTeamEditor* editor() const { return m_team; }
    const std::optional<QString>& yearId() const { return m_teamYearId; }
    const std::optional<YearSpan>& year() const { return m_teamYear; }
    // The days of the team's year, once read.
    void setYear(const std::optional<YearSpan>& year);
    void setMembers(const QList<TeamMember>& members);
    void rebuild();
    void addPickedTeacher(const Teacher& teacher);
    void openTeacherPicker();

Q_SIGNALS:
    void changed();

private:
    CoursesViewModel& m_store;
    QString m_courseId;
    std::optional<QString> m_teamYearId;
    std::optional<YearSpan> m_teamYear;
    CourseTeamEditor* m_team = nullptr;
};
