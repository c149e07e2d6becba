#pragma once

#include <optional>

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include "models/alerts/CrossAlert.h"

// The cross-course rules over the marks, notes and grades of a set of students: a
// pure function of its inputs (no database, no settings, no clock). Days are
// "yyyy-MM-dd" texts compared as texts; instants are compared as instants when both
// parse, otherwise as texts.
namespace CrossCourseAlerts {

// The alerts of `students`; marks, notes, grades and events of other students are
// ignored. At most one alert per key, active ones first, then the repeated absences
// last among each group, then the newest day first, then by id.
QList<CrossAlert> evaluate(const QSet<QString>& students,
    const QList<AttendanceMark>& attendance,
    const QList<NoteMark>& notes,
    const QList<GradeMark>& grades,
    const QList<AlertEvent>& events,
    const AlertThresholds& thresholds);

// Whether `a` comes before `b` in the order `evaluate` gives. The ids of one result
// being unique, the order is total: the alerts of some students computed again and
// put among the others' in this order are where a computation of all of them puts them.
bool comesBefore(const CrossAlert& a, const CrossAlert& b);

// Whether `a` comes before `b` among a student's grades, newest first as the low
// average counts them: undated grades, then by day, then by entry time; grades of one
// day entered in the same second by their evaluation, so that which of them count
// never depends on the order they were read in.
bool isNewerGrade(const GradeMark& a, const GradeMark& b);

// The active alerts other than repeated absences.
int badgeCount(const QList<CrossAlert>& alerts);

// Student id, "|", the rule's text, "|", then the course id or nothing.
QString key(const QString& studentId, AlertRule rule, const std::optional<QString>& courseId);

// An ISO 8601 instant, with or without fractional seconds; a bare day is none.
std::optional<QDateTime> instant(const QString& text);
// The local calendar day of an instant, otherwise the text's first ten characters.
QString day(const QString& text);
// The day `days` calendar days after a "y-m-d" text; any other text comes back unchanged.
QString addingDays(int days, const QString& text);
// Whether `a` is later than `b`: as instants when both parse, otherwise as texts.
bool isLater(const QString& a, const QString& b);

} // namespace CrossCourseAlerts
