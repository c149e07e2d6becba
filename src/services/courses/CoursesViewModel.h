#pragma once

#include <QList>

#include "models/courses/Course.h"
#include "services/core/StoreBase.h"

// The courses store of the main window. It starts empty; its loads come with its screens.
class CoursesViewModel : public StoreBase
{
    Q_OBJECT

public:
    using StoreBase::StoreBase;

    // The courses currently loaded, in the store's order.
    const QList<Course>& courses() const { return m_courses; }
    void setCourses(QList<Course> courses)
    {
        m_courses = std::move(courses);
        Q_EMIT coursesChanged();
    }

Q_SIGNALS:
    void coursesChanged();

private:
    QList<Course> m_courses;
};
