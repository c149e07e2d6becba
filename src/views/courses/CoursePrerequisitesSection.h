#pragma once

#include <functional>

#include <QList>
#include <QWidget>

#include "models/courses/Course.h"
#include "models/courses/CoursePrerequisite.h"

class CoursesViewModel;

// The prerequisites of the course page, each a row that opens its unit or course when
// the page may navigate, marked when it is no longer of the level below.
class CoursePrerequisitesSection : public QWidget
{
public:
    using Navigate = std::function<void(const PrerequisiteTarget& target)>;

    CoursePrerequisitesSection(const Course& course,
        const QList<PrerequisiteTarget>& prerequisites,
        CoursesViewModel& store,
        Navigate navigate,
        QWidget* parent = nullptr);

private:
    CoursesViewModel& m_store;
    Navigate m_navigate;
};
