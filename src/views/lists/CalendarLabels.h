#pragma once

#include <QString>

// French display texts of month and day keys. A key that does not parse is
// returned unchanged.
namespace CalendarLabels {

// "2025-03" -> "Mars 2025" (first letter of every word capitalised).
QString monthLabel(const QString& monthKey);
// "2025-03-04" -> "Mardi 4 mars" (first character capitalised).
QString dayLabel(const QString& dayKey);
// "2025-03-04" -> "4 mars".
QString dayShort(const QString& dayKey);

} // namespace CalendarLabels
