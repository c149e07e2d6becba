/*
 * Measures a font's digits to decide whether it can line up columns by itself or must give way to
 * the system's fixed-width font.
 */
#include "views/style/TextStyles.h"

#include <QFontDatabase>
#include <QFontMetricsF>

namespace TextStyles {

bool hasEqualDigits(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const double zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        // The comparison is relative, so widths that differ only by floating-point rounding count
        // as equal.
        if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(digit)), zero)) {
            return false;
        }
    }
    return true;
}

QFont monospacedDigits(QFont base)
{
    if (hasEqualDigits(base)) {
        return base;
    }
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(base.pointSizeF());
    fixed.setWeight(base.weight());
    fixed.setItalic(base.italic());
    return fixed;
}

} // namespace TextStyles
