/*
 * Switches the whole application between a dark, a light and the system's palette, and installs
 * the indicator style on the first call.
 */
#include "app/Appearance.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

#include "views/style/Colours.h"
#include "views/style/IndicatorStyle.h"

namespace Appearance {

void apply(const QString& preference)
{
    // Captured on the first call, before any setPalette here, so that the system's choice can be
    // restored later.
    static const QPalette systemPalette = QApplication::palette();
    // Wraps the current style by name once; the cast keeps later calls from wrapping it again.
    if (!qobject_cast<IndicatorStyle*>(QApplication::style())) {
        QApplication::setStyle(new IndicatorStyle(QApplication::style()->name()));
    }
    if (preference == QStringLiteral("dark")) {
        QApplication::setPalette(Colours::darkPalette());
    } else if (preference == QStringLiteral("light")) {
        QApplication::setPalette(QApplication::style()->standardPalette());
    } else {
        QApplication::setPalette(systemPalette);
    }
}

} // namespace Appearance
