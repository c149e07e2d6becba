/*
 * Turns the portrait size setting into the diameter and column widths of the grid, and words the
 * help of its cards.
 */
#include "views/attendance/PortraitGrid.h"

#include <algorithm>
#include <cmath>

namespace PortraitGrid {

QString portraitSizeKey()
{
    return QStringLiteral("preferences.attendance.portraitSize");
}

int diameter(double portraitSize)
{
    return int(std::lround(std::clamp(portraitSize, minimumPortraitSize, maximumPortraitSize)));
}

// The lower bound holds up to a setting of 88 and the upper one from 160 on, so the column is at
// least 40 wider than the portrait.
double minimumColumn(double portraitSize)
{
    return std::clamp(portraitSize + 40.0, 128.0, 200.0);
}

double maximumColumn(double portraitSize)
{
    return minimumColumn(portraitSize) * 1.33;
}

double columnWidth(double available, double portraitSize)
{
    const double narrowest = minimumColumn(portraitSize);
    // n columns need only n − 1 gaps, so one gap is added to the available width before dividing.
    // With 700 available and a setting of 72, 712 / 140 gives 5 columns of (700 − 48) / 5 = 130.4.
    // With 100 available the count is raised from 0 to 1 and the result is 128, wider than the
    // space.
    const int columns = std::max(1, int(std::floor((available + columnSpacing) / (narrowest + columnSpacing))));
    const double spread = (available - columnSpacing * (columns - 1)) / columns;
    return std::clamp(spread, narrowest, maximumColumn(portraitSize));
}

QString editableHelp(const QString& displayName, const Student& student, AttendanceStatus status, bool locked)
{
    QString hint;
    if (locked) {
        hint = QStringLiteral("Liste confirmée — la déverrouiller pour modifier");
    } else {
        const AttendanceStatus target = clickTarget(status);
        hint = QStringLiteral("Cliquer pour marquer ") + label(target, student.gender).toLower();
    }
    return displayName + QStringLiteral(" — ") + label(status, student) + QStringLiteral(". ") + hint;
}

QString readOnlyHelp(const QString& displayName, const Student& student, std::optional<AttendanceStatus> status)
{
    if (!status) {
        return displayName + QStringLiteral(" — présences non relevées");
    }
    return displayName + QStringLiteral(" — ") + label(*status, student);
}

AttendanceStatus clickTarget(AttendanceStatus status)
{
    return status == AttendanceStatus::Present ? AttendanceStatus::Absent : AttendanceStatus::Present;
}

} // namespace PortraitGrid
