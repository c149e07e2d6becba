/*
 * Makes labels that show their text literally, and recolours widgets by changing a copy of their
 * palette, so other colour roles stay as they were.
 */
#include "views/attendance/SessionLabels.h"

#include <QLabel>

#include "views/widgets/TestId.h"

namespace SessionLabels {

QLabel* plain(QWidget* parent, const QString& testId)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    if (!testId.isEmpty()) {
        TestId::set(label, testId);
    }
    return label;
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    // Labels draw with WindowText and buttons with ButtonText; setting both serves either kind.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

} // namespace SessionLabels
