/*
 * Works in plain minutes after midnight and keeps nothing between calls. Times of day are read
 * strictly into minutes, overlapping items are sorted and swept once to give each a lane, and the
 * band of hours grows from a minimum.
 */
#include "models/timetable/ScheduleLayout.h"

#include <algorithm>

namespace ScheduleLayout {

namespace {

// A whole decimal integer: digits with an optional leading sign, nothing else.
std::optional<int> wholeNumber(QStringView text)
{
    qsizetype first = 0;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        first = 1;
    }
    // A lone sign has no digits. At most nine digits are taken, so that the value cannot overflow
    // an int.
    if (first == text.size() || text.size() - first > 9) {
        return std::nullopt;
    }
    int value = 0;
    for (qsizetype i = first; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return first == 1 && text.front() == u'-' ? -value : value;
}

} // namespace

std::optional<int> minutes(QStringView text)
{
    QList<QStringView> pieces;
    for (QStringView piece : text.split(u':', Qt::SkipEmptyParts)) {
        pieces.append(piece);
    }
    if (pieces.size() != 2) {
        return std::nullopt;
    }
    const std::optional<int> hour = wholeNumber(pieces.at(0));
    const std::optional<int> minute = wholeNumber(pieces.at(1));
    if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59) {
        return std::nullopt;
    }
    return *hour * 60 + *minute;
}

QList<Placed> lanes(const QList<Item>& items)
{
    QList<Item> sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Item& a, const Item& b) {
        if (a.start != b.start) {
            return a.start < b.start;
        }
        if (a.end != b.end) {
            return a.end < b.end;
        }
        return a.id < b.id;
    });

    QList<Placed> out;
    out.reserve(sorted.size());
    QList<std::pair<const Item*, int>> group;
    QList<int> laneEnds;
    int latestEnd = 0;
    // The lane count of a group is known once the group ends, so its items wait here until then.
    // They are held as pointers into the sorted list, which must not change meanwhile.
    const auto close = [&]() {
        for (const auto& [item, lane] : group) {
            out.append(Placed { item->id, lane, int(laneEnds.size()) });
        }
        group.clear();
        laneEnds.clear();
    };
    for (const Item& item : sorted) {
        if (!group.isEmpty() && item.start >= latestEnd) {
            close();
        }
        int lane = -1;
        for (int i = 0; i < laneEnds.size(); ++i) {
            // Ending exactly at the start counts as free. 480-600, 540-660 and 600-720 take lanes
            // 0, 1 and 0, all with a lane count of 2.
            if (laneEnds.at(i) <= item.start) {
                lane = i;
                break;
            }
        }
        if (lane < 0) {
            lane = int(laneEnds.size());
            laneEnds.append(item.end);
        } else {
            laneEnds[lane] = item.end;
        }
        // The first item of a group sets the latest end afresh. Later ones may end before a longer
        // item already placed, hence the maximum.
        latestEnd = group.isEmpty() ? item.end : std::max(latestEnd, item.end);
        group.append({ &item, lane });
    }
    if (!group.isEmpty()) {
        close();
    }
    return out;
}

HourRange hourRange(const QList<Item>& items, HourRange minimum)
{
    if (items.isEmpty()) {
        return minimum;
    }
    int lowest = minimum.lower;
    int highest = minimum.upper;
    for (const Item& item : items) {
        // Rounded down, also for a negative start.
        const int startHour = item.start >= 0 ? item.start / 60 : -((-item.start + 59) / 60);
        lowest = std::min(lowest, startHour);
        // The end is rounded up: 1080 (18:00) gives 18, 1081 gives 19.
        highest = std::max(highest, (item.end + 59) / 60);
    }
    return HourRange { lowest, highest };
}

QString timeText(int minutesOfDay)
{
    return QStringLiteral("%1:%2")
        .arg(minutesOfDay / 60, 2, 10, QLatin1Char('0'))
        .arg(minutesOfDay % 60, 2, 10, QLatin1Char('0'));
}

} // namespace ScheduleLayout
