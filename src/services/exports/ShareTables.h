#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "services/core/ShareCenter.h"
#include "services/exports/SpreadsheetML.h"

// One course of the course list; every field a finished text.
struct CourseLine
{
    QString code;
    QString name;
    QString audience; // ShareTables::audience
    QString type;
    QString team; // ShareTables::teamCell
    QString ects;
    QString hours;
    QString unit;
    friend bool operator==(const CourseLine&, const CourseLine&) = default;
};

// One course of a teacher; `courseId` joins the teacher's slots to it and is never shown.
struct TeacherCourseLine
{
    QString courseId;
    QString code;
    QString name;
    QString audience;
    QString ects;
    QString role; // ShareTables::roleText
    friend bool operator==(const TeacherCourseLine&, const TeacherCourseLine&) = default;
};

// One weekly teaching slot of a teacher.
struct TeacherSlotLine
{
    QString courseId;
    QString period;
    QString day;
    QString start;
    QString end;
    QString courseCode;
    QString group;
    QString room;
    friend bool operator==(const TeacherSlotLine&, const TeacherSlotLine&) = default;
};

// One teacher with everything the teacher exports show.
struct TeacherSheet
{
    QString name;
    QString email;
    QString inactive; // the French date from which the teacher is inactive, or ""
    QList<TeacherCourseLine> courses;
    QList<TeacherSlotLine> slots;
    friend bool operator==(const TeacherSheet&, const TeacherSheet&) = default;
};

// One member of a course team as the course exports show it.
struct TeamMemberCell
{
    QString name;
    QString role; // "titulaire" or "suppléant"
    std::optional<QString> start; // "yyyy-MM-dd"
    std::optional<QString> end;
};

// The tables of the courses and teachers exports and the small rules of their cells.
namespace ShareTables {

// "Équipe 2024-2025", or the title alone without label.
QString yearTitled(const QString& title, const QString& yearLabel);
QStringList courseHeaders(const QString& yearLabel);
QList<QStringList> courseRows(const QList<CourseLine>& lines);
QStringList teacherFlatHeaders(const QString& yearLabel);
// One row per teacher's slot under each of its courses (13 cells each).
ShareTable teacherFlat(const QList<TeacherSheet>& teachers, const QString& yearLabel);
// "Contacts", "Cours" and "Horaire".
QList<SpreadsheetML::Sheet> teacherSheets(const QList<TeacherSheet>& teachers, const QString& yearLabel);
// The sum of the whole numbers among the texts; "" when none reads as one.
QString ectsTotal(const QStringList& values);
// The year label (else "Toutes les années") with : \ / ? * [ ] as "-", at most 31 characters.
QString sheetName(const std::optional<QString>& yearLabel);
// "A BAC1, B BAC1"; the level alone without option.
QString audience(const QStringList& options, const std::optional<QString>& level);
// "titulaire, du 01/09/2024 au 30/06/2025", "…, depuis le …", "…, jusqu'au …".
QString roleText(const QString& role, const std::optional<QString>& start, const std::optional<QString>& end);
// The holders ("titulaire") first, then the others: "A (titulaire), B (suppléant, …)".
QString teamCell(const QList<TeamMemberCell>& members);

} // namespace ShareTables
