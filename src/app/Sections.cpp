#include "app/Sections.h"

#include "app/AppEnvironment.h"
#include "views/courses/CourseSheet.h"
#include "views/courses/CoursesView.h"
#include "views/courses/TeachingUnitsSection.h"

namespace Sections {

QWidget* make(SidebarItem item, const AppEnvironment& environment, QWidget* parent)
{
    switch (item) {
    case SidebarItem::courses:
        if (!environment.courses) {
            return nullptr;
        }
        {
            CoursesViewModel* store = environment.courses;
            return new CoursesView(
                *store,
                [store](const std::optional<Course>& course, QWidget* host) {
                    return new CourseSheet(*store, course, host);
                },
                {},
                parent);
        }
    case SidebarItem::teachingUnits:
        return environment.courses ? new TeachingUnitsSection(*environment.courses, parent) : nullptr;
    default:
        return nullptr;
    }
}

} // namespace Sections
