#pragma once

#include <QString>

#include "services/core/ShareCenter.h"

// The table that every export of a report result carries: its header row and one
// line of texts per student, in the order of the screen.
using ReportTable = ShareTable;

// The CSV text of a report table. Pure functions of their inputs.
namespace ReportExports {

// One CSV cell: a decimal number written with a point gets a comma ("13.67" gives
// "13,67", "14" stays); a text that a spreadsheet would read as a formula (it begins
// with "=", "+", "-", "@", a tab or a carriage return and is no number) gets a
// leading apostrophe; a cell holding ";", a double quote or a line feed is quoted,
// its double quotes doubled.
QString csvCell(const QString& cell);
// The header line and one line per row, cells joined with ";", lines with a line
// feed, none after the last line.
QString csvText(const ReportTable& table);

} // namespace ReportExports
