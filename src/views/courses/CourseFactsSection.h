#pragma once

#include <QWidget>

#include "models/courses/Course.h"
#include "models/rooms/Room.h"

class CoursesViewModel;

// The facts of the course page: year, period, type, credits, hours, teaching unit,
// usual room, language and description.
class CourseFactsSection : public QWidget
{
public:
    CourseFactsSection(
        const Course& course, const CoursesViewModel& store, const Room* usual, QWidget* parent = nullptr);

    // The group of the options that offer the course; none when no option does.
    static QWidget* options(const Course& course, const CoursesViewModel& store);
};
