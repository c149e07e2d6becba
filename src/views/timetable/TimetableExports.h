#pragma once

#include <optional>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include "models/programme/AcademicPeriod.h"
#include "models/teachers/Teacher.h"
#include "models/timetable/GridSlot.h"
#include "models/timetable/GroupTimetable.h"
#include "models/timetable/PeriodSlot.h"
#include "platform/AppError.h"

class CoursesViewModel;
class Settings;

// The PDF documents of the schedule screen: the group timetables (the selected group
// or every group of the period, one page each) and the teachers' timetables (one page
// per shown teacher, or all of them compared on one page). The screen fills a request
// from its current state; nothing is read from the database.
namespace TimetableExports {

// The message of a document that could not be drawn: "Le PDF n'a pas pu être créé.".
class RenderFailure : public AppError
{
public:
    RenderFailure();
};

// "Aucun créneau à exporter. Aucun fichier n'a été créé."
QString nothingToExport();

// A finished export: a PDF and its file name without extension, or, when there was
// nothing to put in it, the message shown instead of a file.
struct Output
{
    std::optional<QByteArray> pdf;
    QString fileName;
    QString message;
};

// What both exports take from the screen.
struct Common
{
    std::optional<AcademicPeriod> period; // the chosen period, when the courses store still has it
    std::optional<QString> yearLabel; // the viewed year's label
    std::optional<QImage> logo;
    std::optional<QSizeF> paper; // the default printer's when none
};

struct GroupsRequest
{
    Common common;
    bool all = false; // every group, else the current one
    QList<GroupTimetable::Group> groups; // the period's group timetables
    std::optional<GroupTimetable::Group> current;
    QList<PeriodSlot> periodSlots;
};

struct TeachersRequest
{
    Common common;
    bool compared = false; // all teachers on one page, else a page each
    QList<Teacher> teachers; // the shown teachers found, in order (the user first)
    QList<GridSlot> gridSlots; // the store's slots of the shown teachers
    std::optional<bool> lastNameFirst; // the display settings; none reads them
    bool lastNameUppercase = false;
};

// "Q1 2025-2026", "Q1" or "2025-2026": the period's type and the year's label.
QString periodLabel(const std::optional<AcademicPeriod>& period, const std::optional<QString>& yearLabel);
// The institution logo of "preferences.export.logoPath"; none without a readable image.
std::optional<QImage> logo(const Settings& settings);
// "GR1A": the option's code and the level's cohort suffix ("?" for no option).
QString groupLabel(const GroupTimetable::Group& group);
// "Graphisme, BAC1 groupe A".
QString groupTitle(const GroupTimetable::Group& group);
// The period slots in the group's timetable, in the store's order.
QList<PeriodSlot> slotsOf(const GroupTimetable::Group& group, const QList<PeriodSlot>& periodSlots);

// "Horaires", the year, the period's type and the label, as the export file names
// make them (`ExportFileName::make`).
QString pdfName(const Common& common, const QString& label);
// The names' tokens joined by "_", or by "+" for a comparison (`ExportFileName::people`).
QString people(const QStringList& names, bool comparison);

// Throw RenderFailure when the PDF cannot be drawn.
Output makeGroupsPDF(const GroupsRequest& request, const CoursesViewModel& courses);
Output makeTeachersPDF(const TeachersRequest& request, const CoursesViewModel& courses);

} // namespace TimetableExports
