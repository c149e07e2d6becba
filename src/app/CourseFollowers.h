#pragma once

class AttendanceViewModel;
class CoursesViewModel;
class GradesViewModel;

// The grade and attendance stores keep their own lists of courses, which their course
// pickers read. Both read them again whenever the courses store's list changes, so
// that a course created or edited while the application runs is offered at once.
namespace CourseFollowers {

void wire(CoursesViewModel& courses, GradesViewModel& grades, AttendanceViewModel& attendance);

} // namespace CourseFollowers
