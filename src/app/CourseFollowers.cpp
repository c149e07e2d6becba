#include "app/CourseFollowers.h"

#include "services/attendance/AttendanceViewModel.h"
#include "services/courses/CoursesViewModel.h"
#include "services/grades/GradesViewModel.h"

namespace CourseFollowers {

void wire(CoursesViewModel& courses, GradesViewModel& grades, AttendanceViewModel& attendance)
{
    // The loads never throw and guard their own resumption; the store is the context.
    QObject::connect(&courses, &CoursesViewModel::coursesChanged, &grades, [&grades]() { grades.loadCourses(); });
    QObject::connect(
        &courses, &CoursesViewModel::coursesChanged, &attendance, [&attendance]() { attendance.loadCourses(); });
}

} // namespace CourseFollowers
