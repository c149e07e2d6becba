#pragma once

#include <functional>

#include <QList>
#include <QWidget>

#include "services/courses/CourseWritesStore.h"

class CoursesViewModel;

// The team of the course page for the viewed year: one row per member, a button to
// the teacher's page when the page may navigate.
class CourseTeamSection : public QWidget
{
public:
    using Navigate = std::function<void(const QString& teacherId)>;

    CourseTeamSection(
        const QList<TeamMember>& team, CoursesViewModel& store, Navigate navigate, QWidget* parent = nullptr);

    // The section in its group, titled with the viewed year.
    static QWidget* boxed(const QList<TeamMember>& team, CoursesViewModel& store, Navigate navigate);

private:
    CoursesViewModel& m_store;
    Navigate m_navigate;
};
