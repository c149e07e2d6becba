#include "app/Sections.h"

#include "app/AppEnvironment.h"
#include "services/programme/ActiveOptions.h"
#include "views/students/StudentsListView.h"

namespace Sections {

QWidget* make(SidebarItem item, const AppEnvironment& environment, QWidget* parent)
{
    switch (item) {
    case SidebarItem::students:
        if (environment.students && environment.settings) {
            return new StudentsListView(
                *environment.students, *environment.settings, ActiveOptions::shared(), {}, parent);
        }
        return nullptr;
    default:
        return nullptr;
    }
}

} // namespace Sections
