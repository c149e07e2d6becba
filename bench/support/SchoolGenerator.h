#pragma once

#include <QString>

// Fills a migrated, empty database file with a school shaped like a real one, as it
// stands at the end of its third year. At scale 1:
// - 3 years of two periods each, the last one active;
// - 5,000 students who enter in BAC1, pass, repeat or leave (about 3,800 enrolled in the
//   active year), in six options and the class groups BAC1A, BAC1B, BAC2 and BAC3;
//   about 2 % of the enrolments follow an annual programme of their own;
// - 25 teachers and 200 courses in teaching units of every option and level, each year
//   with a titulaire and, for about one course in five, a suppléant for some weeks;
// - 5 or 6 evaluations per course and year, dated inside the course's periods (one in
//   forty undated, one in forty marked on criteria), graded for the course's roster
//   with scores that leave about one student in nine below the pass mark in a course;
//   all in all about one student in six of the active year is at risk;
// - 23 attendance sessions per course and year, each taken for a lab group of about
//   28 students, with a few students often absent; a few recent sessions not yet taken
//   (unconfirmed, everyone present as the application first records them);
// - a mid-year and an end-of-year jury per year, 3,500 notes about students, and the
//   weekly timetable of the active year;
// - a personal teacher (Sophie Marchal, `personalTeacherEmail`), the titulaire of the
//   courses that bring about 1,000 students of the active year (in every year they run),
//   with a week of slots that fills day after day, and three saved reports on the active
//   year: the list of the teacher's students of option 1, their averages of the first
//   period and their progression over the year. The alert centre's alerts of that teacher
//   follow from the absences and grades of those students.
// The scale multiplies the students, courses, teachers, notes, the personal teacher's
// students and the options (six at scale 1, the further ones added to those every file
// has); the years stay three.
namespace SchoolGenerator {

// Bumped whenever the generated school changes shape: cached files carry it in their name.
constexpr int version = 5;

// The personal teacher's address, by which the benchmarks find the teacher.
constexpr const char* personalTeacherEmail = "sophie.marchal@ecole.be";

// The counts the generated school aims at, for the scale given.
struct Shape
{
    int students = 5000;
    int courses = 200;
    int teachers = 25;
    int notes = 3500;
    int options = 6;
    int personalStudents = 1000; // the active year's students of the personal teacher

    static Shape scaled(double scale);
};

void fill(const QString& path, const Shape& shape);

} // namespace SchoolGenerator
