#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "models/timetable/GridSlot.h"

// The texts of the timetable screens, built from the slots they name.
namespace ScheduleTexts {

// "Lundi" ... "Dimanche" for 1 to 7, "?" for any other day.
QString dayName(int dayOfWeek);
// The same in lower case ("lundi"), "?" for any other day.
QString lowerDayName(int dayOfWeek);
// "08:00–10:00" from the stored texts.
QString timeRange(const QString& start, const QString& end);
// "%02d:%02d" of minutes after midnight.
QString clock(int minutes);
// "MATH101 — Analyse, lundi 08:00–10:00", then ". Cliquez pour modifier." for an
// editable block, else " · " and each teacher's name.
QString blockToolTip(const GridSlot& slot, bool editable, const QStringList& teacherNames);
// "Ajouter un créneau le lundi à 08:30".
QString addCellToolTip(int day, int start);
// "schedule.grid.add.1:0830".
QString addCellId(int day, int start);
// "n créneau" (0 and 1) or "n créneaux".
QString slotCount(qsizetype count);
// "MATH101 (samedi 08:00–10:00)".
QString weekendItem(const GridSlot& slot);
// "1 créneau le week-end non affiché : ..." over the given slots.
QString weekendNotice(const QList<GridSlot>& slots);

} // namespace ScheduleTexts
