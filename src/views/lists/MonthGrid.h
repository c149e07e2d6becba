#pragma once

#include <QList>
#include <QString>

// The squares of one month's calendar: seven columns, Monday first, with the
// neighbouring months' days before the 1st and after the last day so that the
// grid fills whole weeks (4, 5 or 6 rows, never padded further).
namespace MonthGrid {

struct Cell
{
    QString id; // the square's day key "yyyy-MM-dd"
    int day = 0; // day of the month
    bool inMonth = false;
    bool isWeekend = false; // Saturday or Sunday

    bool operator==(const Cell&) const = default;
};

// Empty for a month key that does not read as "yyyy-MM".
QList<Cell> cells(const QString& monthKey);

// "L", "M", "M", "J", "V", "S", "D".
const QStringList& weekdayInitials();

} // namespace MonthGrid
