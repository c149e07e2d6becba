#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringView>

// The layout computations every week-shaped timetable shares: reading a time of day,
// setting overlapping items side by side, and the band of hours a grid shows.
namespace ScheduleLayout {

// What is drawn in one day column, in minutes after midnight.
struct Item
{
    QString id;
    int start = 0;
    int end = 0;

    friend bool operator==(const Item&, const Item&) = default;
};

// An item placed in column `lane` (from 0) of the `laneCount` equal columns of its
// overlap group.
struct Placed
{
    QString id;
    int lane = 0;
    int laneCount = 1;

    friend bool operator==(const Placed&, const Placed&) = default;
};

// A band of whole hours, both ends included.
struct HourRange
{
    int lower = 8;
    int upper = 18;

    friend bool operator==(const HourRange&, const HourRange&) = default;
};

// The band every grid shows at least: 08:00 to 18:00.
inline constexpr HourRange kMinimumHours { 8, 18 };

// "HH:mm" (one-digit pieces accepted, empty pieces dropped) as minutes after
// midnight; none unless there are exactly two decimal pieces, the hour 0 to 23 and
// the minute 0 to 59.
std::optional<int> minutes(QStringView text);

// One placement per item, in the order of the items sorted by start, end, then id.
// An item takes the first lane free at its start; a group closes when an item starts
// at or after the latest end of the group. Ids must be unique.
QList<Placed> lanes(const QList<Item>& items);

// The minimum band widened by whole hours to hold every item.
HourRange hourRange(const QList<Item>& items, HourRange minimum = kMinimumHours);

// "HH:mm" of minutes after midnight (0 to 1439).
QString timeText(int minutesOfDay);

} // namespace ScheduleLayout
