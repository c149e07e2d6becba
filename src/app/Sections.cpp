#include "app/Sections.h"

#include "app/AppEnvironment.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/core/QueueSource.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/sync/SyncService.h"
#include "views/attendance/AttendanceView.h"
#include "views/courses/CourseFormView.h"
#include "views/courses/CoursesSection.h"
#include "views/courses/CoursesView.h"
#include "views/courses/TeachingUnitsSection.h"
#include "views/grades/GradesView.h"
#include "views/students/StudentsSection.h"
#include "views/teachers/TeachersScreen.h"

namespace Sections {

namespace {

QWidget* coursesScreen(const AppEnvironment& environment, QWidget* parent)
{
    if (environment.schedule) {
        return new CoursesSection(*environment.courses, *environment.schedule, parent);
    }
    CoursesViewModel* store = environment.courses;
    return new CoursesView(
        *store,
        [store](const std::optional<Course>& course, QWidget* host) {
            return new CourseFormView(*store, course, {}, host);
        },
        {},
        parent);
}

} // namespace

QWidget* make(SidebarItem item, const AppEnvironment& environment, QWidget* parent)
{
    switch (item) {
    case SidebarItem::students:
        if (environment.students && environment.settings) {
            return new StudentsSection(*environment.students,
                *environment.settings,
                ActiveOptions::shared(),
                StudentRecordContext::over(*environment.students,
                    *environment.settings,
                    environment.courses,
                    sharedQueue(),
                    EditAccess::shared(),
                    ActiveOptions::shared(),
                    &SyncService::shared()),
                parent);
        }
        return nullptr;
    case SidebarItem::teachers:
        if (environment.teachers) {
            return new TeachersScreen(*environment.teachers,
                EditAccess::shared(),
                environment.years ? *environment.years : YearService::shared(),
                ActiveOptions::shared(),
                environment.settings ? *environment.settings : Settings::shared(),
                parent);
        }
        return nullptr;
    case SidebarItem::courses:
        return environment.courses ? coursesScreen(environment, parent) : nullptr;
    case SidebarItem::teachingUnits:
        return environment.courses ? new TeachingUnitsSection(*environment.courses, parent) : nullptr;
    case SidebarItem::attendance:
        if (environment.attendance && environment.courses) {
            AttendanceView::Dependencies deps;
            deps.store = environment.attendance;
            deps.courses = environment.courses;
            deps.access = &EditAccess::shared();
            deps.options = &ActiveOptions::shared();
            deps.settings = environment.settings ? environment.settings : &Settings::shared();
            deps.years = environment.years ? environment.years : &YearService::shared();
            deps.openRollCall = environment.openRollCall;
            return new AttendanceView(deps, parent);
        }
        return nullptr;
    case SidebarItem::grades:
        if (environment.grades && environment.courses) {
            GradesView::Dependencies deps;
            deps.grades = environment.grades;
            deps.courses = environment.courses;
            deps.years = environment.years ? environment.years : &YearService::shared();
            deps.options = &ActiveOptions::shared();
            deps.settings = environment.settings ? environment.settings : &Settings::shared();
            return new GradesView(deps, {}, parent);
        }
        return nullptr;
    default:
        return nullptr;
    }
}

} // namespace Sections
