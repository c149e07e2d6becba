#include "app/Appearance.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

#include "views/style/Colours.h"

namespace Appearance {

void apply(const QString& preference)
{
    static const QPalette systemPalette = QApplication::palette();
    if (preference == QStringLiteral("dark")) {
        QApplication::setPalette(Colours::darkPalette());
    } else if (preference == QStringLiteral("light")) {
        QApplication::setPalette(QApplication::style()->standardPalette());
    } else {
        QApplication::setPalette(systemPalette);
    }
}

} // namespace Appearance
