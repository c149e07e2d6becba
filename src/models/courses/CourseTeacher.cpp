/*
 * Maps rows of course_teachers with the role as plain text, which no enumeration checks here. The
 * year is part of the key, so a teacher can belong to the same course's team in several years.
 */
#include "models/courses/CourseTeacher.h"

const RecordSchema<CourseTeacher>& CourseTeacher::schema()
{
    static const RecordSchema<CourseTeacher> s { QStringLiteral("course_teachers"),
        {
            column("course_id", &CourseTeacher::courseId),
            column("teacher_id", &CourseTeacher::teacherId),
            column("year_id", &CourseTeacher::yearId),
            column("role", &CourseTeacher::role),
            column("start_date", &CourseTeacher::startDate),
            column("end_date", &CourseTeacher::endDate),
        },
        { QStringLiteral("course_id"), QStringLiteral("teacher_id"), QStringLiteral("year_id") } };
    return s;
}
