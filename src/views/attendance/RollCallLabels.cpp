/*
 * Creates and restyles the labels of the roll-call pages, each helper changing only the widget it
 * is given.
 */
#include "views/attendance/RollCallLabels.h"

#include <algorithm>
#include <cmath>

#include <QLabel>

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

namespace RollCallLabels {

QLabel* plain(QWidget* parent, const QString& testId)
{
    auto* label = new QLabel(parent);
    // Forces plain text, since a label would otherwise detect markup in a name and render it.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    if (!testId.isEmpty()) {
        TestId::set(label, testId);
    }
    return label;
}

void setPixelFont(QWidget* widget, double pixels, QFont::Weight weight)
{
    QFont font = widget->font();
    // Qt accepts only pixel sizes above zero, hence the floor of 1 for very small scales.
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setWeight(weight);
    widget->setFont(font);
}

void setSymbol(QLabel* label, const QString& symbol, const QColor& colour, double side)
{
    const int pixels = std::max(1, int(std::lround(side)));
    label->setPixmap(Icons::drawn(symbol, colour).pixmap(pixels, pixels));
}

void setSecondary(QWidget* widget)
{
    QPalette palette = widget->palette();
    // This entry is now fixed on the widget and no longer follows its parent's palette.
    palette.setColor(QPalette::WindowText, Colours::secondary(palette));
    widget->setPalette(palette);
}

} // namespace RollCallLabels
