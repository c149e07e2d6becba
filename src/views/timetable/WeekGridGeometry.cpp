/*
 * Turns the slot list into a grid of hours, days and lanes, and answers questions about positions
 * in it. compute() runs first; the other functions only read its result. Blocks refer to slots by
 * index, so a grid is meaningful only beside the list it was computed from.
 */
#include "views/timetable/WeekGridGeometry.h"

#include <algorithm>

#include <QHash>

#include "models/timetable/ScheduleLayout.h"

namespace WeekGridGeometry {

// Days outside the week, and a grid not yet computed, give a shared empty list, so callers can
// loop without checking.
const QList<Block>& Grid::blocksOf(int day) const
{
    static const QList<Block> none;
    const int at = day - firstDay;
    return at >= 0 && at < days.size() ? days.at(at) : none;
}

Grid compute(const QList<GridSlot>& slots)
{
    Grid grid;
    grid.days.resize(lastDay - firstDay + 1);
    QList<QList<ScheduleLayout::Item>> items(grid.days.size());
    QList<ScheduleLayout::Item> all;
    for (qsizetype i = 0; i < slots.size(); ++i) {
        const ScheduleSlot& slot = slots.at(i).slot;
        if (slot.dayOfWeek < firstDay || slot.dayOfWeek > lastDay) {
            continue;
        }
        const auto start = ScheduleLayout::minutes(slot.startTime);
        const auto end = ScheduleLayout::minutes(slot.endTime);
        // Unreadable, empty or backward times are skipped; i still counts them, so block.index
        // stays a position in the input.
        if (!start || !end || *start >= *end) {
            continue;
        }
        const ScheduleLayout::Item item { slot.id, *start, *end };
        items[slot.dayOfWeek - firstDay].append(item);
        all.append(item);
        Block block;
        block.index = i;
        block.start = *start;
        block.end = *end;
        grid.days[slot.dayOfWeek - firstDay].append(block);
    }
    const ScheduleLayout::HourRange range = ScheduleLayout::hourRange(all);
    grid.lo = range.lower;
    grid.hi = range.upper;
    for (qsizetype d = 0; d < grid.days.size(); ++d) {
        // Looking lanes up by id keeps the blocks in input order, whatever order lanes() returns.
        QHash<QString, ScheduleLayout::Placed> placed;
        for (const ScheduleLayout::Placed& p : ScheduleLayout::lanes(items.at(d))) {
            placed.insert(p.id, p);
        }
        QList<Block>& blocks = grid.days[d];
        for (Block& block : blocks) {
            const auto it = placed.constFind(slots.at(block.index).slot.id);
            if (it != placed.constEnd()) {
                block.lane = it->lane;
                // At least 1, because blockRect() divides by it.
                block.laneCount = std::max(1, it->laneCount);
            }
        }
    }
    return grid;
}

bool covered(const Grid& grid, int day, int start)
{
    const auto& blocks = grid.blocksOf(day);
    return std::any_of(blocks.cbegin(), blocks.cend(), [start](const Block& block) {
        return block.start < start + 30 && block.end > start;
    });
}

int creationDuration(const Grid& grid, int start)
{
    // With hi = 18, a start of 1050 leaves 30 minutes. The start must lie before hi.
    return std::min(60, grid.hi * 60 - start);
}

// In a 120-wide column, lane 1 of 2 gives x = 62 and width 56. The minimum sizes keep short or
// crowded slots visible.
QRectF blockRect(const Grid& grid, const Block& block, double columnWidth, double hourHeight)
{
    const double laneWidth = columnWidth / block.laneCount;
    const double width = std::max(10.0, laneWidth - 4);
    const double height = std::max(14.0, (block.end - block.start) / 60.0 * hourHeight - 2);
    const double x = laneWidth * block.lane + 2;
    const double y = (block.start - grid.lo * 60) / 60.0 * hourHeight + 1;
    return { x, y, width, height };
}

const Block* blockAt(const Grid& grid, int day, double x, double y, double columnWidth, double hourHeight)
{
    // Searches backwards to match the drawing order; y excludes the row's padding.
    const auto& blocks = grid.blocksOf(day);
    for (qsizetype i = blocks.size() - 1; i >= 0; --i) {
        if (blockRect(grid, blocks.at(i), columnWidth, hourHeight).contains(x, y)) {
            return &blocks.at(i);
        }
    }
    return nullptr;
}

} // namespace WeekGridGeometry
