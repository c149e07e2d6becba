#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include "models/timetable/GridSlot.h"

// Where the week grid puts things: the band of hours, each weekday's drawable slots
// with their lanes, which half hours are taken and the rectangle of a block. Pure:
// the grid widget, its tests and its benchmark share it.
namespace WeekGridGeometry {

inline constexpr int firstDay = 1; // Monday
inline constexpr int lastDay = 5; // Friday

// One drawable slot of a day: its index in the grid's slot list, its minutes and lane.
struct Block
{
    qsizetype index = 0;
    int start = 0;
    int end = 0;
    int lane = 0;
    int laneCount = 1;
};

struct Grid
{
    int lo = 8;
    int hi = 18;
    // Monday to Friday, each day's blocks in input order.
    QList<QList<Block>> days;

    // The half-hour cells of a day, from lo to hi.
    int cellCount() const { return 2 * (hi - lo); }
    // The first minute of cell `cell`.
    int cellStart(int cell) const { return lo * 60 + 30 * cell; }
    const QList<Block>& blocksOf(int day) const;
};

// Weekday slots whose times read and run forwards, laid out in lanes; the hours
// cover 8 to 18 at least and every drawn slot.
Grid compute(const QList<GridSlot>& slots);

// True when a drawn slot of `day` overlaps the half hour starting at `start`
// (touching it is not overlapping).
bool covered(const Grid& grid, int day, int start);

// The length proposed for a slot created at `start`: an hour, or what is left of
// the grid when that is less.
int creationDuration(const Grid& grid, int start);

// A block's rectangle inside its day column, whose width is `columnWidth`.
QRectF blockRect(const Grid& grid, const Block& block, double columnWidth, double hourHeight);

// The block drawn over the point `y` (from the top of the row) in its lane `x`,
// the last one drawn winning; none over a free place.
const Block* blockAt(const Grid& grid, int day, double x, double y, double columnWidth, double hourHeight);

} // namespace WeekGridGeometry
