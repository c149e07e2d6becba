/*
 * Builds the French texts and the cell ids of the timetable from plain values and keeps no state.
 * Slot times arrive as stored text and are joined unchanged, while the add cells carry minutes
 * after midnight and need formatting. The longer texts are composed from the small ones, so a
 * change to dayName or timeRange shows in the block tooltip and in the weekend notice alike.
 */
#include "views/timetable/ScheduleTexts.h"

namespace ScheduleTexts {

QString dayName(int dayOfWeek)
{
    // The range is tested before the lookup, which uses the day number as it is, without
    // subtracting one.
    return dayOfWeek >= 1 && dayOfWeek <= 7 ? ScheduleSlot::dayLabels().at(dayOfWeek) : QStringLiteral("?");
}

QString lowerDayName(int dayOfWeek)
{
    return dayName(dayOfWeek).toLower();
}

QString timeRange(const QString& start, const QString& end)
{
    return start + QStringLiteral("–") + end;
}

QString clock(int minutes)
{
    // Both fields are padded to two digits: 510 gives 510 / 60 = 8 and 510 % 60 = 30, hence
    // "08:30".
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString blockToolTip(const GridSlot& slot, bool editable, const QStringList& teacherNames)
{
    QString text = slot.courseCode + QStringLiteral(" — ") + slot.courseName + QStringLiteral(", ")
        + lowerDayName(slot.slot.dayOfWeek) + QLatin1Char(' ') + timeRange(slot.slot.startTime, slot.slot.endTime);
    // An editable block returns here, so teacher names appear only on blocks that cannot be
    // edited.
    if (editable) {
        return text + QStringLiteral(". Cliquez pour modifier.");
    }
    if (!teacherNames.isEmpty()) {
        text += QStringLiteral(" · ") + teacherNames.join(QStringLiteral(" · "));
    }
    return text;
}

QString addCellToolTip(int day, int start)
{
    return QStringLiteral("Ajouter un créneau le ") + lowerDayName(day) + QStringLiteral(" à ") + clock(start);
}

QString addCellId(int day, int start)
{
    return QStringLiteral("schedule.grid.add.%1:%2%3")
        .arg(day)
        .arg(start / 60, 2, 10, QLatin1Char('0'))
        .arg(start % 60, 2, 10, QLatin1Char('0'));
}

QString slotCount(qsizetype count)
{
    return QString::number(count) + (count < 2 ? QStringLiteral(" créneau") : QStringLiteral(" créneaux"));
}

QString weekendItem(const GridSlot& slot)
{
    return slot.courseCode + QStringLiteral(" (") + lowerDayName(slot.slot.dayOfWeek) + QLatin1Char(' ')
        + timeRange(slot.slot.startTime, slot.slot.endTime) + QLatin1Char(')');
}

QString weekendNotice(const QList<GridSlot>& slots)
{
    QStringList items;
    for (const GridSlot& slot : slots) {
        items.append(weekendItem(slot));
    }
    return slotCount(slots.size()) + QStringLiteral(" le week-end non ")
        + (slots.size() == 1 ? QStringLiteral("affiché") : QStringLiteral("affichés")) + QStringLiteral(" : ")
        + items.join(QStringLiteral(", "));
}

} // namespace ScheduleTexts
