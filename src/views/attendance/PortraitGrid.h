#pragma once

#include <optional>

#include <QString>

#include "models/attendance/AttendanceRecord.h"
#include "models/students/Student.h"

// The sizes and help texts of the portrait grid of a session roster.
namespace PortraitGrid {

// "preferences.attendance.portraitSize" (number of points, default 72), shared by every grid.
QString portraitSizeKey();
inline constexpr double defaultPortraitSize = 72.0;
inline constexpr double minimumPortraitSize = 48.0;
inline constexpr double maximumPortraitSize = 160.0;

// The portrait's diameter: the setting kept within 48...160.
int diameter(double portraitSize);
// The narrowest column: the setting plus 40, kept within 128...200; the widest is 1.33 times that.
double minimumColumn(double portraitSize);
double maximumColumn(double portraitSize);
inline constexpr int columnSpacing = 12;
inline constexpr int rowSpacing = 22;
inline constexpr int padding = 20;
// The width of each column when `available` points lie between the paddings: as many
// columns as fit at their narrowest, widened up to their widest.
double columnWidth(double available, double portraitSize);

// Help of an editable card: "Léa Dubois — Présente. Cliquer pour marquer absente".
QString editableHelp(const QString& displayName, const Student& student, AttendanceStatus status, bool locked);
// Help of a read-only card, or of a card whose attendance was not taken (`status` none).
QString readOnlyHelp(const QString& displayName, const Student& student, std::optional<AttendanceStatus> status);
// What a click on a card sets: absent for a present student, present for any other.
AttendanceStatus clickTarget(AttendanceStatus status);

} // namespace PortraitGrid
