/*
 * Fills a menu with one swatch entry per palette colour and reports the chosen one through a
 * signal carrying its hex text.
 */
#include "views/widgets/ColorPaletteMenu.h"

#include <QAction>

#include "views/style/CoursePalette.h"
#include "views/widgets/TestId.h"

ColorPaletteMenu::ColorPaletteMenu(const QString& testId, QWidget* parent)
    : QMenu(QStringLiteral("Couleur"), parent)
{
    setObjectName(testId);
    for (const CoursePalette::Entry& entry : CoursePalette::colors()) {
        QAction* action = addAction(CoursePalette::swatchIcon(entry.hex), entry.name);
        action->setObjectName(TestId::id({ testId, QString(entry.hex).remove(QLatin1Char('#')).toLower() }));
        action->setData(entry.hex);
        // The lambda keeps its own copy, since the loop's `entry` is out of scope when the action
        // fires.
        const QString hex = entry.hex;
        connect(action, &QAction::triggered, this, [this, hex]() { Q_EMIT picked(hex); });
    }
}
