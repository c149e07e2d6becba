#include "app/Sections.h"

#include "app/AppEnvironment.h"
#include "views/courses/CoursesView.h"
#include "views/courses/TeachingUnitsSection.h"

namespace Sections {

QWidget* make(SidebarItem item, const AppEnvironment& environment, QWidget* parent)
{
    switch (item) {
    case SidebarItem::courses:
        return environment.courses ? new CoursesView(*environment.courses, {}, {}, parent) : nullptr;
    case SidebarItem::teachingUnits:
        return environment.courses ? new TeachingUnitsSection(*environment.courses, parent) : nullptr;
    default:
        return nullptr;
    }
}

} // namespace Sections
