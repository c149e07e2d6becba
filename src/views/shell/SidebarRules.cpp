/*
 * Computes the sidebar's look and texts from plain values and keeps no state. The width limits
 * meet at 124: there the label opacity has reached 0, the icons begin to move towards the middle
 * and compact becomes true, so icons move only once the titles have faded out.
 */
#include "views/shell/SidebarRules.h"

#include "models/common/NumberTexts.h"

#include <algorithm>

namespace SidebarRules {

double labelOpacity(double width)
{
    if (width <= 0) {
        return 1;
    }
    // Half faded at 131 (7 / 14), fully visible from 138.
    return std::clamp((width - 124.0) / 14.0, 0.0, 1.0);
}

double centring(double width)
{
    if (width <= 0) {
        return 0;
    }
    // Halfway at 106 (18 / 36), fully centred from 88 down.
    return std::clamp((124.0 - width) / 36.0, 0.0, 1.0);
}

bool compact(double width)
{
    return width > 0 && width <= 124;
}

QString alertsHint(int count)
{
    return NumberTexts::integer(count) + QStringLiteral(" alerte(s) active(s)");
}

int deadlineDays(std::optional<qint64> stored)
{
    // Clamped while still 64 bits wide, so that a huge stored number cannot overflow the int.
    return int(std::clamp<qint64>(stored.value_or(7), 1, 60));
}

QString attendanceHint(int count, std::optional<qint64> stored)
{
    const int days = deadlineDays(stored);
    return NumberTexts::integer(count) + QLatin1Char(' ')
        + (count <= 1 ? QStringLiteral("liste à confirmer") : QStringLiteral("listes à confirmer"))
        + QStringLiteral(" depuis ") + QString::number(days) + QLatin1Char(' ')
        + (days < 2 ? QStringLiteral("jour") : QStringLiteral("jours")) + QStringLiteral(" ou plus");
}

QString rowToolTip(SidebarItem item, double width, int badgeCount, const QString& badgeHint)
{
    if (compact(width)) {
        const QString shortcut = SidebarItems::shortcutText(item);
        return shortcut.isEmpty() ? SidebarItems::title(item)
                                  : SidebarItems::title(item) + QStringLiteral(" (") + shortcut + QLatin1Char(')');
    }
    return badgeCount >= 1 ? badgeHint : QString();
}

bool showsShortcut(SidebarItem item, double width, double minimumWidth)
{
    if (!SidebarItems::shortcutDigit(item)) {
        return false;
    }
    // A width of exactly 0, not measured yet, counts as wide enough.
    return width == 0 || width >= minimumWidth;
}

} // namespace SidebarRules
