#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "models/programme/AcademicPeriod.h"
#include "models/teachers/Teacher.h"
#include "models/timetable/GridSlot.h"
#include "models/timetable/GroupTimetable.h"
#include "models/timetable/PeriodSlot.h"

// The choices of the schedule screen, from the stores' lists: which period it opens
// on, who may be compared, which slots show, the group timetables and their texts.
namespace ScheduleScreenRules {

// By start date, equal dates keeping their order.
QList<AcademicPeriod> sortedPeriods(const QList<AcademicPeriod>& periods);
// The first period holding `today` ("yyyy-MM-dd", both ends included), else the first.
std::optional<QString> defaultPeriodId(const QList<AcademicPeriod>& sorted, const QString& today);
// "Q2" for a second-term period, "Q1" otherwise.
QString periodSegment(const AcademicPeriod& period);

// The compared colleagues, in the order they were added: not the personal teacher,
// and only those the teachers list holds.
QList<Teacher> comparedTeachers(
    const QStringList& compareIds, const QList<Teacher>& teachers, const QString& personalTeacherId);
// Who may still be added: listed, active, not the personal teacher, not compared yet.
QList<Teacher> compareCandidates(
    const QStringList& compareIds, const QList<Teacher>& teachers, const QString& personalTeacherId);
// The personal teacher's id (empty when none), then the compared colleagues'.
QStringList shownTeacherIds(const QString& personalTeacherId, const QList<Teacher>& compared);

// The slots the grid does not draw: any day but Monday to Friday.
QList<GridSlot> weekend(const QList<GridSlot>& slots);

// The group timetables of the period's slots.
QList<GroupTimetable::Group> groupList(const QList<PeriodSlot>& slots,
    const QSet<int>& visibleOptions,
    const std::function<int(int option, int level)>& groupCount);
// The chosen group when the list has it, else the first; none for an empty list.
std::optional<GroupTimetable::Group> currentGroup(
    const QList<GroupTimetable::Group>& groups, const std::optional<GroupTimetable::Group>& selected);
// The period slots of a group, in order.
QList<PeriodSlot> slotsIn(const QList<PeriodSlot>& slots, const GroupTimetable::Group& group);
// "?" for an option below 1, else the option's code and its cohort suffix (GR1A, GR2).
QString groupLabel(const GroupTimetable::Group& group, const std::function<QString(int option)>& optionCode);
// "En parallèle lundi 08:00–11:00 : MATH101, PHYS102".
QString clashText(const GroupTimetable::Clash& clash, const QList<PeriodSlot>& groupSlots);
// "2 créneaux sans groupe — cours sans niveau ou sans option : ..."; empty when none.
QString orphansNotice(const QList<PeriodSlot>& slots);

} // namespace ScheduleScreenRules
